// The camera operations VISCA's commands and inquiries map onto, and their
// one implementation over the control channel (the catalogue's controls, the
// pad's relative moves). Positions and values are in VISCA's units at this
// seam: pan and tilt in 0.1 degree, zoom 0..0x4000, focus 0..0xFFFF,
// brightness on the scale given (0..0x1F or 0..0xFF), drive speeds as VISCA
// sends them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "control_channel/lens_moves.h"
#include "profiles/camera_store.h"
#include "profiles/presets.h"

namespace quarvel {
class UVCCameraControl;
}

namespace quarvel::remote {

// Where a preset's lens position comes from and goes back to: the camera's
// own units (pan and tilt in 1/3600 degree, zoom in its absolute steps, and
// the focus when it is set by hand), as the console's presets keep it.
using LensPosition = profiles::PresetPosition;

struct ViscaVersion {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint8_t firmwareMajor = 0;
    uint8_t firmwareMinor = 0;
};

// What is known of the camera without asking it: what the bridge checks
// before it acknowledges a command.
struct CameraState {
    bool attached = true;  // a camera is there to take requests
    bool busy = false;     // a maintenance transfer (an upgrade) holds it
    // Its ranges, read when it was opened; none until then.
    std::optional<profiles::PresetLimits> limits;
    // Its focus mode as last read or set; none when unknown.
    std::optional<bool> focusAuto;
};

// Every operation reports whether the camera took it (false: not
// executable, e.g. the camera is gone or its channel is busy with a
// maintenance transfer).
class ViscaCamera {
public:
    virtual ~ViscaCamera() = default;

    // Any thread, no camera request.
    virtual CameraState state() { return {}; }
    // The bridge's worker: looks whether the camera is another one than at
    // the last look (the console switched, the camera was lost or found
    // again) and reads the new one's ranges. True when it changed.
    virtual bool refresh() { return false; }

    // Holds the camera for the requests of one command, so that they follow
    // each other. False when something else keeps it busier than `wait` (a
    // long request sequence such as a firmware transfer): the command is then
    // not executable rather than left waiting. release() ends a claim.
    virtual bool claim(std::chrono::milliseconds wait) {
        (void)wait;
        return true;
    }
    virtual void release() {}
    // Between two commands, not claimed: requests of other threads waiting
    // for the camera (the console's own) go first, for at most `limit`.
    virtual void giveWay(std::chrono::microseconds limit) { (void)limit; }

    // The moves run as the input `by` of the lens-move registry (each
    // controller is one): the last input that started a move owns it, and a
    // stop ends only `by`'s own (another input's move goes on, and the stop
    // is done: nothing of `by` moves).
    //
    // A relative pan/tilt move in one write: pan -1 left, 1 right; tilt 1 up,
    // -1 down; 0 holds that axis. Speeds 1..0x18 (pan), 1..0x14 (tilt).
    virtual bool drive(const MoveSource& by, int panDir, int tiltDir, uint8_t panSpeed, uint8_t tiltSpeed) = 0;
    virtual bool stopDrive(const MoveSource& by) = 0;
    // Absolute pan and tilt 0, 0.
    virtual bool home() = 0;
    // In 0.1 degree, clamped to the camera's limits.
    virtual bool panTiltAbsolute(int32_t pan, int32_t tilt) = 0;
    virtual bool panTiltRelative(int32_t pan, int32_t tilt) = 0;
    // Zoom: 1 tele, -1 wide, 0 stop; speed 0..7 onto the camera's
    // relative-zoom speeds, -1 the pad's.
    virtual bool zoomDrive(const MoveSource& by, int dir, int speed = -1) = 0;
    virtual bool zoomDirect(uint16_t position) = 0;
    virtual bool focusAuto(bool on) = 0;
    virtual bool focusToggle() = 0;
    virtual bool focusDirect(uint16_t position) = 0;
    virtual bool whiteBalanceAuto(bool on) = 0;
    virtual bool exposureAuto(bool on) = 0;
    virtual bool brightnessDirect(uint16_t value, uint16_t fullScale) = 0;

    // Presets: the lens as the camera reads it back, and a move there (a
    // recall: it takes the lens as `by`'s, whatever moved stopped first).
    virtual std::optional<LensPosition> lensPosition() = 0;
    virtual bool moveTo(const MoveSource& by, const LensPosition& p) = 0;

