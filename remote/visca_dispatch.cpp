#include "remote/visca_dispatch.h"

#include <algorithm>
#include <cmath>

namespace quarvel::remote {

namespace {

// Positioning that takes over from a pan/tilt drive.
bool positionsPanTilt(ViscaOp op) {
    switch (op) {
        case ViscaOp::PanTiltHome:
        case ViscaOp::PanTiltReset:
        case ViscaOp::PanTiltAbsolute:
        case ViscaOp::PanTiltRelative: return true;
        default: return false;
    }
}

// What takes over from a focus drive.
bool setsFocus(ViscaOp op) {
    switch (op) {
        case ViscaOp::FocusDirect:
        case ViscaOp::ZoomFocusDirect:
        case ViscaOp::FocusAuto:
        case ViscaOp::FocusToggle:
        case ViscaOp::FocusOnePush: return true;
        default: return false;
    }
}

Bytes versionBytes(const ViscaVersion& v) {
    return {static_cast<uint8_t>(v.vendorId >> 8), static_cast<uint8_t>(v.vendorId),
            static_cast<uint8_t>(v.productId >> 8), static_cast<uint8_t>(v.productId),
            v.firmwareMajor,                        v.firmwareMinor,
            0x02};  // sockets
}

Bytes notExecutable(const ViscaCommand& c) {
    return replyError(isInquiry(c.op) ? 0 : kCommandSocket, kErrNotExecutable);
}

}  // namespace

ViscaDispatcher::TimePoint ViscaDispatcher::now() const {
    return clock_ ? clock_() : std::chrono::steady_clock::now();
}

ViscaDispatcher::Move ViscaDispatcher::runningOf(uint64_t controller, LensAxis axis) const {
    auto it = sources_.find(controller);
    if (controller == 0 || it == sources_.end()) return {};
    return {runsLensMove(*it->second, axis), controller};
}

ViscaDispatcher::Moves ViscaDispatcher::moves() const {
    std::lock_guard<std::mutex> lock(m_);
    return {runningOf(panTiltBy_, LensAxis::PanTilt), runningOf(zoomBy_, LensAxis::Zoom), focusMove_};
}

void ViscaDispatcher::setFocus(bool active, uint64_t owner) {
    std::lock_guard<std::mutex> lock(m_);
    focusMove_ = {active, owner};
    if (!active) focus_.reset();
}

std::shared_ptr<const MoveSource> ViscaDispatcher::sourceOf(uint64_t controller) {
    std::lock_guard<std::mutex> lock(m_);
    auto& s = sources_[controller];
    if (!s) s = std::make_shared<const MoveSource>("the VISCA bridge");
    return s;
}

void ViscaDispatcher::forget(uint64_t controller) {
    std::lock_guard<std::mutex> lock(m_);
    sources_.erase(controller);
}

std::optional<Bytes> ViscaDispatcher::refusal(const ViscaCommand& c, const CameraState& state, bool presetsMayChange,
                                              bool focusModeMayChange) {
    if (!needsCamera(c.op) || isStop(c)) return std::nullopt;
    if (!state.attached || state.busy) return notExecutable(c);
    switch (c.op) {
        case ViscaOp::MemoryRecall: {
            if (presetsMayChange) return std::nullopt;
            auto p = presets_.peek(c.value + kFirstPreset);
            if (!p || (state.limits && !profiles::presetFits(*p, *state.limits, nullptr))) return notExecutable(c);
            return std::nullopt;
        }
        case ViscaOp::FocusFar:
        case ViscaOp::FocusNear:
            // As on VISCA cameras: no focus drive while auto focus is on.
            if (!focusModeMayChange && state.focusAuto.value_or(false)) return notExecutable(c);
            return std::nullopt;
        default: return std::nullopt;
    }
}

// One stop, as the pad sends one: a camera that refuses it is not asked
// again and again (the move is no longer the bridge's to time out; the
// registry keeps it the controller's, whose own stop still reaches it).
void ViscaDispatcher::stopAxis(LensAxis axis) {
    const Moves m = moves();
    const Move& move = axis == LensAxis::PanTilt ? m.panTilt : m.zoom;
    if (!move.active) return;
    const auto by = sourceOf(move.owner);
    if (axis == LensAxis::PanTilt)
        camera_.stopDrive(*by);
    else
        camera_.zoomDrive(*by, 0);
    std::lock_guard<std::mutex> lock(m_);
    (axis == LensAxis::PanTilt ? panTiltBy_ : zoomBy_) = 0;
}

void ViscaDispatcher::stopPanTilt() { stopAxis(LensAxis::PanTilt); }
void ViscaDispatcher::stopZoom() { stopAxis(LensAxis::Zoom); }

// The focus moves only while the worker writes it: ending the steps stops it.
void ViscaDispatcher::stopFocus() { setFocus(false, 0); }

void ViscaDispatcher::stopMovesOf(uint64_t controller) {
    const Moves m = moves();
    if (m.panTilt.active && m.panTilt.owner == controller) stopPanTilt();
    if (m.zoom.active && m.zoom.owner == controller) stopZoom();
    if (m.focus.active && m.focus.owner == controller) stopFocus();
}

void ViscaDispatcher::stopAll() {
    stopPanTilt();
    stopZoom();
    stopFocus();
    // A one push AF still running ends as it would have: in manual focus.
    endOnePush(true);
}

ViscaDispatcher::TimePoint ViscaDispatcher::nextDue() const {
    std::lock_guard<std::mutex> lock(m_);
    TimePoint due = TimePoint::max();
    if (focus_) due = std::min(due, focus_->next);
    if (onePushEnds_) due = std::min(due, *onePushEnds_);
    return due;
}

void ViscaDispatcher::tick() {
    const TimePoint t = now();
    std::optional<TimePoint> onePush;
    bool step = false;
    {
        std::lock_guard<std::mutex> lock(m_);
        onePush = onePushEnds_;
        step = focus_ && t >= focus_->next;
    }
    if (onePush && t >= *onePush) endOnePush(true);
    if (step) stepFocus(t);
}

void ViscaDispatcher::endOnePush(bool switchOff) {
    {
        std::lock_guard<std::mutex> lock(m_);
        if (!onePushEnds_) return;
        onePushEnds_.reset();
    }
    if (!switchOff || !camera_.claim(channelWait_)) return;
    camera_.focusAuto(false);
    camera_.release();
}

bool ViscaDispatcher::startFocus(const ViscaCommand& c, uint64_t controller) {
    // The camera's own mode decides: auto focus leaves the focus to it.
    auto autoFocus = camera_.focusIsAuto();
    if (!autoFocus || *autoFocus) return false;
    auto at = camera_.focusPosition();
    if (!at) return false;
    const int speed = c.speed < 0 ? kStandardFocusSpeed : c.speed;
    FocusDrive f;
    f.dir = c.op == ViscaOp::FocusNear ? 1 : -1;
    f.rate = double(kFocusFullScale) * (speed + 1) / 16.0;
    f.position = *at;
    f.last = now();
    f.next = f.last + kFocusStep;
    std::lock_guard<std::mutex> lock(m_);
    focus_ = f;
    focusMove_ = {true, controller};
    return true;
}

void ViscaDispatcher::stepFocus(TimePoint t) {
    FocusDrive f;
    {
        std::lock_guard<std::mutex> lock(m_);
        if (!focus_) return;
        f = *focus_;
    }
    // A late step (a busy worker) moves as far as the time says, up to a
    // few steps' worth.
    const double dt = std::clamp(std::chrono::duration<double>(t - f.last).count(), 0.0,
                                 4 * std::chrono::duration<double>(kFocusStep).count());
    const double target = std::clamp(f.position + f.dir * f.rate * dt, 0.0, double(kFocusFullScale));
    bool ok = false;
    if (camera_.claim(channelWait_)) {
        ok = camera_.focusDirect(static_cast<uint16_t>(std::lround(target)));
        camera_.release();
    }
    std::lock_guard<std::mutex> lock(m_);
    if (!focus_) return;  // stopped meanwhile
    // At the end of the focus range, or a write the camera refused: the
    // drive is over.
    if (!ok || target <= 0.0 || target >= kFocusFullScale) {
        focus_.reset();
        focusMove_ = {};
        return;
    }
    focus_->position = target;
    focus_->last = t;
    focus_->next = t + kFocusStep;
}

Bytes ViscaDispatcher::run(const ViscaCommand& c, uint64_t controller) {
    const Bytes refused = notExecutable(c);
    switch (c.op) {
        // The presets' store may write a file: the channel is held only for
        // the camera's part.
        case ViscaOp::MemoryReset:
            return presets_.clear(c.value + kFirstPreset) ? replyCompletion(kCommandSocket) : refused;
        case ViscaOp::MemorySet: {
            std::optional<LensPosition> p;
            if (camera_.claim(channelWait_)) {
                p = camera_.lensPosition();
                camera_.release();
            }
            return p && presets_.save(c.value + kFirstPreset, *p) ? replyCompletion(kCommandSocket) : refused;
        }
        case ViscaOp::MemoryRecall: {
            // An empty preset moves nothing and is not executable.
            auto p = presets_.recall(c.value + kFirstPreset);
            if (!p || !camera_.claim(channelWait_)) return refused;
            // The bridge's own moves stop; the recall takes the lens as the
            // controller's (another input's move stops too).
            stopAll();
            const bool ok = camera_.moveTo(*sourceOf(controller), *p);
            camera_.release();
            return ok ? replyCompletion(kCommandSocket) : refused;
        }
        case ViscaOp::FocusStop:
            // No camera request: the steps end.
            stopFocus();
            return replyCompletion(kCommandSocket);
        default: break;
    }
    if (!needsCamera(c.op)) return execute(c, controller);
    if (!camera_.claim(channelWait_)) return refused;
    Bytes reply = execute(c, controller);
    camera_.release();
    return reply;
}

Bytes ViscaDispatcher::execute(const ViscaCommand& c, uint64_t controller) {
    ViscaCamera& cam = camera_;
    // Who moves: the controller's input of the lens-move registry.
    auto driver = [&](uint64_t ViscaDispatcher::*axis) {
        std::lock_guard<std::mutex> lock(m_);
        this->*axis = controller;
    };
    if (positionsPanTilt(c.op)) stopPanTilt();
    if (c.op == ViscaOp::ZoomDirect || c.op == ViscaOp::ZoomFocusDirect) stopZoom();
    if (setsFocus(c.op) || moveAxis(c) == MoveAxis::Focus) stopFocus();
    // A choice of focus mode ends a one push AF where it is.
    if (c.op == ViscaOp::FocusAuto || c.op == ViscaOp::FocusManual || c.op == ViscaOp::FocusToggle) endOnePush(false);

    bool ok = false;
    std::optional<Bytes> data;  // an inquiry's answer
    switch (c.op) {
        // A drive or stop the camera refused leaves the move as it was: a
        // lens still moving keeps its stop rules. A stop of a controller
        // whose move another input took over (or that has none) cuts
        // nothing and is done.
        case ViscaOp::PanTiltDrive:
            if (c.panDir == 0 && c.tiltDir == 0)
                ok = cam.stopDrive(*sourceOf(controller));
            else if ((ok = cam.drive(*sourceOf(controller), c.panDir, c.tiltDir, c.panSpeed, c.tiltSpeed)))
                driver(&ViscaDispatcher::panTiltBy_);
            break;
        case ViscaOp::PanTiltHome:
        case ViscaOp::PanTiltReset: ok = cam.home(); break;
        case ViscaOp::PanTiltAbsolute: ok = cam.panTiltAbsolute(c.pan, c.tilt); break;
        case ViscaOp::PanTiltRelative: ok = cam.panTiltRelative(c.pan, c.tilt); break;
        case ViscaOp::ZoomStop: ok = cam.zoomDrive(*sourceOf(controller), 0); break;
        case ViscaOp::ZoomTele:
        case ViscaOp::ZoomWide:
            if ((ok = cam.zoomDrive(*sourceOf(controller), c.op == ViscaOp::ZoomTele ? 1 : -1, c.speed)))
                driver(&ViscaDispatcher::zoomBy_);
            break;
        case ViscaOp::ZoomDirect: ok = cam.zoomDirect(c.value); break;
        case ViscaOp::ZoomFocusDirect: ok = cam.zoomDirect(c.value) && cam.focusDirect(c.focus); break;
        case ViscaOp::FocusFar:
        case ViscaOp::FocusNear: ok = startFocus(c, controller); break;
        case ViscaOp::FocusAuto: ok = cam.focusAuto(true); break;
        case ViscaOp::FocusManual: ok = cam.focusAuto(false); break;
        case ViscaOp::FocusToggle: ok = cam.focusToggle(); break;
        case ViscaOp::FocusOnePush: {
            // Auto focus on already focuses; else on for a moment, then off.
            auto autoFocus = cam.focusIsAuto();
            if (autoFocus && *autoFocus) {
                std::lock_guard<std::mutex> lock(m_);
                ok = true;
                if (onePushEnds_) onePushEnds_ = now() + kOnePushTime;
            } else if (autoFocus && (ok = cam.focusAuto(true))) {
                std::lock_guard<std::mutex> lock(m_);
                onePushEnds_ = now() + kOnePushTime;
            }
            break;
        }
        case ViscaOp::FocusDirect: ok = cam.focusDirect(c.value); break;
        case ViscaOp::FocusStop:
        case ViscaOp::MemoryReset:
        case ViscaOp::MemorySet:
        case ViscaOp::MemoryRecall: break;  // run() has them
        case ViscaOp::WhiteBalanceAuto: ok = cam.whiteBalanceAuto(true); break;
        case ViscaOp::WhiteBalanceManual: ok = cam.whiteBalanceAuto(false); break;
        case ViscaOp::ExposureAuto: ok = cam.exposureAuto(true); break;
        case ViscaOp::ExposureManual: ok = cam.exposureAuto(false); break;
        case ViscaOp::BrightDirect: ok = cam.brightnessDirect(c.value, kBrightFullScale); break;
        case ViscaOp::BrightnessDirect: ok = cam.brightnessDirect(c.value, kBrightnessFullScale); break;
        case ViscaOp::InqZoomPosition:
            if (auto z = cam.zoomPosition()) putNibbles(data.emplace(), *z);
            break;
        case ViscaOp::InqFocusPosition:
            if (auto f = cam.focusPosition()) putNibbles(data.emplace(), *f);
            break;
        case ViscaOp::InqBright:
        case ViscaOp::InqBrightness:
            if (auto b = cam.brightness(c.op == ViscaOp::InqBright ? kBrightFullScale : kBrightnessFullScale))
                putNibbles(data.emplace(), *b);
            break;
        case ViscaOp::InqFocusMode:
            if (auto a = cam.focusIsAuto()) data = Bytes{static_cast<uint8_t>(*a ? 0x02 : 0x03)};
            break;
        case ViscaOp::InqPanTiltPosition:
            // In the form the controller last sent a position in.
            if (auto pt = cam.panTiltPosition()) {
                putNibbles(data.emplace(), static_cast<uint32_t>(pt->first), c.panNibbles);
                putNibbles(*data, static_cast<uint32_t>(pt->second), 4);
            }
            break;
        case ViscaOp::InqVersion:
            if (auto v = cam.version()) data = versionBytes(*v);
            break;
        case ViscaOp::InqPower: data = Bytes{0x02}; break;  // on
        case ViscaOp::InqPanTiltMaxSpeed: data = Bytes{0x18, 0x14}; break;
        case ViscaOp::PowerOn: ok = true; break;  // a USB camera is always on
        case ViscaOp::PowerOff:
        case ViscaOp::IfClear:
        case ViscaOp::AddressSet:
        case ViscaOp::Cancel: break;  // the bridge's, not the camera's
    }
    if (isInquiry(c.op)) return data ? replyInquiry(*data) : replyError(0, kErrNotExecutable);
    return ok ? replyCompletion(kCommandSocket) : replyError(kCommandSocket, kErrNotExecutable);
}

}  // namespace quarvel::remote
