#include "control_channel/ptz.h"

#include "control_channel/control_table.h"
#include "control_channel/lens_moves.h"
#include "control_channel/uvc_camera_control.h"
#include "usb/little_endian.h"
#include "usb/platform.h"

namespace quarvel {

namespace {
// Relative pan/tilt: pan direction, pan speed, tilt direction, tilt speed,
// least significant byte first. The speed is always 4; the stop keeps it.
constexpr uint64_t kSpeed = kPadMoveSpeed;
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

namespace {
const ControlEntry& kPanTiltRelative = tableControl("pan-tilt-relative");
const ControlEntry& kZoomRelative = tableControl("zoom-relative");
// Zoom direction, digital zoom (0), speed.
constexpr int32_t kZoomWithSpeedBytes = 3;
}  // namespace

int8_t writePtzValue(const std::shared_ptr<UVCCameraControl>& ch, const PtzValue& v) {
    if (!ch) return 1;
    // The message addressing hands the camera the zoom's direction byte
    // alone: a zoom with its speed goes out as the control's three bytes,
    // one value of its record.
    if (v.type == kZoomRelative.type && v.messageId == kZoomRelative.id && v.length > kZoomRelative.width)
        return ch->setValue(static_cast<int64_t>(v.value), kZoomRelative.record());
    uint8_t bytes[8];
    putLe(bytes, v.value, 8);
    return ctrlWrite(ch, v.type, v.messageId, bytes, v.length);
}

int8_t SendPtzCommand(const std::shared_ptr<UVCCameraControl>& ch, PtzCommand cmd, bool start, const MoveSource& by) {
    // Home is one absolute write: the camera goes there by itself.
    if (cmd == PtzCommand::Home) return writePtzValue(ch, PtzCommandValue(cmd, true));
    const PtzValue stop = PtzCommandValue(cmd, false);
    // A stop without a channel still reaches the camera the move runs on.
    return start ? startLensMove(by, ch, PtzCommandValue(cmd, true), stop) : stopLensMove(by, ch, stop);
}

int8_t RepeatPtzCommand(const std::shared_ptr<UVCCameraControl>& ch, PtzCommand cmd, const MoveSource& by) {
    if (cmd == PtzCommand::Home) return 1;
    return continueLensMove(by, ch, PtzCommandValue(cmd, true));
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

namespace {
uint8_t directionByte(int8_t dir) { return dir > 0 ? 0x01 : dir < 0 ? 0xFF : 0x00; }

// GET_MAX of a relative control: its bytes as the camera lays them out.
bool readMaximum(const std::shared_ptr<UVCCameraControl>& ch, const ControlEntry& c, uint8_t (&out)[8]) {
    return ctrlQuery(ch, usb::UVC_GET_MAX, c.type, c.id, out, sizeof out) == 0;
}
}  // namespace

int8_t SendPanTiltMove(const std::shared_ptr<UVCCameraControl>& ch, const PanTiltMove& m, const MoveSource& by) {
    if (!ch) return 1;
    const uint64_t v = panTilt(directionByte(m.panDir), m.panSpeed, directionByte(m.tiltDir), m.tiltSpeed);
    return startLensMove(by, ch, {kPanTiltRelative.type, kPanTiltRelative.id, v, kPanTiltRelative.width},
                         PtzCommandValue(PtzCommand::Left, false));
}

PtzValue ZoomMoveValue(int8_t dir, uint8_t speed) {
    const uint64_t v = uint64_t{directionByte(dir)} | uint64_t{speed} << 16;
    return {kZoomRelative.type, kZoomRelative.id, v, kZoomWithSpeedBytes};
}

int8_t SendZoomMove(const std::shared_ptr<UVCCameraControl>& ch, int8_t dir, uint8_t speed, const MoveSource& by) {
    if (!ch) return 1;
    return startLensMove(by, ch, ZoomMoveValue(dir, speed), PtzCommandValue(PtzCommand::ZoomIn, false));
}

std::optional<PtzSpeedLimits> ReadPtzSpeedLimits(const std::shared_ptr<UVCCameraControl>& ch) {
    uint8_t pt[8] = {}, zoom[8] = {};
    if (!readMaximum(ch, kPanTiltRelative, pt)) return std::nullopt;
    PtzSpeedLimits l;
    l.pan = pt[1] ? pt[1] : kPadMoveSpeed;
    l.tilt = pt[3] ? pt[3] : kPadMoveSpeed;
    if (readMaximum(ch, kZoomRelative, zoom)) l.zoom = zoom[2];
    return l;
}

}  // namespace quarvel
