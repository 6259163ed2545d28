/*
 * Simulates the device side of a USB video camera. A host request enters through handle, is
 * counted, checked for a planned fault and for presence on the bus, then routed by unit number to
 * a plugged-in handler, the relative-motion unit or the table of controls, and logged if recording
 * is on. No timer moves the lens: its position is worked out from direction, speed and elapsed
 * time when a request or a reader needs it, then copied into the absolute pan/tilt and zoom
 * controls. So integrateMotion has to run before motion state is read or changed. One recursive
 * mutex guards the camera's state, and a separate one guards the thread that brings the camera
 * back after a reset.
 */
#include "camera_sim/virtual_camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "camera_sim/maintenance_unit.h"
#include "control_channel/unique_id.h"
#include "usb/little_endian.h"

namespace quarvel::sim {

using usb::ControlRequest;

namespace {

// Negative numbers go out in two's complement, cut to n bytes: le(-64, 2) gives C0 FF.
std::vector<uint8_t> le(int64_t v, size_t n) {
    std::vector<uint8_t> out(n);
    putLe(out.data(), static_cast<uint64_t>(v), n);
    return out;
}

int64_t fromLe(const std::vector<uint8_t>& b) { return signedLe(b.data(), static_cast<int>(b.size())); }

// The length of cur, copied here from def, is what GET_LEN reports and what a SET must match, so
// every value is built with the same len.
Control ranged(size_t len, int64_t min, int64_t max, int64_t res, int64_t def, uint8_t info = 0x03) {
    Control c;
    c.info = info;
    c.min = le(min, len);
    c.max = le(max, len);
    c.res = le(res, len);
    c.def = le(def, len);
    c.cur = c.def;
    return c;
}

// Pan and tilt absolute: two signed 32-bit numbers in one 8-byte value.
std::vector<uint8_t> panTilt(int32_t pan, int32_t tilt) {
    auto a = le(pan, 4), b = le(tilt, 4);
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Positions count 1/3600 degree, so the step of 3600 is one degree. It is only reported: accepts
// does not hold a SET to multiples of it.
Control panTiltControl() {
    Control c;
    c.info = 0x03;
    c.min = panTilt(-kPanLimit, -kTiltLimit);
    c.max = panTilt(kPanLimit, kTiltLimit);
    c.res = panTilt(3600, 3600);
    c.def = panTilt(0, 0);
    c.cur = c.def;
    return c;
}

// A value of `n` bytes at `offset` of a control's value, as the camera reads
// it: signed where UVC makes it signed (brightness and hue, pan and tilt)
// and for the tuning unit's signed bytes (exposure compensation, colour
// gains), else unsigned.
int64_t fieldValue(uint8_t unit, uint8_t selector, const std::vector<uint8_t>& b, size_t offset, size_t n) {
    const bool isSigned = (unit == 3 && (selector == 2 || selector == 6)) || (unit == 1 && selector == 13) ||
                          (unit == 16 && (selector == 11 || selector == 14 || selector == 15));
    // A value too short for the field reads as 0 instead of running past its end.
    if (b.size() < offset + n) return 0;
    return isSigned ? signedLe(b.data() + offset, static_cast<int>(n))
                    : static_cast<int64_t>(getLe(b.data() + offset, n));
}

// Whether the camera takes `v` for a control, as a UVC device does: a value
// within GET_MIN..GET_MAX (pan and tilt field by field; the tuning unit's
// one byte), an auto-exposure mode that is one of the modes its GET_RES
// bitmap offers. Anything else stalls. A range whose minimum is above its
// maximum bounds nothing.
bool accepts(uint8_t unit, uint8_t selector, const Control& c, const std::vector<uint8_t>& v) {
    if (unit == 1 && selector == 2) {
        // The range 1 to 8 is not enough here, since 2 lies inside it. The value must be a single
        // bit that res offers: with res 0x09, mode 8 passes (8 & 7 is 0, 8 & 9 is not), 9 fails as
        // two bits, and 2 fails because 2 & 9 is 0.
        const uint8_t mode = v.empty() ? 0 : v[0];
        return mode != 0 && (mode & (mode - 1)) == 0 && !c.res.empty() && (mode & c.res[0]) != 0;
    }
    auto inside = [&](size_t offset, size_t n) {
        const int64_t lo = fieldValue(unit, selector, c.min, offset, n);
        const int64_t hi = fieldValue(unit, selector, c.max, offset, n);
        const int64_t x = fieldValue(unit, selector, v, offset, n);
        return lo > hi || (x >= lo && x <= hi);
    };
    // Pan and tilt are checked apart because, read as one 8-byte number, the tilt in the high half
    // would all but decide the comparison.
    if (unit == 1 && selector == 13) return inside(0, 4) && inside(4, 4);
    // The signed limits of this unit sit in the first byte with a zero after it: F6 00 is -10 as
    // one byte but 246 as two. Hence only the first byte is compared, and the second is ignored.
    if (unit == 16) return inside(0, 1);
    return inside(0, v.size());
}

// The values a UVC device reports for GET_MIN .. GET_DEF.
const std::vector<uint8_t>* field(const Control& c, uint8_t request) {
    switch (request) {
        case usb::UVC_GET_CUR: return &c.cur;
        case usb::UVC_GET_MIN: return &c.min;
        case usb::UVC_GET_MAX: return &c.max;
        case usb::UVC_GET_RES: return &c.res;
        case usb::UVC_GET_DEF: return &c.def;
        default: return nullptr;
    }
}

}  // namespace

// Returns nullopt for a SET and for other GETs, so a caller can try this first and go on with its
// own values. The length goes out low byte first: 24 becomes 18 00. The wLength tests also cover a
// request without a buffer, since dispatch lets a null pData through only with length 0.
std::optional<int32_t> answerLengthOrInfo(ControlRequest& req, size_t length, uint8_t info) {
    if (req.bmRequestType != usb::kRequestTypeGet) return std::nullopt;
    auto* data = static_cast<uint8_t*>(req.pData);
    if (req.bRequest == usb::UVC_GET_LEN) {
        if (req.wLength < 2) return usb::kIOUSBPipeStalled;
        data[0] = static_cast<uint8_t>(length);
        data[1] = static_cast<uint8_t>(length >> 8);
        req.wLenDone = 2;
        return 0;
    }
    if (req.bRequest == usb::UVC_GET_INFO) {
        if (req.wLength < 1) return usb::kIOUSBPipeStalled;
        data[0] = info;
        req.wLenDone = 1;
        return 0;
    }
    return std::nullopt;
}

std::string CameraFacts::uniqueId() const { return MakeUniqueId(locationId, vendorId, productId); }

VirtualCamera::VirtualCamera(CameraFacts facts) : facts_(std::move(facts)) {
    // The clock must be set before the next line calls it, as calling an empty std::function
    // throws.
    clock_ = [] { return std::chrono::steady_clock::now(); };
    motionSince_ = clock_();

    // Camera terminal.
    auto& ct = units_[1];
    ct[11] = ranged(2, 0, 500, 1, 0);                // zoom, absolute
    ct[6] = ranged(2, 0, 1023, 1, 512);              // focus, absolute
    ct[8] = ranged(1, 0, 1, 1, 1);                   // focus, auto
    {
        // Auto-exposure mode: a bitmap; 1 manual, 8 aperture priority. GET_RES
        // tells which modes the camera supports.
        Control ae;
        ae.info = 0x03;
        ae.min = {1};
        ae.max = {8};
        // 0x09 is 1 | 8, the two modes above; accepts tests a new mode against this bitmap.
        ae.res = {0x09};
        ae.def = {8};
        ae.cur = {8};
        ct[2] = ae;
    }
    ct[4] = ranged(4, 3, 2047, 1, 167);              // exposure time, 100 us: 1/60 s
    ct[13] = panTiltControl();                       // pan/tilt, absolute

    // Processing unit.
    auto& pu = units_[3];
    // Brightness is signed; its default and the contrast sit in the camera
    // family's own steps, 0 to 14 (the console's picture sliders).
    pu[2] = ranged(2, -64, 64, 1, 7);      // brightness
    pu[3] = ranged(2, 0, 14, 1, 7);        // contrast
    pu[6] = ranged(2, -180, 180, 1, 0);    // hue
    pu[7] = ranged(2, 0, 100, 1, 64);      // saturation
    pu[8] = ranged(2, 0, 100, 1, 50);      // sharpness
    pu[9] = ranged(2, 100, 500, 1, 300);   // gamma
    pu[10] = ranged(2, 2800, 6500, 1, 4600);  // white balance temperature
    pu[11] = ranged(1, 0, 1, 1, 1);        // white balance, auto
    pu[1] = ranged(2, 0, 2, 1, 0);         // backlight compensation
    pu[4] = ranged(2, 0, 100, 1, 0);       // gain
    pu[5] = ranged(1, 0, 2, 1, 1);         // power line frequency: 50 Hz

    // Vendor tuning unit: one byte of value in a 2-byte control, except the
    // device information text.
    auto& xu = units_[16];
    for (uint8_t sel : {6, 7, 10, 11, 12, 13, 14, 15, 18, 23, 24, 25, 26, 27, 28}) xu[sel] = ranged(2, 0, 255, 1, 0);
    xu[6] = ranged(2, 0, 255, 1, 3);    // 2D noise reduction
    xu[7] = ranged(2, 0, 255, 1, 3);    // 3D noise reduction
    xu[11] = ranged(2, -128, 127, 1, 0);  // exposure compensation (one signed byte)
    xu[12] = ranged(2, 0, 255, 1, 2);   // dynamic range compression
    // Colour gains in the steps the camera takes: 0 to 10 with automatic
    // white balance, -10 to 10 without; 5 is the middle of the automatic range.
    xu[14] = ranged(2, 0, 255, 1, 5);   // blue gain
    xu[15] = ranged(2, 0, 255, 1, 5);   // red gain
    xu[18] = ranged(2, 0, 1, 1, 1);     // H.264 on
    xu[26] = ranged(2, 0, 1, 1, 1);     // audio on
    xu[27] = ranged(2, 0, 1, 1, 1);     // audio algorithm on
    xu[28] = ranged(2, 0, 1, 1, 1);     // anti-flicker on
    // Overwrites the min and max given to ranged above, while res and def stay. It has to come
    // before the signed ranges of 11, 14 and 15, which it would otherwise wipe out, and before
    // selector 9 is added, whose values are 24 bytes long.
    for (auto& [sel, c] : xu) {
        (void)sel;
        c.min = le(0, 2);
        c.max = le(255, 2);  // the tuning unit reports byte ranges
    }
    xu[11].min = {0xFD, 0};  // exposure compensation -3 .. 3, one signed byte
    xu[11].max = {3, 0};
    // The colour gains are signed bytes too: -10 to 10 (0 to 10 is what
    // automatic white balance leaves them).
    for (uint8_t sel : {14, 15}) {
        xu[sel].min = {0xF6, 0};
        xu[sel].max = {10, 0};
    }
    Control info;
    info.info = 0x01;  // GET only
    info.cur.assign(24, 0);
    // At most 23 characters are copied into the 24 zeroed bytes, so the text ends in at least one
    // zero. The default text has 17 characters and leaves 7.
    std::memcpy(info.cur.data(), facts_.deviceInfoText.data(), std::min<size_t>(23, facts_.deviceInfoText.size()));
    info.min = info.max = info.res = info.def = info.cur;
    xu[9] = info;
}

// The reset thread uses this object, so it must have ended before the members go; destroying a
// joinable std::thread would also terminate the program. Setting stopping_ under resetMutex_ makes
// sure the waiting thread cannot miss it, and the notify cuts its wait short.
VirtualCamera::~VirtualCamera() {
    {
        std::lock_guard<std::mutex> lock(resetMutex_);
        stopping_ = true;
    }
    resetCv_.notify_all();
    if (resetThread_.joinable()) resetThread_.join();
}

CameraFacts VirtualCamera::facts() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return facts_;
}

void VirtualCamera::setFacts(const CameraFacts& f) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    facts_ = f;
    auto& info = units_[16][9];
    // Clearing first keeps the tail of a longer old text from showing behind a shorter new one.
    // The control keeps its length.
    std::fill(info.cur.begin(), info.cur.end(), 0);
    std::memcpy(info.cur.data(), f.deviceInfoText.data(), std::min(info.cur.size() - 1, f.deviceInfoText.size()));
    info.min = info.max = info.res = info.def = info.cur;
}

