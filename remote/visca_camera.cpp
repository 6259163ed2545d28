/*
 * Carries out VISCA's commands and inquiries on a UVC camera, converting between VISCA's scales
 * and the camera's own units. The camera is asked for anew in each operation, so a switch of
 * cameras takes effect with the next one. What a camera tells of its ranges is kept in ranges_ for
 * the channel it came from and used under the control lock. refresh() reads those ranges ahead and
 * publishes a copy under stateMutex_, which state() hands out without taking the control lock
 * itself. Where both locks are held, the control lock is taken first. Drives and their stops go
 * through the lens-move registry under the caller's MoveSource.
 */
#include "remote/visca_camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "control_channel/control_table.h"
#include "control_channel/ptz.h"
#include "control_channel/uvc_camera_control.h"
#include "profiles/presets.h"
#include "remote/visca_protocol.h"
#include "usb/platform.h"

namespace quarvel::remote {

namespace {

// The controls the bridge addresses, by their names in the control table.
const ControlEntry& kZoomAbsolute = tableControl("zoom");
const ControlEntry& kFocusAbsolute = tableControl("focus");
const ControlEntry& kFocusAuto = tableControl("focus-auto");
const ControlEntry& kAutoExposureMode = tableControl("exposure-mode");  // 8 auto, 1 manual
const ControlEntry& kPanTiltAbsolute = tableControl("pan-tilt");
const ControlEntry& kBrightnessControl = tableControl("brightness");
const ControlEntry& kWhiteBalanceAuto = tableControl("white-balance-auto");
const ControlEntry& kPanTiltRelative = tableControl("pan-tilt-relative");  // pan dir, pan speed, tilt dir, tilt speed
const ControlEntry& kZoomRelative = tableControl("zoom-relative");          // direction, digital zoom, speed
const ControlEntry& kDeviceInfo = tableControl("device-info");

constexpr int32_t kUnitsPerTenthDegree = 360;  // the camera terminal counts 1/3600 degree
// The pad's one speed: what a drive runs at when the camera tells no maximum.
constexpr int kPadSpeed = 4;
// Pan and tilt have different top speeds in VISCA (24 and 20), so each axis is scaled by its own
// and full speed on either reaches the camera's maximum for it.
constexpr int kViscaMaxPanSpeed = 0x18;
constexpr int kViscaMaxTiltSpeed = 0x14;

// Empty means the read failed, which keeps a control that stands at 0 apart from one that did not
// answer.
std::optional<int64_t> readCurrent(const std::shared_ptr<UVCCameraControl>& ch, const ControlEntry& c) {
    ControlValue v;
    if (!readControlValue(ch, c, usb::UVC_GET_CUR, &v)) return std::nullopt;
    return v.value;
}

bool writeInteger(const std::shared_ptr<UVCCameraControl>& ch, const ControlEntry& c, int64_t v) {
    return writeControlValue(ch, c, {v, 0}) == 0;
}

// The relative pan/tilt control's four bytes as one value.
int64_t relativePanTilt(uint8_t panDir, uint8_t panSpeed, uint8_t tiltDir, uint8_t tiltSpeed) {
    // The lowest byte is the pan direction. Pan 1 at speed 4 with tilt 0xFF at speed 2 gives
    // 0x02FF0401. Each byte is widened before its shift, so a large tilt speed cannot run into the
    // sign bit of an int.
    return int64_t{panDir} | int64_t{panSpeed} << 8 | int64_t{tiltDir} << 16 | int64_t{tiltSpeed} << 24;
}

// Speed s of VISCA's 1..viscaMax onto the camera's 1..cameraMax, linearly.
uint8_t mapSpeed(int s, int viscaMax, int cameraMax) {
    // With a single speed there is nothing to scale, and a maximum of 0 or less must not turn into
    // a speed of 0.
    if (cameraMax <= 1) return 1;
    s = std::clamp(s, 1, viscaMax);
    // Both ends meet: 1 becomes 1 and viscaMax becomes cameraMax. Pan speed 12 of 24 on a camera
    // with 4 speeds is 1 + round(11 * 3 / 23) = 2. The clamp above lifts a speed of 0 to 1.
    return static_cast<uint8_t>(1 + std::lround(double(s - 1) * (cameraMax - 1) / (viscaMax - 1)));
}

// 0xFF is -1 as a signed byte, the opposite direction of 0x01; 0 holds the axis still.
uint8_t directionByte(int dir) { return dir > 0 ? 0x01 : dir < 0 ? 0xFF : 0x00; }

// A relative pan/tilt value as the lens-move registry writes it.
PtzValue panTiltWrite(int64_t value) {
    return {kPanTiltRelative.type, kPanTiltRelative.id, static_cast<uint64_t>(value), kPanTiltRelative.width};
}

}  // namespace

// A minimum above the maximum is no range: nothing is mapped onto it.
std::optional<CoreViscaCamera::Range> CoreViscaCamera::validRange(int64_t min, int64_t max) {
    // Equal ends pass as a range of one point, so whoever divides by max - min has to handle zero.
    if (min > max) return std::nullopt;
    return Range{min, max};
}

CoreViscaCamera::CoreViscaCamera(CameraSource source) : source_(std::move(source)) {}

// Polls because a recursive mutex has no wait with a time limit. The lock is tried at least once,
// even with a wait of zero. After true, the same thread must call release(); until then it can
// still call the other methods, which lock the same mutex again.
bool CoreViscaCamera::claim(std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (!ctrlLock().try_lock()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void CoreViscaCamera::release() { ctrlLock().unlock(); }

void CoreViscaCamera::giveWay(std::chrono::microseconds limit) { ctrlGiveWay(limit); }

CameraState CoreViscaCamera::state() {
    CameraState st;
    auto ch = channel();
    // A channel object can outlive its device, so having one is not enough to count as attached.
    st.attached = ch && ch->hasInterface() && !ch->deviceGone();
    st.busy = transferRunningOn(ch);
    std::lock_guard<std::mutex> lock(stateMutex_);
    // Just after a switch the stored limits still belong to the previous camera. Until refresh()
    // has read the new one, limits and focus mode stay unset here instead of being wrong.
    if (ch && stateOf_.lock() == ch) {
        st.limits = limits_;
        st.focusAuto = focusAuto_;
    }
    return st;
}

// Returns whether the channel differs from the one at the last call, which includes a camera that
// went away. An unchanged camera costs no request.
bool CoreViscaCamera::refresh() {
    auto ch = channel();
    std::lock_guard<std::recursive_mutex> lock(ctrlLock());
    const bool changed = ch != opened_;
    if (!changed || !ch) {
        opened_ = ch;
        if (!ch) {
            std::lock_guard<std::mutex> l(stateMutex_);
            stateOf_.reset();
        }
        return changed;
    }
    opened_ = ch;
    // What a command is checked against before it is acknowledged: read
    // once, as the camera is opened.
    readPanTiltLimits(ch);
    readSpeedLimits(ch);
    readZoomSpeeds(ch);
    // Called for their side effect: each fills its field of ranges_, which the limits below are
    // built from. A range that cannot be read stays empty and is simply not checked against.
    for (const Scaled* s : {&kZoom, &kFocus, &kBrightness}) scalarRange(ch, *s);
    profiles::PresetLimits limits;
    auto full = [](const std::optional<Range>& r) {
        return r ? std::optional<ControlRange>(ControlRange{{r->min, 0}, {r->max, 0}}) : std::nullopt;
    };
    limits.zoom = full(ranges_.zoom);
    limits.focus = full(ranges_.focus);
    // Pan and tilt share one ControlRange, so the limit is given only when both axes are known.
    if (ranges_.pan && ranges_.tilt)
        limits.panTilt = ControlRange{{ranges_.pan->min, ranges_.tilt->min}, {ranges_.pan->max, ranges_.tilt->max}};
    std::optional<bool> focusAuto;
    if (auto cur = readCurrent(ch, kFocusAuto)) focusAuto = *cur != 0;
    // Taken only now that the camera has answered everything, so state() is not held up behind
    // these requests and sees the new channel, limits and focus mode together.
    std::lock_guard<std::mutex> l(stateMutex_);
    stateOf_ = ch;
    limits_ = limits;
    focusAuto_ = focusAuto;
    return true;
}

std::shared_ptr<UVCCameraControl> CoreViscaCamera::channel() { return source_ ? source_().channel : nullptr; }

CoreViscaCamera::Ranges& CoreViscaCamera::rangesFor(const std::shared_ptr<UVCCameraControl>& ch) {
    // The ranges are dropped as soon as another channel asks. rangesOf_ is weak: once the old
    // channel is destroyed it yields null, so a new one at the same address is not mistaken for
    // it. Callers hold the control lock and pass a channel that is not null.
    if (rangesOf_.lock() != ch) {
        ranges_ = {};
        rangesOf_ = ch;
    }
    return ranges_;
}

// The positions VISCA sends as 0..fullScale, on the camera's GET_MIN..GET_MAX.
struct CoreViscaCamera::Scaled {
    const ControlEntry* control;
    // A pointer to the member of Ranges, so that one reader and one writer serve zoom, focus and
    // brightness, each with its own stored range.
    std::optional<Range> Ranges::*range;
};
const CoreViscaCamera::Scaled CoreViscaCamera::kZoom{&kZoomAbsolute, &Ranges::zoom};
const CoreViscaCamera::Scaled CoreViscaCamera::kFocus{&kFocusAbsolute, &Ranges::focus};
const CoreViscaCamera::Scaled CoreViscaCamera::kBrightness{&kBrightnessControl, &Ranges::brightness};

std::optional<CoreViscaCamera::Range> CoreViscaCamera::scalarRange(const std::shared_ptr<UVCCameraControl>& ch,
                                                                   const Scaled& s) {
    std::optional<Range>& out = rangesFor(ch).*s.range;
    if (out) return out;
    // A failed read or an inverted range leaves the field empty, so the next call asks the camera
    // again.
    if (auto r = readControlRange(ch, *s.control)) out = validRange(r->min.value, r->max.value);
    return out;
}

void CoreViscaCamera::readPanTiltLimits(const std::shared_ptr<UVCCameraControl>& ch) {
    Ranges& r = rangesFor(ch);
    // Pan stands for both axes, as one request reads them together. An axis without a valid range
    // stays empty, and its positions are then sent unclamped.
    if (r.pan) return;
    if (auto lim = readControlRange(ch, kPanTiltAbsolute)) {
        r.pan = validRange(lim->min.value, lim->max.value);
        r.tilt = validRange(lim->min.tilt, lim->max.tilt);
    }
}

void CoreViscaCamera::readSpeedLimits(const std::shared_ptr<UVCCameraControl>& ch) {
    Ranges& r = rangesFor(ch);
    if (r.maxPanSpeed) return;
    ControlValue hi;
    if (!readControlValue(ch, kPanTiltRelative, usb::UVC_GET_MAX, &hi)) return;  // asked again next time
    // The same layout as relativePanTilt() builds: a maximum of 0x05010801 means pan speed 8 and
    // tilt speed 5.
    const int pan = static_cast<int>((hi.value >> 8) & 0xFF), tilt = static_cast<int>((hi.value >> 24) & 0xFF);
    // A maximum of 0 is taken as not told. Storing the pad's speed for it also keeps the camera
    // from being asked again before each drive.
    r.maxPanSpeed = pan ? pan : kPadSpeed;
    r.maxTiltSpeed = tilt ? tilt : kPadSpeed;
}

// The registry gets the move together with the write that ends it: the same speeds with both
// directions at 0. Speeds are VISCA's and are scaled here; an axis at rest still carries a speed
// of at least 1.
bool CoreViscaCamera::drive(const MoveSource& by, int panDir, int tiltDir, uint8_t panSpeed, uint8_t tiltSpeed) {
    if (panDir == 0 && tiltDir == 0) return stopDrive(by);
    auto ch = channel();
    if (!ch) return false;
    std::lock_guard<std::recursive_mutex> lock(ctrlLock());
    readSpeedLimits(ch);
    // Reading ranges_ directly is right only after readSpeedLimits(ch), which has cleared it if it
    // belonged to another camera.
    const Ranges& r = ranges_;
    // One write carries both axes: a diagonal is one request.
    const uint8_t ps = mapSpeed(panSpeed, kViscaMaxPanSpeed, r.maxPanSpeed.value_or(kPadSpeed));
    const uint8_t ts = mapSpeed(tiltSpeed, kViscaMaxTiltSpeed, r.maxTiltSpeed.value_or(kPadSpeed));
    // The registry stops a move of `by` on the camera the console left
    // behind before the new one moves.
    return startLensMove(by, ch, panTiltWrite(relativePanTilt(directionByte(panDir), ps, directionByte(tiltDir), ts)),
                         panTiltWrite(relativePanTilt(0, ps, 0, ts))) == 0;
}

// Succeeds without a camera, since there is then nothing left to stop.
bool CoreViscaCamera::stopDrive(const MoveSource& by) {
    std::lock_guard<std::recursive_mutex> lock(ctrlLock());
    auto ch = channel();
    // The stop's speed bytes are the pad's speed, lowered to the camera's maximum where that is
    // smaller: 4 on a camera that goes to 8, 3 on one that goes to 3.
    int maxPan = kPadSpeed, maxTilt = kPadSpeed;
    if (ch) {
        readSpeedLimits(ch);
        maxPan = ranges_.maxPanSpeed.value_or(kPadSpeed);
        maxTilt = ranges_.maxTiltSpeed.value_or(kPadSpeed);
    }
    // The stop goes to the camera `by`'s move runs on, the console's
    // camera of the moment or the one it left behind. Without a camera,
    // nothing of `by` moves.
    return stopLensMove(by, ch,
                        panTiltWrite(relativePanTilt(0, static_cast<uint8_t>(std::min(kPadSpeed, maxPan)), 0,
                                                     static_cast<uint8_t>(std::min(kPadSpeed, maxTilt))))) == 0 ||
           !ch;
}

bool CoreViscaCamera::writePanTilt(const std::shared_ptr<UVCCameraControl>& ch, int64_t pan, int64_t tilt) {
    return writeControlValue(ch, kPanTiltAbsolute, {pan, tilt}) == 0;
}

std::optional<std::pair<int64_t, int64_t>> CoreViscaCamera::readPanTilt(const std::shared_ptr<UVCCameraControl>& ch) {
    ControlValue v;
    if (!readControlValue(ch, kPanTiltAbsolute, usb::UVC_GET_CUR, &v)) return std::nullopt;
    return std::make_pair(v.value, v.tilt);
}

bool CoreViscaCamera::home() {
    auto ch = channel();
    if (!ch) return false;
    std::lock_guard<std::recursive_mutex> lock(ctrlLock());
    // Home is the origin of the absolute control, so no limits are needed.
    return writePanTilt(ch, 0, 0);
}

namespace {
// Within the camera's limits, when it told them.
template <class R>
int64_t clampTo(int64_t v, const std::optional<R>& r) {
    // std::clamp needs min <= max, which validRange() has ensured for the ranges kept here.
    return r ? std::clamp(v, r->min, r->max) : v;
}
}  // namespace

bool CoreViscaCamera::panTiltAbsolute(int32_t pan, int32_t tilt) {
    auto ch = channel();
    if (!ch) return false;
    std::lock_guard<std::recursive_mutex> lock(ctrlLock());
    readPanTiltLimits(ch);
    const Ranges& r = ranges_;
    // Widened before multiplying, as a large int32_t times 360 does not fit 32 bits. A pan of 900
    // tenths is 324000 units; with a maximum of 300000 the lens goes to 300000 instead of the
    // command failing.
    return writePanTilt(ch, clampTo(int64_t{pan} * kUnitsPerTenthDegree, r.pan),
                        clampTo(int64_t{tilt} * kUnitsPerTenthDegree, r.tilt));
}

bool CoreViscaCamera::panTiltRelative(int32_t pan, int32_t tilt) {
    auto ch = channel();
    if (!ch) return false;
    std::lock_guard<std::recursive_mutex> lock(ctrlLock());
    // The step is added to the position read here, and the control lock stays held until the sum
    // is written, so no other holder of the lock can move the lens in between. Without a position
    // there is no base for the step and nothing is written.
    auto cur = readPanTilt(ch);
    if (!cur) return false;
    readPanTiltLimits(ch);
    const Ranges& r = ranges_;
    return writePanTilt(ch, clampTo(cur->first + int64_t{pan} * kUnitsPerTenthDegree, r.pan),
                        clampTo(cur->second + int64_t{tilt} * kUnitsPerTenthDegree, r.tilt));
}

// The relative zoom's three bytes: direction, digital zoom, speed.
void CoreViscaCamera::readZoomSpeeds(const std::shared_ptr<UVCCameraControl>& ch) {
    Ranges& r = rangesFor(ch);
    if (r.zoomSpeed) return;
    uint8_t lo[kControlReplySize] = {}, hi[kControlReplySize] = {};
    int32_t n = 0, m = 0;
    // The reply is read as raw bytes because only its third, the speed, is wanted; a reply shorter
    // than three bytes does not contain it.
    if (ctrlQuery(ch, usb::UVC_GET_MIN, kZoomRelative.type, kZoomRelative.id, lo, sizeof lo, &n) != 0 ||
        ctrlQuery(ch, usb::UVC_GET_MAX, kZoomRelative.type, kZoomRelative.id, hi, sizeof hi, &m) != 0 || n < 3 ||
        m < 3)
        return;  // asked again next time
    r.zoomSpeed = validRange(lo[2], hi[2]);
}

// A dir of 0 stops, whatever the speed, and counts as done without a camera. A negative speed asks
// for the standard speed, and 0 or more for a variable one.
bool CoreViscaCamera::zoomDrive(const MoveSource& by, int dir, int speed) {
    std::lock_guard<std::recursive_mutex> lock(ctrlLock());
    auto ch = channel();
    // As for pan and tilt: the stop goes where `by`'s zoom runs.
    if (dir == 0) return SendPtzCommand(ch, PtzCommand::ZoomIn, false, by) == 0 || !ch;
    if (!ch) return false;
    // The standard speed is the pad's; a variable speed p (0..7) lies on the
    // camera's speed byte, GET_MIN..GET_MAX.
    if (speed < 0) return SendPtzCommand(ch, dir > 0 ? PtzCommand::ZoomIn : PtzCommand::ZoomOut, true, by) == 0;
    readZoomSpeeds(ch);
    // A camera that tells no speed range gets a speed byte of 0.
    const Range sr = ranges_.zoomSpeed.value_or(Range{0, 0});
    // On a range of 0..100, speed 3 of 7 is round(3 * 100 / 7) = 43. Speeds above the top one
    // count as the top one.
    const auto byte = static_cast<uint8_t>(
        sr.min + std::lround(double(std::clamp(speed, 0, kMaxVariableSpeed)) * double(sr.max - sr.min) / kMaxVariableSpeed));
    return SendZoomMove(ch, static_cast<int8_t>(dir > 0 ? 1 : -1), byte, by) == 0;
}

bool CoreViscaCamera::writeScaled(const Scaled& s, uint32_t value, uint32_t fullScale) {
    auto ch = channel();
    if (!ch) return false;
    std::lock_guard<std::recursive_mutex> lock(ctrlLock());
    const std::optional<Range> r = scalarRange(ch, s);
    if (!r) return false;  // no range: nowhere to map the position onto
    // A value beyond fullScale lands on the camera's maximum. fullScale must not be 0.
    const double f = double(std::min(value, fullScale)) / fullScale;
    // Value 50 of a full scale of 100, on a range of 100..500, is 100 + 0.5 * 400 = 300. Starting
    // from min keeps ranges right that begin below or above zero.
    const int64_t v = r->min + std::llround(f * double(r->max - r->min));
    return writeInteger(ch, *s.control, v);
}

// The inverse of writeScaled(): 300 on a range of 100..500 reads as 50 of a full scale of 100.
// Rounding to the camera's steps means a coarse range may read back slightly differently from what
// was sent.
std::optional<uint16_t> CoreViscaCamera::readScaled(const Scaled& s, uint32_t fullScale) {
    auto ch = channel();
    if (!ch) return std::nullopt;
    std::lock_guard<std::recursive_mutex> lock(ctrlLock());
    const std::optional<Range> r = scalarRange(ch, s);
    auto cur = readCurrent(ch, *s.control);
    if (!cur || !r) return std::nullopt;
    // A range of one point has only one position, and the division below would be by zero.
    if (r->max <= r->min) return 0;
    // A camera may report a position outside the range it told; the clamp keeps the answer within
    // 0..fullScale.
    const double f = double(std::clamp(*cur, r->min, r->max) - r->min) / double(r->max - r->min);
    return static_cast<uint16_t>(std::llround(f * fullScale));
}

bool CoreViscaCamera::zoomDirect(uint16_t position) { return writeScaled(kZoom, position, kZoomFullScale); }
bool CoreViscaCamera::focusDirect(uint16_t position) { return writeScaled(kFocus, position, kFocusFullScale); }
bool CoreViscaCamera::brightnessDirect(uint16_t value, uint16_t fullScale) {
    return writeScaled(kBrightness, value, fullScale);
}
std::optional<uint16_t> CoreViscaCamera::brightness(uint16_t fullScale) { return readScaled(kBrightness, fullScale); }

void CoreViscaCamera::noteFocusAuto(const std::shared_ptr<UVCCameraControl>& ch, std::optional<bool> on) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    // Keeps the published focus mode current between calls of refresh(). An answer from a channel
    // other than the published one is dropped, so the old camera's mode is not shown as the new
    // one's.
    if (stateOf_.lock() == ch) focusAuto_ = on;
}

bool CoreViscaCamera::focusAuto(bool on) {
    auto ch = channel();
    // The mode is noted only after the camera took the write; a refused one leaves the published
    // mode as it was.
    if (!ch || !writeInteger(ch, kFocusAuto, on ? 1 : 0)) return false;
    noteFocusAuto(ch, on);
    return true;
}

bool CoreViscaCamera::focusToggle() {
    auto ch = channel();
    if (!ch) return false;
    // Asks the camera rather than using focusAuto_, which does not learn of a change made
    // elsewhere until the mode is next read.
    auto cur = readCurrent(ch, kFocusAuto);
    if (!cur || !writeInteger(ch, kFocusAuto, *cur ? 0 : 1)) return false;
    noteFocusAuto(ch, *cur == 0);
    return true;
}

bool CoreViscaCamera::whiteBalanceAuto(bool on) {
    auto ch = channel();
    return ch && writeInteger(ch, kWhiteBalanceAuto, on ? 1 : 0);
}

bool CoreViscaCamera::exposureAuto(bool on) {
    auto ch = channel();
    // This control takes one bit per mode rather than on and off, so 1 means manual here and 0 is
    // no mode.
    return ch && writeInteger(ch, kAutoExposureMode, on ? 8 : 1);
}

std::optional<LensPosition> CoreViscaCamera::lensPosition() {
    auto ch = channel();
    if (!ch) return std::nullopt;
    std::lock_guard<std::recursive_mutex> lock(ctrlLock());
    return profiles::readPresetPosition(ch, nullptr);
}

bool CoreViscaCamera::moveTo(const MoveSource& by, const LensPosition& p) {
    auto ch = channel();
    if (!ch) return false;
    std::lock_guard<std::recursive_mutex> lock(ctrlLock());
    // Zoom first (some cameras centre the lens on their widest zoom), then
    // pan/tilt, then a focus kept by hand.
    const bool ok = profiles::recallPresetPosition(ch, p, nullptr, by);
    // A preset with a focus switches auto focus off for it.
    if (ok && p.focus) noteFocusAuto(ch, false);
    // After a failed recall the noted focus mode is left alone, even if part of the preset was
    // already applied.
    return ok;
}

std::optional<uint16_t> CoreViscaCamera::zoomPosition() { return readScaled(kZoom, kZoomFullScale); }
std::optional<uint16_t> CoreViscaCamera::focusPosition() { return readScaled(kFocus, kFocusFullScale); }

std::optional<bool> CoreViscaCamera::focusIsAuto() {
    auto ch = channel();
    if (!ch) return std::nullopt;
    auto cur = readCurrent(ch, kFocusAuto);
    if (!cur) return std::nullopt;
    // The inquiry also updates the published mode, so a change made outside the bridge counts for
    // later checks.
    noteFocusAuto(ch, *cur != 0);
    return *cur != 0;
}

std::optional<std::pair<int32_t, int32_t>> CoreViscaCamera::panTiltPosition() {
    auto ch = channel();
    if (!ch) return std::nullopt;
    std::lock_guard<std::recursive_mutex> lock(ctrlLock());
    auto pt = readPanTilt(ch);
    if (!pt) return std::nullopt;
    auto tenth = [](int64_t v) {
        // Rounds to the nearest tenth, halves away from zero: 5580 units are 15.5 tenths and read
        // as 16, -500 read as -1. The clamp comes before the cast, which could not hold a value
        // beyond 32 bits.
        return static_cast<int32_t>(std::clamp<int64_t>(std::llround(double(v) / kUnitsPerTenthDegree), INT32_MIN,
                                                        INT32_MAX));
    };
    return std::make_pair(tenth(pt->first), tenth(pt->second));
}

std::optional<ViscaVersion> CoreViscaCamera::version() {
    // The source is asked once, so the channel and the ids come from the same camera even if the
    // console switches meanwhile.
    CameraLink link = source_ ? source_() : CameraLink{};
    if (!link.channel) return std::nullopt;
    const std::optional<std::string> text = readControlText(link.channel, kDeviceInfo);
    if (!text) return std::nullopt;
    ViscaVersion v;
    v.vendorId = link.vendorId;
    v.productId = link.productId;
    // The result is not checked: text without a readable number leaves the version fields at their
    // defaults, and the ids are still answered.
    parseFirmwareVersion(*text, v.firmwareMajor, v.firmwareMinor);
    return v;
}

// Skips leading spaces and one V, then reads major and an optional minor; what follows is ignored.
// " V1.12.3" gives 1 and 12, "2" gives 2 and 0. On false, major and minor are untouched.
bool parseFirmwareVersion(const std::string& text, uint8_t& major, uint8_t& minor) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i < text.size() && (text[i] == 'V' || text[i] == 'v')) ++i;
    // Takes at most three digits, so the sum cannot overflow, and fails without a digit or above
    // 255, because the results are single bytes: "256" is refused.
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
        // A minor that is missing or too large counts as 0 and does not spoil the major: "1.300"
        // gives 1 and 0.
        if (!number(b)) b = 0;
    }
    major = static_cast<uint8_t>(a);
    minor = static_cast<uint8_t>(b);
    return true;
}

}  // namespace quarvel::remote
