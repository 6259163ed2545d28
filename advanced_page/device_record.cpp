#include "advanced_page/device_record.h"

#include <cstring>

namespace quarvel {

std::string_view recordFieldText(std::string_view utf8) {
    if (auto zero = utf8.find('\0'); zero != std::string_view::npos) utf8 = utf8.substr(0, zero);
    constexpr size_t kMax = DeviceRecord::kFieldSize - 1;
    if (utf8.size() <= kMax) return utf8;
    // utf8[n] is the first byte left out: while it continues a character
    // (10xxxxxx), that character started inside the kept part; drop it whole.
    size_t n = kMax;
    while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) --n;
    return utf8.substr(0, n);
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
