// The gamepad's presets and auto focus: the nine lens presets the console
// and quarvel-cli keep per camera in cameras.json (the pad reaches 1 to 8),
// recalled and stored as `quarvel-cli preset recall` and `save` do.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "input/pad_lens.h"
#include "profiles/camera_store.h"

namespace quarvel::input {

enum class PresetOutcome {
    Done,
    Empty,  // recall: the preset is not set; nothing moved
    Kept,   // store: the preset is set and was not to be replaced
    Failed, // the camera or the file failed (the reason says which)
};

class PadPresets {
public:
    virtual ~PadPresets() = default;
    // Whether preset n is set; none with the reason when the file cannot be
    // read.
    virtual std::optional<bool> isSet(int n, std::string* why) = 0;
    // Moves the lens to preset n; `beforeMoving` runs just before (the
    // pad's own moves stop there), not for an empty preset.
    virtual PresetOutcome recall(int n, const std::function<void()>& beforeMoving, std::string* why) = 0;
    // Keeps where the lens is now as preset n; a set preset only when
    // `replace` (checked under the file's lock, so that a preset another
    // program stored meanwhile is not lost).
    virtual PresetOutcome store(int n, bool replace, std::string* why) = 0;
    // Auto focus off when on, on when off: the new state, none when the
    // camera did not take it.
    virtual std::optional<bool> toggleAutoFocus(std::string* why) = 0;
};

// Over the control channel and the user's cameras.json. A recall takes the
// lens as the input `moves` (the lens's own): what another input moves stops
// first.
class CorePadPresets : public PadPresets {
public:
    CorePadPresets(PadCameraSource source, profiles::CameraStore store, std::shared_ptr<const MoveSource> moves);

    std::optional<bool> isSet(int n, std::string* why) override;
    PresetOutcome recall(int n, const std::function<void()>& beforeMoving, std::string* why) override;
    PresetOutcome store(int n, bool replace, std::string* why) override;
    std::optional<bool> toggleAutoFocus(std::string* why) override;

private:
    PadCameraSource source_;
    profiles::CameraStore store_;
    std::shared_ptr<const MoveSource> moves_;
};

}  // namespace quarvel::input
