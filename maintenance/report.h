// The device-information report built from a maintenance handle: what the
// console's information view and `quarvel-cli info` show.
#pragma once

#include <string>

#include "maintenance/registers.h"

namespace quarvel {

constexpr size_t kDeviceReportMax = 511;

// The maker's two-line notice, then the camera's lines; at most 511
// characters, cut at a character boundary.
std::string DeviceReport(const UpgradeHandle& handle);

// A text field of a record, up to its first zero or the field's end.
std::string recordText(const uint8_t* field, size_t width);

}  // namespace quarvel