bool VirtualCamera::attached() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return attached_;
}

uint64_t VirtualCamera::generation() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return generation_;
}

// Tests both under one lock; separate calls to attached() and generation() could fall on either
// side of a reset.
bool VirtualCamera::attachedAs(uint64_t generation) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return attached_ && generation_ == generation;
}

void VirtualCamera::setAttached(bool on) {
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        // Setting the state it already has changes nothing: the generation stays and no listener
        // is called.
        if (attached_ == on) return;
        attached_ = on;
        // Counts on leaving and on returning, so the first reset takes it from 1 through 2 to 3,
        // and a handle made at 1 does not match again.
        ++generation_;
        if (on) {
            for (auto& [unit, h] : handlers_) {
                (void)unit;
                h->onReset(*this);
            }
        }
    }
    // Called after the lock above is released, so that listeners do not run under the lock taken
    // here.
    notifyPresence(on);
}

// Works on a copy of the listeners, so one of them may add or remove listeners during its call
// without upsetting the loop. Such a change takes effect from the next notification.
void VirtualCamera::notifyPresence(bool on) {
    std::map<int, PresenceListener> ls;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        ls = listeners_;
    }
    for (auto& [id, l] : ls) {
        (void)id;
        l(*this, on);
    }
}

int VirtualCamera::addPresenceListener(PresenceListener l) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    int id = nextListener_++;
    listeners_[id] = std::move(l);
    return id;
}

