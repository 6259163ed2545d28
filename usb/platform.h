// The USB platform layer: the few operations the camera control channel needs
// from the operating system, and nothing more.
//
//   * enumerate the USB devices on the bus, each with vendor, product and
//     location ID;
//   * find a device's first interface of class 14 (video), subclass 1 (video
//     control);
//   * open and close that interface;
//   * send one class-specific control request on the default pipe, addressed
//     to that interface.
//
// Three backends implement it: v4l2 (Linux, the default), libusb (raw USB for
// devices no kernel driver holds) and sim (the virtual camera, in-process).
// Every control request of every backend goes through
// VideoControlInterface::controlRequest, which writes the trace line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quarvel::usb {

// A USB SETUP packet plus its data stage.
struct ControlRequest {
    uint8_t bmRequestType = 0;
    uint8_t bRequest = 0;
    uint16_t wValue = 0;
    uint16_t wIndex = 0;
    uint16_t wLength = 0;
    void* pData = nullptr;
    uint32_t wLenDone = 0;  // bytes that actually moved
};

// UVC request codes and request types.
enum : uint8_t {
    kRequestTypeSet = 0x21,  // host to device, class, interface
    kRequestTypeGet = 0xA1,  // device to host, class, interface
    UVC_SET_CUR = 0x01,
    UVC_GET_CUR = 0x81,
    UVC_GET_MIN = 0x82,
    UVC_GET_MAX = 0x83,
    UVC_GET_RES = 0x84,
    UVC_GET_LEN = 0x85,
    UVC_GET_INFO = 0x86,
    UVC_GET_DEF = 0x87,
};

// Result codes of the layer's operations (0 is success). They are printed
// with %08x by the control channel, as IOReturn codes are on the platform the
// protocol was first written for.
enum : int32_t {
    kIOReturnSuccess = 0,
    kIOReturnError = static_cast<int32_t>(0xE00002BC),
    kIOReturnNoDevice = static_cast<int32_t>(0xE00002C0),
    kIOReturnNotOpen = static_cast<int32_t>(0xE00002CD),
    kIOReturnExclusiveAccess = static_cast<int32_t>(0xE00002C5),
    kIOReturnNotPermitted = static_cast<int32_t>(0xE00002E2),
    kIOReturnNoResources = static_cast<int32_t>(0xE00002BE),
    kIOUSBPipeStalled = static_cast<int32_t>(0xE000404F),
    kIOReturnTimeout = static_cast<int32_t>(0xE00002D6),
    kIOReturnBadArgument = static_cast<int32_t>(0xE00002C2),
};

// The open handle of a device's video control interface.
class VideoControlInterface {
public:
    virtual ~VideoControlInterface() = default;

    // Exclusive open and close around requests. Cheap on every backend.
    virtual int32_t open() = 0;
    virtual int32_t close() = 0;

    // One control transfer on the default pipe, addressed to this interface.
    // The backend sets req.wLenDone to the bytes that moved (0 when a request
    // failed before its data stage). Writes the trace line when
    // tracing is on. 0 on success, an error code otherwise.
    int32_t controlRequest(ControlRequest& req);

    // The interface number the backend addresses (wIndex's low byte on the
    // wire for backends that talk raw USB).
    virtual uint8_t interfaceNumber() const { return 0; }
    // The device node the handle opened ("/dev/video0"); empty when the
    // backend reaches the device otherwise.
    virtual std::string node() const { return {}; }

protected:
    virtual int32_t doControlRequest(ControlRequest& req) = 0;
};

// Why the interface handle of a device could not be made.
struct InterfaceError {
    enum Stage { None, PlugIn, Query };
    InterfaceError() = default;
    InterfaceError(Stage s, int32_t c, bool denied = false, std::string n = {})
        : stage(s), code(c), permissionDenied(denied), node(std::move(n)) {}

    Stage stage = None;
    int32_t code = 0;
    // The operating system refused the open for want of permission, and the
    // device node it refused (/dev/videoN, /dev/bus/usb/BBB/DDD), so that a
    // front end can name the node and the fix.
    bool permissionDenied = false;
    std::string node;
};

class Device {
public:
    virtual ~Device() = default;
    virtual uint32_t locationId() const = 0;
    virtual uint16_t vendorId() const = 0;
    virtual uint16_t productId() const = 0;
    // The product name the device reports (its USB product string or the
    // driver's card name); empty when unknown.
    virtual std::string productName() const { return {}; }
    // The USB serial number the device reports (its iSerialNumber string);
    // empty when it has none or it cannot be read.
    virtual std::string serialNumber() const { return {}; }
    // The device nodes the system reaches the device by (v4l2: its video
    // nodes "/dev/videoN" by number; libusb: "/dev/bus/usb/BBB/DDD"); empty
    // when it has none.
    virtual std::vector<std::string> nodes() const { return {}; }

