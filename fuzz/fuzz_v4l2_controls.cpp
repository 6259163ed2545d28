// The v4l2 backend's control requests over a uvcvideo node whose ioctls are
// answered from the fuzzer's bytes: the camera terminal's and processing
// unit's controls made into V4L2 controls and back (the auto-exposure mode
// as menu and bitmap, pan/tilt as two controls, the ranges), the extension
// units through UVCIOC_CTRL_QUERY with their learnt lengths.
//
// The process's ioctl is replaced here: calls on the node's descriptor go to
// the fake driver below, any other to the kernel.
//
// Checked, besides the sanitizers' watch over the request buffers (each of
// exactly wLength bytes): a request never reports more bytes than it asked
// for; GET_LEN of a standard control is its size; a value read is the V4L2
// value in the control's little-endian bytes (pan then tilt, the mode as its
// UVC bit); the mode's minimum and maximum are single bits of its bitmap;
// a value written reaches V4L2 sign-extended exactly when the control's range
// is signed, a mode as the menu index of its bit; an extension-unit query
// always carries the control's length and fits the host's buffer.
#include <fuzzer/FuzzedDataProvider.h>
#include <linux/uvcvideo.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <vector>

#include "control_channel/uvc_camera_control.h"
#include "fuzz/fuzz_support.h"
#include "usb/little_endian.h"
#include "usb/v4l2_controls.h"

namespace {

using namespace quarvel;
using namespace quarvel::fuzz;
using quarvel::usb::v4l2::StandardControl;

// The driver behind the node: each ioctl takes its answer from the input.
struct FakeDriver {
    FuzzedDataProvider* in = nullptr;
    int fd = -1;
    // What reached the driver.
    std::map<uint32_t, v4l2_queryctrl> ranges;  // the last range told, by control
    std::vector<v4l2_control> writes;
    std::vector<int32_t> values;  // what VIDIOC_G_CTRL answered
    std::vector<uvc_xu_control_query> queries;

    int fail() {
        static constexpr int kErrors[] = {EINVAL, EPIPE, ERANGE, ENOENT, ENODEV, EIO, EBUSY, ENOBUFS, EACCES};
        errno = in->PickValueInArray(kErrors);
        return -1;
    }

    int answer(unsigned long request, void* arg) {
        if (in->remaining_bytes() == 0 || in->ConsumeIntegral<uint8_t>() == 0xFF) return fail();
        switch (request) {
            case VIDIOC_QUERYCTRL: {
                auto* q = static_cast<v4l2_queryctrl*>(arg);
                const uint32_t id = q->id;
                std::memset(q, 0, sizeof *q);
                q->id = id;
                q->type = V4L2_CTRL_TYPE_INTEGER;
                q->minimum = in->ConsumeIntegral<int32_t>();
                q->maximum = in->ConsumeIntegral<int32_t>();
                q->step = in->ConsumeIntegral<int32_t>();
                q->default_value = in->ConsumeIntegral<int32_t>();
                q->flags = in->ConsumeIntegral<uint32_t>();
                ranges[id] = *q;
                return 0;
            }
            case VIDIOC_G_CTRL: {
                const int32_t v = in->ConsumeIntegral<int32_t>();
                static_cast<v4l2_control*>(arg)->value = v;
                values.push_back(v);
                return 0;
            }
            case VIDIOC_S_CTRL: writes.push_back(*static_cast<v4l2_control*>(arg)); return 0;
            case VIDIOC_QUERYMENU: return in->ConsumeBool() ? 0 : fail();
            case UVCIOC_CTRL_QUERY: {
                auto* q = static_cast<uvc_xu_control_query*>(arg);
                queries.push_back(*q);
                if (q->query == usb::UVC_SET_CUR) {
                    // The driver reads what the host sends.
                    volatile uint8_t sum = 0;
                    for (uint16_t i = 0; i < q->size; ++i) sum = static_cast<uint8_t>(sum + q->data[i]);
                    (void)sum;
                    return 0;
                }
                if (q->query == usb::UVC_GET_LEN && q->size != 2) return fail();
                for (uint16_t i = 0; i < q->size; ++i) q->data[i] = in->ConsumeIntegral<uint8_t>();
                return 0;
            }
            default: errno = ENOTTY; return -1;
        }
    }
};

FakeDriver g_driver;

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) {
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    if (fd >= 0 && fd == g_driver.fd) return g_driver.answer(request, arg);
    return static_cast<int>(syscall(SYS_ioctl, fd, request, arg));
}

