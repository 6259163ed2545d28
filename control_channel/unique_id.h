// The camera's unique ID: "0x" + 8 hex digits of USB location ID + 4 of
// vendor ID + 4 of product ID, as the capture devices name a USB camera.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quarvel {

// The unique ID of the USB camera at this location with these IDs.
std::string MakeUniqueId(uint32_t locationId, uint16_t vendorId, uint16_t productId);

// Hexadecimal parse without a digit check: A-F count 10-15, a-f likewise,
// any other byte its code minus '0'. Wraps in 32 bits.
int32_t HexToInt(std::string_view text);

struct UniqueIdParts {
    int32_t locationId = 0;
    int32_t vendorId = 0;
    int32_t productId = 0;
};

// The shortest text that can be split: "0x", the location's digits and the
// eight of vendor and product.
constexpr size_t kMinUniqueIdLength = 10;

// Product from the last 4 characters, vendor from the 4 before, location from
// index 2 up to the last 8. False (parts untouched) for a text shorter than 10.
bool SplitUniqueId(std::string_view uniqueId, UniqueIdParts& out);

}  // namespace quarvel
