// One capture device with video, as the device lists keep it: two fixed
// 64-byte fields of zero-terminated UTF-8.
#pragma once

#include <cstddef>
#include <string_view>

namespace quarvel {

struct DeviceRecord {
    static constexpr size_t kFieldSize = 64;
    char uniqueId[kFieldSize] = {};     // the capture device's unique ID
    char displayName[kFieldSize] = {};  // its display name
};
static_assert(sizeof(DeviceRecord) == 2 * DeviceRecord::kFieldSize);

// The part of a text that a record field keeps: at most 63 bytes, cut back to
// the start of a UTF-8 character so that no character is left half, and
// ending before any zero byte of the text.
std::string_view recordFieldText(std::string_view utf8);

// Fills a field with recordFieldText(utf8) and zeros after it.
void setRecordField(char (&field)[DeviceRecord::kFieldSize], std::string_view utf8);

// The text a field holds (up to its first zero byte).
std::string_view recordField(const char (&field)[DeviceRecord::kFieldSize]);

DeviceRecord makeDeviceRecord(std::string_view uniqueId, std::string_view displayName);

}  // namespace quarvel