void VirtualCamera::removePresenceListener(int id) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    listeners_.erase(id);
}

// Waits for an earlier reset to finish, detaches the camera in the calling thread, then leaves the
// return to a new thread. Do not call it from onReturn or from a listener run by that thread,
// which would join itself, nor with the camera's mutex held, as the earlier thread may need it to
// attach. Unit handlers go through runAfterRequest for this reason.
void VirtualCamera::resetAndReturn(std::chrono::milliseconds away, std::function<void(VirtualCamera&)> onReturn) {
    std::thread previous;
    {
        std::lock_guard<std::mutex> lock(resetMutex_);
        previous = std::move(resetThread_);
    }
    // Joined without resetMutex_, because the earlier thread needs that mutex for its wait.
    if (previous.joinable()) previous.join();
    setAttached(false);
    std::lock_guard<std::mutex> lock(resetMutex_);
    // Started while resetMutex_ is held, so the new thread cannot get past its first lock before
    // resetThread_ has been assigned.
    resetThread_ = std::thread([this, away, onReturn = std::move(onReturn)] {
        {
            std::unique_lock<std::mutex> l(resetMutex_);
            // True means the camera is being destroyed, and the thread ends without attaching.
            // When the time runs out the predicate is still false and the return goes ahead; a
            // spurious wake-up just resumes the wait.
            if (resetCv_.wait_for(l, away, [this] { return stopping_; })) return;
        }
        if (onReturn) onReturn(*this);
        setAttached(true);
    });
}

