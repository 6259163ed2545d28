// The camera unique ID: "0x", 8 hex digits of location, 4 of vendor, 4 of
// product, as the capture devices name a USB camera, read back by HexToInt.
//
// Input: any text. Checked: HexToInt of a text depends on its last eight
// bytes only (the parse wraps in 32 bits) and reads a text of hex digits as
// its number; a text is split exactly when it has at least 10 characters; and
// an ID made from the numbers in the input's first bytes splits back into
// those numbers.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "control_channel/unique_id.h"
#include "fuzz/fuzz_support.h"
#include "usb/little_endian.h"

namespace {

using namespace quarvel;

bool allHex(std::string_view s) {
    for (unsigned char c : s)
        if (!std::isxdigit(c)) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const int32_t value = HexToInt(text);
    if (size > 8) FUZZ_CHECK(value == HexToInt(text.substr(size - 8)));
    if (size > 0 && size <= 8 && allHex(text)) {
        const std::string digits(text);
        FUZZ_CHECK(static_cast<uint32_t>(value) == std::strtoul(digits.c_str(), nullptr, 16));
    }

    UniqueIdParts parts{-1, -1, -1};
    const bool split = SplitUniqueId(text, parts);
    FUZZ_CHECK(split == (size >= kMinUniqueIdLength));
    if (!split) FUZZ_CHECK(parts.locationId == -1 && parts.vendorId == -1 && parts.productId == -1);

    if (size >= 8) {
        const uint32_t location = readLe32(data);
        const uint16_t vendor = readLe16(data + 4), product = readLe16(data + 6);
        const std::string id = MakeUniqueId(location, vendor, product);
        FUZZ_CHECK(id.size() == 18 && id.rfind("0x", 0) == 0 && allHex(std::string_view(id).substr(2)));
        UniqueIdParts back;
        FUZZ_CHECK(SplitUniqueId(id, back));
        FUZZ_CHECK(static_cast<uint32_t>(back.locationId) == location);
        FUZZ_CHECK(back.vendorId == vendor && back.productId == product);
    }
    return 0;
}
