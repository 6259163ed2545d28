/*
 * Turns the bytes of VISCA messages into ViscaCommand values, builds the replies, and keeps the
 * framing and numbering of messages sent with a header. decodeMessage() checks the envelope and
 * the address, then passes the rest to the decoder of its block, which gives back a command or a
 * finished error reply. Two paths feed it: RawSplitter cuts a bare byte stream into messages, and
 * HeaderSession::handle() strips the header and decides by sequence number whether a payload is
 * new, a repeat or late. The session's numbering is its own state, while the last message and its
 * answer sit in a DeliveryRecord behind a mutex. That record needs begin() before finish() for the
 * same number, or the answer is not kept.
 */
#include "remote/visca_protocol.h"

#include <algorithm>
#include <cstdio>

namespace quarvel::remote {

namespace {

// Can only end a message: positions and levels travel as nibbles (00..0F), and decodeMessage()
// refuses an FF anywhere before the last byte.
constexpr uint8_t kTerminator = 0xFF;
constexpr uint8_t kCameraAddress = 0x81;  // from controller 0 to camera 1
constexpr uint8_t kBroadcast = 0x88;
// Drive speeds of the protocol: pan 1..0x18, tilt 1..0x14.
constexpr uint8_t kMaxPanSpeed = 0x18;
constexpr uint8_t kMaxTiltSpeed = 0x14;

// A malformed message was given no socket, so its error carries socket 0. notExecutable() names
// the command socket instead, as the message itself was well formed.
Decoded syntaxError() { return {std::nullopt, replyError(0, kErrSyntax)}; }
Decoded notExecutable() { return {std::nullopt, replyError(kCommandSocket, kErrNotExecutable)}; }
Decoded command(ViscaCommand c) { return {c, {}}; }
Decoded op(ViscaOp o) {
    ViscaCommand c;
    c.op = o;
    return command(c);
}

// Speeds out of range are corrected, not refused: 0 becomes 1, and a tilt speed of 18h becomes
// 14h.
uint8_t clampSpeed(uint8_t v, uint8_t max) { return std::clamp<uint8_t>(v, 1, max); }

// Pan-tilt drive: VV WW a b (pan 01 left, 02 right, 03 stop; tilt 01 up,
// 02 down, 03 stop).
Decoded decodeDrive(const uint8_t* b) {
    // Indexed by the direction byte. Positive is right for pan and up for tilt; entry 0 only fills
    // the place of a byte that the check below refuses.
    static constexpr int kPan[] = {0, -1, 1, 0};
    static constexpr int kTilt[] = {0, 1, -1, 0};
    // Must come before the lookups: a byte above 3 would read past the end of the tables.
    if (b[2] < 1 || b[2] > 3 || b[3] < 1 || b[3] > 3) return syntaxError();
    ViscaCommand c;
    c.op = ViscaOp::PanTiltDrive;
    c.panSpeed = clampSpeed(b[0], kMaxPanSpeed);
    c.tiltSpeed = clampSpeed(b[1], kMaxTiltSpeed);
    c.panDir = kPan[b[2]];
    c.tiltDir = kTilt[b[3]];
    return command(c);
}

// Absolute and relative: VV WW, then pan in `panNibbles` nibbles (4, or 5
// on newer Sony cameras) and tilt in four, each a two's complement number in
// 0.1 degree.
Decoded decodePosition(ViscaOp o, const uint8_t* b, int panNibbles) {
    // The caller has matched the length to panNibbles, so 2 + panNibbles + 4 bytes are there to
    // read.
    auto pan = getNibbles(b + 2, panNibbles);
    auto tilt = getNibbles(b + 2 + panNibbles, 4);
    if (!pan || !tilt) return syntaxError();
    ViscaCommand c;
    c.op = o;
    c.panSpeed = clampSpeed(b[0], kMaxPanSpeed);
    c.tiltSpeed = clampSpeed(b[1], kMaxTiltSpeed);
    // Sign extension for either width: flipping the sign bit and subtracting it maps the upper
    // half of the range to negatives. With four nibbles the bit is 8000h: FFFFh becomes 7FFFh,
    // less 8000h is -1, or -0.1 degree. With five it is 80000h, and FFFFFh gives -1 as well.
    const uint32_t panSign = 1u << (4 * panNibbles - 1);
    c.pan = static_cast<int32_t>(*pan ^ panSign) - static_cast<int32_t>(panSign);
    // Tilt has four nibbles in both forms, so the 16-bit cast is enough to restore the sign: FF9Ch
    // is -100, or -10.0 degrees.
    c.tilt = static_cast<int16_t>(*tilt);
    // Kept with the command because the signed value no longer tells which form was sent.
    c.panNibbles = panNibbles;
    return command(c);
}

Decoded withValue(ViscaOp o, uint16_t v) {
    ViscaCommand c;
    c.op = o;
    c.value = v;
    return command(c);
}

// A position or level in four nibbles: a syntax error when a byte is no
// nibble, not executable beyond the command's full scale.
Decoded decodeDirect(ViscaOp o, const uint8_t* b, uint16_t fullScale) {
    auto v = getNibbles(b);
    if (!v) return syntaxError();
    // The full scale itself is still accepted. The comparison uses the wide value; four nibbles
    // fit 16 bits, so the cast after it loses nothing.
    if (*v > fullScale) return notExecutable();
    return withValue(o, static_cast<uint16_t>(*v));
}

// A drive of zoom (07) or focus (08): 00 stop, 02 and 03 at the standard
// speed, 2p and 3p at speed p (8..F taken as 7).
Decoded decodeLensDrive(uint8_t arg, ViscaOp stop, ViscaOp up, ViscaOp down) {
    ViscaCommand c;
    if (arg == 0x00) {
        c.op = stop;
    } else if (arg == 0x02 || arg == 0x03) {
        // The speed stays at ViscaCommand's default here, which is what sets 02 apart from 20, an
        // explicit speed 0.
        c.op = arg == 0x02 ? up : down;
    } else if ((arg & 0xF0) == 0x20 || (arg & 0xF0) == 0x30) {
        // The high nibble picks the direction and the low one the speed: 25 is up at speed 5, 3A
        // is down with 10 cut to the maximum.
        c.op = (arg & 0xF0) == 0x20 ? up : down;
        c.speed = std::min<int>(arg & 0x0F, kMaxVariableSpeed);
    } else {
        return syntaxError();
    }
    return command(c);
}

// 81 01 04 ...: the camera block (power, zoom, focus, memory, picture).
Decoded decodeCamera(const uint8_t* b, size_t m) {
    // m counts the bytes after 01 04 and may be 0. Then b[0] is the terminator, which is still
    // inside the message, and no length below matches, so the result is a syntax error. Arguments
    // are read only after m has been checked.
    const uint8_t cmd = b[0];
    if (m == 2) {
        const uint8_t arg = b[1];
        switch (cmd) {
            case 0x00:  // power
                if (arg == 0x02) return op(ViscaOp::PowerOn);
                if (arg == 0x03) return op(ViscaOp::PowerOff);
                return syntaxError();
            case 0x07: return decodeLensDrive(arg, ViscaOp::ZoomStop, ViscaOp::ZoomTele, ViscaOp::ZoomWide);
            case 0x08: return decodeLensDrive(arg, ViscaOp::FocusStop, ViscaOp::FocusFar, ViscaOp::FocusNear);
            case 0x18:  // focus one push trigger
                if (arg == 0x01) return op(ViscaOp::FocusOnePush);
                return syntaxError();
            case 0x38:  // focus mode
                if (arg == 0x02) return op(ViscaOp::FocusAuto);
                if (arg == 0x03) return op(ViscaOp::FocusManual);
                if (arg == 0x10) return op(ViscaOp::FocusToggle);
                return syntaxError();
            case 0x35:  // white balance mode
                if (arg == 0x00) return op(ViscaOp::WhiteBalanceAuto);
                if (arg == 0x05) return op(ViscaOp::WhiteBalanceManual);
                return syntaxError();
            case 0x39:  // exposure mode
                if (arg == 0x00) return op(ViscaOp::ExposureAuto);
                if (arg == 0x03) return op(ViscaOp::ExposureManual);
                return syntaxError();
            default: return syntaxError();
        }
    }
    if (m == 3 && cmd == 0x3F) {
        // Memory: 00 reset, 01 set, 02 recall of preset p (0..8).
        if (b[1] > 0x02 || b[2] > 0x08) return notExecutable();
        // Indexed by the action byte, which the check above holds to 0..2, so the order here must
        // follow the protocol's.
        static constexpr ViscaOp kMemory[] = {ViscaOp::MemoryReset, ViscaOp::MemorySet, ViscaOp::MemoryRecall};
        return withValue(kMemory[b[1]], b[2]);
    }
    // A command byte not listed falls through to the syntax error at the end.
    if (m == 5) {
        if (cmd == 0x47) return decodeDirect(ViscaOp::ZoomDirect, b + 1, kZoomFullScale);
        if (cmd == 0x48) return decodeDirect(ViscaOp::FocusDirect, b + 1, kFocusFullScale);
        if (cmd == 0x4D) return decodeDirect(ViscaOp::BrightDirect, b + 1, kBrightFullScale);
        if (cmd == 0xA1) return decodeDirect(ViscaOp::BrightnessDirect, b + 1, kBrightnessFullScale);
    }
    if (m == 9 && cmd == 0x47) {
        // Zoom and focus direct: zoom pqrs, focus tuvw.
        Decoded zoom = decodeDirect(ViscaOp::ZoomFocusDirect, b + 1, kZoomFullScale);
        // The focus nibbles are checked before the zoom result is looked at, so a message with
        // both a malformed focus and a zoom beyond its scale is answered as a syntax error.
        auto focus = getNibbles(b + 5);
        if (!focus) return syntaxError();
        if (!zoom.command) return zoom;
        zoom.command->focus = static_cast<uint16_t>(*focus);
        return zoom;
    }
    return syntaxError();
}

// 81 01 06 ...: pan and tilt.
Decoded decodePanTilt(const uint8_t* b, size_t m) {
    // The length is tested before the command byte in each form, so an empty rest (m of 0) ends as
    // a syntax error.
    if (m == 1 && b[0] == 0x04) return op(ViscaOp::PanTiltHome);
    if (m == 1 && b[0] == 0x05) return op(ViscaOp::PanTiltReset);
    if (m == 5 && b[0] == 0x01) return decodeDrive(b + 1);
    // The 4-nibble form is 15 bytes, the 5-nibble form 16.
    if ((m == 11 || m == 12) && (b[0] == 0x02 || b[0] == 0x03))
        return decodePosition(b[0] == 0x02 ? ViscaOp::PanTiltAbsolute : ViscaOp::PanTiltRelative, b + 1,
                              m == 11 ? 4 : 5);
    return syntaxError();
}

// 81 09 ...: inquiries.
Decoded decodeInquiry(const uint8_t* b, size_t m) {
    if (m != 2) return syntaxError();
    // Block and item byte make one number to switch on: 04 47 becomes 0447h.
    const uint16_t code = static_cast<uint16_t>(b[0] << 8 | b[1]);
    switch (code) {
        case 0x0400: return op(ViscaOp::InqPower);
        case 0x0447: return op(ViscaOp::InqZoomPosition);
        case 0x0438: return op(ViscaOp::InqFocusMode);
        case 0x0448: return op(ViscaOp::InqFocusPosition);
        case 0x044D: return op(ViscaOp::InqBright);
        case 0x04A1: return op(ViscaOp::InqBrightness);
        case 0x0612: return op(ViscaOp::InqPanTiltPosition);
        case 0x0611: return op(ViscaOp::InqPanTiltMaxSpeed);
        case 0x0002: return op(ViscaOp::InqVersion);
        default: return syntaxError();
    }
}

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators points out an
// operation added without a name.
const char* opName(ViscaOp o) {
    switch (o) {
        case ViscaOp::IfClear: return "IF_Clear";
        case ViscaOp::AddressSet: return "address set";
        case ViscaOp::Cancel: return "cancel";
        case ViscaOp::InqPower: return "power inquiry";
        case ViscaOp::InqPanTiltMaxSpeed: return "pan-tilt max speed inquiry";
        case ViscaOp::PowerOn: return "power on";
        case ViscaOp::PowerOff: return "power off";
        case ViscaOp::PanTiltDrive: return "pan-tilt drive";
        case ViscaOp::PanTiltHome: return "pan-tilt home";
        case ViscaOp::PanTiltReset: return "pan-tilt reset";
        case ViscaOp::PanTiltAbsolute: return "pan-tilt absolute";
        case ViscaOp::PanTiltRelative: return "pan-tilt relative";
        case ViscaOp::ZoomStop: return "zoom stop";
        case ViscaOp::ZoomTele: return "zoom tele";
        case ViscaOp::ZoomWide: return "zoom wide";
        case ViscaOp::ZoomDirect: return "zoom direct";
        case ViscaOp::ZoomFocusDirect: return "zoom focus direct";
        case ViscaOp::FocusStop: return "focus stop";
        case ViscaOp::FocusFar: return "focus far";
        case ViscaOp::FocusNear: return "focus near";
        case ViscaOp::FocusAuto: return "focus auto";
        case ViscaOp::FocusManual: return "focus manual";
        case ViscaOp::FocusToggle: return "focus auto/manual";
        case ViscaOp::FocusOnePush: return "focus one push";
        case ViscaOp::FocusDirect: return "focus direct";
        case ViscaOp::MemoryReset: return "memory reset";
        case ViscaOp::MemorySet: return "memory set";
        case ViscaOp::MemoryRecall: return "memory recall";
        case ViscaOp::WhiteBalanceAuto: return "white balance auto";
        case ViscaOp::WhiteBalanceManual: return "white balance manual";
        case ViscaOp::ExposureAuto: return "exposure full auto";
        case ViscaOp::ExposureManual: return "exposure manual";
        case ViscaOp::BrightDirect: return "bright direct";
        case ViscaOp::BrightnessDirect: return "brightness direct";
        case ViscaOp::InqZoomPosition: return "zoom position inquiry";
        case ViscaOp::InqFocusMode: return "focus mode inquiry";
        case ViscaOp::InqFocusPosition: return "focus position inquiry";
        case ViscaOp::InqPanTiltPosition: return "pan-tilt position inquiry";
        case ViscaOp::InqBright: return "bright inquiry";
        case ViscaOp::InqBrightness: return "brightness inquiry";
        case ViscaOp::InqVersion: return "version inquiry";
    }
    return "?";
}

// Lists the exceptions: an operation added to the enum counts as needing the camera until it is
// named here.
bool needsCamera(ViscaOp o) {
    switch (o) {
        case ViscaOp::IfClear:
        case ViscaOp::AddressSet:
        case ViscaOp::Cancel:
        case ViscaOp::InqPower:
        case ViscaOp::InqPanTiltMaxSpeed:
        case ViscaOp::PowerOn:
        case ViscaOp::PowerOff: return false;
        default: return true;
    }
}

// Works the other way round from needsCamera(): a new inquiry counts as a command until it is
// listed. The two are independent; the power inquiry, for one, is an inquiry that does not need
// the camera.
bool isInquiry(ViscaOp o) {
    switch (o) {
        case ViscaOp::InqPower:
        case ViscaOp::InqPanTiltMaxSpeed:
        case ViscaOp::InqZoomPosition:
        case ViscaOp::InqFocusMode:
        case ViscaOp::InqFocusPosition:
        case ViscaOp::InqPanTiltPosition:
        case ViscaOp::InqBright:
        case ViscaOp::InqBrightness:
        case ViscaOp::InqVersion: return true;
        default: return false;
    }
}

// Covers the open-ended drives and their stops, which run until something ends them. Moves to a
// given position, such as home, absolute or zoom direct, have no axis here.
MoveAxis moveAxis(const ViscaCommand& c) {
    switch (c.op) {
        case ViscaOp::PanTiltDrive: return MoveAxis::PanTilt;
        case ViscaOp::ZoomStop:
        case ViscaOp::ZoomTele:
        case ViscaOp::ZoomWide: return MoveAxis::Zoom;
        case ViscaOp::FocusStop:
        case ViscaOp::FocusFar:
        case ViscaOp::FocusNear: return MoveAxis::Focus;
        default: return MoveAxis::None;
    }
}

// Pan/tilt has no stop operation of its own: its stop is a drive with both directions 03. A drive
// with pan stopped and tilt up is still a move.
bool isStop(const ViscaCommand& c) {
    return (c.op == ViscaOp::PanTiltDrive && c.panDir == 0 && c.tiltDir == 0) || c.op == ViscaOp::ZoomStop ||
           c.op == ViscaOp::FocusStop;
}

bool startsMove(const ViscaCommand& c) { return moveAxis(c) != MoveAxis::None && !isStop(c); }

// Three outcomes: a command to run, an error reply to send, or an empty result for a message meant
// for someone else, which gets no answer.
Decoded decodeMessage(const uint8_t* p, size_t n) {
    // The shortest message is address, one byte and terminator. Testing n first also keeps p[n -
    // 1] from being read when n is 0.
    if (n < 3 || n > kMaxMessage || p[n - 1] != kTerminator) return {std::nullopt, replyError(0, kErrMessageLength)};
    // One message: no terminator before its end.
    if (std::find(p, p + n - 1, kTerminator) != p + n - 1) return syntaxError();
    const uint8_t addr = p[0];
    const uint8_t* b = p + 1;
    const size_t m = n - 2;  // between the address and the terminator
    if (addr == kBroadcast) {
        if (m == 2 && b[0] == 0x30 && b[1] == 0x01) return op(ViscaOp::AddressSet);
        if (m == 3 && b[0] == 0x01 && b[1] == 0x00 && b[2] == 0x01) {
            // The flag tells this form from the addressed 81 01 00 01 FF, which decodes to the
            // same operation but is not echoed round a chain.
            ViscaCommand c;
            c.op = ViscaOp::IfClear;
            c.broadcast = true;
            return command(c);
        }
        return {};  // other broadcasts are not for a camera on IP
    }
    // The broadcast address 88 also has 8 as its high nibble, so it has to be handled before this
    // point. What is left of 80..8F is a matter of which camera is meant: 82 is ignored, while 91
    // is an error.
    if ((addr & 0xF0) != 0x80) return syntaxError();
    if (addr != kCameraAddress) return {};  // another camera's
    // The low nibble is the socket to cancel: 81 21 FF gives the value 1.
    if (m == 1 && (b[0] & 0xF0) == 0x20) return withValue(ViscaOp::Cancel, b[0] & 0x0F);
    // With m at least 2, b[1] is a byte of the message and the block decoders get a length that
    // cannot wrap below 0.
    if (m >= 2 && b[0] == 0x01) {
        if (m == 3 && b[1] == 0x00 && b[2] == 0x01) return op(ViscaOp::IfClear);
        if (b[1] == 0x04) return decodeCamera(b + 2, m - 2);
        if (b[1] == 0x06) return decodePanTilt(b + 2, m - 2);
        return syntaxError();
    }
    if (m >= 1 && b[0] == 0x09) return decodeInquiry(b + 1, m - 1);
    return syntaxError();
}

// --- replies --------------------------------------------------------------------

Bytes replyAck(uint8_t socket) { return {0x90, static_cast<uint8_t>(0x40 | (socket & 0x0F)), kTerminator}; }
// Replies start with 90: from camera 1 to controller 0. The low nibble of the second byte is the
// socket, so completion on socket 1 is 90 51 FF.
Bytes replyCompletion(uint8_t socket) { return {0x90, static_cast<uint8_t>(0x50 | (socket & 0x0F)), kTerminator}; }
// An inquiry's answer is a completion on socket 0 with data before the terminator. The data must
// hold no FF, or the receiver would see the message end there.
Bytes replyInquiry(const Bytes& data) {
    Bytes out{0x90, 0x50};
    out.insert(out.end(), data.begin(), data.end());
    out.push_back(kTerminator);
    return out;
}
Bytes replyError(uint8_t socket, uint8_t code) {
    return {0x90, static_cast<uint8_t>(0x60 | (socket & 0x0F)), code, kTerminator};
}
// The 02 is the next free address: this camera has taken 1.
Bytes replyAddressSet() { return {0x88, 0x30, 0x02, kTerminator}; }
// A broadcast IF_Clear goes round the chain of cameras and comes back to the
// controller as it was sent.
Bytes replyBroadcastIfClear() { return {kBroadcast, 0x01, 0x00, 0x01, kTerminator}; }

// The high nibble alone separates the kinds: 4 is an ACK, 5 a completion, 6 an error.
// DeliveryRecord::finish() relies on this to tell an interim reply from a final one.
bool isAck(const Bytes& r) { return r.size() == 3 && r[0] == 0x90 && (r[1] & 0xF0) == 0x40 && r[2] == kTerminator; }

// Highest nibble first: 1234h in four becomes 01 02 03 04. Bits above the count are dropped, so a
// negative number cast to unsigned comes out as two's complement of that width. The count may be
// at most 8, the nibbles of v.
void putNibbles(Bytes& out, uint32_t v, int count) {
    for (int shift = 4 * (count - 1); shift >= 0; shift -= 4) out.push_back(static_cast<uint8_t>((v >> shift) & 0x0F));
}

// The reverse of putNibbles(). The caller must have made sure that count bytes can be read; a byte
// with anything in its high nibble, a terminator included, spoils the whole number.
std::optional<uint32_t> getNibbles(const uint8_t* p, int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) {
        if (p[i] > 0x0F) return std::nullopt;
        v = v << 4 | p[i];
    }
    return v;
}

// --- the header -------------------------------------------------------------------

std::optional<ViscaHeader> parseHeader(const uint8_t* p, size_t n) {
    if (n < kHeaderSize) return std::nullopt;
    ViscaHeader h;
    h.type = static_cast<uint16_t>(p[0] << 8 | p[1]);
    h.length = static_cast<uint16_t>(p[2] << 8 | p[3]);
    // Each byte is widened to unsigned 32 bits first, because shifting a promoted int by 24 would
    // run into the sign bit from 80h up.
    h.sequence = uint32_t{p[4]} << 24 | uint32_t{p[5]} << 16 | uint32_t{p[6]} << 8 | uint32_t{p[7]};
    return h;
}

Bytes frameDatagram(uint16_t type, uint32_t sequence, const Bytes& payload) {
    // Counts the payload without the eight header bytes: an ACK of three bytes gives 00 03.
    const auto len = static_cast<uint16_t>(payload.size());
    Bytes out{static_cast<uint8_t>(type >> 8),     static_cast<uint8_t>(type),
              static_cast<uint8_t>(len >> 8),      static_cast<uint8_t>(len),
              static_cast<uint8_t>(sequence >> 24), static_cast<uint8_t>(sequence >> 16),
              static_cast<uint8_t>(sequence >> 8), static_cast<uint8_t>(sequence)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

bool isRawDatagram(const uint8_t* p, size_t n) { return n > 0 && (p[0] & 0xF0) == 0x80; }

// A message may be spread over several calls: buf_ and skipping_ carry over, so 81 01 in one call
// and the rest in the next still make one piece. One call may also yield several pieces, or none.
std::vector<RawSplitter::Piece> RawSplitter::feed(const uint8_t* p, size_t n) {
    std::vector<Piece> out;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = p[i];
        // The overlong message has already been reported once, so its tail is dropped with its
        // terminator and the byte after that starts afresh.
        if (skipping_) {
            if (c == kTerminator) skipping_ = false;
            continue;
        }
        buf_.push_back(c);
        // Tested before the length, so a message whose sixteenth byte is the terminator still
        // counts as whole.
        if (c == kTerminator) {
            out.push_back({std::move(buf_), false});
            // A moved-from vector has no promised content; the next message needs it empty.
            buf_.clear();
        } else if (buf_.size() >= kMaxMessage) {
            // Sixteen bytes and no terminator: no message of the protocol is
            // that long. Skip to the next FF.
            out.push_back({{}, true});
            buf_.clear();
            skipping_ = true;
        }
    }
    return out;
}

// Gives back the datagrams to send at once and, when the payload is to be run, the message. Both
// may be empty.
HeaderSession::Result HeaderSession::handle(const uint8_t* p, size_t n) {
    Result r;
    auto h = parseHeader(p, n);
    if (!h) return r;  // too short to carry a sequence number to answer with
    r.sequence = h->sequence;
    const uint8_t* payload = p + kHeaderSize;
    // Cannot wrap: parseHeader() has already refused fewer than eight bytes.
    const size_t size = n - kHeaderSize;
    auto controlError = [&](uint8_t code) {
        r.replies.push_back(frameDatagram(kPayloadControl, h->sequence, Bytes{0x0F, code}));
    };
    // The stated length must match what arrived exactly, so trailing bytes are refused too. Past
    // this check there is at least one payload byte, which the reads of payload[0] below depend
    // on. A datagram refused here leaves the numbering as it was.
    if (h->length < 1 || h->length > kMaxMessage || h->length != size) {
        if (h->type == kPayloadControl || h->type == kPayloadControlReply) {
            controlError(0x02);
        } else {
            r.replies.push_back(frameReply(h->sequence, replyError(0, kErrMessageLength)));
        }
        return r;
    }
    switch (h->type) {
        case kPayloadControl:
            if (size == 1 && payload[0] == 0x01) {
                // RESET: the controller starts its numbering again.
                seen_ = true;
                last_ = 0;
                // Without this, a number used again after the RESET could match the old message
                // and be given its old answer.
                delivery_->forget();
                r.replies.push_back(frameDatagram(kPayloadControlReply, h->sequence, Bytes{0x01}));
            } else if (!(size == 2 && payload[0] == 0x0F)) {
                controlError(0x02);  // an ERROR of the controller's own needs no answer
            }
            // Control messages do not count in the numbering: last_ is changed by a RESET, not by
            // their own sequence number.
            return r;
        case kPayloadControlReply: return r;  // an ACK to nothing we sent
        case kPayloadCommand:
        case kPayloadInquiry:
        case kPayloadDeviceSetting: break;
        default: controlError(0x02); return r;
    }
    const uint32_t seq = h->sequence;
    // Numbers 0 and 1 are taken as new even when repeated, so a controller that starts again
    // without a RESET is still heard.
    if (seen_ && seq == last_ && seq > 1) {
        // The same number again: the controller did not hear the answer and
        // sends the message once more. It is not run twice.
        std::optional<Bytes> answer;
        // True only when the bytes are the same as well; a different message under the same number
        // is treated as new below. A repeat whose first run has no final answer yet gets no reply
        // now.
        if (delivery_->repeats(seq, payload, size, &answer)) {
            if (answer) r.replies.push_back(frameReply(seq, *answer));
            return r;
        }
    } else if (seen_ && seq < last_ && seq > 1) {
        // Lower than the last one: a datagram that arrived late (an old
        // drive after its stop), refused.
        controlError(0x01);
        return r;
    }
    // Gaps are accepted: after 5 comes 9, and a 7 arriving then is refused. A restart at 0 or 1
    // moves last_ back, so 2 is accepted next; the same rule carries the numbering over its wrap
    // from FFFFFFFFh to 0.
    seen_ = true;
    last_ = seq;
    r.message = Bytes(payload, payload + size);
    // Recorded before the message is handed out, so that its answer finds the record waiting.
    delivery_->begin(seq, *r.message);
    return r;
}

// An answer carries the number of the message it answers, which is how the controller pairs them.
Bytes HeaderSession::frameReply(uint32_t sequence, const Bytes& reply) {
    return frameDatagram(kPayloadReply, sequence, reply);
}

// One delivery is remembered at a time. The old answer has to go with the old message, or a repeat
// of the new one would be given it.
void DeliveryRecord::begin(uint32_t sequence, const Bytes& message) {
    std::lock_guard<std::mutex> lock(m_);
    valid_ = true;
    sequence_ = sequence;
    message_ = message;
    answer_.reset();
}

void DeliveryRecord::finish(uint32_t sequence, const Bytes& reply) {
    // An ACK is not the outcome. Were it stored, it would take the place of the completion or
    // error that follows, and a repeat would get just the ACK.
    if (isAck(reply)) return;
    std::lock_guard<std::mutex> lock(m_);
    // The first final answer stays. A reply under another number than the recorded one belongs to
    // a message since replaced, and is dropped.
    if (valid_ && sequence == sequence_ && !answer_) answer_ = reply;
}

// The answer is written only when the result is true; true with an empty answer means the message
// is known but not finished.
bool DeliveryRecord::repeats(uint32_t sequence, const uint8_t* message, size_t n, std::optional<Bytes>* answer) const {
    std::lock_guard<std::mutex> lock(m_);
    // The four-iterator form compares lengths too, so a payload that is just the beginning of the
    // recorded one does not match.
    if (!valid_ || sequence != sequence_ || !std::equal(message, message + n, message_.begin(), message_.end()))
        return false;
    *answer = answer_;
    return true;
}

// The number may stay, since neither finish() nor repeats() looks at it while valid_ is false.
void DeliveryRecord::forget() {
    std::lock_guard<std::mutex> lock(m_);
    valid_ = false;
    message_.clear();
    answer_.reset();
}

std::string hexBytes(const uint8_t* p, size_t n) {
    std::string out;
    out.reserve(n * 3);
    // Holds exactly a space, two digits and the terminating zero.
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
        out += b;
    }
    return out;
}

}  // namespace quarvel::remote
