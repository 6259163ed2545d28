/*
 * Reads where a camera's lens points, checks such a position against the ranges the camera
 * reports, and drives the lens back to it. A recall checks the ranges first, then takes the lens
 * under the control lock, then writes the controls in turn, so a value out of range ends it before
 * anything moves. Controls are looked up by their control table names, and a failed read or write
 * becomes a sentence naming the control.
 */
#include "profiles/presets.h"

#include "control_channel/control_table.h"
#include "control_channel/lens_moves.h"
#include "control_channel/uvc_camera_control.h"
#include "usb/platform.h"

namespace quarvel::profiles {

namespace {


// `error` may be null: the focus-auto read below uses that to ask without leaving a sentence
// behind.
bool readNow(const std::shared_ptr<UVCCameraControl>& ch, std::string_view name, ControlValue* v, std::string* error) {
    if (readControlValue(ch, tableControl(name), usb::UVC_GET_CUR, v)) return true;
    if (error) *error = "The camera did not answer the read of " + std::string(name) + ".";
    return false;
}

bool write(const std::shared_ptr<UVCCameraControl>& ch, std::string_view name, ControlValue v, std::string* error) {
    if (writeControlValue(ch, tableControl(name), v) == 0) return true;
    if (error) *error = "The camera refused the write of " + std::string(name) + ".";
    return false;
}

}  // namespace

std::optional<PresetPosition> readPresetPosition(const std::shared_ptr<UVCCameraControl>& ch, std::string* error) {
    ControlValue pt, zoom, autoFocus, focus;
    if (!readNow(ch, "pan-tilt", &pt, error) || !readNow(ch, "zoom", &zoom, error)) return std::nullopt;
    // pan-tilt is one control that answers for both axes: pan in `value`, tilt in `tilt`.
    PresetPosition p{static_cast<int32_t>(pt.value), static_cast<int32_t>(pt.tilt), static_cast<int32_t>(zoom.value),
                     std::nullopt};
    // The focus belongs to the preset only while the user sets it by hand.
    if (readNow(ch, "focus-auto", &autoFocus, nullptr) && autoFocus.value == 0) {
        // Auto focus is known to be off here, so an unreadable focus fails the whole read instead
        // of passing for a preset without one. A camera that does not answer focus-auto skips this
        // and still gives a preset.
        if (!readNow(ch, "focus", &focus, error)) return std::nullopt;
        p.focus = static_cast<int32_t>(focus.value);
    }
    return p;
}

PresetLimits readPresetLimits(const std::shared_ptr<UVCCameraControl>& ch, bool withFocus) {
    PresetLimits l;
    l.zoom = readControlRange(ch, tableControl("zoom"));
    l.panTilt = readControlRange(ch, tableControl("pan-tilt"));
    if (withFocus) l.focus = readControlRange(ch, tableControl("focus"));
    return l;
}

bool presetFits(const PresetPosition& p, const PresetLimits& l, std::string* error) {
    // Both ends belong to the range: with 0..100, 100 fits and 101 does not. True means outside,
    // so the first value that fails ends the check and is the one named.
    auto outside = [&](const char* what, int64_t v, int64_t min, int64_t max) {
        if (v >= min && v <= max) return false;
        if (error)
            *error = "The preset's " + std::string(what) + " " + std::to_string(v) + " is outside the camera's range " +
                     std::to_string(min) + ".." + std::to_string(max) + ": nothing was moved.";
        return true;
    };
    // A control whose range the camera does not report is taken as it is.
    if (l.zoom && outside("zoom", p.zoom, l.zoom->min.value, l.zoom->max.value)) return false;
    if (l.panTilt && (outside("pan", p.pan, l.panTilt->min.value, l.panTilt->max.value) ||
                      outside("tilt", p.tilt, l.panTilt->min.tilt, l.panTilt->max.tilt)))
        return false;
    if (p.focus && l.focus && outside("focus", *p.focus, l.focus->min.value, l.focus->max.value)) return false;
    return true;
}

bool presetFitsCamera(const std::shared_ptr<UVCCameraControl>& ch, const PresetPosition& p, std::string* error) {
    return presetFits(p, readPresetLimits(ch, p.focus.has_value()), error);
}

const MoveSource& presetRecallMoves() {
    // One object serves the whole program, so the reference stays valid as a default argument.
    static const MoveSource source("a preset recall");
    return source;
}

bool recallPresetPosition(const std::shared_ptr<UVCCameraControl>& ch, const PresetPosition& p, std::string* error,
                          const MoveSource& by) {
    // Reads the ranges before the lock is taken, which keeps the lock to the stop and the writes.
    if (!presetFitsCamera(ch, p, error)) return false;
    // The channel held from the stops to the last write: no other input's
    // move starts in between.
    CtrlLockGuard hold;
    if (!takeLens(by, ch)) {
        if (error) *error = "The camera is busy with a maintenance transfer: nothing was moved.";
        return false;
    }
    // Nothing is rolled back: when pan-tilt is refused, the zoom written before it stands.
    if (!write(ch, "zoom", {p.zoom, 0}, error) || !write(ch, "pan-tilt", {p.pan, p.tilt}, error)) return false;
    if (!p.focus) return true;
    // Auto focus goes off first, since a focus value applies only in manual mode.
    return write(ch, "focus-auto", {0, 0}, error) && write(ch, "focus", {*p.focus, 0}, error);
}

}  // namespace quarvel::profiles
