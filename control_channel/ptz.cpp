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

const ControlEntry& kPanTiltRelative = tableControl("pan-tilt-relative");
const ControlEntry& kZoomRelative = tableControl("zoom-relative");
const ControlEntry& kZoomAbsolute = tableControl("zoom");
// Zoom direction, digital zoom (0), speed.
constexpr int32_t kZoomWithSpeedBytes = 3;

// A value of a control in the control's own width.
PtzValue valueOf(const ControlEntry& c, uint64_t value) { return {c.type, c.id, value, c.width}; }
}  // namespace

PtzValue PtzCommandValue(PtzCommand cmd, bool start) {
    switch (cmd) {
        case PtzCommand::Left: return valueOf(kPanTiltRelative, panTilt(start ? 0xFF : 0, kSpeed, 0, 0));
        case PtzCommand::Right: return valueOf(kPanTiltRelative, panTilt(start ? 0x01 : 0, kSpeed, 0, 0));
        case PtzCommand::Up: return valueOf(kPanTiltRelative, panTilt(0, 0, start ? 0x01 : 0, kSpeed));
        case PtzCommand::Down: return valueOf(kPanTiltRelative, panTilt(0, 0, start ? 0xFF : 0, kSpeed));
        case PtzCommand::ZoomIn: return valueOf(kZoomRelative, start ? 0x01u : 0u);
        case PtzCommand::ZoomOut: return valueOf(kZoomRelative, start ? 0xFFu : 0u);
        case PtzCommand::Home: return valueOf(kZoomAbsolute, 0);  // absolute zoom 0
    }
    return valueOf(kPanTiltRelative, 0);
}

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
    return startLensMove(by, ch, valueOf(kPanTiltRelative, v), PtzCommandValue(PtzCommand::Left, false));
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
