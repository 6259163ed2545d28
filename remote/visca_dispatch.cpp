#include "remote/visca_dispatch.h"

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

Bytes versionBytes(const ViscaVersion& v) {
    return {static_cast<uint8_t>(v.vendorId >> 8), static_cast<uint8_t>(v.vendorId),
            static_cast<uint8_t>(v.productId >> 8), static_cast<uint8_t>(v.productId),
            v.firmwareMajor,                        v.firmwareMinor,
            0x02};  // sockets
}

}  // namespace

ViscaDispatcher::Moves ViscaDispatcher::moves() const {
    std::lock_guard<std::mutex> lock(m_);
    return moves_;
}

void ViscaDispatcher::set(Move Moves::*which, bool active, uint64_t owner) {
    std::lock_guard<std::mutex> lock(m_);
    moves_.*which = {active, owner};
}

// One stop, as the pad sends one: a camera that refuses it is not asked
// again and again.
void ViscaDispatcher::stopPanTilt() {
    if (!moves().panTilt.active) return;
    camera_.stopDrive();
    set(&Moves::panTilt, false, 0);
}

void ViscaDispatcher::stopZoom() {
    if (!moves().zoom.active) return;
    camera_.zoomDrive(0);
    set(&Moves::zoom, false, 0);
}

void ViscaDispatcher::stopMovesOf(uint64_t controller) {
    const Moves m = moves();
    if (m.panTilt.active && m.panTilt.owner == controller) stopPanTilt();
    if (m.zoom.active && m.zoom.owner == controller) stopZoom();
}

void ViscaDispatcher::stopAll() {
    stopPanTilt();
    stopZoom();
}

Bytes ViscaDispatcher::run(const ViscaCommand& c, uint64_t controller) {
    const Bytes refused = replyError(isInquiry(c.op) ? 0 : kCommandSocket, kErrNotExecutable);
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
            stopAll();
            const bool ok = camera_.moveTo(*p);
            camera_.release();
            return ok ? replyCompletion(kCommandSocket) : refused;
        }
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
    if (positionsPanTilt(c.op)) stopPanTilt();
    if (c.op == ViscaOp::ZoomDirect) stopZoom();

    bool ok = false;
    std::optional<Bytes> data;  // an inquiry's answer
    switch (c.op) {
        // A drive or stop the camera refused leaves the move as it was: a
        // lens still moving keeps its stop rules.
        case ViscaOp::PanTiltDrive:
            if (c.panDir == 0 && c.tiltDir == 0) {
                if ((ok = cam.stopDrive())) set(&Moves::panTilt, false, 0);
            } else if ((ok = cam.drive(c.panDir, c.tiltDir, c.panSpeed, c.tiltSpeed))) {
                set(&Moves::panTilt, true, controller);
            }
            break;
        case ViscaOp::PanTiltHome:
        case ViscaOp::PanTiltReset: ok = cam.home(); break;
        case ViscaOp::PanTiltAbsolute: ok = cam.panTiltAbsolute(c.pan, c.tilt); break;
        case ViscaOp::PanTiltRelative: ok = cam.panTiltRelative(c.pan, c.tilt); break;
        case ViscaOp::ZoomStop:
            if ((ok = cam.zoomDrive(0))) set(&Moves::zoom, false, 0);
            break;
        case ViscaOp::ZoomTele:
        case ViscaOp::ZoomWide:
            if ((ok = cam.zoomDrive(c.op == ViscaOp::ZoomTele ? 1 : -1))) set(&Moves::zoom, true, controller);
            break;
        case ViscaOp::ZoomDirect: ok = cam.zoomDirect(c.value); break;
        case ViscaOp::FocusAuto: ok = cam.focusAuto(true); break;
        case ViscaOp::FocusManual: ok = cam.focusAuto(false); break;
        case ViscaOp::FocusToggle: ok = cam.focusToggle(); break;
        case ViscaOp::FocusDirect: ok = cam.focusDirect(c.value); break;
        case ViscaOp::MemoryReset:
        case ViscaOp::MemorySet:
        case ViscaOp::MemoryRecall: break;  // run() has them
        case ViscaOp::WhiteBalanceAuto: ok = cam.whiteBalanceAuto(true); break;
        case ViscaOp::WhiteBalanceManual: ok = cam.whiteBalanceAuto(false); break;
        case ViscaOp::ExposureAuto: ok = cam.exposureAuto(true); break;
        case ViscaOp::ExposureManual: ok = cam.exposureAuto(false); break;
        case ViscaOp::BrightnessDirect: ok = cam.brightnessDirect(static_cast<uint8_t>(c.value)); break;
        case ViscaOp::InqZoomPosition:
            if (auto z = cam.zoomPosition()) putNibbles(data.emplace(), *z);
            break;
        case ViscaOp::InqFocusPosition:
            if (auto f = cam.focusPosition()) putNibbles(data.emplace(), *f);
            break;
        case ViscaOp::InqFocusMode:
            if (auto a = cam.focusIsAuto()) data = Bytes{static_cast<uint8_t>(*a ? 0x02 : 0x03)};
            break;
        case ViscaOp::InqPanTiltPosition:
            if (auto pt = cam.panTiltPosition()) {
                putNibbles(data.emplace(), static_cast<uint16_t>(pt->first));
                putNibbles(*data, static_cast<uint16_t>(pt->second));
            }
            break;
        case ViscaOp::InqVersion:
            if (auto v = cam.version()) data = versionBytes(*v);
            break;
        case ViscaOp::InqPower: data = Bytes{0x02}; break;  // on
        case ViscaOp::InqPanTiltMaxSpeed: data = Bytes{0x18, 0x14}; break;
        case ViscaOp::IfClear:
        case ViscaOp::AddressSet:
        case ViscaOp::Cancel: break;  // the bridge's, not the camera's
    }
    if (isInquiry(c.op)) return data ? replyInquiry(*data) : replyError(0, kErrNotExecutable);
    return ok ? replyCompletion(kCommandSocket) : replyError(kCommandSocket, kErrNotExecutable);
}

}  // namespace quarvel::remote
