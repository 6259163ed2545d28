// What the v4l2 backend reads from sysfs: a USB device's name made into its
// location ID, and an attribute file's first line and hexadecimal value.
//
// Input: a device name up to the first NUL, the attribute file's bytes after
// it. Checked: a name is taken exactly when it is "usb" and a bus number, or
// a bus number, "-" and dot-separated port numbers (decimal, 1 to 9 digits
// each), and its location carries the bus in the top byte and one nibble for
// each of the first six ports, or, where a port is 16 or more, zero in bits
// 23..20 and the folded FNV-1a hash of the port path's text (never zero) in
// bits 19..0; an attribute reads as its first line without
// the line end and trailing blanks; a hexadecimal attribute of 1 to 8 digits
// reads as its number, and one with any other character than a digit, a sign,
// "x" or a blank reads as none.
#include <cctype>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "usb/v4l2_sysfs.h"

namespace {

using namespace quarvel;
using namespace quarvel::fuzz;
using namespace quarvel::usb::v4l2;

// A decimal number of 1 to 9 digits at the start of s, advancing s.
std::optional<uint32_t> number(std::string_view& s) {
    size_t n = 0;
    while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
    if (n == 0 || n > 9) return std::nullopt;
    const uint32_t v = static_cast<uint32_t>(std::stoul(std::string(s.substr(0, n))));
    s.remove_prefix(n);
    return v;
}

// The location a device name stands for, by the grammar of sysfs' USB device
// names; none for anything else.
std::optional<uint32_t> expectedLocation(std::string_view s) {
    if (s.substr(0, 3) == "usb") {
        s.remove_prefix(3);
        auto bus = number(s);
        if (!bus || !s.empty()) return std::nullopt;
        return (*bus & 0xFF) << 24;
    }
    auto bus = number(s);
    if (!bus || s.empty() || s[0] != '-') return std::nullopt;
    s.remove_prefix(1);
    std::vector<uint32_t> ports;
    for (;;) {
        auto port = number(s);
        if (!port) return std::nullopt;
        ports.push_back(*port);
        if (s.empty()) break;
        if (s[0] != '.') return std::nullopt;
        s.remove_prefix(1);
    }
    uint32_t location = (*bus & 0xFF) << 24;
    bool wide = false;
    for (uint32_t p : ports) wide = wide || p >= 16;
    if (!wide) {
        for (size_t depth = 0; depth < ports.size() && depth < 6; ++depth) location |= ports[depth] << (20 - 4 * depth);
        return location;
    }
    // The path's text with the ports as plain decimals, hashed.
    std::string path;
    for (uint32_t p : ports) path += (path.empty() ? "" : ".") + std::to_string(p);
    uint32_t h = 2166136261u;
    for (unsigned char c : path) h = (h ^ c) * 16777619u;
    const uint32_t folded = (h ^ (h >> 20)) & 0xFFFFF;
    return location | (folded ? folded : 1);
}


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScratchDir dir("fuzz-sysfs");
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    const std::string name = input.substr(0, nul);
    const std::string file = nul == std::string::npos ? std::string() : input.substr(nul + 1);

    FUZZ_CHECK(locationIdFromName(name) == expectedLocation(name));

    {
        std::ofstream out(dir.path + "/attr", std::ios::binary | std::ios::trunc);
        out.write(file.data(), static_cast<std::streamsize>(file.size()));
    }
    const auto line = readAttribute(dir.path, "attr");
    FUZZ_CHECK(line.has_value());
    std::string want = file.substr(0, file.find('\n'));
    while (!want.empty() && (want.back() == '\r' || want.back() == ' ')) want.pop_back();
    FUZZ_CHECK(*line == want);

    const auto hex = readHex(dir.path, "attr");
    bool digitsOnly = !want.empty() && want.size() <= 8, foreign = false;
    for (unsigned char c : want) {
        if (!std::isxdigit(c)) digitsOnly = false;
        if (!std::isxdigit(c) && c != 'x' && c != 'X' && c != '+' && c != '-' && !std::isspace(c)) foreign = true;
    }
    if (digitsOnly) FUZZ_CHECK(hex == static_cast<uint32_t>(std::stoul(want, nullptr, 16)));
    if (foreign) FUZZ_CHECK(!hex.has_value());
    FUZZ_CHECK(!readAttribute(dir.path, "missing").has_value());
    return 0;
}
