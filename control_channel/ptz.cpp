#include "control_channel/ptz.h"

#include "control_channel/control_table.h"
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

int8_t SendPtzCommand(const std::shared_ptr<UVCCameraControl>& ch, PtzCommand cmd, bool start) {
    if (!ch) return 1;
    PtzValue v = PtzCommandValue(cmd, start);
    uint8_t bytes[8];
    putLe(bytes, v.value, 8);
    return ctrlWrite(ch, v.type, v.messageId, bytes, v.length);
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
const ControlEntry& kPanTiltRelative = tableControl("pan-tilt-relative");
const ControlEntry& kZoomRelative = tableControl("zoom-relative");

uint8_t directionByte(int8_t dir) { return dir > 0 ? 0x01 : dir < 0 ? 0xFF : 0x00; }

// GET_MAX of a relative control: its bytes as the camera lays them out.
bool readMaximum(const std::shared_ptr<UVCCameraControl>& ch, const ControlEntry& c, uint8_t (&out)[8]) {
    return ctrlQuery(ch, usb::UVC_GET_MAX, c.type, c.id, out, sizeof out) == 0;
}
}  // namespace

int8_t SendPanTiltMove(const std::shared_ptr<UVCCameraControl>& ch, const PanTiltMove& m) {
    const uint64_t v = panTilt(directionByte(m.panDir), m.panSpeed, directionByte(m.tiltDir), m.tiltSpeed);
    return ctrlWriteValue(ch, kPanTiltRelative.type, kPanTiltRelative.id, static_cast<int64_t>(v), kPanTiltRelative.width);
}

int8_t SendZoomMove(const std::shared_ptr<UVCCameraControl>& ch, int8_t dir, uint8_t speed) {
    if (!ch) return 1;
    // Zoom direction, digital zoom (0), speed: the message addressing hands
    // the camera only the direction byte, so the control's three bytes go
    // out as one value of its record.
    const uint64_t v = uint64_t{directionByte(dir)} | uint64_t{speed} << 16;
    return ch->setValue(static_cast<int64_t>(v), kZoomRelative.record());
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
