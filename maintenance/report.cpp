#include "maintenance/report.h"

#include <cstdio>
#include <cstring>

#include "maintenance/names.h"
#include "maintenance/packets.h"
#include "maintenance/status.h"

namespace quarvel {

std::string recordText(const uint8_t* field, size_t width) {
    const char* p = reinterpret_cast<const char*>(field);
    return std::string(p, strnlen(p, width));
}

std::string DeviceReport(const UpgradeHandle& h) {
    const std::string model = recordText(h.sofInfo + rec::kSofModel, rec::kSofTextLen);
    const std::string text1 = recordText(h.sofInfo + rec::kSofText1, rec::kSofTextLen);
    const std::string text2 = recordText(h.sofInfo + rec::kSofText2, rec::kSofTextLen);
    const std::string name = recordText(h.usbConfig + rec::kUsbName, rec::kUsbTextLen);
    const std::string serial = recordText(h.usbConfig + rec::kUsbSerial, rec::kUsbTextLen);
    const uint8_t* soc = h.sofInfo + rec::kSofSocVersion;

    // Each line fits its buffer: the texts are at most 64 characters.
    char buf[1024];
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