    // Inquiries.
    virtual std::optional<uint16_t> zoomPosition() = 0;
    virtual std::optional<bool> focusIsAuto() = 0;
    virtual std::optional<uint16_t> focusPosition() = 0;
    virtual std::optional<uint16_t> brightness(uint16_t fullScale) = 0;
    // In 0.1 degree.
    virtual std::optional<std::pair<int32_t, int32_t>> panTiltPosition() = 0;
    virtual std::optional<ViscaVersion> version() = 0;
};

// The camera the bridge drives: its channel and USB IDs, asked for each
// request (the console's camera may change while the bridge runs).
struct CameraLink {
    std::shared_ptr<UVCCameraControl> channel;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
};
using CameraSource = std::function<CameraLink()>;

// The operations over the control channel: every request through ctrlRead /
// ctrlWrite and the channel's lock, like the console's own panels. Ranges
// (GET_MIN/GET_MAX) are read once per channel.
class CoreViscaCamera : public ViscaCamera {
public:
    explicit CoreViscaCamera(CameraSource source);

    // The channel's lock, taken for the command (and waited for, in short
    // turns, at most `wait`).
    bool claim(std::chrono::milliseconds wait) override;
    void release() override;
    void giveWay(std::chrono::microseconds limit) override;
    CameraState state() override;
    bool refresh() override;

    bool drive(const MoveSource& by, int panDir, int tiltDir, uint8_t panSpeed, uint8_t tiltSpeed) override;
    bool stopDrive(const MoveSource& by) override;
    bool home() override;
    bool panTiltAbsolute(int32_t pan, int32_t tilt) override;
    bool panTiltRelative(int32_t pan, int32_t tilt) override;
    bool zoomDrive(const MoveSource& by, int dir, int speed = -1) override;
    bool zoomDirect(uint16_t position) override;
    bool focusAuto(bool on) override;
    bool focusToggle() override;
    bool focusDirect(uint16_t position) override;
    bool whiteBalanceAuto(bool on) override;
    bool exposureAuto(bool on) override;
    bool brightnessDirect(uint16_t value, uint16_t fullScale) override;
    std::optional<LensPosition> lensPosition() override;
    bool moveTo(const MoveSource& by, const LensPosition& p) override;
    std::optional<uint16_t> zoomPosition() override;
    std::optional<bool> focusIsAuto() override;
    std::optional<uint16_t> focusPosition() override;
    std::optional<uint16_t> brightness(uint16_t fullScale) override;
    std::optional<std::pair<int32_t, int32_t>> panTiltPosition() override;
    std::optional<ViscaVersion> version() override;

private:
    struct Range {
        int64_t min = 0, max = 0;
    };
    struct Ranges {
        std::optional<Range> pan, tilt, zoom, focus, brightness;
        std::optional<int> maxPanSpeed, maxTiltSpeed;  // of the relative pan/tilt control
        std::optional<Range> zoomSpeed;                // the relative zoom's speed byte
    };
    static std::optional<Range> validRange(int64_t min, int64_t max);
    std::shared_ptr<UVCCameraControl> channel();
    // The ranges of this channel (forgotten when the channel changes), each
    // read when first needed.
    Ranges& rangesFor(const std::shared_ptr<UVCCameraControl>& ch);
    struct Scaled;
    static const Scaled kZoom, kFocus, kBrightness;
    std::optional<Range> scalarRange(const std::shared_ptr<UVCCameraControl>& ch, const Scaled& s);
    void readPanTiltLimits(const std::shared_ptr<UVCCameraControl>& ch);
    void readSpeedLimits(const std::shared_ptr<UVCCameraControl>& ch);
    void readZoomSpeeds(const std::shared_ptr<UVCCameraControl>& ch);
    bool writePanTilt(const std::shared_ptr<UVCCameraControl>& ch, int64_t pan, int64_t tilt);
    std::optional<std::pair<int64_t, int64_t>> readPanTilt(const std::shared_ptr<UVCCameraControl>& ch);
    bool writeScaled(const Scaled& s, uint32_t value, uint32_t fullScale);
    std::optional<uint16_t> readScaled(const Scaled& s, uint32_t fullScale);
    // The focus mode this bridge knows of the camera of `ch`.
    void noteFocusAuto(const std::shared_ptr<UVCCameraControl>& ch, std::optional<bool> on);

    CameraSource source_;
    // Guarded by the channel's lock (ctrlLock), which every operation takes
    // around its requests: one lock, one order.
    std::weak_ptr<UVCCameraControl> rangesOf_;
    Ranges ranges_;
    // The worker's: the camera of the last refresh().
    std::shared_ptr<UVCCameraControl> opened_;
    // What state() tells, for the camera it was read from.
    mutable std::mutex stateMutex_;
    std::weak_ptr<UVCCameraControl> stateOf_;
    std::optional<profiles::PresetLimits> limits_;
    std::optional<bool> focusAuto_;
};

// "V9.1.7 SOC:V2.0.1": the major and minor number after the leading V.
bool parseFirmwareVersion(const std::string& text, uint8_t& major, uint8_t& minor);

}  // namespace quarvel::remote
