#include "maintenance/report.h"

#include <cstdio>
#include <cstring>

#include "maintenance/names.h"
#include "maintenance/packets.h"
#include "maintenance/status.h"
#include "usb/little_endian.h"

namespace quarvel {

std::string recordText(const uint8_t* field, size_t width) {
    const char* p = reinterpret_cast<const char*>(field);
    return std::string(p, strnlen(p, width));
}

namespace {

// The length of the UTF-8 sequence at p (of n bytes) when it is valid and
// encodes a character that is not a control; 0 otherwise.
size_t printableSequence(const unsigned char* p, size_t n) {
    const unsigned char c = p[0];
    if (c >= 0x20 && c < 0x7F) return c == '\\' ? 0 : 1;
    size_t len;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;  // ASCII controls, DEL, continuation bytes, bytes UTF-8 never uses
    }
    if (n < len) return 0;
    for (size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;  // overlong, surrogate
    if (cp <= 0x9F) return 0;  // the C1 controls U+0080..U+009F
    return len;
}

}  // namespace

std::string escapeControlChars(std::string_view text) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) {
        if (size_t n = printableSequence(p + i, text.size() - i)) {
            out.append(text.data() + i, n);
            i += n;
        } else {
            out += '\\';
            out += 'x';
            out += hex[p[i] >> 4];
            out += hex[p[i] & 15];
            ++i;
        }
    }
    return out;
}

std::string DeviceReport(const UpgradeHandle& h) {
    // The camera's texts as they may be shown.
    auto text = [](const uint8_t* field, size_t width) { return escapeControlChars(recordText(field, width)); };
    const std::string model = text(h.sofInfo + rec::kSofModel, rec::kSofTextLen);
    const std::string text1 = text(h.sofInfo + rec::kSofText1, rec::kSofTextLen);
    const std::string text2 = text(h.sofInfo + rec::kSofText2, rec::kSofTextLen);
    const std::string name = text(h.usbConfig + rec::kUsbName, rec::kUsbTextLen);
    const std::string serial = text(h.usbConfig + rec::kUsbSerial, rec::kUsbTextLen);
    const uint8_t* soc = h.sofInfo + rec::kSofSocVersion;

    // The report fits its buffer: an escaped text is at most four times
    // its 64 characters.
    char buf[2048];
    int n = snprintf(buf, sizeof buf,
                     "QUARVEL Webcam Console\n"
                     "Camera maintenance information\n"
                     "ZRN UVC Upgrade Version:%x.%02x\n"
                     "Device name:%s\n"
                     "Soc Version:%d.%d.%d\n"
                     "%s.%s %s\n"
                     "chip:0x%x, flash size:%dM\n"
                     "SN:%s\n"
                     "vid:0x%04x pid:0x%04x bcd:0x%04x\n"
                     "usb speedmax:%s\n",
                     h.upgradeVersion[1], h.upgradeVersion[0], name.c_str(), soc[0], soc[1], soc[2], model.c_str(),
                     text2.c_str(), text1.c_str(), readLe32(h.hwInfo + rec::kHwChipId),
                     static_cast<int>(readLe32(h.hwInfo + rec::kHwFlashSize) >> 20), serial.c_str(),
                     readLe16(h.usbConfig + rec::kUsbVendor), readLe16(h.usbConfig + rec::kUsbProduct),
                     readLe16(h.usbConfig + rec::kUsbBcd), UsbSpeedName(h.usbConfig[rec::kUsbSpeed]));
    std::string report(buf, n > 0 ? std::min(static_cast<size_t>(n), sizeof buf - 1) : 0);
    return shortenLine(std::move(report), kDeviceReportMax);
}

}  // namespace quarvel
