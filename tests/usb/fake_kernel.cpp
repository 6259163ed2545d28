/*
 * Builds a fake USB camera tree in a umockdev testbed and answers the ioctls made on its video
 * nodes. Paths returned by the add methods are passed on as parents: device, then interface, then
 * video node. An ioctl on an attached node arrives at NodeHandler::onIoctl, which passes it to
 * handle; that answers from the xu and controls tables, or through deviceQuery for extension unit
 * controls the table lacks, and logs the call. The mutex guards the log and the pending failure
 * and is held while an ioctl is answered.
 */
#include "tests/usb/fake_kernel.h"

#include <fcntl.h>
#include <linux/uvcvideo.h>
#include <linux/videodev2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "usb/platform.h"

namespace quarvel::test {

namespace {

// UVC request codes, as the extension unit query carries them.
enum : uint8_t {
    kSetCur = usb::UVC_SET_CUR,
    kGetCur = usb::UVC_GET_CUR,
    kGetMin = usb::UVC_GET_MIN,
    kGetMax = usb::UVC_GET_MAX,
    kGetRes = usb::UVC_GET_RES,
    kGetLen = usb::UVC_GET_LEN,
    kGetInfo = usb::UVC_GET_INFO,
    kGetDef = usb::UVC_GET_DEF,
};

// Zero-padded lower-case hex, at least the given number of digits wide: hex(14, 2) gives "0e" and
// hex(0xab, 4) gives "00ab".
std::string hex(int v, int digits) {
    char buf[16];
    snprintf(buf, sizeof buf, "%0*x", digits, v);
    return buf;
}

// The struct the ioctl's argument points to, copied in from the caller.
template <typename T>
T* resolve(UMockdevIoctlData* arg) {
    // The copy belongs to umockdev, so it is not freed here. What is written into it reaches the
    // caller when the ioctl is completed.
    UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(T), nullptr);
    return d ? reinterpret_cast<T*>(d->data) : nullptr;
}

}  // namespace

// Ties one attached node to the kernel that answers for it. Its address is the signal's user data,
// so it is held by a unique_ptr and stays put when handlers_ grows.
struct FakeKernel::NodeHandler {
    FakeKernel* kernel;
    std::string node;
    bool capture;
    UMockdevIoctlBase* base = nullptr;

    static gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
        auto* h = static_cast<NodeHandler*>(self);
        int err = h->kernel->handle(h->node, h->capture, umockdev_ioctl_client_get_request(client),
                                    umockdev_ioctl_client_get_arg(client));
        // handle returns 0 or an errno value; the caller sees the usual ioctl convention of 0, or
        // -1 with errno set.
        umockdev_ioctl_client_complete(client, err ? -1 : 0, err);
        // Tells umockdev that the request has been dealt with, even when the answer was an error.
        return TRUE;
    }
};

FakeKernel::FakeKernel() {
    testbed_ = umockdev_testbed_new();
    // Without the wrapper's preload library, opening /dev paths would reach the real machine
    // instead of the testbed.
    if (!umockdev_in_mock_environment()) throw std::runtime_error("the tests must run under umockdev-wrapper");
}

// Nodes are detached while the testbed still exists, and the testbed reference is dropped last.
FakeKernel::~FakeKernel() {
    for (auto& h : handlers_) {
        umockdev_testbed_detach_ioctl(testbed_, h->node.c_str(), nullptr);
        g_object_unref(h->base);
    }
    g_object_unref(testbed_);
}

std::string FakeKernel::addUsbDevice(const std::string& name, uint16_t vid, uint16_t pid, const std::string& product) {
    // The argument list is the parent, attribute pairs up to a null, then property pairs up to a
    // null. Dropping a null would make properties read as attributes.
    gchar* path = umockdev_testbed_add_device(testbed_, "usb", name.c_str(), nullptr, "idVendor", hex(vid, 4).c_str(),
                                              "idProduct", hex(pid, 4).c_str(), nullptr, "DEVTYPE", "usb_device",
                                              nullptr);
    std::string out = path;
    g_free(path);
    // The newline matches how sysfs files end. An empty product leaves the attribute out
    // altogether.
    if (!product.empty()) umockdev_testbed_set_attribute(testbed_, out.c_str(), "product", (product + "\n").c_str());
    return out;
}

