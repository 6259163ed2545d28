/*
 * Implements the USB bus, device and video control interface on top of LibusbOps, translating
 * libusb results into kIOReturn codes. Enumeration wraps each readable device in an object that
 * holds its reference; that object opens a handle when asked for its video control interface, and
 * the interface then owns the handle. Control requests go out through that handle. All three
 * layers share one LibusbOps, which stays alive as long as any of them does, because their
 * destructors still call it.
 */
#include "usb/libusb_backend.h"

#include <libusb.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "diagnostics/log.h"

namespace quarvel::usb {

// Expects zero or a negative libusb error. A positive value, such as a byte count, would fall into
// the default and read as a failure, so callers filter those out first. Errors without a case of
// their own also become kIOReturnError.
int32_t libusbResultCode(int libusbError) {
    switch (libusbError) {
        case LIBUSB_SUCCESS: return kIOReturnSuccess;
        case LIBUSB_ERROR_PIPE: return kIOUSBPipeStalled;
        case LIBUSB_ERROR_NO_DEVICE: return kIOReturnNoDevice;
        case LIBUSB_ERROR_ACCESS: return kIOReturnNotPermitted;
        case LIBUSB_ERROR_BUSY: return kIOReturnExclusiveAccess;
        case LIBUSB_ERROR_TIMEOUT: return kIOReturnTimeout;
        default: return kIOReturnError;
    }
}

// A negative count is treated as no ports; cast directly to size_t it would become a huge length.
uint32_t libusbLocationId(uint8_t bus, const uint8_t* ports, int portCount) {
    return locationIdFromPorts(bus, ports, portCount > 0 ? static_cast<size_t>(portCount) : 0);
}

namespace {

// The usbfs node of a device, as libusb opens it; empty when its address is
// unknown.
std::string nodeOf(LibusbOps& ops, LibusbOps::DeviceRef dev) {
    const uint8_t address = ops.deviceAddress(dev);
    if (address == 0) return {};
    // Bus 1, address 5 gives /dev/bus/usb/001/005: 20 characters plus the terminator, well within
    // the buffer.
    char node[32];
    snprintf(node, sizeof node, "/dev/bus/usb/%03u/%03u", ops.busNumber(dev), address);
    return node;
}

// USB video class: the video control interface.
constexpr uint8_t kClassVideo = 14;
constexpr uint8_t kSubClassVideoControl = 1;

class LibusbInterface final : public VideoControlInterface {
public:
    LibusbInterface(std::shared_ptr<LibusbOps> ops, LibusbOps::HandleRef handle, uint8_t number, uint32_t location)
        : ops_(std::move(ops)), handle_(handle), number_(number), location_(location) {}

    // The claim must be released while the handle is still open, so close() comes before the
    // handle is closed.
    ~LibusbInterface() override {
        close();
        ops_->close(handle_);
    }

    int32_t open() override {
        // Opens are not counted: a second open succeeds without claiming again, and a single close
        // releases the interface.
        if (claimed_) return kIOReturnSuccess;
        int active = ops_->kernelDriverActive(handle_, number_);
        if (active == 1) {
            // The camera's driver (uvcvideo) has it, most likely streaming:
            // taking it away would stop the picture. Say so once; every
            // later open of this handle fails the same way in silence.
            if (!driverLogged_) {
                platformLog("libusb: interface %u of the USB device at 0x%08x is held by a kernel driver; "
                            "not detaching it (use the v4l2 backend for this camera)",
                            static_cast<unsigned>(number_), location_);
                driverLogged_ = true;
            }
            return kIOReturnExclusiveAccess;
        }
        // LIBUSB_ERROR_NOT_SUPPORTED only means the platform cannot tell whether a driver is
        // attached, so the claim is still tried and reports any conflict itself.
        if (active < 0 && active != LIBUSB_ERROR_NOT_SUPPORTED) return libusbResultCode(active);
        int rc = ops_->claimInterface(handle_, number_);
        if (rc < 0) return libusbResultCode(rc);
        claimed_ = true;
        return kIOReturnSuccess;
    }

    int32_t close() override {
        if (!claimed_) return kIOReturnSuccess;
        // Cleared before the release, so a failed release is not repeated by the destructor and
        // the next open claims afresh.
        claimed_ = false;
        // The clamp to 0 keeps a positive result from being mapped to an error.
        return libusbResultCode(std::min(ops_->releaseInterface(handle_, number_), 0));
    }