void VirtualCamera::setUnitHandler(uint8_t unit, std::shared_ptr<UnitHandler> h) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    handlers_[unit] = std::move(h);
}

std::shared_ptr<UnitHandler> VirtualCamera::unitHandler(uint8_t unit) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = handlers_.find(unit);
    return it == handlers_.end() ? nullptr : it->second;
}

void VirtualCamera::setFaultHook(FaultHook h) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    faultHook_ = std::move(h);
}

// Works once: the entry is erased when its request arrives. The next request has index
// requestIndex() + 1, and an index already passed does not come up again.
void VirtualCamera::failRequestAt(uint64_t index, int32_t code) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    failAt_[index] = code;
}

uint64_t VirtualCamera::requestIndex() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return index_;
}

void VirtualCamera::setRecording(bool on) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    recording_ = on;
}

std::vector<RecordedRequest> VirtualCamera::requests() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return log_;
}

void VirtualCamera::clearRequests() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    log_.clear();
}

// Hands out a copy taken under the lock. Unlike currentValue it does not bring lens motion up to
// date first.
std::optional<Control> VirtualCamera::control(uint8_t unit, uint8_t selector) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto u = units_.find(unit);
    if (u == units_.end()) return std::nullopt;
    auto c = u->second.find(selector);
    if (c == u->second.end()) return std::nullopt;
    return c->second;
}

