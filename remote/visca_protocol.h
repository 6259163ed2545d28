// VISCA, the PTZ camera protocol of studio controllers, as a camera speaks
// it over IP: the messages a controller sends (commands and inquiries for
// camera address 1), the replies the camera sends back, Sony's 8-byte
// VISCA-over-IP header, and the raw form without it. Pure: bytes in, a decoded
// command or a reply out; no I/O and no camera.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quarvel::remote {

using Bytes = std::vector<uint8_t>;

// The longest message of the protocol, terminator included.
inline constexpr size_t kMaxMessage = 16;
// The socket every command of the bridge runs in.
inline constexpr uint8_t kCommandSocket = 1;

// What a message asks for.
enum class ViscaOp {
    // housekeeping, answered without the camera
    IfClear,
    AddressSet,
    Cancel,
    InqPower,
    InqPanTiltMaxSpeed,
    // A USB camera is always on: on is done at once, off is not executable.
    PowerOn,
    PowerOff,
    // commands
    PanTiltDrive,
    PanTiltHome,
    PanTiltReset,
    PanTiltAbsolute,
    PanTiltRelative,
    ZoomStop,
    ZoomTele,
    ZoomWide,
    ZoomDirect,
    ZoomFocusDirect,
    FocusStop,
    FocusFar,
    FocusNear,
    FocusAuto,
    FocusManual,
    FocusToggle,
    FocusOnePush,
    FocusDirect,
    MemoryReset,
    MemorySet,
    MemoryRecall,
    WhiteBalanceAuto,
    WhiteBalanceManual,
    ExposureAuto,
    ExposureManual,
    BrightDirect,       // 4D: the exposure's Bright level, 0..1F
    BrightnessDirect,   // A1: 0..FF
    // inquiries that read the camera
    InqZoomPosition,
    InqFocusMode,
    InqFocusPosition,
    InqPanTiltPosition,
    InqBright,
    InqBrightness,
    InqVersion,
};

// The full scale of VISCA's positions and levels, mapped onto the camera's
// GET_MIN..GET_MAX.
inline constexpr uint16_t kZoomFullScale = 0x4000;
inline constexpr uint16_t kFocusFullScale = 0xFFFF;
inline constexpr uint16_t kBrightFullScale = 0x1F;
inline constexpr uint16_t kBrightnessFullScale = 0xFF;
// Variable zoom and focus speeds: 0 (slowest) .. 7.
inline constexpr int kMaxVariableSpeed = 7;

struct ViscaCommand {
    ViscaOp op = ViscaOp::IfClear;
    // Drive: pan -1 left, 1 right; tilt 1 up, -1 down; 0 stops that axis.
    int panDir = 0;
    int tiltDir = 0;
    // Drive speeds as sent (pan 1..0x18, tilt 1..0x14, brought into range).
    uint8_t panSpeed = 1;
    uint8_t tiltSpeed = 1;
    // Absolute and relative positions in 0.1 degree.
    int32_t pan = 0;
    int32_t tilt = 0;
    // Pan in 4 nibbles (the classic form) or 5 (newer Sony cameras): the
    // form a position reply takes.
    int panNibbles = 4;
    // Zoom, focus and brightness positions; the preset (0..8) of Memory;
    // the socket of Cancel.
    uint16_t value = 0;
    // The focus of zoom+focus direct.
    uint16_t focus = 0;
    // Variable zoom and focus: 0..7; -1 for the standard speed.
    int speed = -1;
    // IF_Clear sent to every camera (88 01 00 01 FF) rather than to ours.
    bool broadcast = false;
};

// What a drive or its stop moves: a stop replaces the queued drives of its
// axis, and a drive the one before it.
enum class MoveAxis { None, PanTilt, Zoom, Focus };
MoveAxis moveAxis(const ViscaCommand& c);
// Pan-tilt stop, zoom stop, focus stop: never refused.
bool isStop(const ViscaCommand& c);
// A drive that runs until its stop.
bool startsMove(const ViscaCommand& c);

// A command's short name for the log ("pan-tilt drive", "zoom direct", ...).
const char* opName(ViscaOp op);
// Whether the message moves or reads the camera (and so runs on the
// bridge's worker); the others are answered at once.
bool needsCamera(ViscaOp op);
// Whether the message is an inquiry (one reply, no ACK).
bool isInquiry(ViscaOp op);

// One decoded message, or the error reply that answers it.
struct Decoded {
    std::optional<ViscaCommand> command;
    Bytes error;  // set when command is empty and the message deserves an answer
};

// Decodes one message: p[0] the address byte, p[n-1] the FF terminator.
// Messages to other addresses than 1 (or the broadcast 8) decode to nothing
// and no error: they are not ours.
Decoded decodeMessage(const uint8_t* p, size_t n);

// --- replies ------------------------------------------------------------------

enum ViscaError : uint8_t {
    kErrMessageLength = 0x01,
    kErrSyntax = 0x02,
    kErrBufferFull = 0x03,
    kErrCancelled = 0x04,
    kErrNoSocket = 0x05,
    kErrNotExecutable = 0x41,
};

