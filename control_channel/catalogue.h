// The catalogue of camera controls and the (message type, message ID)
// addressing of the panels.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace quarvel {

struct UvcControlInfo {
    int32_t unit;      // entity ID on the video control interface
    int32_t selector;  // control selector
    int32_t size;      // bytes
};

enum : int32_t {
    MSG_TYPE_VENDOR = 0,  // vendor tuning unit 16
    MSG_TYPE_PU = 1,      // processing unit 3
    MSG_TYPE_CT = 2,      // camera terminal 1
    MSG_TYPE_PTZ = 10,    // relative pan/tilt/zoom unit 15
};

enum : int32_t {
    kUnitCameraTerminal = 1,
    kUnitProcessing = 3,
    kUnitPtzRelative = 15,
    kUnitTuning = 16,
    kUnitMaintenance = 23,
};

// The 35 records, in catalogue order.
extern const std::array<UvcControlInfo, 35> kUvcControls;

// The record a (type, ID) pair addresses, or none when the pair is no control.
std::optional<UvcControlInfo> controlFor(int32_t type, int32_t messageId);
// Whether reads of the pair reach the camera (type 10 is write-only).
bool isReadable(int32_t type, int32_t messageId);

}  // namespace quarvel
