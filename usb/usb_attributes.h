// What the USB device above a video capture node tells about itself, read
// from sysfs by the v4l2 backend's readers: its location ID (as the control
// channel opens the camera by), vendor and product ID and its strings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quarvel::usb {

struct UsbDeviceAttributes {
    uint32_t locationId = 0;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::string product;  // the USB product string; empty when it has none
    std::string serial;   // the USB serial number; empty when it has none
};

// The USB device that holds the video node `nodeName` ("video0"), under
// `sysfsRoot` ("/sys" on a running system): class/video4linux/<node>/device
// resolved and walked up to the first USB device directory ("1-2.4", with
// idVendor and idProduct). None for a node with no USB device above it, a
// damaged ID attribute, or a node name that is not a plain name.
std::optional<UsbDeviceAttributes> usbDeviceOfVideoNode(const std::string& sysfsRoot, const std::string& nodeName);

}  // namespace quarvel::usb