Bytes replyAck(uint8_t socket);                         // 90 4y FF
Bytes replyCompletion(uint8_t socket);                  // 90 5y FF
Bytes replyInquiry(const Bytes& data);                  // 90 50 data FF
Bytes replyError(uint8_t socket, uint8_t code);         // 90 6y code FF
Bytes replyAddressSet();                                // 88 30 02 FF
bool isAck(const Bytes& reply);                         // 90 4y FF
Bytes replyBroadcastIfClear();                          // 88 01 00 01 FF

// `count` nibbles 0p 0q 0r 0s ... of a number, most significant first (the
// low 4 * count bits).
void putNibbles(Bytes& out, uint32_t v, int count = 4);
// The number of `count` nibble bytes; none when a byte is above 0x0F.
std::optional<uint32_t> getNibbles(const uint8_t* p, int count = 4);

// --- Sony's VISCA-over-IP header ------------------------------------------------

enum PayloadType : uint16_t {
    kPayloadCommand = 0x0100,
    kPayloadInquiry = 0x0110,
    kPayloadReply = 0x0111,
    kPayloadDeviceSetting = 0x0120,
    kPayloadControl = 0x0200,
    kPayloadControlReply = 0x0201,
};
inline constexpr size_t kHeaderSize = 8;

struct ViscaHeader {
    uint16_t type = 0;
    uint16_t length = 0;
    uint32_t sequence = 0;
};
// The header of a datagram of at least 8 bytes.
std::optional<ViscaHeader> parseHeader(const uint8_t* p, size_t n);
// A datagram: header (big-endian type, length, sequence), then the payload.
Bytes frameDatagram(uint16_t type, uint32_t sequence, const Bytes& payload);

// Whether a datagram is raw VISCA (no header): its first byte is 8x.
bool isRawDatagram(const uint8_t* p, size_t n);

// Splits raw VISCA into messages at each FF. A message longer than 16 bytes
// is reported as overlong and its bytes up to the next FF are skipped.
class RawSplitter {
public:
    struct Piece {
        Bytes message;        // the message with its FF, when !overlong
        bool overlong = false;
    };
    // Feeds bytes; the complete messages (and overlong reports) so far.
    std::vector<Piece> feed(const uint8_t* p, size_t n);
    // Bytes of an unfinished message waiting for its FF.
    size_t pending() const { return buf_.size(); }
    // The unfinished tail of a datagram: a truncated message.
    bool hasTail() const { return !buf_.empty() || skipping_; }
    void reset() {
        buf_.clear();
        skipping_ = false;
    }

private:
    Bytes buf_;
    bool skipping_ = false;
};

// The last message of a controller with the header, and the answer that
// ended it (its completion, error or inquiry reply), so that a
// retransmission of it is answered rather than run again. The answer is
// kept by whichever thread sends it.
class DeliveryRecord {
public:
    void begin(uint32_t sequence, const Bytes& message);
    // Keeps `reply` as the answer of message `sequence` when it is the last
    // one and the reply ends it (an ACK does not).
    void finish(uint32_t sequence, const Bytes& reply);
    // Whether this is the last message again; then *answer is its answer
    // when it has one (none: it is still running).
    bool repeats(uint32_t sequence, const uint8_t* message, size_t n, std::optional<Bytes>* answer) const;
    void forget();

private:
    mutable std::mutex m_;
    bool valid_ = false;
    uint32_t sequence_ = 0;
    Bytes message_;
    std::optional<Bytes> answer_;
};

// The protocol state of one controller on a UDP port with the header: its
// sequence numbers. Turns each datagram into either immediate datagrams to
// send back or a message to run, and frames the replies of that message.
//
// Numbering, as Sony's cameras keep it: a number equal to the last one, with
// the same message, is a retransmission (its reply was lost): it is not run
// again and is answered with the answer the message got, or with nothing
// while it still runs (its answer comes when it completes). A lower number
// is control ERROR 0F 01, except 0 and 1, which start the controller anew
// (controllers that always send 0, or restart without a RESET).
class HeaderSession {
public:
    struct Result {
        std::vector<Bytes> replies;        // datagrams to send back now
        std::optional<Bytes> message;      // a VISCA message to decode and run
        uint32_t sequence = 0;             // its sequence number, for its replies
    };
    Result handle(const uint8_t* p, size_t n);
    // A reply to a message of the given sequence number, framed.
    static Bytes frameReply(uint32_t sequence, const Bytes& reply);
    // Where the answers of this controller's messages are kept.
    const std::shared_ptr<DeliveryRecord>& delivery() const { return delivery_; }

private:
    bool seen_ = false;
    uint32_t last_ = 0;
    std::shared_ptr<DeliveryRecord> delivery_ = std::make_shared<DeliveryRecord>();
};

// Hex text of bytes for the log: "81 01 06 01 18 14 01 03 FF".
std::string hexBytes(const uint8_t* p, size_t n);
inline std::string hexBytes(const Bytes& b) { return hexBytes(b.data(), b.size()); }

}  // namespace quarvel::remote
