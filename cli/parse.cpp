/*
 * Turns typed words into numbers and control values, and refuses what does not fit with a sentence
 * for the user. parseControlValue takes its limits from boundsOf and passes them to parseInt,
 * which rests on parseNumber, so a value it returns fits the control's bytes. withinRange is a
 * separate, later test against the range the camera reports. The functions keep no state, and the
 * parsers leave their output alone on failure.
 */
#include "cli/parse.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quarvel::cli {

namespace {

int digitValue(char c, int base) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    return d < base ? d : -1;
}

std::string str(int64_t v) { return std::to_string(v); }

}  // namespace

bool parseDecimal(std::string_view text, double max, double& out) {
    const size_t dot = text.find('.');
    // With no dot the fraction becomes a dummy "1", just to pass the digit test below. "5." and
    // ".5" fail there because one side is empty, and "1.2.3" because its fraction is "2.3".
    const std::string_view whole = text.substr(0, dot), fraction = dot == std::string_view::npos ? "1" : text.substr(dot + 1);
    for (std::string_view digits : {whole, fraction})
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return false;
    const std::string s(text);
    errno = 0;
    char* end = nullptr;
    const double v = strtod(s.c_str(), &end);
    // strtod alone would also take signs, blanks, exponents, hexadecimal and "inf", which the
    // digit test has already ruled out. The test of *end still matters: in a locale with a decimal
    // comma, strtod stops at the dot and the text is refused.
    if (errno != 0 || *end != '\0' || !std::isfinite(v) || v < 0 || v > max) return false;
    out = v;
    return true;
}

std::optional<int64_t> parseNumber(std::string_view text) {
    bool negative = false;
    int base = 10;
    // Sign and 0x prefix exclude each other: "-0x10" fails at the x and "0x-1" at the minus. A
    // bare "0x" is too short for this branch and fails as decimal.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // The magnitude in unsigned arithmetic: -2^63 has no positive twin.
    const uint64_t limit = negative ? uint64_t{1} << 63 : static_cast<uint64_t>(INT64_MAX);
    uint64_t v = 0;
    for (char c : text) {
        const int d = digitValue(c, base);
        if (d < 0) return std::nullopt;
        // Tested before multiplying, so v never passes the limit or wraps. For a positive decimal
        // with v = 922337203685477580, a next digit 7 gives a quotient equal to v and is taken,
        // while 8 gives one less and is refused.
        if (v > (limit - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return std::nullopt;
        v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    if (negative) return v == (uint64_t{1} << 63) ? INT64_MIN : -static_cast<int64_t>(v);
    return static_cast<int64_t>(v);
}

bool parseInt(std::string_view text, int64_t min, int64_t max, int64_t& out) {
    auto v = parseNumber(text);
    if (!v || *v < min || *v > max) return false;
    out = *v;
    return true;
}

ValueBounds boundsOf(const ControlEntry& c) {
    if (c.form == ValueForm::PanTilt) return {INT32_MIN, INT32_MAX};
    const int bits = 8 * c.width;
    // Shifting a 64-bit one by 64 would be undefined, so eight bytes are handled apart; unsigned
    // ones stop at INT64_MAX, the most an int64_t holds. Below that, two bytes give -32768 to
    // 32767 signed, or 0 to 65535 unsigned.
    if (bits >= 64) return {c.isSigned ? INT64_MIN : 0, INT64_MAX};
    if (c.isSigned) return {-(int64_t{1} << (bits - 1)), (int64_t{1} << (bits - 1)) - 1};
    return {0, (int64_t{1} << bits) - 1};
}

std::optional<ControlValue> parseControlValue(const ControlEntry& c, const std::vector<std::string>& args,
                                              Message* error) {
    const std::string name(c.name);
    const size_t want = c.form == ValueForm::PanTilt ? 2 : 1;
    if (args.size() != want) {
        *error = c.form == ValueForm::PanTilt ? message("pan-tilt takes two values: pan and tilt in 1/3600 degree.")
                                               : message("%s takes one value.", name.c_str());
        return std::nullopt;
    }
    const ValueBounds b = boundsOf(c);
    // Starts at zero so that a control with one value gets a tilt of 0.
    int64_t v[2] = {};
    for (size_t i = 0; i < want; ++i) {
        if (parseInt(args[i], b.min, b.max, v[i])) continue;
        // The sentence for pan-tilt already names its field and has three placeholders, the other
        // has four with the control's name second. The two message calls below must keep to that
        // split.
        const char* format =
            c.form != ValueForm::PanTilt
                ? N_("\"%s\" is no value for %s: it takes a whole number from %s to %s (decimal, or hexadecimal after "
                     "0x).")
            : i == 0 ? N_("\"%s\" is no value for pan-tilt's pan: it takes a whole number from %s to %s (decimal, or "
                          "hexadecimal after 0x).")
                     : N_("\"%s\" is no value for pan-tilt's tilt: it takes a whole number from %s to %s (decimal, "
                          "or hexadecimal after 0x).");
        *error = c.form == ValueForm::PanTilt
                     ? message(format, args[i].c_str(), str(b.min).c_str(), str(b.max).c_str())
                     : message(format, args[i].c_str(), name.c_str(), str(b.min).c_str(), str(b.max).c_str());
        return std::nullopt;
    }
    return ControlValue{v[0], v[1]};
}

bool withinRange(const ControlEntry& c, const ControlRange& range, const ControlValue& v, Message* error) {
    const std::string name(c.name);
    auto check = [&](const char* format, int64_t value, int64_t min, int64_t max) {
        if (value >= min && value <= max) return true;
        *error = message(format, str(value).c_str(), name.c_str(), str(min).c_str(), str(max).c_str());
        return false;
    };
    // Pan is checked first and && stops there, so when both fields are outside, the sentence is
    // about pan alone.
    if (c.form == ValueForm::PanTilt)
        return check(N_("%s is outside the camera's range for %s's pan: %s to %s."), v.value, range.min.value,
                     range.max.value) &&
               check(N_("%s is outside the camera's range for %s's tilt: %s to %s."), v.tilt, range.min.tilt,
                     range.max.tilt);
    return check(N_("%s is outside the camera's range for %s: %s to %s."), v.value, range.min.value, range.max.value);
}

}  // namespace quarvel::cli
