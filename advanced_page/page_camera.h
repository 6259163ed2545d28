// The page's requests: every one goes to the page's channel g_pAdvUvc and is
// skipped (result 1) while the page has none. Controls are the rows of the
// control table (control_channel/control_table.h), named as scripts name
// them: their (type, ID), width and signedness come from there. Each request
// is one sequence of the channel's helpers (ctrlQuery, ctrlWriteValue, ...),
// which keep the shared reply buffer and length to themselves.
#pragma once

#include <cstdint>
#include <optional>

#include "control_channel/control_table.h"

namespace quarvel {

// The auto-exposure modes of the camera terminal's exposure-mode control.
constexpr int32_t kExposureManual = 1;
constexpr int32_t kExposureAuto = 8;

// GET_CUR of the control into the caller's buffer of `len` bytes, the reply
// as the camera sent it (a failed read leaves the buffer as it was); 0 on
// success.
int64_t readPage(const ControlEntry& c, void* buf, int32_t len);
// GET_CUR decoded in the control's width and signedness; none on failure.
std::optional<int64_t> readPageValue(const ControlEntry& c);
// The same in the control's form (pan-tilt: both angles).
std::optional<ControlValue> readPageControl(const ControlEntry& c);
// A write of the value in the control's width, little-endian (a negative
// value as its two's complement); 0 on success.
int8_t writePage(const ControlEntry& c, int64_t value);
// The absolute pan/tilt control: both angles at once, in 1/3600 degree.
int8_t writePagePanTilt(int64_t pan, int64_t tilt);
// The camera's GET_MIN and GET_MAX of the control; none when the page has no
// channel or either request fails.
std::optional<ControlRange> readPageRange(const ControlEntry& c);

}  // namespace quarvel
