// quarvel-cli's reading of what a script types, fuzzed: whole numbers, control
// names and TYPE:ID addresses, control values against their width and a
// range, and the JSON text of arbitrary bytes.
//
// An input is lines: the first names a control, the next ones are values.
// Every line is also read as a number and checked against a second, plain
// reading of the number rules; any disagreement, out-of-bounds value or
// invalid JSON text aborts.
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/output.h"
#include "cli/parse.h"
#include "control_channel/control_table.h"

namespace {

using namespace quarvel;

bool allDigits(std::string_view s, int base) {
    if (s.empty()) return false;
    for (char c : s) {
        const bool dec = c >= '0' && c <= '9';
        const bool hex = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!dec && !(base == 16 && hex)) return false;
    }
    return true;
}

// The rules again, the plain way: "0x" and hex digits, or an optional sign
// and decimal digits, within 64 signed bits.
std::optional<int64_t> reference(std::string_view s) {
    int64_t v = 0;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        const std::string_view digits = s.substr(2);
        if (!allDigits(digits, 16)) return std::nullopt;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
        if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
        return v;
    }
    std::string_view body = s;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
    if (!allDigits(body, 10)) return std::nullopt;
    const std::string_view text = s[0] == '+' ? s.substr(1) : s;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

void check(bool ok) {
    if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    size_t at = 0;
    while (at <= input.size() && lines.size() < 4) {
        size_t end = input.find('\n', at);
        if (end == std::string::npos) end = input.size();
        lines.push_back(input.substr(at, end - at));
        at = end + 1;
    }

    for (const auto& line : lines) {
        check(cli::parseNumber(line) == reference(line));
        // Any bytes become text that JSON can carry, and stay as they are
        // when they already were.
        const std::string text = cli::jsonText(line);
        try {
            (void)nlohmann::json(text).dump();
        } catch (const nlohmann::json::exception&) {
            abort();
        }
        check(cli::jsonText(text) == text);
    }

    // The control the first line names; a name is itself, an address its pair.
    const ControlEntry* c = findControlEntry(lines[0]);
    if (!c) return 0;
    const auto colon = lines[0].find(':');
    if (colon == std::string::npos) check(c->name == lines[0]);
    else check(cli::parseNumber(lines[0].substr(0, colon)) == std::optional<int64_t>(c->type));

    cli::Message why;
    const std::vector<std::string> args(lines.begin() + 1, lines.end());
    auto v = cli::parseControlValue(*c, args, &why);
    check(v.has_value() == why.source.empty());
    if (!v) return 0;
    const cli::ValueBounds b = cli::boundsOf(*c);
    check(v->value >= b.min && v->value <= b.max);
    if (c->form == ValueForm::PanTilt) check(v->tilt >= b.min && v->tilt <= b.max);

    // A range around zero: inside exactly when withinRange says so.
    const ControlRange range{{-100, -50}, {100, 50}};
    const bool inside = v->value >= -100 && v->value <= 100 &&
                        (c->form != ValueForm::PanTilt || (v->tilt >= -50 && v->tilt <= 50));
    why = {};
    check(cli::withinRange(*c, range, *v, &why) == inside);
    check(why.source.empty() == inside);
    return 0;
}
