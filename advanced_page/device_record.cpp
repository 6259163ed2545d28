#include "advanced_page/device_record.h"

#include <cstring>

#include "maintenance/utf8.h"

namespace quarvel {

std::string_view recordFieldText(std::string_view utf8) {
    if (auto zero = utf8.find('\0'); zero != std::string_view::npos) utf8 = utf8.substr(0, zero);
    constexpr size_t kMax = DeviceRecord::kFieldSize - 1;
    if (utf8.size() <= kMax) return utf8;
    // A character that the field's end would split is dropped whole.
    return utf8.substr(0, utf8Cut(utf8, kMax));
}

void setRecordField(char (&field)[DeviceRecord::kFieldSize], std::string_view utf8) {
    std::string_view kept = recordFieldText(utf8);
    std::memset(field, 0, sizeof field);
    std::memcpy(field, kept.data(), kept.size());
}

std::string_view recordField(const char (&field)[DeviceRecord::kFieldSize]) {
    return {field, strnlen(field, sizeof field)};
}

DeviceRecord makeDeviceRecord(std::string_view uniqueId, std::string_view displayName) {
    DeviceRecord r;
    setRecordField(r.uniqueId, uniqueId);
    setRecordField(r.displayName, displayName);
    return r;
}

}  // namespace quarvel
