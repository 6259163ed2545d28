// Little-endian integers in byte buffers: UVC control values, and the
// maintenance unit's packets and records, carry every number this way.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarvel {

// The n low bytes of v (n at most 8), least significant first.
inline void putLe(uint8_t* p, uint64_t v, size_t n) {
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// n bytes (at most 8) as an unsigned number.
inline uint64_t getLe(const uint8_t* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
}

// n bytes as a signed number, sign-extended from the last of them; more than
// 8 bytes read as their first 8, none (or a negative count) as 0.
inline int64_t signedLe(const uint8_t* p, int n) {
    if (n <= 0) return 0;
    if (n > 8) n = 8;
    uint64_t v = getLe(p, static_cast<size_t>(n));
    if (n < 8 && (p[n - 1] & 0x80)) v |= ~uint64_t{0} << (8 * n);
    return static_cast<int64_t>(v);
}

inline uint16_t readLe16(const uint8_t* p) { return static_cast<uint16_t>(getLe(p, 2)); }
inline uint32_t readLe32(const uint8_t* p) { return static_cast<uint32_t>(getLe(p, 4)); }
inline void writeLe32(uint8_t* p, uint32_t v) { putLe(p, v, 4); }

}  // namespace quarvel
