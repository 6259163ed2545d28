// The device-information report built from a maintenance handle: what the
// console's information view and `quarvel-cli info` show.
#pragma once

#include <string>
#include <string_view>

#include "maintenance/registers.h"

namespace quarvel {

constexpr size_t kDeviceReportMax = 511;

// The maker's two-line notice, then the camera's lines; at most 511
// characters, cut at a character boundary.
std::string DeviceReport(const UpgradeHandle& handle);

// A text field of a record, up to its first zero or the field's end.
std::string recordText(const uint8_t* field, size_t width);

// A text from a camera made safe for a terminal or a view: every control
// character (C0, DEL, the C1 controls), every byte that is not part of valid
// UTF-8, and the backslash become \xHH (the backslash \\); printable ASCII
// and other letters stay as they are.
std::string escapeControlChars(std::string_view text);

}  // namespace quarvel