void VirtualCamera::setControl(uint8_t unit, uint8_t selector, Control c) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    units_[unit][selector] = std::move(c);
}

// Reading may move the lens, since motion is worked out on demand; hence the const_cast. The call
// to control locks the mutex again, which works because it is recursive. A control that does not
// exist reads as 0.
int64_t VirtualCamera::currentValue(uint8_t unit, uint8_t selector) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const_cast<VirtualCamera*>(this)->integrateMotion(clock_());
    auto c = control(unit, selector);
    return c ? fromLe(c->cur) : 0;
}

void VirtualCamera::setCurrentValue(uint8_t unit, uint8_t selector, int64_t v) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto& c = units_[unit][selector];
    // Keeps the control's length, which later SETs must match. A control that operator[] has just
    // created has no length yet and gets 2 bytes. The value is not checked against min and max.
    c.cur = le(v, c.cur.empty() ? 2 : c.cur.size());
}

void VirtualCamera::setClock(Clock c) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Settles the motion so far on the old clock before the new one takes over and motionSince_
    // restarts from it. Times from two clocks cannot be subtracted, and the lens would jump.
    integrateMotion(clock_());
    clock_ = std::move(c);
    motionSince_ = clock_();
}

TimePoint VirtualCamera::now() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return clock_();
}

PtzPosition VirtualCamera::position() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const_cast<VirtualCamera*>(this)->integrateMotion(clock_());
    return {static_cast<int32_t>(std::lround(pan_)), static_cast<int32_t>(std::lround(tilt_)),
            static_cast<int32_t>(std::lround(zoom_))};
}

// Tells whether a direction is set, not whether the position changes: a lens stopped at its limit
// still counts as moving until its direction is cleared.
bool VirtualCamera::moving() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return panDir_ != 0 || tiltDir_ != 0 || zoomDir_ != 0;
}

// Adds direction times speed times elapsed time to each axis and stops at the limits. Pan at speed
// 4 covers 4 * 10 * 3600 = 144000 units a second, which is 40 degrees; half a second adds 72000,
// and the way from the centre to 612000 takes 4.25 s.
void VirtualCamera::integrateMotion(TimePoint t) {
    // A clock that stands still or goes back moves nothing and leaves motionSince_ as it is.
    if (t <= motionSince_) return;
    double s = std::chrono::duration<double>(t - motionSince_).count();
    motionSince_ = t;
    pan_ = std::clamp(pan_ + panDir_ * panSpeed_ * kPanTiltDegreesPerSpeed * 3600.0 * s, double(-kPanLimit),
                      double(kPanLimit));
    tilt_ = std::clamp(tilt_ + tiltDir_ * tiltSpeed_ * kPanTiltDegreesPerSpeed * 3600.0 * s, double(-kTiltLimit),
                       double(kTiltLimit));
    // Zoom speed 0 with a direction set still moves, at the rate of speed 1: 200 steps a second,
    // so the full range of 500 takes 2.5 s.
    zoom_ = std::clamp(zoom_ + zoomDir_ * std::max(zoomSpeed_, 1) * kZoomStepsPerSpeed * s, double(kZoomMin),
                       double(kZoomMax));
    writeAbsolutePtz(0);
}