namespace {

bool singleBit(int64_t v) { return v > 0 && (v & (v - 1)) == 0; }

// One request as the host forms it, checked against what the driver saw.
void request(usb::v4l2::V4l2ControlInterface& node, FuzzedDataProvider& in) {
    static constexpr uint8_t kUnits[] = {1, 3, 15, 16, 23};
    static constexpr uint8_t kRequests[] = {usb::UVC_SET_CUR, usb::UVC_GET_CUR, usb::UVC_GET_MIN, usb::UVC_GET_MAX,
                                            usb::UVC_GET_RES, usb::UVC_GET_LEN, usb::UVC_GET_INFO, usb::UVC_GET_DEF};
    usb::ControlRequest r;
    const uint8_t unit = in.ConsumeBool() ? in.PickValueInArray(kUnits) : in.ConsumeIntegral<uint8_t>();
    const uint8_t selector = in.ConsumeIntegralInRange<uint8_t>(0, in.ConsumeBool() ? 30 : 255);
    r.bRequest = in.ConsumeBool() ? in.PickValueInArray(kRequests) : in.ConsumeIntegral<uint8_t>();
    r.bmRequestType = in.ConsumeBool() ? (r.bRequest & 0x80 ? usb::kRequestTypeGet : usb::kRequestTypeSet)
                                       : in.ConsumeIntegral<uint8_t>();
    r.wValue = static_cast<uint16_t>(selector << 8);
    r.wIndex = static_cast<uint16_t>(unit << 8);
    r.wLength = in.ConsumeIntegralInRange<uint16_t>(0, in.ConsumeBool() ? 12 : 512);
    std::vector<uint8_t> buf = in.ConsumeBytes<uint8_t>(r.wLength);
    buf.resize(r.wLength);
    const bool noBuffer = r.wLength > 0 && in.ConsumeIntegral<uint8_t>() == 0;
    r.pData = noBuffer || buf.empty() ? nullptr : buf.data();
    const std::vector<uint8_t> sent = buf;

    g_driver.writes.clear();
    g_driver.values.clear();
    g_driver.queries.clear();
    g_driver.ranges.clear();
    const int32_t rc = node.controlRequest(r);
    if (noBuffer) FUZZ_CHECK(rc != 0);
    if (rc != 0) return;
    FUZZ_CHECK(r.wLenDone <= r.wLength);

    const StandardControl* c = (unit == 1 || unit == 3) ? usb::v4l2::standardControl(unit, selector) : nullptr;
    if (unit == 1 || unit == 3) FUZZ_CHECK(c != nullptr);  // the driver carries no other
    if (!c) {
        // An extension unit: the query fits the buffer, and a value query
        // carries the length the driver told.
        for (const auto& q : g_driver.queries) {
            FUZZ_CHECK(q.unit == unit && q.selector == selector);
            if (q.query == usb::UVC_GET_LEN) FUZZ_CHECK(q.size == 2);
            if (q.query == usb::UVC_GET_INFO) FUZZ_CHECK(q.size == 1);
        }
        FUZZ_CHECK(!g_driver.queries.empty());
        const auto& last = g_driver.queries.back();
        if (last.query != usb::UVC_GET_LEN && last.query != usb::UVC_GET_INFO) {
            FUZZ_CHECK(last.size == r.wLenDone && last.size <= r.wLength);
            if (r.bRequest == usb::UVC_SET_CUR) FUZZ_CHECK(last.size == r.wLength);
        }
        return;
    }

    const auto* reply = static_cast<const uint8_t*>(r.pData);
    if (r.bRequest == usb::UVC_GET_LEN) {
        FUZZ_CHECK(r.wLenDone == 2 && readLe16(reply) == c->size);
        return;
    }
    if (r.bRequest == usb::UVC_GET_INFO) {
        FUZZ_CHECK(r.wLenDone == 1 && reply[0] <= 0x0F);
        return;
    }
    if (r.bRequest == usb::UVC_SET_CUR) {
        FUZZ_CHECK(r.wLength == c->size && r.wLenDone == c->size);
        if (c->kind == StandardControl::AeMode) {
            FUZZ_CHECK(g_driver.writes.size() == 1);
            FUZZ_CHECK(usb::v4l2::aeModeFromMenu(g_driver.writes[0].value) == sent[0]);
            return;
        }
        const bool pair = c->kind == StandardControl::PanTilt;
        const size_t part = pair ? 4 : c->size;
        FUZZ_CHECK(g_driver.writes.size() == (pair ? 2u : 1u));
        for (size_t i = 0; i < g_driver.writes.size(); ++i) {
            FUZZ_CHECK(g_driver.writes[i].id == (i == 0 ? c->cid : c->cid2));
            int64_t want = static_cast<int64_t>(getLe(sent.data() + i * part, part));
            if (part < 4) {
                const auto range = g_driver.ranges.find(g_driver.writes[i].id);
                FUZZ_CHECK(range != g_driver.ranges.end());
                if (range->second.minimum < 0) want = signedLe(sent.data() + i * part, static_cast<int>(part));
            } else {
                want = static_cast<int32_t>(static_cast<uint32_t>(want));
            }
            FUZZ_CHECK(g_driver.writes[i].value == want);
        }
        return;
    }
    // A value read: the control's bytes.
    FUZZ_CHECK(r.wLenDone == c->size);
    if (c->kind == StandardControl::AeMode) {
        const uint8_t v = reply[0];
        if (r.bRequest == usb::UVC_GET_RES) {
            FUZZ_CHECK(v != 0 && (v & ~0x0F) == 0);
        } else {
            FUZZ_CHECK(singleBit(v) && v <= 8);
        }
        return;
    }
    if (r.bRequest == usb::UVC_GET_CUR) {
        // Pan then tilt, or the one value, each in its part of the bytes.
        const size_t part = c->kind == StandardControl::PanTilt ? 4 : c->size;
        FUZZ_CHECK(g_driver.values.size() * part == c->size);
        for (size_t i = 0; i < g_driver.values.size(); ++i) {
            uint8_t want[4];
            putLe(want, static_cast<uint32_t>(g_driver.values[i]), part);
            FUZZ_CHECK(std::memcmp(reply + i * part, want, part) == 0);
        }
    }
}

// Ranges and values through the control channel, as the panels read them.
void channelRange(const std::shared_ptr<UVCCameraControl>& ch, FuzzedDataProvider& in) {
    const UvcControlInfo& c = kUvcControls[in.ConsumeIntegralInRange<size_t>(0, 16)];  // units 1 and 3
    std::vector<uint8_t> buf(in.ConsumeIntegralInRange<size_t>(1, 12));
    std::lock_guard<std::recursive_mutex> lock(ctrlLock());
    g_pCtrlBuf = buf.data();
    g_nCtrlLen = static_cast<int32_t>(buf.size());
    const auto [min, max] = ch->getRangeForControl(c);
    (void)min;
    (void)max;
    g_pCtrlBuf = nullptr;
}

struct Setup {
    Setup() {
        quietSinks();
        usb::setTraceSink([](const std::string&) {});
        usb::setTracing(true);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    (void)setup;
    FuzzedDataProvider in(data, size);
    g_driver.in = &in;

    // The menu index and the UVC bit of a mode stand for each other.
    const int32_t index = in.ConsumeIntegral<int32_t>();
    if (auto mode = usb::v4l2::aeModeFromMenu(index)) FUZZ_CHECK(usb::v4l2::menuFromAeMode(*mode) == index);
    const uint8_t bit = in.ConsumeIntegral<uint8_t>();
    if (auto menu = usb::v4l2::menuFromAeMode(bit)) FUZZ_CHECK(usb::v4l2::aeModeFromMenu(*menu) == bit);

    // A fresh node for each input: its learnt lengths start empty.
    g_driver.fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    FUZZ_CHECK(g_driver.fd >= 0);
    auto node = std::make_shared<usb::v4l2::V4l2ControlInterface>(g_driver.fd, 0);
    usb::setBus(std::make_shared<OneDeviceBus>(node));
    const auto channel = UVCCameraControl::initWithLocationID(kLocationId);
    for (int op = 0; op < 24 && in.remaining_bytes() > 0; ++op) {
        if (in.ConsumeIntegralInRange(0, 3) == 0)
            channelRange(channel, in);
        else
            request(*node, in);
    }
    usb::setBus(nullptr);
    // The node closes its descriptor with its last reference.
    g_driver.fd = -1;
    return 0;
}
