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
// (through the lens-move registry, control_channel/lens_moves.h); Home has
// no stop and ignores the flag. The write's result: 0 success, 1 failure (a
// null channel sends nothing and gives 1).
int8_t SendPtzCommand(const std::shared_ptr<UVCCameraControl>& ch, PtzCommand cmd, bool start, const MoveSource& by);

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

}  // namespace quarvel
