#include "input/pad_lens.h"

#include "control_channel/uvc_camera_control.h"

namespace quarvel::input {

CorePadLens::CorePadLens(PadCameraSource source) : source_(std::move(source)) {}

std::shared_ptr<UVCCameraControl> CorePadLens::channel() { return source_ ? source_().channel : nullptr; }

PtzSpeedLimits CorePadLens::speedLimits() {
    auto ch = channel();
    if (limitsOf_.lock() != ch) {
        limits_.reset();
        limitsOf_ = ch;
    }
    // A camera that did not answer is asked again at the next move; until
    // then its moves run at the pad's speed.
    if (!limits_ && ch) limits_ = ReadPtzSpeedLimits(ch);
    return limits_.value_or(PtzSpeedLimits{kPadMoveSpeed, kPadMoveSpeed, 0});
}

std::shared_ptr<UVCCameraControl> CorePadLens::moveChannel(std::shared_ptr<UVCCameraControl>& runningOn,
                                                           PtzCommand stop) {
    auto ch = channel();
    if (runningOn && runningOn != ch) SendPtzCommand(runningOn, stop, false, moves_);
    runningOn = ch;
    return ch;
}

bool CorePadLens::panTilt(const PanTiltMove& m) {
    auto ch = moveChannel(panTiltOn_, PtzCommand::Left);
    return ch && SendPanTiltMove(ch, m, moves_) == 0;
}

bool CorePadLens::stopPanTilt() {
    auto ch = panTiltOn_ ? std::exchange(panTiltOn_, nullptr) : channel();
    // The pad's stop: direction 0 on both axes in the one write.
    return SendPtzCommand(ch, PtzCommand::Left, false, moves_) == 0;
}

bool CorePadLens::zoom(int8_t dir, uint8_t speed) {
    auto ch = moveChannel(zoomOn_, PtzCommand::ZoomIn);
    return ch && SendZoomMove(ch, dir, speed, moves_) == 0;
}

bool CorePadLens::stopZoom() {
    auto ch = zoomOn_ ? std::exchange(zoomOn_, nullptr) : channel();
    return SendPtzCommand(ch, PtzCommand::ZoomIn, false, moves_) == 0;
}

bool CorePadLens::home() { return SendPtzCommand(channel(), PtzCommand::Home, true, moves_) == 0; }

void CorePadLens::cameraChanged() {
    limits_.reset();
    limitsOf_.reset();
}

}  // namespace quarvel::input
