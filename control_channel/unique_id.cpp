/*
 * Builds and takes apart the hexadecimal text that names a USB camera.
 */
#include "control_channel/unique_id.h"

#include <cstdio>

namespace quarvel {

std::string MakeUniqueId(uint32_t locationId, uint16_t vendorId, uint16_t productId) {
    // "0x" and 16 digits take 18 characters and the terminator one more, so 24 is enough.
    char buf[24];
    snprintf(buf, sizeof buf, "0x%08x%04x%04x", locationId, vendorId, productId);
    return buf;
}

int32_t HexToInt(std::string_view text) {
    uint32_t result = 0;  // unsigned, so that the wrap is defined
    for (unsigned char c : text) {
        uint32_t d;
        // 'A' is 65 and 65 - 55 = 10; 'a' is 97 and 97 - 87 = 10.
        if (c >= 'A' && c <= 'F') d = c - 55u;
        else if (c >= 'a' && c <= 'f') d = c - 87u;
        else d = static_cast<uint32_t>(c) - 48u;
        result = result * 16u + d;
    }
    return static_cast<int32_t>(result);
}

bool SplitUniqueId(std::string_view id, UniqueIdParts& out) {
    if (id.size() < kMinUniqueIdLength) return false;
    const size_t L = id.size();
    out.productId = HexToInt(id.substr(L - 4));
    out.vendorId = HexToInt(id.substr(L - 8, 4));
    out.locationId = HexToInt(id.substr(2, L - 8 - 2));
    return true;
}

}  // namespace quarvel
