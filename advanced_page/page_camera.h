// The page's requests: every one goes to the page's channel g_pAdvUvc and is
// skipped (result 1) while the page has none. One sequence each, under the
// channel lock (ctrlRead/ctrlWrite).
#pragma once

#include <cstdint>

namespace quarvel {

// One read into the caller's buffer of `len` bytes; 0 on success.
int64_t readPage(int32_t type, int32_t id, void* buf, int32_t len);
// One write of the low `width` bytes of value (little-endian).
int8_t writePage(int32_t type, int32_t id, int64_t value, int32_t width);
// A tuning value: one byte, the low 8 bits of value (two's complement for a
// negative one).
int8_t writeTuning(int32_t id, int32_t value);

// The camera's GET_MIN and GET_MAX of a standard control, as signed or
// unsigned little-endian numbers of the control's size; false when the page
// has no channel or either request fails. For the 8-byte pan/tilt control the
// values are the pan's; tiltMin/tiltMax receive the tilt's.
bool readLimits(int32_t type, int32_t id, bool isSigned, int64_t* min, int64_t* max, int64_t* tiltMin = nullptr,
                int64_t* tiltMax = nullptr);

}  // namespace quarvel
