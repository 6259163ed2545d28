// The maintenance unit (unit 23) of the camera: its registers, the
// maintenance handle with the attribute records the camera reports about
// itself, and the register operations.
//
//   selector 1  3 bytes   read         upgrade protocol version (minor, major, -)
//   selector 2  5 bytes   read         device state record
//   selector 3  6 bytes   write        command record
//   selector 4  1 byte    read, write  error status code
//   selector 5  5 bytes   read, write  state register (code, 0, 0, 0, 0)
//   selector 6  package   read, write  one data packet; GET_LEN gives its size
//   selector 7  14 bytes  read         upgrade progress record
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "control_channel/shared_ref.h"

namespace quarvel {

class UVCCameraControl;

constexpr int32_t kMaintenanceUnit = 23;
constexpr int32_t kPacketHeaderSize = 13;
constexpr int32_t kRecordDescriptorSize = 8;
constexpr int32_t kMaxPayloadSize = 3072;
constexpr int32_t kMaxPackageSize = kPacketHeaderSize + kMaxPayloadSize;  // 3085
// A package must hold the packet header and the record descriptor that opens
// every record transfer.
constexpr int32_t kMinPackageSize = kPacketHeaderSize + kRecordDescriptorSize;  // 21

// Register selectors and lengths.
enum : int32_t {
    kRegVersion = 1,
    kRegDeviceState = 2,
    kRegCommand = 3,
    kRegErrorStatus = 4,
    kRegState = 5,
    kRegPacket = 6,
    kRegProgress = 7,
};
constexpr int32_t kVersionLen = 3;
constexpr int32_t kDeviceStateLen = 5;
constexpr int32_t kCommandLen = 6;
constexpr int32_t kStateLen = 5;
constexpr int32_t kProgressLen = 14;

// Offsets of the fields the system reads in the attribute records.
namespace rec {
constexpr size_t kHwChipId = 0;       // hwInfo, u32
constexpr size_t kHwFlashSize = 12;   // hwInfo, u32, bytes
constexpr size_t kSofText1 = 0;       // sofInfo, 32-byte text
constexpr size_t kSofModel = 32;      // sofInfo, 32-byte text
constexpr size_t kSofText2 = 64;      // sofInfo, 32-byte text
constexpr size_t kSofSocVersion = 96; // sofInfo, 3 bytes: major, minor, patch
constexpr size_t kSofTextLen = 32;
constexpr size_t kUsbVendor = 0;      // usbConfig, u16
constexpr size_t kUsbProduct = 2;     // usbConfig, u16
constexpr size_t kUsbBcd = 6;         // usbConfig, u16
constexpr size_t kUsbSerial = 8;      // usbConfig, 64-byte text
constexpr size_t kUsbName = 136;      // usbConfig, 64-byte text
constexpr size_t kUsbTextLen = 64;
constexpr size_t kUsbSpeed = 200;     // usbConfig, u8
constexpr size_t kUsbHasUvc = 202;    // usbConfig, u8
constexpr size_t kUsbHasUac = 203;    // usbConfig, u8
}  // namespace rec

// The maintenance handle. The records are stored as the camera sends them.
struct UpgradeHandle {
    int32_t nPackageSize = 0;
    int32_t nPayloadSize = 0;
    uint8_t upgradeVersion[3] = {};
    uint8_t hwInfo[45] = {};
    uint8_t sofInfo[111] = {};
    uint8_t appConfig[9] = {};
    uint8_t usbConfig[213] = {};
    uint8_t uacConfig[6] = {};
    uint8_t uvcConfig[68] = {};
    uint8_t devState[5] = {};

