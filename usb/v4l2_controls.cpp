#include "usb/v4l2_controls.h"

#include <linux/uvcvideo.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "usb/little_endian.h"

namespace quarvel::usb::v4l2 {

namespace {

constexpr StandardControl kStandardControls[] = {
    // Camera terminal.
    {1, 11, 2, V4L2_CID_ZOOM_ABSOLUTE, 0, StandardControl::Plain},
    {1, 6, 2, V4L2_CID_FOCUS_ABSOLUTE, 0, StandardControl::Plain},
    {1, 8, 1, V4L2_CID_FOCUS_AUTO, 0, StandardControl::Plain},
    {1, 2, 1, V4L2_CID_EXPOSURE_AUTO, 0, StandardControl::AeMode},
    {1, 4, 4, V4L2_CID_EXPOSURE_ABSOLUTE, 0, StandardControl::Plain},
    {1, 13, 8, V4L2_CID_PAN_ABSOLUTE, V4L2_CID_TILT_ABSOLUTE, StandardControl::PanTilt},
    // Processing unit.
    {3, 2, 2, V4L2_CID_BRIGHTNESS, 0, StandardControl::Plain},
    {3, 3, 2, V4L2_CID_CONTRAST, 0, StandardControl::Plain},
    {3, 6, 2, V4L2_CID_HUE, 0, StandardControl::Plain},
    {3, 7, 2, V4L2_CID_SATURATION, 0, StandardControl::Plain},
    {3, 8, 2, V4L2_CID_SHARPNESS, 0, StandardControl::Plain},
    {3, 9, 2, V4L2_CID_GAMMA, 0, StandardControl::Plain},
    {3, 10, 2, V4L2_CID_WHITE_BALANCE_TEMPERATURE, 0, StandardControl::Plain},
    {3, 11, 1, V4L2_CID_AUTO_WHITE_BALANCE, 0, StandardControl::Plain},
    {3, 1, 2, V4L2_CID_BACKLIGHT_COMPENSATION, 0, StandardControl::Plain},
    {3, 4, 2, V4L2_CID_GAIN, 0, StandardControl::Plain},
    {3, 5, 1, V4L2_CID_POWER_LINE_FREQUENCY, 0, StandardControl::Plain},
};

// UVC mode bit by V4L2_EXPOSURE_* index (auto, manual, shutter priority,
// aperture priority).
constexpr uint8_t kAeModeByMenu[] = {2, 1, 4, 8};
static_assert(V4L2_EXPOSURE_AUTO == 0 && V4L2_EXPOSURE_MANUAL == 1 && V4L2_EXPOSURE_SHUTTER_PRIORITY == 2 &&
              V4L2_EXPOSURE_APERTURE_PRIORITY == 3);

// UVC GET_INFO bits.
enum : uint8_t {
    kInfoGet = 0x01,
    kInfoSet = 0x02,
    kInfoDisabledByAuto = 0x04,
    kInfoAutoUpdate = 0x08,
};

int xioctl(int fd, unsigned long request, void* arg) {
    int rc;
    do {
        rc = ioctl(fd, request, arg);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

int32_t lastError() { return resultFromErrno(errno); }

// What VIDIOC_QUERYCTRL tells of a control.
struct Range {
    int32_t min = 0, max = 0, step = 0, def = 0;
    uint32_t flags = 0;
};

int32_t queryRange(int fd, uint32_t cid, Range& r) {
    v4l2_queryctrl q{};
    q.id = cid;
    if (xioctl(fd, VIDIOC_QUERYCTRL, &q) != 0) return lastError();
    // A disabled control is one the camera does not have.
    if (q.flags & V4L2_CTRL_FLAG_DISABLED) return kIOUSBPipeStalled;
    r = {q.minimum, q.maximum, q.step, q.default_value, q.flags};
    return kIOReturnSuccess;
}

int32_t getControl(int fd, uint32_t cid, int32_t& value) {
    v4l2_control c{};
    c.id = cid;
    if (xioctl(fd, VIDIOC_G_CTRL, &c) != 0) return lastError();
    value = c.value;
    return kIOReturnSuccess;
}

int32_t setControl(int fd, uint32_t cid, int32_t value) {
    v4l2_control c{};
    c.id = cid;
    c.value = value;
    if (xioctl(fd, VIDIOC_S_CTRL, &c) != 0) return lastError();
    return kIOReturnSuccess;
}

// The UVC modes the camera offers: the menu entries the driver lists. A
// driver that lists none offers every mode of the menu's range.
uint8_t supportedAeModes(int fd, const Range& r) {
    uint8_t listed = 0, inRange = 0;
    // Only the four indices UVC has a bit for; the driver's bounds are not
    // trusted to be small.
    const int32_t first = std::max<int32_t>(r.min, 0);
    const int32_t last = std::min<int32_t>(r.max, static_cast<int32_t>(sizeof kAeModeByMenu) - 1);
    for (int32_t i = first; i <= last; ++i) {
        auto mode = aeModeFromMenu(i);
        if (!mode) continue;
        inRange |= *mode;
        v4l2_querymenu m{};
        m.id = V4L2_CID_EXPOSURE_AUTO;
        m.index = static_cast<uint32_t>(i);
        if (xioctl(fd, VIDIOC_QUERYMENU, &m) == 0) listed |= *mode;
    }
    return listed ? listed : inRange;
}

// The value a GET_* of one V4L2 control reports, in UVC terms.
int32_t readValue(int fd, StandardControl::Kind kind, uint32_t cid, uint8_t request, int64_t& out) {
    if (request == UVC_GET_CUR) {
        int32_t v = 0;
        if (int32_t rc = getControl(fd, cid, v); rc != 0) return rc;
        if (kind == StandardControl::AeMode) {
            auto mode = aeModeFromMenu(v);
            if (!mode) return kIOReturnError;  // a mode UVC has no bit for
            out = *mode;
        } else {
            out = v;
        }
        return kIOReturnSuccess;
    }
    Range r;
    if (int32_t rc = queryRange(fd, cid, r); rc != 0) return rc;
    if (kind == StandardControl::AeMode) {
        // As a UVC camera reports it: GET_RES is the bitmap of the modes it
        // supports, GET_MIN and GET_MAX its lowest and highest mode.
        const uint8_t modes = supportedAeModes(fd, r);
        if (modes == 0) return kIOUSBPipeStalled;
        switch (request) {
            case UVC_GET_MIN: out = modes & -modes; return kIOReturnSuccess;
            case UVC_GET_MAX: {
                uint8_t top = 8;
                while (!(modes & top)) top >>= 1;
                out = top;
                return kIOReturnSuccess;
            }
            case UVC_GET_RES: out = modes; return kIOReturnSuccess;
            case UVC_GET_DEF: {
                auto mode = aeModeFromMenu(r.def);
                if (!mode) return kIOReturnError;
                out = *mode;
                return kIOReturnSuccess;
            }
            default: return kIOUSBPipeStalled;
        }
    }
    switch (request) {
        case UVC_GET_MIN: out = r.min; return kIOReturnSuccess;
        case UVC_GET_MAX: out = r.max; return kIOReturnSuccess;
        case UVC_GET_RES: out = r.step; return kIOReturnSuccess;
        case UVC_GET_DEF: out = r.def; return kIOReturnSuccess;
        default: return kIOUSBPipeStalled;
    }
}

// A reply of n bytes into the host's buffer, which holds wLength.
int32_t reply(ControlRequest& req, const uint8_t* bytes, size_t n) {
    if (req.wLength < n) return kIOUSBPipeStalled;
    std::memcpy(req.pData, bytes, n);
    req.wLenDone = static_cast<uint32_t>(n);
    return kIOReturnSuccess;
}

bool isValueRequest(uint8_t request) {
    switch (request) {
        case UVC_GET_CUR:
        case UVC_GET_MIN:
        case UVC_GET_MAX:
        case UVC_GET_RES:
        case UVC_GET_DEF: return true;
        default: return false;
    }
}

}  // namespace

int32_t resultFromErrno(int err) {
    switch (err) {
        case 0: return kIOReturnSuccess;
        // uvcvideo turns a stalled control request into EPIPE, or into the
        // camera's reason: out of range (ERANGE), invalid unit, control,
        // request or value (EINVAL). ENOENT: no such unit or selector.
        case EPIPE:
        case ENOENT:
        case EINVAL:
        case ERANGE: return kIOUSBPipeStalled;
        case ENODEV: return kIOReturnNoDevice;
        case EACCES:
        case EPERM: return kIOReturnNotPermitted;
        case EBUSY: return kIOReturnExclusiveAccess;
        case ETIMEDOUT: return kIOReturnTimeout;
        default: return kIOReturnError;
    }
}

const StandardControl* standardControl(uint8_t unit, uint8_t selector) {
    for (const auto& c : kStandardControls) {
        if (c.unit == unit && c.selector == selector) return &c;
    }
    return nullptr;
}

std::optional<uint8_t> aeModeFromMenu(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(sizeof kAeModeByMenu)) return std::nullopt;
    return kAeModeByMenu[index];
}

std::optional<int32_t> menuFromAeMode(uint8_t mode) {
    for (int32_t i = 0; i < static_cast<int32_t>(sizeof kAeModeByMenu); ++i) {
        if (kAeModeByMenu[i] == mode) return i;
    }
    return std::nullopt;
}

V4l2ControlInterface::V4l2ControlInterface(int fd, uint8_t number, std::string node)
    : fd_(fd), number_(number), node_(std::move(node)) {}

V4l2ControlInterface::~V4l2ControlInterface() {
    if (fd_ >= 0) ::close(fd_);
}

int32_t V4l2ControlInterface::doControlRequest(ControlRequest& req) {
    const bool isGet = (req.bRequest & 0x80) != 0;
    const bool directionOk = isGet ? req.bmRequestType == kRequestTypeGet
                                   : req.bmRequestType == kRequestTypeSet && req.bRequest == UVC_SET_CUR;
    if (!directionOk) return kIOUSBPipeStalled;
    if (req.wLength > 0 && req.pData == nullptr) return kIOReturnBadArgument;
    const auto unit = static_cast<uint8_t>(req.wIndex >> 8);
    const auto selector = static_cast<uint8_t>(req.wValue >> 8);
    if (unit == 1 || unit == 3) {
        const StandardControl* c = standardControl(unit, selector);
        if (!c) return kIOUSBPipeStalled;  // a control the driver does not carry
        return standardRequest(*c, req);
    }
    return extensionRequest(unit, selector, req);
}

int32_t V4l2ControlInterface::standardRequest(const StandardControl& c, ControlRequest& req) {
    const bool pair = c.kind == StandardControl::PanTilt;
    const uint32_t cids[2] = {c.cid, c.cid2};
    const size_t count = pair ? 2 : 1;
    const size_t part = pair ? 4 : c.size;  // bytes of each V4L2 control's value
    uint8_t bytes[8] = {0};

    if (req.bRequest == UVC_GET_LEN) {
        putLe(bytes, c.size, 2);
        return reply(req, bytes, 2);
    }
    if (req.bRequest == UVC_GET_INFO) {
        Range r;
        if (int32_t rc = queryRange(fd_, c.cid, r); rc != 0) return rc;
        uint8_t info = 0;
        if (!(r.flags & V4L2_CTRL_FLAG_WRITE_ONLY)) info |= kInfoGet;
        if (!(r.flags & V4L2_CTRL_FLAG_READ_ONLY)) info |= kInfoSet;
        if (r.flags & V4L2_CTRL_FLAG_INACTIVE) info |= kInfoDisabledByAuto;
        if (r.flags & V4L2_CTRL_FLAG_VOLATILE) info |= kInfoAutoUpdate;
        return reply(req, &info, 1);
    }
    if (isValueRequest(req.bRequest)) {
        if (req.wLength < c.size) return kIOUSBPipeStalled;
        for (size_t i = 0; i < count; ++i) {
            int64_t v = 0;
            if (int32_t rc = readValue(fd_, c.kind, cids[i], req.bRequest, v); rc != 0) return rc;
            putLe(bytes + i * part, v, part);
        }
        return reply(req, bytes, c.size);
    }
    if (req.bRequest == UVC_SET_CUR) {
        if (req.wLength != c.size) return kIOUSBPipeStalled;
        const auto* in = static_cast<const uint8_t*>(req.pData);
        if (c.kind == StandardControl::AeMode) {
            // Exactly one mode bit, and one the menu has.
            auto index = menuFromAeMode(in[0]);
            if (!index) return kIOUSBPipeStalled;
            if (int32_t rc = setControl(fd_, c.cid, *index); rc != 0) return rc;
        } else {
            for (size_t i = 0; i < count; ++i) {
                uint64_t raw = getLe(in + i * part, part);
                int32_t v;
                if (part >= 4) {
                    v = static_cast<int32_t>(static_cast<uint32_t>(raw));
                } else {
                    // Narrow values are signed where the control's range is.
                    Range r;
                    if (int32_t rc = queryRange(fd_, cids[i], r); rc != 0) return rc;
                    const uint64_t sign = uint64_t{1} << (8 * part - 1);
                    if (r.min < 0 && (raw & sign)) raw |= ~uint64_t{0} << (8 * part);
                    v = static_cast<int32_t>(static_cast<int64_t>(raw));
                }
                if (int32_t rc = setControl(fd_, cids[i], v); rc != 0) return rc;
            }
        }
        req.wLenDone = c.size;
        return kIOReturnSuccess;
    }
    return kIOUSBPipeStalled;
}

int32_t V4l2ControlInterface::xuQuery(uint8_t unit, uint8_t selector, uint8_t query, uint16_t size, void* data) {
    uvc_xu_control_query q{};
    q.unit = unit;
    q.selector = selector;
    q.query = query;
    q.size = size;
    q.data = static_cast<__u8*>(data);
    if (xioctl(fd_, UVCIOC_CTRL_QUERY, &q) == 0) return kIOReturnSuccess;
    const int err = errno;
    if (err == ENOBUFS) {
        // The kernel knows another length than the one kept: learn it again.
        std::lock_guard<std::mutex> lock(lengthsMutex_);
        lengths_.erase(static_cast<uint16_t>(unit << 8 | selector));
    }
    return resultFromErrno(err);
}

int32_t V4l2ControlInterface::learnLength(uint8_t unit, uint8_t selector, uint16_t& len) {
    uint8_t b[2] = {0, 0};
    if (int32_t rc = xuQuery(unit, selector, UVC_GET_LEN, 2, b); rc != 0) return rc;
    len = static_cast<uint16_t>(b[0] | b[1] << 8);
    std::lock_guard<std::mutex> lock(lengthsMutex_);
    lengths_[static_cast<uint16_t>(unit << 8 | selector)] = len;
    return kIOReturnSuccess;
}

int32_t V4l2ControlInterface::controlLength(uint8_t unit, uint8_t selector, uint16_t& len) {
    {
        std::lock_guard<std::mutex> lock(lengthsMutex_);
        if (auto it = lengths_.find(static_cast<uint16_t>(unit << 8 | selector)); it != lengths_.end()) {
            len = it->second;
            return kIOReturnSuccess;
        }
    }
    return learnLength(unit, selector, len);
}

int32_t V4l2ControlInterface::extensionRequest(uint8_t unit, uint8_t selector, ControlRequest& req) {
    if (req.bRequest == UVC_GET_LEN) {
        // The kernel answers GET_LEN with exactly 2 bytes, whatever wLength
        // asked for; the answer is the length kept for later requests.
        if (req.wLength < 2) return kIOUSBPipeStalled;
        uint16_t len = 0;
        if (int32_t rc = learnLength(unit, selector, len); rc != 0) return rc;
        uint8_t b[2];
        putLe(b, len, 2);
        return reply(req, b, 2);
    }
    if (req.bRequest == UVC_GET_INFO) {
        if (req.wLength < 1) return kIOUSBPipeStalled;
        uint8_t info = 0;
        if (int32_t rc = xuQuery(unit, selector, UVC_GET_INFO, 1, &info); rc != 0) return rc;
        return reply(req, &info, 1);
    }
    const bool value = isValueRequest(req.bRequest);
    if (!value && req.bRequest != UVC_SET_CUR) return kIOUSBPipeStalled;
    uint16_t len = 0;
    if (int32_t rc = controlLength(unit, selector, len); rc != 0) return rc;
    // A GET may ask for more than the control holds (the reply is short), a
    // SET must carry exactly the control's bytes.
    if (value ? req.wLength < len : req.wLength != len) return kIOUSBPipeStalled;
    if (int32_t rc = xuQuery(unit, selector, req.bRequest, len, req.pData); rc != 0) return rc;
    req.wLenDone = len;
    return kIOReturnSuccess;
}

}  // namespace quarvel::usb::v4l2