std::string FakeKernel::addInterface(const std::string& devicePath, const std::string& name, int number, int cls,
                                     int subclass) {
    gchar* path = umockdev_testbed_add_device(testbed_, "usb", name.c_str(), devicePath.c_str(), "bInterfaceNumber",
                                              hex(number, 2).c_str(), "bInterfaceClass", hex(cls, 2).c_str(),
                                              "bInterfaceSubClass", hex(subclass, 2).c_str(), nullptr, "DEVTYPE",
                                              "usb_interface", nullptr);
    std::string out = path;
    g_free(path);
    return out;
}

// Without withNode only the sysfs entry exists: no file under /dev and nothing to answer ioctls.
// The capture flag decides what VIDIOC_QUERYCAP later reports for this node.
std::string FakeKernel::addVideoNode(const std::string& interfacePath, int number, bool withNode, bool capture) {
    const std::string name = "video" + std::to_string(number);
    const std::string node = "/dev/" + name;
    const std::string dev = "81:" + std::to_string(number);
    gchar* path = umockdev_testbed_add_device(testbed_, "video4linux", name.c_str(), interfacePath.c_str(), "dev",
                                              dev.c_str(), nullptr, "DEVNAME", node.c_str(), nullptr);
    std::string out = path;
    g_free(path);
    // Relative, as the kernel makes it: an absolute target would point
    // outside the testbed once resolved.
    const std::string link = "../../" + interfacePath.substr(interfacePath.rfind('/') + 1);
    // The first ".." leads from the node's directory to the interface, the second to the
    // interface's parent, and the last part back down, as in "../../1-2:1.0".
    umockdev_testbed_set_attribute_link(testbed_, out.c_str(), "device", link.c_str());
    if (!withNode) return out;

    gchar* root = umockdev_testbed_get_root_dir(testbed_);
    const std::string devDir = std::string(root) + "/dev";
    g_free(root);
    // The result is ignored because the directory is already there from the second node on.
    mkdir(devDir.c_str(), 0755);
    // An empty regular file is enough to open; the ioctls are answered by the handler attached
    // below.
    int fd = ::open((devDir + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);

    auto h = std::make_unique<NodeHandler>();
    h->kernel = this;
    h->node = node;
    h->capture = capture;
    h->base = umockdev_ioctl_base_new();
    g_signal_connect(h->base, "handle-ioctl", G_CALLBACK(&NodeHandler::onIoctl), h.get());
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed_, node.c_str(), h->base, &error)) {
        std::string msg = error ? error->message : "attach_ioctl failed";
        g_clear_error(&error);
        throw std::runtime_error(msg);
    }
    // Stored only once attached, so the destructor detaches only nodes whose attachment succeeded.
    handlers_.push_back(std::move(h));
    return out;
}

// Lets processes of other users reach the testbed, and returns its root directory. Call it after
// the nodes are added, since it opens only the sockets of handlers present now. The modes of the
// nodes themselves are left to setNodeMode.
std::string FakeKernel::openToEveryone() {
    gchar* root = umockdev_testbed_get_root_dir(testbed_);
    const std::string dir = root;
    g_free(root);
    chmod(dir.c_str(), 0755);
    // The emulation's own sockets, which umockdev's preload library reaches
    // before the node is opened: every process under test must connect.
    for (const char* socket : {"/ioctl/_default", "/ioctl/dev"}) chmod((dir + socket).c_str(), 0777);
    for (const auto& h : handlers_) chmod((dir + "/ioctl" + h->node).c_str(), 0777);
    return dir;
}

void FakeKernel::setAttribute(const std::string& devicePath, const std::string& name, const std::string& value) {
    umockdev_testbed_set_attribute(testbed_, devicePath.c_str(), name.c_str(), (value + "\n").c_str());
}

