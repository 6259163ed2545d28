// LibusbOps on the real library.
#include <libusb.h>

#include "diagnostics/log.h"
#include "usb/libusb_backend.h"

namespace quarvel::usb {

namespace {

libusb_device* dev(LibusbOps::DeviceRef d) { return static_cast<libusb_device*>(d); }
libusb_device_handle* hnd(LibusbOps::HandleRef h) { return static_cast<libusb_device_handle*>(h); }

// Owns the context it is given: the destructor exits it, so device references must be given back
// and handles closed while this object still lives. Calls return libusb's own codes, so a negative
// LIBUSB_ERROR_* reaches the caller unchanged.
class SystemLibusbOps : public LibusbOps {
public:
    explicit SystemLibusbOps(libusb_context* ctx) : ctx_(ctx) {}
    ~SystemLibusbOps() override { libusb_exit(ctx_); }
    SystemLibusbOps(const SystemLibusbOps&) = delete;
    SystemLibusbOps& operator=(const SystemLibusbOps&) = delete;

    int deviceList(std::vector<DeviceRef>& out) override {
        libusb_device** list = nullptr;
        ssize_t n = libusb_get_device_list(ctx_, &list);
        if (n < 0) return static_cast<int>(n);
        out.assign(list, list + n);
        libusb_free_device_list(list, 0);  // the references pass to the caller
        return static_cast<int>(n);
    }

    void unrefDevice(DeviceRef d) override { libusb_unref_device(dev(d)); }

    int deviceIds(DeviceRef d, uint16_t& vendorId, uint16_t& productId) override {
        libusb_device_descriptor desc{};
        int rc = libusb_get_device_descriptor(dev(d), &desc);
        if (rc < 0) return rc;
        vendorId = desc.idVendor;
        productId = desc.idProduct;
        return 0;
    }

    uint8_t busNumber(DeviceRef d) override { return libusb_get_bus_number(dev(d)); }
    uint8_t deviceAddress(DeviceRef d) override { return libusb_get_device_address(dev(d)); }

    int serialNumber(DeviceRef d, std::string& out) override {
        out.clear();
        libusb_device_descriptor desc{};
        int rc = libusb_get_device_descriptor(dev(d), &desc);
        if (rc < 0) return rc;
        // Index 0 is USB's mark for no serial string: the result is success with out empty, and
        // the device is never opened, so no permission is needed.
        if (desc.iSerialNumber == 0) return 0;
        libusb_device_handle* h = nullptr;
        rc = libusb_open(dev(d), &h);
        if (rc < 0) return rc;
        unsigned char text[256] = {};
        rc = libusb_get_string_descriptor_ascii(h, desc.iSerialNumber, text, sizeof text - 1);
        // Closed before the result is checked, so a failed read does not leave the device open.
        libusb_close(h);
        if (rc < 0) return rc;
        out.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(rc));
        return 0;
    }

    int portNumbers(DeviceRef d, uint8_t* ports, int capacity) override {
        return libusb_get_port_numbers(dev(d), ports, capacity);
    }

    // Appends to out without clearing it, so the caller passes an empty vector to get this device
    // alone. An interface with alternate settings 0, 1 and 2 gives three entries with the same
    // interface number. An error, such as a device with no active configuration, adds nothing.
    int activeConfigInterfaces(DeviceRef d, std::vector<LibusbAltSetting>& out) override {
        libusb_config_descriptor* config = nullptr;
        int rc = libusb_get_active_config_descriptor(dev(d), &config);
        if (rc < 0) return rc;
        for (int i = 0; i < config->bNumInterfaces; ++i) {
            const libusb_interface& intf = config->interface[i];
            for (int a = 0; a < intf.num_altsetting; ++a) {
                const libusb_interface_descriptor& alt = intf.altsetting[a];
                out.push_back({alt.bInterfaceNumber, alt.bAlternateSetting, alt.bInterfaceClass,
                               alt.bInterfaceSubClass});
            }
        }
        libusb_free_config_descriptor(config);
        return 0;
    }

    int open(DeviceRef d, HandleRef& handle) override {
        libusb_device_handle* h = nullptr;
        int rc = libusb_open(dev(d), &h);
        // Stored on failure too: libusb_open fills h only on success, so a failed open gives the
        // caller a null handle.
        handle = h;
        return rc;
    }

    void close(HandleRef h) override { libusb_close(hnd(h)); }

    int kernelDriverActive(HandleRef h, int number) override { return libusb_kernel_driver_active(hnd(h), number); }
    int claimInterface(HandleRef h, int number) override { return libusb_claim_interface(hnd(h), number); }
    int releaseInterface(HandleRef h, int number) override { return libusb_release_interface(hnd(h), number); }

    // The top bit of bmRequestType sets the direction: with 0xA1 data is filled, with 0x21 it is
    // sent. data must hold wLength bytes, and the count returned may be smaller after a short
    // read. libusb takes a timeout of 0 as no limit.
    int controlTransfer(HandleRef h, uint8_t bmRequestType, uint8_t bRequest, uint16_t wValue, uint16_t wIndex,
                        uint8_t* data, uint16_t wLength, unsigned timeoutMs) override {
        return libusb_control_transfer(hnd(h), bmRequestType, bRequest, wValue, wIndex, data, wLength, timeoutMs);
    }

private:
    libusb_context* ctx_;
};

}  // namespace

std::shared_ptr<LibusbOps> makeSystemLibusbOps() {
    libusb_context* ctx = nullptr;
    int rc = libusb_init(&ctx);
    // A failed init leaves no context to exit, so null is all there is to return.
    if (rc < 0) {
        platformLog("libusb: cannot initialise the library (%s); no USB devices on this bus", libusb_error_name(rc));
        return nullptr;
    }
    return std::make_shared<SystemLibusbOps>(ctx);
}

}  // namespace quarvel::usb
