// The v4l2 backend: USB devices from udev, control requests through the
// uvcvideo driver's device node. The driver keeps the camera while it
// streams; no root and no driver detach are needed.

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "usb/platform.h"
#include "usb/v4l2_controls.h"
#include "usb/v4l2_sysfs.h"

namespace quarvel::usb {

namespace {

using v4l2::SysfsUsbDevice;

// Whether an open node is one that streams pictures. A uvcvideo camera also
// has a metadata node on the same interface; both take control requests, the
// capture node is preferred.
bool isCaptureNode(int fd) {
    v4l2_capability cap{};
    if (ioctl(fd, VIDIOC_QUERYCAP, &cap) != 0) return false;
    const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    return (caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)) != 0;
}

// The result code for a node that would not open. A node that is gone (the
// camera left between the sysfs scan and the open) is no device.
int32_t openError(int err) {
    if (err == ENOENT || err == ENXIO) return kIOReturnNoDevice;
    return v4l2::resultFromErrno(err);
}

class V4l2Device : public Device {
public:
    explicit V4l2Device(SysfsUsbDevice d) : d_(std::move(d)) {}

    uint32_t locationId() const override { return d_.locationId; }
    uint16_t vendorId() const override { return d_.vendorId; }
    uint16_t productId() const override { return d_.productId; }
    std::string productName() const override { return d_.product; }
    std::string serialNumber() const override { return d_.serial; }
    std::vector<std::string> nodes() const override { return d_.videoNodes; }

    // Each call opens the node anew: one descriptor per channel, held for
    // the handle's life.
    std::shared_ptr<VideoControlInterface> firstVideoControlInterface(InterfaceError& err) override {
        err = {};
        if (!d_.videoControlInterface) return nullptr;
        const uint8_t number = *d_.videoControlInterface;
        int fallback = -1;
        std::string fallbackNode;
        int firstErrno = 0;
        std::string firstNode;
        for (const auto& node : d_.videoNodes) {
            int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0) {
                if (firstErrno == 0) firstErrno = errno, firstNode = node;
                continue;
            }
            if (isCaptureNode(fd)) {
                if (fallback >= 0) ::close(fallback);
                return std::make_shared<v4l2::V4l2ControlInterface>(fd, number, node);
            }
            if (fallback < 0) {
                fallback = fd;
                fallbackNode = node;
            } else {
                ::close(fd);
            }
        }
        if (fallback >= 0) return std::make_shared<v4l2::V4l2ControlInterface>(fallback, number, fallbackNode);
        if (firstErrno != 0)
            err = {InterfaceError::PlugIn, openError(firstErrno), firstErrno == EACCES || firstErrno == EPERM, firstNode};
        return nullptr;  // no node at all: the driver holds no video device here
    }

private:
    SysfsUsbDevice d_;
};

class V4l2Bus : public Bus {
public:
    std::string name() const override { return "v4l2"; }

    std::vector<DeviceEntry> enumerate() override {
        std::vector<DeviceEntry> out;
        for (auto& d : v4l2::listUsbDevices()) {
            DeviceEntry e;
            e.vendorId = d.vendorId;
            e.productId = d.productId;
            e.device = std::make_shared<V4l2Device>(std::move(d));
            out.push_back(std::move(e));
        }
        return out;
    }
};

}  // namespace

std::shared_ptr<Bus> makeV4l2Bus() { return std::make_shared<V4l2Bus>(); }

}  // namespace quarvel::usb
