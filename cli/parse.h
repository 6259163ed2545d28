// What a script types for a value: whole numbers and control values, checked
// before anything reaches a camera.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/i18n.h"
#include "control_channel/control_table.h"

namespace quarvel::cli {

// A whole number: an optional sign and decimal digits (leading zeros stay
// decimal: "08" is 8, "0300" is 300), or "0x"/"0X" and hexadecimal digits.
// Nothing else: no blanks, no octal, no suffix, nothing beyond 64 bits.
std::optional<int64_t> parseNumber(std::string_view text);

// A number within [min, max]; false otherwise.
bool parseInt(std::string_view text, int64_t min, int64_t max, int64_t& out);

// A quantity such as seconds or a percentage: decimal digits with an
// optional fraction ("10", "1.5"), from 0 up to `max`; no sign, blank or
// exponent. False otherwise.
bool parseDecimal(std::string_view text, double max, double& out);

// The values a control's width and signedness can carry (pan-tilt: each of
// its two 32-bit fields).
struct ValueBounds {
    int64_t min, max;
};
ValueBounds boundsOf(const ControlEntry& c);

// The value `set` writes, from its arguments after the control (pan-tilt:
// pan and tilt). None with a sentence in *error when they are not numbers
// the control's bytes can carry.
std::optional<ControlValue> parseControlValue(const ControlEntry& c, const std::vector<std::string>& args,
                                              Message* error);

// Whether the camera's own range takes the value; a sentence naming the
// range (and the field of pan-tilt) when not.
bool withinRange(const ControlEntry& c, const ControlRange& range, const ControlValue& v, Message* error);

}  // namespace quarvel::cli
