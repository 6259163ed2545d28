#include "control_channel/ptz.h"

#include "control_channel/lens_moves.h"
#include "control_channel/uvc_camera_control.h"
#include "usb/little_endian.h"

namespace quarvel {

namespace {
// Relative pan/tilt: pan direction, pan speed, tilt direction, tilt speed,
// least significant byte first. The speed is always 4; the stop keeps it.
constexpr uint64_t kSpeed = 4;
constexpr uint64_t panTilt(uint8_t panDir, uint8_t panSpeed, uint8_t tiltDir, uint8_t tiltSpeed) {
    return uint64_t{panDir} | uint64_t{panSpeed} << 8 | uint64_t{tiltDir} << 16 | uint64_t{tiltSpeed} << 24;
}
}  // namespace

PtzValue PtzCommandValue(PtzCommand cmd, bool start) {
    switch (cmd) {
        case PtzCommand::Left: return {MSG_TYPE_PTZ, 14, panTilt(start ? 0xFF : 0, kSpeed, 0, 0), 8};
        case PtzCommand::Right: return {MSG_TYPE_PTZ, 14, panTilt(start ? 0x01 : 0, kSpeed, 0, 0), 8};
        case PtzCommand::Up: return {MSG_TYPE_PTZ, 14, panTilt(0, 0, start ? 0x01 : 0, kSpeed), 8};
        case PtzCommand::Down: return {MSG_TYPE_PTZ, 14, panTilt(0, 0, start ? 0xFF : 0, kSpeed), 8};
        case PtzCommand::ZoomIn: return {MSG_TYPE_PTZ, 12, start ? 0x01u : 0u, 1};
        case PtzCommand::ZoomOut: return {MSG_TYPE_PTZ, 12, start ? 0xFFu : 0u, 1};
        case PtzCommand::Home: return {MSG_TYPE_CT, 11, 0, 2};  // absolute zoom 0
    }
    return {MSG_TYPE_PTZ, 14, 0, 8};
}

int8_t writePtzValue(const std::shared_ptr<UVCCameraControl>& ch, const PtzValue& v) {
    if (!ch) return 1;
    uint8_t bytes[8];
    putLe(bytes, v.value, 8);
    return ctrlWrite(ch, v.type, v.messageId, bytes, v.length);
}

int8_t SendPtzCommand(const std::shared_ptr<UVCCameraControl>& ch, PtzCommand cmd, bool start, const MoveSource& by) {
    if (!ch) return 1;
    // Home is one absolute write: the camera goes there by itself.
    if (cmd == PtzCommand::Home) return writePtzValue(ch, PtzCommandValue(cmd, true));
    const PtzValue stop = PtzCommandValue(cmd, false);
    return start ? startLensMove(by, ch, PtzCommandValue(cmd, true), stop) : stopLensMove(by, ch, stop);
}

std::optional<PtzCommand> PtzCommandFromName(std::string_view name) {
    if (name == "left") return PtzCommand::Left;
    if (name == "right") return PtzCommand::Right;
    if (name == "up") return PtzCommand::Up;
    if (name == "down") return PtzCommand::Down;
    if (name == "in") return PtzCommand::ZoomIn;
    if (name == "out") return PtzCommand::ZoomOut;
    if (name == "home") return PtzCommand::Home;
    return std::nullopt;
}

bool IsZoomCommand(PtzCommand cmd) { return cmd == PtzCommand::ZoomIn || cmd == PtzCommand::ZoomOut; }

}  // namespace quarvel