    // The first interface of class 14, subclass 1, made into a handle (not
    // opened). Null with err.stage None when the device has none; null with
    // err.stage set when the handle could not be made.
    virtual std::shared_ptr<VideoControlInterface> firstVideoControlInterface(InterfaceError& err) = 0;
};

// One entry of an enumeration: the device's matching properties, and the
// device, or the reason its device interface could not be made.
struct DeviceEntry {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::shared_ptr<Device> device;  // null on failure
    int32_t plugInError = 0;         // device plug-in not created
    int32_t queryError = 0;          // device interface query failed
};

class Bus {
public:
    virtual ~Bus() = default;
    virtual std::string name() const = 0;
    // Every USB device, in enumeration order.
    virtual std::vector<DeviceEntry> enumerate() = 0;
};

// The location ID of the USB device at this bus number and port path: the
// bus in bits 31..24. While every port is below 16, one nibble per port,
// outermost first (bus 1, ports 2.4 gives 0x01240000); six ports fill the
// 24 bits and deeper ports are dropped. A port of 16 or more fits no nibble
// (1-1 and 1-17 would both give 0x01100000, and 1-16 the bus's own ID): then
// bits 23..20 are zero and bits 19..0 the port path's hash
// (portPathHash), which is never zero. The nibble form always has a first
// port of 1 to 15 and the root hub (no ports) zero in bits 23..0, so the two
// forms never meet.
template <class Port>
constexpr bool portsFitNibbles(const Port* ports, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (static_cast<uint32_t>(ports[i]) > 0x0F) return false;
    return true;
}

// The 32-bit FNV-1a hash of the port path as sysfs writes it ("17",
// "2.16.1": decimal ports joined by dots), folded to 20 bits (its top 12
// bits XORed onto the low 20); 1 where that gives 0. The same on every run
// and every replug on those ports.
template <class Port>
constexpr uint32_t portPathHash(const Port* ports, size_t count) {
    uint32_t h = 2166136261u;
    auto mix = [&h](uint32_t byte) { h = (h ^ byte) * 16777619u; };
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) mix('.');
        uint32_t p = static_cast<uint32_t>(ports[i]);
        char digits[10] = {};
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + p % 10);
            p /= 10;
        } while (p != 0);
        while (n > 0) mix(static_cast<uint32_t>(digits[--n]));
    }
    const uint32_t folded = (h ^ (h >> 20)) & 0xFFFFF;
    return folded != 0 ? folded : 1;
}

template <class Port>
constexpr uint32_t locationIdFromPorts(uint32_t bus, const Port* ports, size_t count) {
    uint32_t id = (bus & 0xFF) << 24;
    if (!portsFitNibbles(ports, count)) return id | portPathHash(ports, count);
    for (size_t i = 0; i < count && i < 6; ++i) id |= static_cast<uint32_t>(ports[i]) << (20 - 4 * i);
    return id;
}

// The bus the control channel uses; made with the v4l2 backend on first use
// when none was set.
std::shared_ptr<Bus> currentBus();
void setBus(std::shared_ptr<Bus> b);

// Backends by name: "v4l2", "libusb", "sim". Null for an unknown name.
std::shared_ptr<Bus> makeBackend(const std::string& name);
// Their names, as --backend and QUARVEL_BACKEND take them.
const std::vector<std::string>& backendNames();
std::shared_ptr<Bus> makeV4l2Bus();    // usb/v4l2_backend.cpp
std::shared_ptr<Bus> makeLibusbBus();  // usb/libusb_backend.cpp
// The "sim" backend is the demo camera's bus, which the programs that carry
// the virtual camera provide at their start; until then "sim" is unknown.
using BusMaker = std::shared_ptr<Bus> (*)();
void provideSimBus(BusMaker make);

// Picks the backend from an explicit choice, else QUARVEL_BACKEND, else v4l2.
// Returns false for an unknown name.
bool selectBackend(const std::string& explicitChoice);

// Tracing of every control request on standard error (or into a sink).
void setTracing(bool on);
bool tracing();
using TraceSink = std::function<void(const std::string& line)>;
void setTraceSink(TraceSink sink);  // null restores standard error
std::string formatTrace(const ControlRequest& req, int32_t rc);

}  // namespace quarvel::usb