// Writes both controls whichever one was set, because setting zoom to 0 also centres pan and tilt.
void VirtualCamera::writeAbsolutePtz(uint8_t) {
    auto& ct = units_[1];
    ct[13].cur = panTilt(static_cast<int32_t>(std::lround(pan_)), static_cast<int32_t>(std::lround(tilt_)));
    ct[11].cur = le(std::lround(zoom_), 2);
}

// Resets the processing unit as well as the tuning unit; the camera terminal keeps its lens, focus
// and exposure. Selector 9 is left out because it holds the device text, not a setting.
void VirtualCamera::resetTuningDefaults() {
    for (auto& [sel, c] : units_[16]) {
        if (sel != 9) c.cur = c.def;
    }
    for (auto& [sel, c] : units_[3]) {
        (void)sel;
        c.cur = c.def;
    }
}

void VirtualCamera::runAfterRequest(std::function<void()> action) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    afterRequest_.push_back(std::move(action));
}

// The queued actions run here, in the caller's thread, after handleLocked has released its lock
// and before the host gets its result.
int32_t VirtualCamera::handle(ControlRequest& req) {
    std::vector<std::function<void()>> after;
    int32_t rc = handleLocked(req, after);
    for (auto& a : after) a();
    return rc;
}

int32_t VirtualCamera::handleLocked(ControlRequest& req, std::vector<std::function<void()>>& after) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ++index_;
    req.wLenDone = 0;
    int32_t rc;
    std::optional<int32_t> fault;
    // A planned failure takes precedence, and the hook is not asked about that request. Both come
    // before the test for presence, so a request made off the bus still counts and uses up its
    // planned failure, though it returns kIOReturnNoDevice.
    if (auto it = failAt_.find(index_); it != failAt_.end()) {
        fault = it->second;
        failAt_.erase(it);
    } else if (faultHook_) {
        fault = faultHook_(req, index_);
    }
    if (!attached_) {
        rc = usb::kIOReturnNoDevice;
    } else if (fault) {
        rc = *fault;
        req.wLenDone = 0;
    } else {
        rc = dispatch(req);
    }
    // Recorded after the request has run, so that the data of a GET is the camera's answer.
    if (recording_) {
        RecordedRequest r;
        r.bmRequestType = req.bmRequestType;
        r.bRequest = req.bRequest;
        r.wValue = req.wValue;
        r.wIndex = req.wIndex;
        r.wLength = req.wLength;
        if (req.pData && req.wLenDone) {
            const auto* p = static_cast<const uint8_t*>(req.pData);
            r.data.assign(p, p + std::min<uint32_t>(req.wLenDone, req.wLength));
        }
        r.rc = rc;
        r.at = clock_();
        log_.push_back(std::move(r));
    }
    // Taken while the mutex is still held, so these are the actions queued up to the end of this
    // request. The list passed in is empty, and the swap leaves the queue empty for the next one.
    after.swap(afterRequest_);
    return rc;
}

// The unit is the high byte of wIndex: 0x0300 addresses unit 3. A plugged-in handler comes first,
// even for a unit number that is built in.
int32_t VirtualCamera::dispatch(ControlRequest& req) {
    uint8_t unit = static_cast<uint8_t>(req.wIndex >> 8);
    // Refused here so that the built-in units can copy up to wLength bytes without testing the
    // pointer again.
    if (req.wLength && !req.pData) return usb::kIOUSBPipeStalled;
    if (auto h = handlers_.find(unit); h != handlers_.end()) return h->second->handle(*this, req);
    if (unit == 15) return handleRelative(req);
    auto u = units_.find(unit);
    if (u == units_.end()) return usb::kIOUSBPipeStalled;
    return handleStandard(u->second, req, unit);
}

