#include "control_channel/control_table.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "control_channel/uvc_camera_control.h"
#include "usb/little_endian.h"
#include "usb/platform.h"

namespace quarvel {

namespace {

using K = ControlKind;
using T = ControlType;

// The menus: the power line frequency and the exposure mode as UVC defines
// them (v4l2-ctl's names), the camera's picture styles as the advanced page
// names them.
constexpr MenuItem kPowerLineItems[] = {{0, "Disabled"}, {1, "50 Hz"}, {2, "60 Hz"}, {3, "Auto"}};
constexpr MenuItem kExposureModeItems[] = {
    {1, "Manual Mode"}, {2, "Auto Mode"}, {4, "Shutter Priority Mode"}, {8, "Aperture Priority Mode"}};
constexpr MenuItem kStyleItems[] = {{0, "Normal"}, {1, "Clarity"},     {2, "Bright"}, {3, "PC"},
                                    {4, "Clarity LED"}, {5, "Face"}, {6, "Default"}};

// Units 1 and 3 carry UVC's standard controls in the record's size, signed
// where UVC makes them signed (brightness, hue, pan and tilt; the exposure
// time as the page reads it) and unsigned elsewhere: a focus of 40000 is
// 40000, a power line or exposure mode a plain byte. Unit 16 takes one byte
// per value (val[0]); the exposure compensation and the colour gains (-10 to
// 10 without auto white balance) read as signed bytes. Unit 15 is
// write-only.
constexpr std::array<ControlEntry, 35> kTable = {{
    {"brightness", MSG_TYPE_PU, 2, 2, true, "", K::Value, T::Int},
    {"contrast", MSG_TYPE_PU, 3, 2, false, "", K::Value, T::Int},
    {"hue", MSG_TYPE_PU, 6, 2, true, "", K::Value, T::Int},
    {"saturation", MSG_TYPE_PU, 7, 2, false, "", K::Value, T::Int},
    {"sharpness", MSG_TYPE_PU, 8, 2, false, "", K::Value, T::Int},
    {"gamma", MSG_TYPE_PU, 9, 2, false, "", K::Value, T::Int},
    {"white-balance", MSG_TYPE_PU, 10, 2, false, "K", K::Value, T::Int},
    {"white-balance-auto", MSG_TYPE_PU, 11, 1, false, "", K::Value, T::Bool},
    {"backlight", MSG_TYPE_PU, 1, 2, false, "", K::Value, T::Int},
    {"gain", MSG_TYPE_PU, 4, 2, false, "", K::Value, T::Int},
    {"power-line", MSG_TYPE_PU, 5, 1, false, "", K::Value, T::Menu, ValueForm::Integer, {kPowerLineItems}},
    {"zoom", MSG_TYPE_CT, 11, 2, false, "", K::Position, T::Int},
    {"focus", MSG_TYPE_CT, 6, 2, false, "", K::Position, T::Int},
    {"focus-auto", MSG_TYPE_CT, 8, 1, false, "", K::Value, T::Bool},
    {"exposure-mode", MSG_TYPE_CT, 2, 1, false, "", K::Value, T::Menu, ValueForm::Integer,
     {kExposureModeItems, true}},
    {"exposure", MSG_TYPE_CT, 4, 4, true, "100 us", K::Value, T::Int},
    {"pan-tilt", MSG_TYPE_CT, 13, 8, true, "1/3600 degree", K::Position, T::Int, ValueForm::PanTilt},
    {"nr2d", MSG_TYPE_VENDOR, 6, 1, false, "", K::Value, T::Int},
    {"nr3d", MSG_TYPE_VENDOR, 7, 1, false, "", K::Value, T::Int},
    {"device-info", MSG_TYPE_VENDOR, 9, 1, false, "", K::Maintenance, T::Text, ValueForm::Text},
    {"exposure-comp-switch", MSG_TYPE_VENDOR, 10, 1, false, "", K::Value, T::Bool},
    {"exposure-comp", MSG_TYPE_VENDOR, 11, 1, true, "", K::Value, T::Int},
    {"drc", MSG_TYPE_VENDOR, 12, 1, false, "", K::Value, T::Int},
    {"style", MSG_TYPE_VENDOR, 13, 1, false, "", K::Value, T::Menu, ValueForm::Integer, {kStyleItems}},
    {"blue-gain", MSG_TYPE_VENDOR, 14, 1, true, "", K::Value, T::Int},
    {"red-gain", MSG_TYPE_VENDOR, 15, 1, true, "", K::Value, T::Int},
    {"h264", MSG_TYPE_VENDOR, 18, 1, false, "", K::RebootSwitch, T::Bool},
    {"restore-defaults", MSG_TYPE_VENDOR, 23, 1, false, "", K::Action, T::Int},
    {"flip-v", MSG_TYPE_VENDOR, 24, 1, false, "", K::Value, T::Bool},
    {"flip-h", MSG_TYPE_VENDOR, 25, 1, false, "", K::Value, T::Bool},
    {"audio", MSG_TYPE_VENDOR, 26, 1, false, "", K::RebootSwitch, T::Bool},
    {"audio-algo", MSG_TYPE_VENDOR, 27, 1, false, "", K::Value, T::Bool},
    {"anti-flicker", MSG_TYPE_VENDOR, 28, 1, false, "", K::Value, T::Bool},
    // Relative pan/tilt: pan direction, pan speed, tilt direction, tilt speed.
    // The write hands 8 bytes, of which the camera gets the first 4.
    {"pan-tilt-relative", MSG_TYPE_PTZ, 14, 8, false, "", K::RelativeMove, T::Int},
    // Relative zoom: direction as one byte (1 in, 0xFF out, 0 stop).
    {"zoom-relative", MSG_TYPE_PTZ, 12, 1, true, "", K::RelativeMove, T::Int},
}};

// "TYPE:ID" in decimal, e.g. "1:2".
std::optional<std::pair<int32_t, int32_t>> parseAddress(std::string_view text) {
    auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) return std::nullopt;
    int32_t type = 0, id = 0;
    auto number = [](std::string_view s, int32_t& out) {
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        return ec == std::errc() && end == s.data() + s.size() && out >= 0 && out <= 255;
    };
    if (!number(text.substr(0, colon), type) || !number(text.substr(colon + 1), id)) return std::nullopt;
    return std::make_pair(type, id);
}

}  // namespace

