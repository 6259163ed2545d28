// What the gamepad does to the camera's lens. Every move it starts and stops
// goes through PadLens, one small interface; CorePadLens sends them with the
// pad's commands of the control channel, as one input of the lens-move
// registry (control_channel/lens_moves.h) shared with the console's pad and
// keys, the presets and the VISCA bridge: the last input that started a move
// owns it, and the gamepad's stop cuts no other input's move.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "control_channel/lens_moves.h"
#include "control_channel/ptz.h"

namespace quarvel {
class UVCCameraControl;
}

namespace quarvel::input {

class PadLens {
public:
    virtual ~PadLens() = default;
    // The camera's fastest speed bytes (read once per camera).
    virtual PtzSpeedLimits speedLimits() = 0;
    // Starts or changes a relative pan/tilt move; it runs until stopPanTilt.
    virtual bool panTilt(const PanTiltMove& m) = 0;
    virtual bool stopPanTilt() = 0;
    // Starts or changes a relative zoom (dir 1 tele, -1 wide); it runs until
    // stopZoom.
    virtual bool zoom(int8_t dir, uint8_t speed) = 0;
    virtual bool stopZoom() = 0;
    virtual bool home() = 0;
    // The camera changed: its speeds are read anew. The moves on the old one
    // were stopped before.
    virtual void cameraChanged() {}
};

// The camera the pad steers now: its channel and its key in cameras.json
// (profiles::cameraKeyAt). Asked for at each command; the console's camera
// may change while the pad is in use.
struct PadCameraLink {
    std::shared_ptr<UVCCameraControl> channel;
    std::string key;
};
using PadCameraSource = std::function<PadCameraLink()>;

// The gamepads' input of the lens-move registry, which the lens and the
// presets' recalls share.
std::shared_ptr<const MoveSource> makeGamepadMoves();

// The moves over the control channel (control_channel/ptz.h), as the input
// `moves`. A stop goes to the camera its move runs on, also after the source
// has moved on to another. Called on the pad's thread only.
class CorePadLens : public PadLens {
public:
    CorePadLens(PadCameraSource source, std::shared_ptr<const MoveSource> moves);

    PtzSpeedLimits speedLimits() override;
    bool panTilt(const PanTiltMove& m) override;
    bool stopPanTilt() override;
    bool zoom(int8_t dir, uint8_t speed) override;
    bool stopZoom() override;
    bool home() override;
    void cameraChanged() override;

private:
    std::shared_ptr<UVCCameraControl> channel();

    PadCameraSource source_;
    std::shared_ptr<const MoveSource> moves_;
    std::weak_ptr<UVCCameraControl> limitsOf_;
    std::optional<PtzSpeedLimits> limits_;
};

}  // namespace quarvel::input
