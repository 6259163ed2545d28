// The pan, tilt and zoom commands of the pad, with their bytes: one place for
// the console's pad and the CLI.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace quarvel {

class UVCCameraControl;
class MoveSource;

enum class PtzCommand { Left, Right, Up, Down, ZoomIn, ZoomOut, Home };

// Starts (start true) or stops a move on the channel, as the input `by`
// (through the lens-move registry, control_channel/lens_moves.h: a stop goes
// to the camera `by`'s move runs on, and cuts no other input's move); Home
// has no stop and ignores the flag. The write's result: 0 success, 1
// failure (a start on a null channel sends nothing and gives 1).
int8_t SendPtzCommand(const std::shared_ptr<UVCCameraControl>& ch, PtzCommand cmd, bool start, const MoveSource& by);
// The start of a move that goes on, sent again (a held button repeats it):
// only while `by` still owns it (continueLensMove). 0 when it went out.
int8_t RepeatPtzCommand(const std::shared_ptr<UVCCameraControl>& ch, PtzCommand cmd, const MoveSource& by);

// The value handed to Capture_SetValue and its length, for tests and traces.
struct PtzValue {
    int32_t type;
    int32_t messageId;
    uint64_t value;
    int32_t length;
};
PtzValue PtzCommandValue(PtzCommand cmd, bool start);

// One write of the value, as Capture_SetValue takes it; 0 success, 1
// failure (a null channel sends nothing and gives 1).
int8_t writePtzValue(const std::shared_ptr<UVCCameraControl>& ch, const PtzValue& v);

std::optional<PtzCommand> PtzCommandFromName(std::string_view name);
bool IsZoomCommand(PtzCommand cmd);

// The relative moves with a speed of their own (the pad's commands run at
// its one speed): pan and tilt in one write of the relative pan/tilt
// control, each axis a direction (1 right or up, -1 left or down, 0 still)
// and a speed byte; zoom a direction (1 tele, -1 wide, 0 stop) and the speed
// byte of the relative zoom control. Each move runs until its stop (the
// pad's stop commands, SendPtzCommand(..., false)). The write's result, as
// SendPtzCommand's.
struct PanTiltMove {
    int8_t panDir = 0;
    uint8_t panSpeed = 0;
    int8_t tiltDir = 0;
    uint8_t tiltSpeed = 0;
    bool operator==(const PanTiltMove&) const = default;
};
// Both start their move through the lens-move registry, as `by`'s.
int8_t SendPanTiltMove(const std::shared_ptr<UVCCameraControl>& ch, const PanTiltMove& m, const MoveSource& by);
int8_t SendZoomMove(const std::shared_ptr<UVCCameraControl>& ch, int8_t dir, uint8_t speed, const MoveSource& by);
// The write of a zoom with its speed byte (direction 1 tele, -1 wide).
PtzValue ZoomMoveValue(int8_t dir, uint8_t speed);

// The fastest speed bytes the camera takes (GET_MAX of the relative
// controls). A camera that reports no pan/tilt maximum (0) gets the pad's
// speed; zoom 0 means the camera has no zoom speed to choose. None when the
// pan/tilt maximum cannot be read.
struct PtzSpeedLimits {
    uint8_t pan = 0;
    uint8_t tilt = 0;
    uint8_t zoom = 0;
};
std::optional<PtzSpeedLimits> ReadPtzSpeedLimits(const std::shared_ptr<UVCCameraControl>& ch);
// The speed of the pad's own moves (the speed byte of its commands).
inline constexpr uint8_t kPadMoveSpeed = 4;

}  // namespace quarvel
