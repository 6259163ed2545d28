#include "remote/visca_camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "control_channel/catalogue.h"
#include "control_channel/ptz.h"
#include "control_channel/uvc_camera_control.h"
#include "maintenance/report.h"
#include "usb/little_endian.h"
#include "usb/platform.h"

namespace quarvel::remote {

namespace {

// The controls the bridge addresses, by (message type, message ID).
constexpr int32_t kZoomAbsolute = 11;       // camera terminal, 2 bytes
constexpr int32_t kFocusAbsolute = 6;       // camera terminal, 2 bytes
constexpr int32_t kFocusAuto = 8;           // camera terminal, 1 byte
constexpr int32_t kAutoExposureMode = 2;    // camera terminal, 1 byte: 8 auto, 1 manual
constexpr int32_t kPanTiltAbsolute = 13;    // camera terminal, 8 bytes
constexpr int32_t kBrightnessId = 2;        // processing unit, 2 bytes
constexpr int32_t kWhiteBalanceAuto = 11;   // processing unit, 1 byte
constexpr int32_t kPanTiltRelative = 14;    // relative unit, 4 bytes
constexpr int32_t kDeviceInfo = 9;          // tuning unit: the device information text

constexpr int32_t kUnitsPerTenthDegree = 360;  // the camera terminal counts 1/3600 degree
// The pad's one speed: what a drive runs at when the camera tells no maximum.
constexpr int kPadSpeed = 4;
constexpr int kViscaMaxPanSpeed = 0x18;
constexpr int kViscaMaxTiltSpeed = 0x14;
constexpr size_t kDeviceInfoLength = 24;

// A request other than GET_CUR (GET_MIN, GET_MAX) of a control into buf,
// under the channel's lock, the way the channel's own readers use the
// shared reply buffer.
bool readRaw(const std::shared_ptr<UVCCameraControl>& ch, uint8_t request, const UvcControlInfo& c, uint8_t* buf) {
    std::lock_guard<std::recursive_mutex> lock(ctrlLock());
    std::memset(buf, 0, static_cast<size_t>(c.size));
    g_pCtrlBuf = buf;
    g_nCtrlLen = c.size;
    const bool ok = ch->getDataFor(request, c.size, c.selector, c.unit) == 0;
    g_pCtrlBuf = nullptr;
    return ok;
}

std::optional<int64_t> readCurrent(const std::shared_ptr<UVCCameraControl>& ch, int32_t type, int32_t id,
                                   int32_t size) {
    uint8_t buf[8] = {};
    int32_t len = 0;
    if (ctrlRead(ch, type, id, buf, size, &len) != 0) return std::nullopt;
    return signedLe(buf, std::min(len, size));
}

bool writeInteger(const std::shared_ptr<UVCCameraControl>& ch, int32_t type, int32_t id, int32_t size, int64_t v) {
    uint8_t buf[8];
    putLe(buf, static_cast<uint64_t>(v), 8);
    return ctrlWrite(ch, type, id, buf, size) == 0;
}

// Speed s of VISCA's 1..viscaMax onto the camera's 1..cameraMax, linearly.
uint8_t mapSpeed(int s, int viscaMax, int cameraMax) {
    if (cameraMax <= 1) return 1;
    s = std::clamp(s, 1, viscaMax);
    return static_cast<uint8_t>(1 + std::lround(double(s - 1) * (cameraMax - 1) / (viscaMax - 1)));
}

uint8_t directionByte(int dir) { return dir > 0 ? 0x01 : dir < 0 ? 0xFF : 0x00; }

}  // namespace

// A minimum above the maximum is no range: nothing is mapped onto it.
std::optional<CoreViscaCamera::Range> CoreViscaCamera::validRange(int64_t min, int64_t max) {
    if (min > max) return std::nullopt;
    return Range{min, max};
}

CoreViscaCamera::CoreViscaCamera(CameraSource source) : source_(std::move(source)) {}

bool CoreViscaCamera::claim(std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (!ctrlLock().try_lock()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void CoreViscaCamera::release() { ctrlLock().unlock(); }

std::shared_ptr<UVCCameraControl> CoreViscaCamera::channel() { return source_ ? source_().channel : nullptr; }

CoreViscaCamera::Ranges& CoreViscaCamera::rangesFor(const std::shared_ptr<UVCCameraControl>& ch) {
    if (rangesOf_.lock() != ch) {
        ranges_ = {};
        rangesOf_ = ch;
    }
    return ranges_;
}

// The positions VISCA sends as 0..fullScale, on the camera's GET_MIN..GET_MAX.
struct CoreViscaCamera::Scaled {
    int32_t type, id;
    std::optional<Range> Ranges::*range;
    uint32_t fullScale;
};
const CoreViscaCamera::Scaled CoreViscaCamera::kZoom{MSG_TYPE_CT, kZoomAbsolute, &Ranges::zoom, 0x4000};
const CoreViscaCamera::Scaled CoreViscaCamera::kFocus{MSG_TYPE_CT, kFocusAbsolute, &Ranges::focus, 0xFFFF};
const CoreViscaCamera::Scaled CoreViscaCamera::kBrightness{MSG_TYPE_PU, kBrightnessId, &Ranges::brightness, 0xFF};

std::optional<CoreViscaCamera::Range> CoreViscaCamera::scalarRange(const std::shared_ptr<UVCCameraControl>& ch,
                                                                   const Scaled& s) {
    std::optional<Range>& out = rangesFor(ch).*s.range;
    if (out) return out;
    auto c = controlFor(s.type, s.id);
    uint8_t lo[8], hi[8];
    if (c && readRaw(ch, usb::UVC_GET_MIN, *c, lo) && readRaw(ch, usb::UVC_GET_MAX, *c, hi))
        out = validRange(signedLe(lo, c->size), signedLe(hi, c->size));
    return out;
}

void CoreViscaCamera::readPanTiltLimits(const std::shared_ptr<UVCCameraControl>& ch) {
    Ranges& r = rangesFor(ch);
    if (r.pan) return;
    auto c = *controlFor(MSG_TYPE_CT, kPanTiltAbsolute);
    uint8_t lo[8], hi[8];
    if (readRaw(ch, usb::UVC_GET_MIN, c, lo) && readRaw(ch, usb::UVC_GET_MAX, c, hi)) {
        r.pan = validRange(signedLe(lo, 4), signedLe(hi, 4));
        r.tilt = validRange(signedLe(lo + 4, 4), signedLe(hi + 4, 4));
    }
}

void CoreViscaCamera::readSpeedLimits(const std::shared_ptr<UVCCameraControl>& ch) {
    Ranges& r = rangesFor(ch);
    if (r.maxPanSpeed) return;
    // Pan direction, pan speed, tilt direction, tilt speed.
    auto c = *controlFor(MSG_TYPE_PTZ, kPanTiltRelative);
    uint8_t hi[8];
    if (!readRaw(ch, usb::UVC_GET_MAX, c, hi)) return;  // asked again next time
    r.maxPanSpeed = hi[1] ? hi[1] : kPadSpeed;
    r.maxTiltSpeed = hi[3] ? hi[3] : kPadSpeed;
}

bool CoreViscaCamera::drive(int panDir, int tiltDir, uint8_t panSpeed, uint8_t tiltSpeed) {
    if (panDir == 0 && tiltDir == 0) return stopDrive();
    auto ch = channel();
    if (!ch) return false;
    std::lock_guard<std::recursive_mutex> lock(ctrlLock());
    readSpeedLimits(ch);
    const Ranges& r = ranges_;
    // One write carries both axes: a diagonal is one request.
    uint8_t v[8] = {directionByte(panDir), mapSpeed(panSpeed, kViscaMaxPanSpeed, r.maxPanSpeed.value_or(kPadSpeed)),
                    directionByte(tiltDir),
                    mapSpeed(tiltSpeed, kViscaMaxTiltSpeed, r.maxTiltSpeed.value_or(kPadSpeed))};
    // The camera the console left behind is stopped before the new one moves.
    if (driveOn_ && driveOn_ != ch) {
        uint8_t stop[8] = {0, v[1], 0, v[3]};
        ctrlWrite(driveOn_, MSG_TYPE_PTZ, kPanTiltRelative, stop, 8);
    }
    driveOn_ = ch;
    return ctrlWrite(ch, MSG_TYPE_PTZ, kPanTiltRelative, v, 8) == 0;
}

bool CoreViscaCamera::stopDrive() {
    std::lock_guard<std::recursive_mutex> lock(ctrlLock());
    auto ch = driveOn_ ? driveOn_ : channel();
    driveOn_.reset();
    if (!ch) return false;
    readSpeedLimits(ch);
    const Ranges& r = ranges_;
    uint8_t v[8] = {0, static_cast<uint8_t>(std::min(kPadSpeed, r.maxPanSpeed.value_or(kPadSpeed))), 0,
                    static_cast<uint8_t>(std::min(kPadSpeed, r.maxTiltSpeed.value_or(kPadSpeed)))};
    return ctrlWrite(ch, MSG_TYPE_PTZ, kPanTiltRelative, v, 8) == 0;
}

bool CoreViscaCamera::writePanTilt(const std::shared_ptr<UVCCameraControl>& ch, int64_t pan, int64_t tilt) {
    uint8_t v[8];
    putLe(v, static_cast<uint64_t>(pan), 4);
    putLe(v + 4, static_cast<uint64_t>(tilt), 4);
    return ctrlWrite(ch, MSG_TYPE_CT, kPanTiltAbsolute, v, 8) == 0;
}

std::optional<std::pair<int64_t, int64_t>> CoreViscaCamera::readPanTilt(const std::shared_ptr<UVCCameraControl>& ch) {
    uint8_t buf[8] = {};
    int32_t len = 0;
    if (ctrlRead(ch, MSG_TYPE_CT, kPanTiltAbsolute, buf, 8, &len) != 0 || len < 8) return std::nullopt;
    return std::make_pair(signedLe(buf, 4), signedLe(buf + 4, 4));
}

bool CoreViscaCamera::home() {
    auto ch = channel();
    if (!ch) return false;
    std::lock_guard<std::recursive_mutex> lock(ctrlLock());
    return writePanTilt(ch, 0, 0);
}

namespace {
// Within the camera's limits, when it told them.
template <class R>
int64_t clampTo(int64_t v, const std::optional<R>& r) {
    return r ? std::clamp(v, r->min, r->max) : v;
}
}  // namespace

bool CoreViscaCamera::panTiltAbsolute(int32_t pan, int32_t tilt) {
    auto ch = channel();
    if (!ch) return false;
    std::lock_guard<std::recursive_mutex> lock(ctrlLock());
    readPanTiltLimits(ch);
    const Ranges& r = ranges_;
    return writePanTilt(ch, clampTo(int64_t{pan} * kUnitsPerTenthDegree, r.pan),
                        clampTo(int64_t{tilt} * kUnitsPerTenthDegree, r.tilt));
}

bool CoreViscaCamera::panTiltRelative(int32_t pan, int32_t tilt) {
    auto ch = channel();
    if (!ch) return false;
    std::lock_guard<std::recursive_mutex> lock(ctrlLock());
    auto cur = readPanTilt(ch);
    if (!cur) return false;
    readPanTiltLimits(ch);
    const Ranges& r = ranges_;
    return writePanTilt(ch, clampTo(cur->first + int64_t{pan} * kUnitsPerTenthDegree, r.pan),
                        clampTo(cur->second + int64_t{tilt} * kUnitsPerTenthDegree, r.tilt));
}

bool CoreViscaCamera::zoomDrive(int dir) {
    std::lock_guard<std::recursive_mutex> lock(ctrlLock());
    if (dir == 0) {
        auto ch = zoomOn_ ? zoomOn_ : channel();
        zoomOn_.reset();
        return SendPtzCommand(ch, PtzCommand::ZoomIn, false) == 0;
    }
    auto ch = channel();
    if (!ch) return false;
    if (zoomOn_ && zoomOn_ != ch) SendPtzCommand(zoomOn_, PtzCommand::ZoomIn, false);
    zoomOn_ = ch;
    // The pad's one zoom speed, whatever speed the controller asked for.
    return SendPtzCommand(ch, dir > 0 ? PtzCommand::ZoomIn : PtzCommand::ZoomOut, true) == 0;
}

bool CoreViscaCamera::writeScaled(const Scaled& s, uint32_t value) {
    auto ch = channel();
    if (!ch) return false;
    std::lock_guard<std::recursive_mutex> lock(ctrlLock());
    const std::optional<Range> r = scalarRange(ch, s);
    if (!r) return false;  // no range: nowhere to map the position onto
    const double f = double(std::min(value, s.fullScale)) / s.fullScale;
    const int64_t v = r->min + std::llround(f * double(r->max - r->min));
    return writeInteger(ch, s.type, s.id, controlFor(s.type, s.id)->size, v);
}

std::optional<uint16_t> CoreViscaCamera::readScaled(const Scaled& s) {
    auto ch = channel();
    if (!ch) return std::nullopt;
    std::lock_guard<std::recursive_mutex> lock(ctrlLock());
    const std::optional<Range> r = scalarRange(ch, s);
    auto cur = readCurrent(ch, s.type, s.id, controlFor(s.type, s.id)->size);
    if (!cur || !r) return std::nullopt;
    if (r->max <= r->min) return 0;
    const double f = double(std::clamp(*cur, r->min, r->max) - r->min) / double(r->max - r->min);
    return static_cast<uint16_t>(std::llround(f * s.fullScale));
}

bool CoreViscaCamera::zoomDirect(uint16_t position) { return writeScaled(kZoom, position); }
bool CoreViscaCamera::focusDirect(uint16_t position) { return writeScaled(kFocus, position); }
bool CoreViscaCamera::brightnessDirect(uint8_t value) { return writeScaled(kBrightness, value); }

bool CoreViscaCamera::focusAuto(bool on) {
    auto ch = channel();
    return ch && writeInteger(ch, MSG_TYPE_CT, kFocusAuto, 1, on ? 1 : 0);
}

bool CoreViscaCamera::focusToggle() {
    auto ch = channel();
    if (!ch) return false;
    auto cur = readCurrent(ch, MSG_TYPE_CT, kFocusAuto, 1);
    return cur && writeInteger(ch, MSG_TYPE_CT, kFocusAuto, 1, *cur ? 0 : 1);
}

bool CoreViscaCamera::whiteBalanceAuto(bool on) {
    auto ch = channel();
    return ch && writeInteger(ch, MSG_TYPE_PU, kWhiteBalanceAuto, 1, on ? 1 : 0);
}

bool CoreViscaCamera::exposureAuto(bool on) {
    auto ch = channel();
    return ch && writeInteger(ch, MSG_TYPE_CT, kAutoExposureMode, 1, on ? 8 : 1);
}

std::optional<LensPosition> CoreViscaCamera::lensPosition() {
    auto ch = channel();
    if (!ch) return std::nullopt;
    std::lock_guard<std::recursive_mutex> lock(ctrlLock());
    auto pt = readPanTilt(ch);
    auto zoom = readCurrent(ch, MSG_TYPE_CT, kZoomAbsolute, 2);
    if (!pt || !zoom) return std::nullopt;
    return LensPosition{static_cast<int32_t>(pt->first), static_cast<int32_t>(pt->second),
                        static_cast<int32_t>(*zoom)};
}

bool CoreViscaCamera::moveTo(const LensPosition& p) {
    auto ch = channel();
    if (!ch) return false;
    std::lock_guard<std::recursive_mutex> lock(ctrlLock());
    // Zoom first: some cameras treat their widest zoom as "home" and centre
    // the lens on it.
    return writeInteger(ch, MSG_TYPE_CT, kZoomAbsolute, 2, p.zoom) && writePanTilt(ch, p.pan, p.tilt);
}

std::optional<uint16_t> CoreViscaCamera::zoomPosition() { return readScaled(kZoom); }
std::optional<uint16_t> CoreViscaCamera::focusPosition() { return readScaled(kFocus); }

std::optional<bool> CoreViscaCamera::focusIsAuto() {
    auto ch = channel();
    if (!ch) return std::nullopt;
    auto cur = readCurrent(ch, MSG_TYPE_CT, kFocusAuto, 1);
    if (!cur) return std::nullopt;
    return *cur != 0;
}

std::optional<std::pair<int16_t, int16_t>> CoreViscaCamera::panTiltPosition() {
    auto ch = channel();
    if (!ch) return std::nullopt;
    std::lock_guard<std::recursive_mutex> lock(ctrlLock());
    auto pt = readPanTilt(ch);
    if (!pt) return std::nullopt;
    auto tenth = [](int64_t v) {
        return static_cast<int16_t>(std::clamp<int64_t>(std::llround(double(v) / kUnitsPerTenthDegree), INT16_MIN,
                                                        INT16_MAX));
    };
    return std::make_pair(tenth(pt->first), tenth(pt->second));
}

std::optional<ViscaVersion> CoreViscaCamera::version() {
    CameraLink link = source_ ? source_() : CameraLink{};
    if (!link.channel) return std::nullopt;
    uint8_t buf[kDeviceInfoLength] = {};
    int32_t len = 0;
    if (ctrlRead(link.channel, MSG_TYPE_VENDOR, kDeviceInfo, buf, sizeof buf, &len) != 0) return std::nullopt;
    ViscaVersion v;
    v.vendorId = link.vendorId;
    v.productId = link.productId;
    const std::string text = recordText(buf, static_cast<size_t>(std::clamp<int32_t>(len, 0, sizeof buf)));
    parseFirmwareVersion(text, v.firmwareMajor, v.firmwareMinor);
    return v;
}

bool parseFirmwareVersion(const std::string& text, uint8_t& major, uint8_t& minor) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i < text.size() && (text[i] == 'V' || text[i] == 'v')) ++i;
    auto number = [&](unsigned& out) {
        size_t start = i;
        out = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3) out = out * 10 + unsigned(text[i++] - '0');
        return i > start && out <= 255;
    };
    unsigned a = 0, b = 0;
    if (!number(a)) return false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!number(b)) b = 0;
    }
    major = static_cast<uint8_t>(a);
    minor = static_cast<uint8_t>(b);
    return true;
}

}  // namespace quarvel::remote
