// What the v4l2 backend reads from sysfs: the USB devices with their bus
// location, vendor and product ID, a device's video control interface and the
// video nodes the uvcvideo driver made for it (through libudev), and the
// grammar of a USB device's name and attributes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarvel::usb::v4l2 {

// The location ID of a USB device from its sysfs name, as
// locationIdFromPorts makes it: the bus number in bits 31..24, then one
// nibble per port of the port path, from the root hub down ("1-2.4" ->
// 0x01240000), or the path's hash where a port is 16 or more ("1-17"). A
// root hub ("usb1") has no ports. Names that are no USB device (interfaces
// such as "1-2.4:1.0", anything else) give none.
std::optional<uint32_t> locationIdFromName(const std::string& name);

// The first line of the sysfs attribute `name` in `dir`, without its line
// end; none when the attribute cannot be opened.
std::optional<std::string> readAttribute(const std::string& dir, const char* name);
// A hexadecimal attribute such as idVendor ("1209") or bInterfaceClass
// ("0e"); none when it is missing, empty or not a number.
std::optional<uint32_t> readHex(const std::string& dir, const char* name);

struct SysfsUsbDevice {
    std::string name;  // "1-2.4"
    std::string path;  // its directory under /sys
    uint32_t locationId = 0;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::string product;  // the device's product string; empty when it has none
    std::string serial;   // the device's serial number string; empty when it has none
    // Its first interface of class 14 (video), subclass 1 (video control),
    // by interface number; none when it has none.
    std::optional<uint8_t> videoControlInterface;
    // The device nodes ("/dev/video0", ...) of the video4linux devices the
    // uvcvideo driver made on that interface, by node number.
    std::vector<std::string> videoNodes;
};

// Every USB device that has a vendor and product ID, ordered by bus and port
// path (a hub before the devices behind it), with its video control
// interface and that interface's video nodes, as udev tells them.
std::vector<SysfsUsbDevice> listUsbDevices();

// A hexadecimal attribute's text ("1209", "0e") as a number; none when it is
// empty or holds anything else.
std::optional<uint32_t> parseHexAttribute(const std::string& text);

}  // namespace quarvel::usb::v4l2
