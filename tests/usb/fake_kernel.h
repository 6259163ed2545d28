// An emulated kernel for the v4l2 backend: a umockdev testbed with USB
// devices, their interfaces and video4linux nodes in sysfs, and device nodes
// whose ioctls are answered here the way uvcvideo answers them. Every ioctl
// that reaches a node is recorded.
//
// The process must run under umockdev-wrapper.
#pragma once

#include <linux/uvcvideo.h>
#include <umockdev.h>

#include <functional>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quarvel::usb {
struct ControlRequest;
}

namespace quarvel::test {

class FakeKernel {
public:
    // A V4L2 control as VIDIOC_QUERYCTRL reports it.
    struct V4l2Control {
        int32_t min = 0, max = 0, step = 1, def = 0, value = 0;
        uint32_t flags = 0;
        std::set<uint32_t> menu;  // menu indices VIDIOC_QUERYMENU lists
    };
    // An extension unit control: its values, each of the control's length.
    struct XuControl {
        std::vector<uint8_t> cur, min, max, res, def;
        uint8_t info = 0x03;
    };
    // One ioctl as the node received it.
    struct Call {
        std::string node;
        unsigned long request = 0;
        // UVCIOC_CTRL_QUERY
        uint8_t unit = 0, selector = 0, query = 0;
        uint16_t size = 0;
        std::vector<uint8_t> data;  // bytes sent (SET_CUR) or returned
        // VIDIOC_*_CTRL, VIDIOC_QUERYCTRL, VIDIOC_QUERYMENU
        uint32_t id = 0;
        int32_t value = 0;
        int err = 0;  // errno the call failed with, 0 for success
    };

    FakeKernel();
    ~FakeKernel();
    FakeKernel(const FakeKernel&) = delete;
    FakeKernel& operator=(const FakeKernel&) = delete;

    // sysfs. Each returns the new device's sysfs path.
    std::string addUsbDevice(const std::string& name, uint16_t vid, uint16_t pid, const std::string& product = "");
    std::string addInterface(const std::string& devicePath, const std::string& name, int number, int cls,
                             int subclass);
    // A video4linux device on an interface. With `withNode` the /dev node is
    // made and answers ioctls; `capture` says what VIDIOC_QUERYCAP reports
    // (video capture, else metadata capture).
    std::string addVideoNode(const std::string& interfacePath, int number, bool withNode = true,
                             bool capture = true);

    // A sysfs attribute of a device ("serial"), its value without the line end.
    void setAttribute(const std::string& devicePath, const std::string& name, const std::string& value);
    // A symbolic link under the emulated /dev ("/dev/v4l/by-id/usb-..."),
    // with its folders, to `target` ("../../video0"), as udev makes them.
    void addDevLink(const std::string& link, const std::string& target);

    // The testbed's root directory, made readable and searchable by every
    // user (umockdev makes it private), so that a program run as another
    // user sees the emulated sysfs and /dev.
    std::string openToEveryone();
    // The permission bits of a device node under the emulated /dev
    // ("/dev/video0"); the node stays root's.
    void setNodeMode(const std::string& node, unsigned mode);

    // The camera behind the nodes. Guarded by mutex(); set them up before the
    // requests, read them after.
    std::map<uint32_t, V4l2Control> controls;
    std::map<std::pair<uint8_t, uint8_t>, XuControl> xu;
    // The extension-unit requests of units and selectors `xu` does not hold,
    // when set: a device's side of the request (e.g. the virtual camera's
    // maintenance unit), its result 0 for success. The kernel's size rules
    // still apply, with the length the device gives for GET_LEN.
    std::function<int32_t(usb::ControlRequest&)> xuDevice;
    // The next ioctl (whatever it is) fails with this errno.
    void failNext(int err);

    std::vector<Call> calls() const;
    void clearCalls();
    std::mutex& mutex() const { return mutex_; }

    // The answer to one ioctl; called on umockdev's worker thread.
    int handle(const std::string& node, bool capture, unsigned long request, UMockdevIoctlData* arg);

private:
    struct NodeHandler;
    // An extension-unit query answered by xuDevice; its errno.
    int deviceQuery(const uvc_xu_control_query& q, UMockdevIoctlData* data, std::vector<uint8_t>& moved);

    UMockdevTestbed* testbed_ = nullptr;
    std::vector<std::unique_ptr<NodeHandler>> handlers_;
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    int failNext_ = 0;
};

}  // namespace quarvel::test