void FakeKernel::addDevLink(const std::string& link, const std::string& target) {
    gchar* root = umockdev_testbed_get_root_dir(testbed_);
    std::string path = std::string(root) + link;
    g_free(root);
    // Makes each parent directory in turn, starting past the leading slash; those already there
    // just fail. For a link "/dev/v4l/by-id/cam" the last directory made is by-id, leaving cam
    // free for the symlink.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
    if (symlink(target.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot make the link " + path);
}

void FakeKernel::setNodeMode(const std::string& node, unsigned mode) {
    gchar* root = umockdev_testbed_get_root_dir(testbed_);
    const std::string path = std::string(root) + node;
    g_free(root);
    chmod(path.c_str(), static_cast<mode_t>(mode));
}

// One shot: the next ioctl on whichever node comes first takes the error. Passing 0 cancels one
// still pending.
void FakeKernel::failNext(int err) {
    std::lock_guard<std::mutex> lock(mutex_);
    failNext_ = err;
}

// Returns a copy taken under the lock, so a test can walk it while further ioctls are being
// logged.
std::vector<FakeKernel::Call> FakeKernel::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

void FakeKernel::clearCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

// Turns an extension unit query into control requests for xuDevice and maps the outcome to an
// errno. It runs with mutex_ held, so xuDevice must not call calls, clearCalls or failNext, which
// would deadlock.
int FakeKernel::deviceQuery(const uvc_xu_control_query& q, UMockdevIoctlData* data, std::vector<uint8_t>& moved) {
    const auto ask = [&](uint8_t query, uint8_t* bytes, uint16_t size, uint32_t* done) {
        usb::ControlRequest r;
        r.bmRequestType = query == kSetCur ? usb::kRequestTypeSet : usb::kRequestTypeGet;
        r.bRequest = query;
        // The selector and the unit each go in the high byte: selector 0x0a gives wValue 0x0a00.
        r.wValue = static_cast<uint16_t>(q.selector << 8);
        r.wIndex = static_cast<uint16_t>(q.unit << 8);
        r.wLength = size;
        r.pData = bytes;
        const int32_t rc = xuDevice(r);
        if (done) *done = r.wLenDone;
        return rc;
    };
    uint8_t len[2] = {};
    if (ask(kGetLen, len, 2, nullptr) != 0) return ENOENT;  // no such control
    // The length arrives low byte first: {0x2c, 0x01} is 300.
    const uint16_t length = static_cast<uint16_t>(len[0] | len[1] << 8);
    if (q.query == kGetLen || q.query == kGetInfo) {
        // These two have fixed answer sizes, whatever the length of the control.
        if (q.size != (q.query == kGetLen ? 2 : 1)) return ENOBUFS;
    } else if (q.size != length) {
        return ENOBUFS;
    }
    if (q.query == kSetCur) moved.assign(data->data, data->data + q.size);
    // Starts from the caller's bytes, so a short answer keeps their tail: {1, 2, 3, 4} with two
    // bytes of 9 written becomes {9, 9, 3, 4}.
    std::vector<uint8_t> bytes(data ? data->data : nullptr, data ? data->data + q.size : nullptr);
    uint32_t done = 0;
    if (ask(q.query, bytes.data(), q.size, &done) != 0) return EPIPE;  // the device stalled
    if (q.query == kSetCur) return 0;
    bytes.resize(q.size);  // a shorter answer leaves the rest as it was
    std::memcpy(data->data, bytes.data(), q.size);
    moved = bytes;
    return 0;
}

// Answers one ioctl and returns 0 or an errno value. Each path leaves through done, so refused
// calls are logged too, with the fields filled in up to that point.
int FakeKernel::handle(const std::string& node, bool capture, unsigned long request, UMockdevIoctlData* arg) {
    std::lock_guard<std::mutex> lock(mutex_);
    Call call;
    call.node = node;
    call.request = request;
    auto done = [&](int err) {
        call.err = err;
        calls_.push_back(call);
        return err;
    };
    // Taken before the request is examined, so it is used up even if the call fails for another
    // reason. Each branch returns it after recording the arguments but before changing any state.
    const int injected = std::exchange(failNext_, 0);

    if (request == UVCIOC_CTRL_QUERY) {
        auto* q = resolve<uvc_xu_control_query>(arg);
        if (!q) return done(EFAULT);
        call.unit = q->unit;
        call.selector = q->selector;
        call.query = q->query;
        call.size = q->size;
        UMockdevIoctlData* data = nullptr;
        if (q->size > 0) {
            // Two steps: first the query struct behind arg, then the buffer its data field points
            // to. A query of size 0 skips this and leaves data null.
            data = umockdev_ioctl_data_resolve(umockdev_ioctl_data_resolve(arg, 0, sizeof *q, nullptr),
                                               offsetof(uvc_xu_control_query, data), q->size, nullptr);
            if (!data) return done(EFAULT);
        }
        // Copied before the injected failure is returned, so the log shows what a failed write
        // tried to send.
        if (q->query == kSetCur && data) call.data.assign(data->data, data->data + q->size);
        if (injected) return done(injected);
        auto it = xu.find({q->unit, q->selector});
        // The table wins; the device is asked only about controls missing from it.
        if (it == xu.end() && xuDevice) {
            const int err = deviceQuery(*q, data, call.data);
            return done(err);
        }
        if (it == xu.end()) return done(ENOENT);
        XuControl& c = it->second;
        // The current value sets the control's length, which the other queries are checked
        // against.
        const size_t len = c.cur.size();
        // The driver's size rules for the query.
        std::vector<uint8_t> out;
        switch (q->query) {
            case kGetLen:
                if (q->size != 2) return done(ENOBUFS);
                out = {static_cast<uint8_t>(len), static_cast<uint8_t>(len >> 8)};
                break;
            case kGetInfo:
                if (q->size != 1) return done(ENOBUFS);
                out = {c.info};
                break;
            case kGetCur: out = c.cur; break;
            case kGetMin: out = c.min; break;
            case kGetMax: out = c.max; break;
            case kGetRes: out = c.res; break;
            case kGetDef: out = c.def; break;
            case kSetCur:
                if (q->size != len) return done(ENOBUFS);
                // The size was just checked, so the control keeps its length. The value is not
                // compared with min or max.
                c.cur = call.data;
                return done(0);
            default: return done(EINVAL);
        }
        if (q->query != kGetLen && q->query != kGetInfo && q->size != len) return done(ENOBUFS);
        // A table entry shorter than the current value is padded with zeros: a one-byte min of {5}
        // on a two-byte control is answered as {5, 0}.
        out.resize(q->size);
        std::memcpy(data->data, out.data(), q->size);
        call.data = out;
        return done(0);
    }

    if (request == VIDIOC_QUERYCAP) {
        auto* cap = resolve<v4l2_capability>(arg);
        if (!cap) return done(EFAULT);
        if (injected) return done(injected);
        std::memset(cap, 0, sizeof *cap);
        std::snprintf(reinterpret_cast<char*>(cap->driver), sizeof cap->driver, "uvcvideo");
        // device_caps describes this node alone, while capabilities covers the whole device. A
        // caller must therefore read device_caps to tell a capture node from a metadata node.
        cap->device_caps = capture ? V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING : V4L2_CAP_META_CAPTURE;
        cap->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_META_CAPTURE | V4L2_CAP_DEVICE_CAPS;
        return done(0);
    }

    if (request == VIDIOC_QUERYCTRL) {
        auto* q = resolve<v4l2_queryctrl>(arg);
        if (!q) return done(EFAULT);
        call.id = q->id;
        if (injected) return done(injected);
        // Ids are matched exactly, with no flag bits taken off first.
        auto it = controls.find(q->id);
        if (it == controls.end()) return done(EINVAL);
        const V4l2Control& c = it->second;
        q->minimum = c.min;
        q->maximum = c.max;
        q->step = c.step;
        q->default_value = c.def;
        q->flags = c.flags;
        // A control counts as a menu as soon as it has menu entries.
        q->type = c.menu.empty() ? V4L2_CTRL_TYPE_INTEGER : V4L2_CTRL_TYPE_MENU;
        return done(0);
    }

    if (request == VIDIOC_QUERYMENU) {
        auto* m = resolve<v4l2_querymenu>(arg);
        if (!m) return done(EFAULT);
        call.id = m->id;
        call.value = static_cast<int32_t>(m->index);
        if (injected) return done(injected);
        auto it = controls.find(m->id);
        // Menus may have gaps: with entries 1 and 3, index 2 is refused with EINVAL even though it
        // lies between them.
        if (it == controls.end() || !it->second.menu.count(m->index)) return done(EINVAL);
        std::snprintf(reinterpret_cast<char*>(m->name), sizeof m->name, "mode %u", m->index);
        return done(0);
    }

    if (request == VIDIOC_G_CTRL || request == VIDIOC_S_CTRL) {
        auto* c = resolve<v4l2_control>(arg);
        if (!c) return done(EFAULT);
        call.id = c->id;
        // A write logs the value asked for, even when it is refused; a read logs the value given
        // back.
        if (request == VIDIOC_S_CTRL) call.value = c->value;
        if (injected) return done(injected);
        auto it = controls.find(c->id);
        if (it == controls.end()) return done(EINVAL);
        if (request == VIDIOC_G_CTRL) {
            c->value = it->second.value;
            call.value = c->value;
            return done(0);
        }
        // Both limits are allowed: with a range of 0 to 255, 255 is stored and 256 gives ERANGE.
        // The step is not checked.
        if (c->value < it->second.min || c->value > it->second.max) return done(ERANGE);
        it->second.value = c->value;
        return done(0);
    }

    // Requests not handled above get ENOTTY, the usual answer for an ioctl a device does not know,
    // unless a failure was injected.
    return done(injected ? injected : ENOTTY);
}

}  // namespace quarvel::test
