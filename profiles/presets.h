// PTZ presets: where the lens points (absolute pan/tilt, zoom, and focus when
// auto focus is off), read back from the camera and written again.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "control_channel/control_table.h"
#include "profiles/camera_store.h"

namespace quarvel {
class MoveSource;
class UVCCameraControl;
}

namespace quarvel::profiles {

// The camera's position now: camera terminal 13 (pan/tilt) and 11 (zoom),
// and 6 (focus) when auto focus (8) is off. None with a sentence when a read
// fails.
std::optional<PresetPosition> readPresetPosition(const std::shared_ptr<UVCCameraControl>& ch, std::string* error);

// The ranges a preset is checked against: the camera's GET_MIN/GET_MAX of
// zoom, pan/tilt and focus; a range the camera does not report is none.
struct PresetLimits {
    std::optional<ControlRange> zoom, panTilt, focus;
};
PresetLimits readPresetLimits(const std::shared_ptr<UVCCameraControl>& ch, bool withFocus = true);
// Whether each value of the preset lies within the limits (a value whose
// range is none is not checked). False with a sentence naming the first
// value outside.
bool presetFits(const PresetPosition& p, const PresetLimits& limits, std::string* error);

// Whether the camera can take each value of the preset: within the
// GET_MIN/GET_MAX it reports for zoom, pan, tilt and focus (a control whose
// range it does not report is not checked). False with a sentence naming the
// first value outside.
bool presetFitsCamera(const std::shared_ptr<UVCCameraControl>& ch, const PresetPosition& p, std::string* error);

// A recall as an input of its own, for callers that are no other input
// (quarvel-cli preset recall).
const MoveSource& presetRecallMoves();

// Moves the lens there: zoom first, then pan/tilt, then focus (only when the
// preset has one; auto focus is switched off for it). The recall takes the
// lens as a move of the input `by` (takeLens): whatever moves on the camera
// stops first, whoever started it, and no other input's stop cuts the
// recall. A preset the camera cannot take (presetFitsCamera) writes
// nothing. False with a sentence when it does not fit, a maintenance
// transfer holds the camera, or a write fails (the writes after it are not
// sent).
bool recallPresetPosition(const std::shared_ptr<UVCCameraControl>& ch, const PresetPosition& p, std::string* error,
                          const MoveSource& by = presetRecallMoves());

}  // namespace quarvel::profiles