std::span<const ControlEntry> controlTable() { return kTable; }

const ControlEntry* controlEntryFor(int32_t type, int32_t id) {
    for (const auto& c : kTable)
        if (c.type == type && c.id == id) return &c;
    return nullptr;
}

const ControlEntry* findControlEntry(std::string_view text) {
    for (const auto& c : kTable)
        if (c.name == text) return &c;
    if (auto addr = parseAddress(text)) return controlEntryFor(addr->first, addr->second);
    return nullptr;
}

const ControlEntry& tableControl(std::string_view name) {
    if (const ControlEntry* c = findControlEntry(name)) return *c;
    std::fprintf(stderr, "no control \"%s\" in the control table\n", std::string(name).c_str());
    std::abort();
}

ControlValue decodeControlValue(const ControlEntry& c, const uint8_t* reply, int32_t len) {
    ControlValue v;
    if (len <= 0) return v;
    if (c.form == ValueForm::PanTilt) {
        uint8_t b[8] = {};
        std::memcpy(b, reply, static_cast<size_t>(std::min(len, 8)));
        v.value = signedLe(b, 4);
        v.tilt = signedLe(b + 4, 4);
        return v;
    }
    const int32_t n = std::min(len, c.width);
    v.value = littleEndian(reply, n, c.isSigned);
    return v;
}

bool readControlValue(const std::shared_ptr<UVCCameraControl>& ch, const ControlEntry& c, uint8_t request,
                      ControlValue* out) {
    if (!ch || (request == usb::UVC_GET_CUR && !c.readable()) || c.form == ValueForm::Text) return false;
    uint8_t reply[kControlReplySize] = {};
    // Unit 16 reports its own length (up to 24 bytes); the others answer with
    // the record's size.
    const int32_t want = c.type == MSG_TYPE_VENDOR ? kControlReplySize : c.record().size;
    int32_t got = 0;
    if (ctrlQuery(ch, request, c.type, c.id, reply, want, &got) != 0) return false;
    if (out) *out = decodeControlValue(c, reply, got);
    return true;
}

std::optional<ControlRange> readControlRange(const std::shared_ptr<UVCCameraControl>& ch, const ControlEntry& c) {
    ControlRange r;
    if (!readControlValue(ch, c, usb::UVC_GET_MIN, &r.min) || !readControlValue(ch, c, usb::UVC_GET_MAX, &r.max))
        return std::nullopt;
    // A minimum above the maximum bounds nothing: the camera reported no
    // usable range.
    if (r.min.value > r.max.value || (c.form == ValueForm::PanTilt && r.min.tilt > r.max.tilt)) return std::nullopt;
    return r;
}

std::optional<std::string> readControlText(const std::shared_ptr<UVCCameraControl>& ch, const ControlEntry& c) {
    uint8_t reply[kControlReplySize] = {};
    int32_t got = 0;
    if (ctrlQuery(ch, usb::UVC_GET_CUR, c.type, c.id, reply, kControlReplySize, &got) != 0) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(reply);
    return std::string(text, strnlen(text, static_cast<size_t>(std::clamp(got, 0, kControlReplySize))));
}

int8_t writeControlValue(const std::shared_ptr<UVCCameraControl>& ch, const ControlEntry& c, const ControlValue& v) {
    if (!ch || !c.writable()) return 1;
    if (c.form == ValueForm::PanTilt) {
        const uint64_t packed = (static_cast<uint64_t>(v.value) & 0xFFFFFFFFu) | (static_cast<uint64_t>(v.tilt) << 32);
        return ctrlWriteValue(ch, c.type, c.id, static_cast<int64_t>(packed), 8);
    }
    return ctrlWriteValue(ch, c.type, c.id, v.value, c.width);
}

}  // namespace quarvel