int32_t VirtualCamera::handleStandard(std::map<uint8_t, Control>& controls, ControlRequest& req, uint8_t unitId) {
    uint8_t sel = static_cast<uint8_t>(req.wValue >> 8);
    if ((req.wValue & 0xFF) != 0) return usb::kIOUSBPipeStalled;
    auto it = controls.find(sel);
    if (it == controls.end()) return usb::kIOUSBPipeStalled;
    Control& c = it->second;
    // These two controls mirror the moving lens, so they are brought up to date before a GET reads
    // them or a SET replaces them.
    if (unitId == 1 && (sel == 11 || sel == 13)) integrateMotion(clock_());
    auto* data = static_cast<uint8_t*>(req.pData);

    if (req.bmRequestType == usb::kRequestTypeGet) {
        if (auto rc = answerLengthOrInfo(req, c.len(), c.info)) return *rc;
        const auto* f = field(c, req.bRequest);
        if (!f) return usb::kIOUSBPipeStalled;
        // Only the current value depends on the GET bit; min, max, res and def are answered
        // without it.
        if (req.bRequest == usb::UVC_GET_CUR && !(c.info & 0x01)) return usb::kIOUSBPipeStalled;
        // A GET shorter than the control stalls; a longer one gets the
        // control's bytes (a short reply).
        if (req.wLength < f->size()) return usb::kIOUSBPipeStalled;
        std::memcpy(data, f->data(), f->size());
        req.wLenDone = static_cast<uint32_t>(f->size());
        return 0;
    }
    if (req.bmRequestType == usb::kRequestTypeSet && req.bRequest == usb::UVC_SET_CUR) {
        if (!(c.info & 0x02)) return usb::kIOUSBPipeStalled;
        // A SET must have exactly the control's length, while a GET may ask for more.
        if (req.wLength != c.len()) return usb::kIOUSBPipeStalled;
        std::vector<uint8_t> v(data, data + req.wLength);
        if (!accepts(unitId, sel, c, v)) return usb::kIOUSBPipeStalled;
        req.wLenDone = req.wLength;
        if (unitId == 1 && sel == 13) {
            // Pan is the low half and tilt the high half. Pan -3600 with tilt 7200 arrives as F0
            // F1 FF FF 20 1C 00 00; the mask yields FFFFF1F0, which is -3600 as a signed 32-bit
            // number, and the shift yields 1C20, which is 7200.
            int64_t both = fromLe(v);
            pan_ = std::clamp<int32_t>(static_cast<int32_t>(both & 0xFFFFFFFF), -kPanLimit, kPanLimit);
            tilt_ = std::clamp<int32_t>(static_cast<int32_t>(both >> 32), -kTiltLimit, kTiltLimit);
            writeAbsolutePtz(sel);
            return 0;
        }
        if (unitId == 1 && sel == 11) {
            zoom_ = static_cast<double>(std::clamp<int64_t>(fromLe(v), kZoomMin, kZoomMax));
            // Zoom 0 is the camera's home position: widest, lens centred.
            if (zoom_ == 0) pan_ = tilt_ = 0;
            // An absolute zoom ends relative motion on all three axes; otherwise the next
            // integration would carry the lens away from the position just set.
            panDir_ = tiltDir_ = zoomDir_ = 0;
            writeAbsolutePtz(sel);
            return 0;
        }
        c.cur = std::move(v);
        // A nonzero first byte triggers the reset. It puts this control back to its default of 0
        // too, so the trigger does not stay set.
        if (unitId == 16 && sel == 23 && c.cur[0] != 0) {
            resetTuningDefaults();
        }
        return 0;
    }
    return usb::kIOUSBPipeStalled;
}

