// The libusb backend: raw control transfers to a camera's video control
// interface, for devices that no kernel driver holds.
//
// The backend reaches libusb only through LibusbOps, the handful of library
// calls it uses. makeLibusbBus() builds it on the real library; tests build it
// on a stand-in and watch every call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "usb/platform.h"

namespace quarvel::usb {

// One alternate setting of an interface in a configuration descriptor.
struct LibusbAltSetting {
    uint8_t interfaceNumber = 0;
    uint8_t alternateSetting = 0;
    uint8_t interfaceClass = 0;
    uint8_t interfaceSubClass = 0;
};

// The libusb calls the backend makes. Results are libusb's: >= 0 success,
// a negative LIBUSB_ERROR_* otherwise. Devices and handles are libusb's
// libusb_device* and libusb_device_handle*, opaque here. There is deliberately
// no call that detaches a kernel driver: the backend never takes an interface
// away from a driver (a streaming camera would lose its picture).
class LibusbOps {
public:
    using DeviceRef = void*;
    using HandleRef = void*;

    virtual ~LibusbOps() = default;

    // Every device on the bus; each carries one reference that the caller
    // gives back with unrefDevice.
    virtual int deviceList(std::vector<DeviceRef>& out) = 0;
    virtual void unrefDevice(DeviceRef dev) = 0;
    virtual int deviceIds(DeviceRef dev, uint16_t& vendorId, uint16_t& productId) = 0;
    virtual uint8_t busNumber(DeviceRef dev) = 0;
    // The device's address on its bus (its node is /dev/bus/usb/BUS/ADDRESS);
    // 0 when unknown.
    virtual uint8_t deviceAddress(DeviceRef dev) {
        (void)dev;
        return 0;
    }
    // The port path from the root hub, outermost first; the count or an error.
    virtual int portNumbers(DeviceRef dev, uint8_t* ports, int capacity) = 0;
    // Every alternate setting of every interface of the active configuration,
    // in descriptor order.
    virtual int activeConfigInterfaces(DeviceRef dev, std::vector<LibusbAltSetting>& out) = 0;

    // The device's serial number string (empty when it has none), or an
    // error; reading it needs the device opened, which a user may not be
    // allowed to do.
    virtual int serialNumber(DeviceRef, std::string& out) {
        out.clear();
        return -1;
    }

    virtual int open(DeviceRef dev, HandleRef& handle) = 0;
    virtual void close(HandleRef handle) = 0;
    // 1 when a kernel driver is bound to the interface, 0 when none, or an error.
    virtual int kernelDriverActive(HandleRef handle, int interfaceNumber) = 0;
    virtual int claimInterface(HandleRef handle, int interfaceNumber) = 0;
    virtual int releaseInterface(HandleRef handle, int interfaceNumber) = 0;
    // The bytes moved, or an error.
    virtual int controlTransfer(HandleRef handle, uint8_t bmRequestType, uint8_t bRequest, uint16_t wValue,
                                uint16_t wIndex, uint8_t* data, uint16_t wLength, unsigned timeoutMs) = 0;
};

// How long one control transfer may take before it counts as failed.
constexpr unsigned kLibusbTimeoutMs = 1000;

// The real library: a libusb context of its own, exited when the last device
// or handle made from it is gone. Null when libusb cannot be initialised (the
// reason is on the platform log).
std::shared_ptr<LibusbOps> makeSystemLibusbOps();

// The bus over any LibusbOps; a null ops makes a bus with no devices.
std::shared_ptr<Bus> makeLibusbBus(std::shared_ptr<LibusbOps> ops);

// The layer's result code for a libusb error.
int32_t libusbResultCode(int libusbError);

// The location ID of a device at this bus number and port path: the bus in
// bits 31..24, then one nibble per port, outermost first (bus 1, ports 2.4
// gives 0x01240000). Six ports fill the 24 bits; deeper ports are dropped and
// only a port's low nibble is kept, as the location ID has no room for more.
uint32_t libusbLocationId(uint8_t bus, const uint8_t* ports, int portCount);

}  // namespace quarvel::usb