    // The channel of the camera the handle was opened on: every request made
    // with this handle goes to that camera, whatever a front end selects
    // later. Null: the handle reaches no camera (its requests fail).
    std::shared_ptr<UVCCameraControl> channel;
};

using UpgradeHandlePtr = std::shared_ptr<UpgradeHandle>;

// The console's maintenance handle. Replacing it never frees a handle that a
// worker still holds.
using UpgradeHandleRef = SharedRef<UpgradeHandle>;

extern UpgradeHandleRef g_pUpgradeHandle;

// The waits and bounds of the protocol. The defaults are the camera's; tests
// and benchmarks shorten them here, never in the code that uses them.
struct MaintenanceTiming {
    // The fixed waits of a file transfer: after the last packet of a send,
    // between the request header and the camera's header of a receive.
    std::chrono::milliseconds fileSettle{1000};
    // A transfer in which the camera moves no data for this long fails
    // (BUSY without end, empty chunks, a size it never fills).
    std::chrono::milliseconds stallLimit{10000};
    // A packet read again while the camera answers BUSY: the first few at
    // once, then each after this pause, so that a camera that stays BUSY
    // does not keep a core reading until the stall limit.
    std::chrono::milliseconds busyPause{1};
    // The longest wait a camera may ask for between two progress polls.
    std::chrono::milliseconds flashWaitCap{5000};
    // The whole flashing of an image.
    std::chrono::milliseconds flashDeadline{10 * 60 * 1000};
    // How often a camera that resets is looked for on the bus, and for how long.
    std::chrono::milliseconds returnPoll{100};
    std::chrono::milliseconds returnTimeout{60000};
    // Sleeping and the clock; null: the thread's sleep and the steady clock.
    std::function<void(std::chrono::milliseconds)> sleep;
    std::function<std::chrono::steady_clock::time_point()> now;
};

MaintenanceTiming maintenanceTiming();
// Returns the previous timing.
MaintenanceTiming setMaintenanceTiming(MaintenanceTiming t);
void maintenanceSleep(const MaintenanceTiming& t, std::chrono::milliseconds d);
std::chrono::steady_clock::time_point maintenanceNow(const MaintenanceTiming& t);

// The channel a handle's requests go to (null for none).
std::shared_ptr<UVCCameraControl> channelOf(const UpgradeHandle* handle);

// Whether the handle learnt a package size the protocol can use (21..3085).
bool packageSizeLearnt(const UpgradeHandle& handle);
// The chunk a packet of the handle carries at most: its package size less
// the header, 0 while it has none (whatever nPayloadSize holds).
uint32_t payloadSize(const UpgradeHandle& handle);

// Register reads and writes: Ok, Rejected for a null handle or buffer
// ("parameter error\n"), Failed when the transfer failed (MaintResult).
int32_t GetErrorStatus(UpgradeHandle* handle, uint8_t* status);
int32_t SetErrorStatus(UpgradeHandle* handle, uint8_t status);
int32_t GetState(UpgradeHandle* handle, uint8_t* state);          // 5 bytes
int32_t SetStateRegister(UpgradeHandle* handle, uint8_t code);    // {code, 0, 0, 0, 0}
// One packet of nPackageSize bytes; -1 also while the handle has no package
// size that GetUpgradeVersion accepted.
int32_t GetUsbData(UpgradeHandle* handle, uint8_t* packet);
int32_t SetUsbData(UpgradeHandle* handle, const uint8_t* packet);
int32_t GetUpgradeStatus(UpgradeHandle* handle, uint8_t* record); // 14 bytes
int32_t SetCmd(UpgradeHandle* handle, const uint8_t* record);     // 6 bytes

// Reads the protocol version and learns the package size; Ok, Rejected or Failed (MaintResult).
int32_t GetUpgradeVersion(UpgradeHandle* handle, uint8_t* version);
// Reads the device state record (5 bytes); Ok, Rejected or Failed (MaintResult).
int32_t GetDeviceState(UpgradeHandle* handle, uint8_t* state);
// Drops the caller's reference and nulls it; the handle is freed once no one
// else holds it. A null pointer or handle does nothing.
void CloseUpgradeHandle(UpgradeHandlePtr* handle);
void CloseUpgradeHandle(UpgradeHandleRef* handle);

// Reports "parameter error\n"; returns Rejected.
int32_t parameterError();

}  // namespace quarvel