// Selector 14 carries pan direction, pan speed, tilt direction and tilt speed; selector 12 carries
// zoom direction, a byte ignored here, and zoom speed. For example 01 04 FF 02 pans in the
// positive direction at 40 degrees a second and tilts in the negative one at 20. Nothing is kept
// in units_ for this unit: GET_CUR is put together from the motion fields.
int32_t VirtualCamera::handleRelative(ControlRequest& req) {
    uint8_t sel = static_cast<uint8_t>(req.wValue >> 8);
    size_t len;
    if (sel == 14) len = 4;
    else if (sel == 12) len = 3;
    else return usb::kIOUSBPipeStalled;
    auto* data = static_cast<uint8_t*>(req.pData);
    if (req.bmRequestType == usb::kRequestTypeGet) {
        if (auto rc = answerLengthOrInfo(req, len, 0x03)) return *rc;
        if (req.wLength < len) return usb::kIOUSBPipeStalled;
        std::vector<uint8_t> v(len, 0);
        switch (req.bRequest) {
            case usb::UVC_GET_CUR:
                if (sel == 14) v = {static_cast<uint8_t>(panDir_), static_cast<uint8_t>(panSpeed_),
                                    static_cast<uint8_t>(tiltDir_), static_cast<uint8_t>(tiltSpeed_)};
                else v = {static_cast<uint8_t>(zoomDir_), 0, static_cast<uint8_t>(zoomSpeed_)};
                break;
            case usb::UVC_GET_MIN: v = sel == 14 ? std::vector<uint8_t>{0, 1, 0, 1} : std::vector<uint8_t>{0, 0, 0}; break;
            case usb::UVC_GET_MAX: v = sel == 14 ? std::vector<uint8_t>{0, 8, 0, 8} : std::vector<uint8_t>{0, 0, 7}; break;
            case usb::UVC_GET_RES: v = sel == 14 ? std::vector<uint8_t>{0, 1, 0, 1} : std::vector<uint8_t>{0, 0, 1}; break;
            case usb::UVC_GET_DEF: v = sel == 14 ? std::vector<uint8_t>{0, 4, 0, 4} : std::vector<uint8_t>{0, 0, 0}; break;
            default: return usb::kIOUSBPipeStalled;
        }
        std::memcpy(data, v.data(), len);
        req.wLenDone = static_cast<uint32_t>(len);
        return 0;
    }
    if (req.bmRequestType != usb::kRequestTypeSet || req.bRequest != usb::UVC_SET_CUR || req.wLength != len)
        return usb::kIOUSBPipeStalled;
    // A speed above the one GET_MAX reports (pan and tilt 8, zoom 7) stalls.
    if (sel == 14 ? data[1] > 8 || data[3] > 8 : data[2] > 7) return usb::kIOUSBPipeStalled;
    // Only the sign of the byte counts: 01 to 7F give 1, and 80 to FF give -1, which GET_CUR
    // reports as FF.
    auto dir = [](uint8_t b) { return b == 0 ? 0 : (static_cast<int8_t>(b) > 0 ? 1 : -1); };
    // The time up to now belongs to the old direction and speed. Without this step the next
    // integration would apply the new ones to it as well.
    integrateMotion(clock_());
    if (sel == 14) {
        panDir_ = dir(data[0]);
        panSpeed_ = data[1];
        tiltDir_ = dir(data[2]);
        tiltSpeed_ = data[3];
    } else {
        zoomDir_ = dir(data[0]);
        zoomSpeed_ = data[2];
    }
    req.wLenDone = req.wLength;
    return 0;
}

std::shared_ptr<VirtualCamera> makeDemoLikeCamera(CameraFacts facts) {
    auto cam = std::make_shared<VirtualCamera>(std::move(facts));
    installMaintenanceUnit(*cam);
    return cam;
}

std::shared_ptr<VirtualCamera> demoCamera() {
    // The static local is initialised once, even when several threads call this first at the same
    // time, so all callers share one camera.
    static std::shared_ptr<VirtualCamera> cam = [] {
        auto c = makeDemoLikeCamera();
        c->setRecording(false);  // a long-running demo keeps no log
        return c;
    }();
    return cam;
}

}  // namespace quarvel::sim