    uint8_t interfaceNumber() const override { return number_; }

protected:
    int32_t doControlRequest(ControlRequest& req) override {
        if (req.wLength > 0 && req.pData == nullptr) return kIOReturnBadArgument;
        // The control channel addresses the unit in wIndex's high byte and
        // leaves the interface number 0; on the wire it is this interface's.
        const uint16_t wIndex = static_cast<uint16_t>((req.wIndex & 0xFF00) | number_);
        // With req.wIndex 0x0200 and number_ 1, the transfer carries 0x0201; the caller's request
        // keeps its own wIndex.
        int rc = ops_->controlTransfer(handle_, req.bmRequestType, req.bRequest, req.wValue, wIndex,
                                       static_cast<uint8_t*>(req.pData), req.wLength, kLibusbTimeoutMs);
        if (rc < 0) return libusbResultCode(rc);
        // A non-negative result is the number of bytes moved, which may be less than wLength. On
        // failure wLenDone is left as it was.
        req.wLenDone = static_cast<uint32_t>(rc);
        return kIOReturnSuccess;
    }

private:
    std::shared_ptr<LibusbOps> ops_;
    LibusbOps::HandleRef handle_;
    uint8_t number_;
    uint32_t location_;
    bool claimed_ = false;
    bool driverLogged_ = false;
};

// Takes over one reference to dev from its creator and drops it on destruction, so the creator
// must not unref it as well.
class LibusbDevice final : public Device {
public:
    LibusbDevice(std::shared_ptr<LibusbOps> ops, LibusbOps::DeviceRef dev, uint16_t vendorId, uint16_t productId,
                 uint32_t location)
        : ops_(std::move(ops)), dev_(dev), vendorId_(vendorId), productId_(productId), location_(location) {}
    ~LibusbDevice() override { ops_->unrefDevice(dev_); }

    uint32_t locationId() const override { return location_; }
    uint16_t vendorId() const override { return vendorId_; }
    uint16_t productId() const override { return productId_; }
    // A failed read and a device without a serial number look the same to the caller: an empty
    // string.
    std::string serialNumber() const override {
        std::string s;
        return ops_->serialNumber(dev_, s) < 0 ? std::string() : s;
    }
    std::vector<std::string> nodes() const override {
        std::string node = nodeOf(*ops_, dev_);
        if (node.empty()) return {};
        return {node};
    }

    std::shared_ptr<VideoControlInterface> firstVideoControlInterface(InterfaceError& err) override {
        // Reset first so the caller can tell two null results apart: err stays clear when there is
        // no such interface, and is filled in when opening the device failed.
        err = {};
        // An unconfigured device, or one whose descriptor cannot be read, has
        // no video control interface to offer.
        std::vector<LibusbAltSetting> alts;
        if (ops_->activeConfigInterfaces(dev_, alts) < 0) return nullptr;
        // The first match in list order wins. The device is opened only after a match, so others
        // are never opened here.
        auto it = std::find_if(alts.begin(), alts.end(), [](const LibusbAltSetting& a) {
            return a.interfaceClass == kClassVideo && a.interfaceSubClass == kSubClassVideoControl;
        });
        if (it == alts.end()) return nullptr;
        LibusbOps::HandleRef handle = nullptr;
        int rc = ops_->open(dev_, handle);
        if (rc < 0 || handle == nullptr) {
            // Success with a null handle has no libusb error to translate, so it is reported as
            // kIOReturnError. The flag is true only for a permission failure, and the node tells
            // which path was refused.
            err = {InterfaceError::PlugIn, rc < 0 ? libusbResultCode(rc) : kIOReturnError, rc == LIBUSB_ERROR_ACCESS,
                   nodeOf(*ops_, dev_)};
            return nullptr;
        }
        // The new object owns the handle from here on, but the interface is not claimed until its
        // open() is called.
        return std::make_shared<LibusbInterface>(ops_, handle, it->interfaceNumber, location_);
    }

private:
    std::shared_ptr<LibusbOps> ops_;
    LibusbOps::DeviceRef dev_;
    uint16_t vendorId_;
    uint16_t productId_;
    uint32_t location_;
};

class LibusbBus : public Bus {
public:
    explicit LibusbBus(std::shared_ptr<LibusbOps> ops) : ops_(std::move(ops)) {}
    std::string name() const override { return "libusb"; }

    std::vector<DeviceEntry> enumerate() override {
        std::vector<DeviceEntry> out;
        if (!ops_) return out;
        std::vector<LibusbOps::DeviceRef> devs;
        int rc = ops_->deviceList(devs);
        if (rc < 0) {
            platformLog("libusb: cannot list the USB devices: %s", libusb_error_name(rc));
            return out;
        }
        // Each listed device arrives with a reference that must end in exactly one place: the
        // unref on failure, or the LibusbDevice built on success.
        for (auto dev : devs) {
            DeviceEntry e;
            rc = ops_->deviceIds(dev, e.vendorId, e.productId);
            if (rc < 0) {
                // The entry is still returned, with no device but with the error, so one
                // unreadable device neither vanishes nor stops the listing.
                e.plugInError = libusbResultCode(rc);
                ops_->unrefDevice(dev);
            } else {
                // Seven is the greatest port depth USB allows. If the port query fails, n is
                // clamped to 0 and the location is derived from the bus number alone.
                uint8_t ports[7] = {};
                int n = ops_->portNumbers(dev, ports, static_cast<int>(sizeof ports));
                uint32_t location = libusbLocationId(ops_->busNumber(dev), ports, std::max(n, 0));
                e.device = std::make_shared<LibusbDevice>(ops_, dev, e.vendorId, e.productId, location);
            }
            out.push_back(std::move(e));
        }
        return out;
    }

private:
    std::shared_ptr<LibusbOps> ops_;
};

}  // namespace

// Accepts any LibusbOps implementation; a null one gives a bus that lists no devices.
std::shared_ptr<Bus> makeLibusbBus(std::shared_ptr<LibusbOps> ops) { return std::make_shared<LibusbBus>(std::move(ops)); }

std::shared_ptr<Bus> makeLibusbBus() { return makeLibusbBus(makeSystemLibusbOps()); }

}  // namespace quarvel::usb
