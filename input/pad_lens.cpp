#include "input/pad_lens.h"

#include "control_channel/uvc_camera_control.h"

namespace quarvel::input {

std::shared_ptr<const MoveSource> makeGamepadMoves() { return std::make_shared<const MoveSource>("the gamepad"); }

CorePadLens::CorePadLens(PadCameraSource source, std::shared_ptr<const MoveSource> moves)
    : source_(std::move(source)), moves_(std::move(moves)) {}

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

// A move on the source's camera of the moment; the registry stops one still
// running on the camera left behind first, and sends each stop where its
// move runs.
bool CorePadLens::panTilt(const PanTiltMove& m) { return SendPanTiltMove(channel(), m, *moves_) == 0; }

// The pad's stop: direction 0 on both axes in the one write.
bool CorePadLens::stopPanTilt() { return SendPtzCommand(channel(), PtzCommand::Left, false, *moves_) == 0; }

bool CorePadLens::zoom(int8_t dir, uint8_t speed) { return SendZoomMove(channel(), dir, speed, *moves_) == 0; }

bool CorePadLens::stopZoom() { return SendPtzCommand(channel(), PtzCommand::ZoomIn, false, *moves_) == 0; }

bool CorePadLens::home() { return SendPtzCommand(channel(), PtzCommand::Home, true, *moves_) == 0; }

void CorePadLens::cameraChanged() {
    limits_.reset();
    limitsOf_.reset();
}

}  // namespace quarvel::input
