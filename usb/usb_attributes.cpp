#include "usb/usb_attributes.h"

#include <filesystem>

#include "usb/v4l2_sysfs.h"

namespace quarvel::usb {

namespace fs = std::filesystem;

namespace {

// A USB ID attribute (idVendor, idProduct): four hex digits in sysfs.
bool readId16(const fs::path& dir, const char* name, uint16_t& out) {
    const std::optional<uint32_t> v = v4l2::readHex(dir.string(), name);
    if (!v || *v > 0xFFFF) return false;
    out = static_cast<uint16_t>(*v);
    return true;
}

}  // namespace

std::optional<UsbDeviceAttributes> usbDeviceOfVideoNode(const std::string& sysfsRoot, const std::string& nodeName) {
    if (nodeName.empty() || nodeName.find('/') != std::string::npos || nodeName == "." || nodeName == "..")
        return std::nullopt;
    std::error_code ec;
    fs::path dir = fs::canonical(fs::path(sysfsRoot) / "class" / "video4linux" / nodeName / "device", ec);
    if (ec) return std::nullopt;
    const fs::path root = fs::canonical(sysfsRoot, ec);
    if (ec) return std::nullopt;
    // The first directory above the node named like a USB device ("1-2.4"),
    // whose name gives the location exactly as the backend computes it when
    // it opens the camera by that location.
    for (; !dir.empty() && dir != root && dir != dir.root_path(); dir = dir.parent_path()) {
        const auto location = v4l2::locationIdFromName(dir.filename().string());
        if (!location || !fs::exists(dir / "idVendor") || !fs::exists(dir / "idProduct")) continue;
        UsbDeviceAttributes a;
        a.locationId = *location;
        if (!readId16(dir, "idVendor", a.vendorId) || !readId16(dir, "idProduct", a.productId)) return std::nullopt;
        a.product = v4l2::readAttribute(dir.string(), "product").value_or("");
        a.serial = v4l2::readAttribute(dir.string(), "serial").value_or("");
        return a;
    }
    return std::nullopt;
}

}  // namespace quarvel::usb
