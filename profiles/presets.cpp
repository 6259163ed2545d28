#include "profiles/presets.h"

#include "control_channel/control_table.h"
#include "control_channel/uvc_camera_control.h"
#include "usb/platform.h"

namespace quarvel::profiles {

namespace {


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
    PresetPosition p{static_cast<int32_t>(pt.value), static_cast<int32_t>(pt.tilt), static_cast<int32_t>(zoom.value),
                     std::nullopt};
    // The focus belongs to the preset only while the user sets it by hand.
    if (readNow(ch, "focus-auto", &autoFocus, nullptr) && autoFocus.value == 0) {
        if (!readNow(ch, "focus", &focus, error)) return std::nullopt;
        p.focus = static_cast<int32_t>(focus.value);
    }
    return p;
}

bool presetFitsCamera(const std::shared_ptr<UVCCameraControl>& ch, const PresetPosition& p, std::string* error) {
    auto outside = [&](const char* what, int64_t v, int64_t min, int64_t max) {
        if (v >= min && v <= max) return false;
        if (error)
            *error = "The preset's " + std::string(what) + " " + std::to_string(v) + " is outside the camera's range " +
                     std::to_string(min) + ".." + std::to_string(max) + ": nothing was moved.";
        return true;
    };
    // A control whose range the camera does not report is taken as it is.
    if (auto r = readControlRange(ch, tableControl("zoom")); r && outside("zoom", p.zoom, r->min.value, r->max.value))
        return false;
    if (auto r = readControlRange(ch, tableControl("pan-tilt"));
        r && (outside("pan", p.pan, r->min.value, r->max.value) || outside("tilt", p.tilt, r->min.tilt, r->max.tilt)))
        return false;
    if (auto r = p.focus ? readControlRange(ch, tableControl("focus")) : std::nullopt;
        r && outside("focus", *p.focus, r->min.value, r->max.value))
        return false;
    return true;
}

bool recallPresetPosition(const std::shared_ptr<UVCCameraControl>& ch, const PresetPosition& p, std::string* error) {
    if (!presetFitsCamera(ch, p, error)) return false;
    if (!write(ch, "zoom", {p.zoom, 0}, error) || !write(ch, "pan-tilt", {p.pan, p.tilt}, error)) return false;
    if (!p.focus) return true;
    return write(ch, "focus-auto", {0, 0}, error) && write(ch, "focus", {*p.focus, 0}, error);
}

}  // namespace quarvel::profiles
