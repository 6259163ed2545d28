/*
 * Reads, recalls and stores a camera's lens presets and flips its auto focus. Each call asks the
 * source anew for the camera; recall and store keep that one link throughout, so the channel and
 * the settings key belong to the same camera. Presets count from 1, their slots from 0.
 */
#include "input/pad_presets.h"

#include "control_channel/control_table.h"
#include "profiles/presets.h"
#include "usb/platform.h"

namespace quarvel::input {

namespace {
bool validPreset(int n) { return n >= 1 && n <= profiles::kPresetCount; }
}  // namespace

CorePadPresets::CorePadPresets(PadCameraSource source, profiles::CameraStore store,
                               std::shared_ptr<const MoveSource> moves)
    : source_(std::move(source)), store_(std::move(store)), moves_(std::move(moves)) {}

std::optional<bool> CorePadPresets::isSet(int n, std::string* why) {
    profiles::CameraSettings s;
    if (!validPreset(n) || !store_.read(source_().key, &s, why)) return std::nullopt;
    return s.presets[static_cast<size_t>(n - 1)].has_value();
}

PresetOutcome CorePadPresets::recall(int n, const std::function<void()>& beforeMoving, std::string* why) {
    const PadCameraLink cam = source_();
    profiles::CameraSettings s;
    if (!validPreset(n) || !cam.channel || !store_.read(cam.key, &s, why)) return PresetOutcome::Failed;
    const auto& p = s.presets[static_cast<size_t>(n - 1)];
    if (!p) {
        *why = "Preset " + std::to_string(n) + " is not set for this camera: nothing was moved.";
        return PresetOutcome::Empty;
    }
    // Runs only once the preset is known to be set, so an empty one or a failed read leaves the
    // pad's moves running.
    if (beforeMoving) beforeMoving();
    if (!profiles::recallPresetPosition(cam.channel, *p, why, *moves_)) {
        *why += " The lens did not reach preset " + std::to_string(n) + ".";
        return PresetOutcome::Failed;
    }
    return PresetOutcome::Done;
}

PresetOutcome CorePadPresets::store(int n, bool replace, std::string* why) {
    const PadCameraLink cam = source_();
    if (!validPreset(n) || !cam.channel) return PresetOutcome::Failed;
    // The lens is read before the update starts, so a camera that does not answer leaves the
    // stored preset as it was.
    const auto position = profiles::readPresetPosition(cam.channel, why);
    if (!position) {
        *why += " Preset " + std::to_string(n) + " was not changed.";
        return PresetOutcome::Failed;
    }
    bool kept = false;
    std::string note;
    const bool written = store_.update(
        cam.key,
        [&](profiles::CameraSettings& s) {
            auto& slot = s.presets[static_cast<size_t>(n - 1)];
            // Decided on the settings handed to the update, not on an earlier isSet: the slot may
            // have been filled in between.
            kept = slot.has_value() && !replace;
            if (!kept) slot = position;
        },
        why, &note);
    // A damaged file was kept aside: said before the outcome.
    if (!note.empty()) *why = note + (written ? "" : " " + *why);
    if (!written) return PresetOutcome::Failed;
    // Kept also means that the update itself went through, with the slot untouched.
    return kept ? PresetOutcome::Kept : PresetOutcome::Done;
}

std::optional<bool> CorePadPresets::toggleAutoFocus(std::string* why) {
    const auto ch = source_().channel;
    const ControlEntry& autoFocus = tableControl("focus-auto");
    ControlValue now;
    if (!readControlValue(ch, autoFocus, usb::UVC_GET_CUR, &now)) {
        *why = "The camera did not answer the read of focus-auto: auto focus was not changed.";
        return std::nullopt;
    }
    // The opposite of the state read: 0 gives on and writes 1, another value gives off and writes
    // 0.
    const bool on = now.value == 0;
    if (writeControlValue(ch, autoFocus, {on ? 1 : 0, 0}) != 0) {
        *why = "The camera refused the write of focus-auto.";
        return std::nullopt;
    }
    return on;
}

}  // namespace quarvel::input
