/*
 * Builds the byte records the camera sends for its GET_* commands, and converts the dotted
 * versions that go into them. attributeRecord() picks a layout by command number and, for most
 * commands, fills a zeroed buffer of fixed size with little-endian numbers and NUL-padded texts.
 * parseVersion() does the parsing for versionInImageName() as well, which only looks for the
 * places to try.
 */
#include "camera_sim/maintenance_records.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "usb/little_endian.h"

namespace quarvel::sim {

namespace {

void putLe16(std::vector<uint8_t>& r, size_t at, uint16_t v) { putLe(r.data() + at, v, 2); }
void putLe32(std::vector<uint8_t>& r, size_t at, uint32_t v) { putLe(r.data() + at, v, 4); }

// A text in a field of `width` bytes, always NUL-terminated within it.
void putText(std::vector<uint8_t>& r, size_t at, size_t width, std::string_view text) {
    // Copies no terminator: the NUL comes from the zeros the record was filled with, so the record
    // must be zeroed first. A 32-byte field keeps at most 31 bytes of text.
    std::memcpy(r.data() + at, text.data(), std::min(width - 1, text.size()));
}

// Clamps instead of wrapping: 300 becomes 255, not 44.
uint8_t byteOf(uint32_t v) { return static_cast<uint8_t>(std::min<uint32_t>(v, 255)); }

// One decimal number at the start of s; advances s past it.
std::optional<uint32_t> number(std::string_view& s) {
    uint32_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // No digit at the start, or a value beyond 32 bits, gives nullopt and leaves s where it was.
    if (ec != std::errc() || end == s.data()) return std::nullopt;
    s.remove_prefix(static_cast<size_t>(end - s.data()));
    return v;
}

constexpr uint8_t kUsbHighSpeed = 3;

}  // namespace

std::string FirmwareVersion::text() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

std::optional<FirmwareVersion> parseVersion(std::string_view s) {
    FirmwareVersion v;
    uint32_t* parts[] = {&v.major, &v.minor, &v.patch};
    for (size_t i = 0; i < 3; ++i) {
        if (i > 0) {
            // "9.1.7_x" gives 9, 1, 7 and ignores the rest; "9.1" fails here, as nothing is left
            // where the second dot should be.
            if (s.empty() || s.front() != '.') return std::nullopt;
            s.remove_prefix(1);
        }
        auto n = number(s);
        if (!n) return std::nullopt;
        *parts[i] = *n;
    }
    return v;
}

std::optional<FirmwareVersion> versionInImageName(std::string_view name) {
    // A "_V" without a full version after it does not end the search: in "cam_Vx_V9.1.7.img" the
    // first match fails and the second gives 9.1.7.
    for (size_t at = name.find("_V"); at != std::string_view::npos; at = name.find("_V", at + 1)) {
        if (auto v = parseVersion(name.substr(at + 2))) return v;
    }
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> attributeRecord(uint8_t command, const DeviceIdentity& id) {
    const CameraFacts& f = id.facts;
    std::vector<uint8_t> r;
    switch (command) {
        case 39:  // GET_SN
            r.assign(kSerialRecordSize, 0);
            putText(r, 0, kSerialRecordSize, f.serial);
            break;
        case 42:  // GET_HW_INFO
            r.assign(kHwInfoSize, 0);
            putLe32(r, 0, id.chipId);
            putLe32(r, 4, 0x00010000);  // board revision 1.0
            putLe32(r, 8, 64u << 20);   // memory
            putLe32(r, 12, id.flashSize);
            break;
        case 43:  // GET_SOF_INFO
            r.assign(kSofInfoSize, 0);
            putText(r, 0, 32, id.build);
            putText(r, 32, 32, f.model);
            putText(r, 64, 32, "V" + id.software.text());
            // The three version bytes follow three 32-byte texts; the rest of the record stays
            // zero.
            r[96] = byteOf(id.soc.major);
            r[97] = byteOf(id.soc.minor);
            r[98] = byteOf(id.soc.patch);
            break;
        // Sizes are little-endian: 0x80 0x07 is 0x0780 = 1920, and 0x38 0x04 is 0x0438 = 1080.
        case 44:  // GET_APP_CONFIG
            // Default picture mode: 1080p at 30 frames a second, MJPEG and H.264.
            r = {0x01, 0x80, 0x07, 0x38, 0x04, 30, 0x03, 0x00, 0x00};
            break;
        case 45:  // GET_USB_CONFIG
            r.assign(kUsbConfigSize, 0);
            putLe16(r, 0, f.vendorId);
            putLe16(r, 2, f.productId);
            putLe16(r, 4, 0x0200);  // USB 2.0
            putLe16(r, 6, f.bcdDevice);
            putText(r, 8, 64, f.serial);
            putText(r, 72, 64, "QUARVEL");
            putText(r, 136, 64, f.name);
            r[200] = kUsbHighSpeed;
            r[201] = 1;  // one configuration
            r[202] = id.hasUvcConfig ? 1 : 0;
            r[203] = id.hasUacConfig ? 1 : 0;
            break;
        case 46:  // GET_UVC_CONFIG: the frame sizes the camera streams, width and height each
            r.assign(kUvcConfigSize, 0);
            {
                const uint16_t sizes[][2] = {{1920, 1080}, {1280, 720}, {960, 540}, {640, 360}, {640, 480}};
                r[0] = 2;  // formats: MJPEG, H.264
                r[1] = static_cast<uint8_t>(std::size(sizes));
                // The list starts after a 4-byte head; five sizes of 4 bytes end at offset 24, and
                // the remaining bytes stay zero.
                size_t at = 4;
                for (auto& s : sizes) {
                    putLe16(r, at, s[0]);
                    putLe16(r, at + 2, s[1]);
                    at += 4;
                }
            }
            break;
        case 47:  // GET_UAC_CONFIG: 48 kHz, mono microphone, mono speaker
            // The rate is a little-endian 32-bit number: 0x0000BB80 = 48000.
            r = {0x80, 0xBB, 0x00, 0x00, 1, 1};
            break;
        default:
            return std::nullopt;
    }
    return r;
}

}  // namespace quarvel::sim
