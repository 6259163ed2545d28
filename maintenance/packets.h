// The command-state handshake, the data packets of register 6 and the
// CRC-protected record transfers, and the opening of a maintenance handle.
//
// Data packet (exactly nPackageSize bytes, little-endian):
//   0  u8   data packet state
//   1  u32  offset of this chunk within the transfer
//   5  u32  total size of the transfer
//   9  u32  length of this chunk (at most nPayloadSize)
//  13  ...  the chunk
// A fetched record opens with a packet whose chunk is the record descriptor:
// u32 size, u32 CRC-32 of the record.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "control_channel/uvc_camera_control.h"
#include "maintenance/registers.h"
#include "maintenance/result.h"

namespace quarvel {

// One packet of register 6, sized to the handle's package.
struct Packet {
    std::vector<uint8_t> bytes;

    // A handle whose package size was never learnt still gets a packet that
    // holds a header and a descriptor; the register operations refuse it.
    explicit Packet(const UpgradeHandle& h)
        : bytes(static_cast<size_t>(std::clamp(h.nPackageSize, kMinPackageSize, kMaxPackageSize)), 0) {}
    uint8_t state() const { return bytes[0]; }
    uint32_t offset() const { return u32(1); }
    uint32_t total() const { return u32(5); }
    uint32_t length() const { return u32(9); }
    const uint8_t* chunk() const { return bytes.data() + kPacketHeaderSize; }
    uint8_t* chunk() { return bytes.data() + kPacketHeaderSize; }
    uint32_t u32(size_t at) const;
    // Fills the header and copies `length` bytes of chunk (the rest of the
    // package is zero); false, and nothing written, when the chunk does not
    // fit the packet.
    bool set(uint8_t state, uint32_t offset, uint32_t total, const void* data, uint32_t length);
    // The same without the chunk, which the caller puts at chunk().
    bool setHeader(uint8_t state, uint32_t offset, uint32_t total, uint32_t length);
};

// A transfer on a handle that learnt no package size moves no packet: false
// after reporting `line`, the line of the packet it would have moved.
bool packageReady(const UpgradeHandle* handle, const char* line);

// Holds the handle's camera for the length of a transfer (a record fetch or
// write, a file either way, the flash follow-up, or a sequence of them):
// while it lives, other threads' requests to that camera are refused at once
// (with a log line), so none lands between the transfer's packets; the
// holding thread's own go through, and holds nest.
class CameraHold {
public:
    explicit CameraHold(const UpgradeHandle* handle);
    CameraHold(const CameraHold&) = delete;
    CameraHold& operator=(const CameraHold&) = delete;
    // False when another thread's transfer holds the camera: the transfer
    // must not start.
    bool held() const { return guard_.held(); }

private:
    ExclusiveTransfer guard_;
};

// Puts the camera into a command state and checks that it took it; Ok, Rejected or Failed (MaintResult).
int32_t SetState(UpgradeHandle* handle, uint8_t code);
// IDLE, then the command, as every record and file transfer starts, on a
// camera the transfer holds; a failure (or a camera held by another
// transfer) reports "SetState error\n". 0 or -1.
int32_t enterCommand(UpgradeHandle* handle, const CameraHold& hold, uint8_t command);

// The progress figure of the transfer and flashing lines: part of whole in
// percent, in single precision as the lines print it; 0 for an empty whole.
inline float percentOf(uint64_t part, uint64_t whole) {
    return whole ? static_cast<float>(part) * 100.0f / static_cast<float>(whole) : 0.0f;
}
// Fetches the record that `command` produces into `record`, which holds
// `capacity` bytes; a record larger than that is refused. Ok, Rejected or Failed (MaintResult).
int32_t GetDataByCmd(UpgradeHandle* handle, uint8_t command, uint8_t* record, size_t capacity);
// Sends `size` bytes of record data with `command`; Ok, Rejected or Failed (MaintResult).
int32_t SetDataByCmd(UpgradeHandle* handle, uint8_t command, const uint8_t* record, uint32_t size);

// Opens a handle on the camera of `channel`; the handle keeps it for all its
// requests. vendorID, productID: -1 accepts any. With report 0 the opening's
// own messages are suppressed. Null on failure.
UpgradeHandlePtr OpenUpgradeHandle(std::shared_ptr<UVCCameraControl> channel, int32_t vendorID, int32_t productID,
                                   int32_t report);
// Rereads every attribute record; 0, or the failing step's code.
int32_t UpdateDeviceAttributes(UpgradeHandle* handle);

// The record commands.
int32_t GetHwInfo(UpgradeHandle* handle);
int32_t GetSofInfo(UpgradeHandle* handle);
int32_t GetAppConfig(UpgradeHandle* handle);
int32_t GetUsbConfig(UpgradeHandle* handle);
int32_t GetUvcConfig(UpgradeHandle* handle);
int32_t GetUacConfig(UpgradeHandle* handle);
constexpr size_t kSerialSize = 64;
int32_t GetSn(UpgradeHandle* handle, uint8_t* serial /* kSerialSize bytes */);
int32_t SetSn(UpgradeHandle* handle, const uint8_t* serial /* kSerialSize bytes */);
int32_t Reboot(UpgradeHandle* handle);
int32_t EnterDfu(UpgradeHandle* handle);
int32_t EnterUfu(UpgradeHandle* handle);
int32_t DownloadFile(UpgradeHandle* handle, const char* path);

}  // namespace quarvel

// --- building blocks of the record and file transfers ----------------------

namespace quarvel {

// Reads the error status; a failed read reports "GetErrorStatus error\n", a
// set status "error_status :%s\n". 0 or -1.
int32_t checkErrorStatus(UpgradeHandle* handle);

// Sends `total` bytes as chunks of nPayloadSize in packets of `state`. After
// each packet: with checkStatus the error status is checked, with progress a
// "  send file:" line is reported. A packet not sent reports
// "SetUsbData error\n". 0 or -1.
int32_t sendChunks(UpgradeHandle* handle, uint8_t state, const uint8_t* data, uint32_t total, bool checkStatus,
                   bool progress);
// The same with the chunks taken from `source`: it fills `into` with the
// `length` bytes at `offset`, or reports its own line and returns false,
// which ends the send with -1.
using ChunkSource = std::function<bool(uint32_t offset, uint32_t length, uint8_t* into)>;
int32_t sendChunks(UpgradeHandle* handle, uint8_t state, uint32_t total, const ChunkSource& source, bool checkStatus,
                   bool progress);

// Watches a transfer for a camera that moves no data: fails once no data has
// come for the timing's stall limit.
class StallWatch {
public:
    explicit StallWatch(const MaintenanceTiming& t);
    void moved();
    bool stalled() const;
    const MaintenanceTiming& timing() const { return timing_; }

private:
    const MaintenanceTiming& timing_;
    std::chrono::steady_clock::time_point last_;
};

// Reads packets until one is not DATA_STATE_BUSY (a camera that stays BUSY
// is read again after the timing's busyPause). `each` (may be null) sees
// every packet read, BUSY ones included. Data: p holds a chunk of at most
// nPayloadSize bytes. Done: DATA_STATE_DONE. Fail: a failed read,
// DATA_STATE_ERROR, a chunk longer than the payload, or a stall.
enum class NextPacket { Data, Done, Fail };
NextPacket readDataPacket(UpgradeHandle* handle, Packet& p, StallWatch& watch,
                          const std::function<void(const Packet&)>& each = {});

}  // namespace quarvel
