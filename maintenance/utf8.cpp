#include "maintenance/utf8.h"

namespace quarvel {

size_t utf8Length(std::string_view s) {
    if (s.empty()) return 0;
    const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    if (c < 0x80) return 1;
    size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    else return 0;
    if (s.size() < n || b(1) < lo || b(1) > hi) return 0;
    for (size_t i = 2; i < n; ++i)
        if (b(i) < 0x80 || b(i) > 0xBF) return 0;
    return n;
}

size_t utf8Cut(std::string_view s, size_t max) {
    if (s.size() <= max) return s.size();
    // A character is at most four bytes: only one starting in the last three
    // kept bytes can cross the cut. Bytes before it stay, whatever they are.
    for (size_t back = 1; back <= 3 && back <= max; ++back) {
        const size_t start = max - back;
        if (utf8Length(s.substr(start)) > back) return start;
    }
    return max;
}

}  // namespace quarvel
