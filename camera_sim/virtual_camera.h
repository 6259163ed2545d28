// The virtual camera: the device side of a UVC conference camera with
// pan/tilt/zoom, as the sim backend presents it. It answers the class-specific
// requests of the camera terminal (unit 1), the processing unit (unit 3), the
// relative pan/tilt/zoom unit (15) and the vendor tuning unit (16) the way a
// UVC device does; further units (the maintenance unit 23) plug in as
// UnitHandlers.
//
// Thread-safe: every request runs under the camera's own mutex. Every request
// can be recorded with a timestamp, and a fault hook can make any request fail.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "usb/platform.h"

namespace quarvel::sim {

using TimePoint = std::chrono::steady_clock::time_point;
using Clock = std::function<TimePoint()>;

struct CameraFacts {
    uint16_t vendorId = 0x1209;
    uint16_t productId = 0x0001;
    uint32_t locationId = 0x14200000;
    std::string name = "QUARVEL Pelo8 (demo)";
    std::string serial = "DEMO0001";
    uint16_t bcdDevice = 0x0100;
    std::string model = "P8";
    // Unit 16 selector 9: the device information text (24 bytes on the wire).
    std::string deviceInfoText = "V9.1.7 SOC:V2.0.1";
    // "0x" + 8 hex digits of location + 4 of vendor + 4 of product.
    std::string uniqueId() const;
};

// One request as the camera saw it.
struct RecordedRequest {
    uint8_t bmRequestType = 0;
    uint8_t bRequest = 0;
    uint16_t wValue = 0;
    uint16_t wIndex = 0;
    uint16_t wLength = 0;
    std::vector<uint8_t> data;  // the bytes that moved, either way
    int32_t rc = 0;
    TimePoint at;

    uint8_t unit() const { return static_cast<uint8_t>(wIndex >> 8); }
    uint8_t selector() const { return static_cast<uint8_t>(wValue >> 8); }
};

// A standard or vendor control of the camera: its GET_INFO bits and its
// values, each `len` bytes, little-endian.
struct Control {
    uint8_t info = 0x03;  // supports GET and SET
    std::vector<uint8_t> min, max, res, def, cur;
    size_t len() const { return cur.size(); }
};

class VirtualCamera;

// The device side of a further unit (the maintenance unit). Called under the
// camera's mutex. Returns 0 and sets req.wLenDone, or an error code (a stall).
class UnitHandler {
public:
    virtual ~UnitHandler() = default;
    virtual int32_t handle(VirtualCamera& cam, usb::ControlRequest& req) = 0;
    // The camera came back from a reset: drop any transfer in progress.
    virtual void onReset(VirtualCamera&) {}
};

// Positions of the lens: pan and tilt in 1/3600 degree, zoom in the camera's
// absolute zoom steps.
struct PtzPosition {
    int32_t pan = 0;
    int32_t tilt = 0;
    int32_t zoom = 0;
};

class VirtualCamera {
public:
    explicit VirtualCamera(CameraFacts facts = {});
    ~VirtualCamera();
    VirtualCamera(const VirtualCamera&) = delete;
    VirtualCamera& operator=(const VirtualCamera&) = delete;

    // One control request from the host. 0 on success (req.wLenDone set),
    // usb::kIOUSBPipeStalled for what the camera does not support,
    // usb::kIOReturnNoDevice while it is off the bus.
    int32_t handle(usb::ControlRequest& req);

    CameraFacts facts() const;
    void setFacts(const CameraFacts& f);

    // Presence on the bus. A camera that left and came back is a new device:
    // handles made before (generation()) fail with kIOReturnNoDevice.
    bool attached() const;
    void setAttached(bool on);
    uint64_t generation() const;
    // Attached, and still the device of that generation (one look, for the
    // bus's interfaces on every request).
    bool attachedAs(uint64_t generation) const;
    using PresenceListener = std::function<void(VirtualCamera&, bool attached)>;
    int addPresenceListener(PresenceListener l);
    void removePresenceListener(int id);
    // Leaves the bus now and returns after `away`; `onReturn` runs (under no
    // lock) just before the camera attaches again, to change its facts.
    void resetAndReturn(std::chrono::milliseconds away, std::function<void(VirtualCamera&)> onReturn = {});

    // Further units.
    void setUnitHandler(uint8_t unit, std::shared_ptr<UnitHandler> h);
    std::shared_ptr<UnitHandler> unitHandler(uint8_t unit) const;

    // Misbehaviour: the hook sees every request (with its 1-based index since
    // the camera was made) before the camera does; a code it returns fails the
    // request with that code and nothing else happens.
    using FaultHook = std::function<std::optional<int32_t>(const usb::ControlRequest&, uint64_t index)>;
    void setFaultHook(FaultHook h);
    // The request with this index fails with `code`.
    void failRequestAt(uint64_t index, int32_t code = usb::kIOReturnError);
    uint64_t requestIndex() const;

    // Request log.
    void setRecording(bool on);
    std::vector<RecordedRequest> requests() const;
    void clearRequests();

    // Control state, for tests and the demo scene.
    std::optional<Control> control(uint8_t unit, uint8_t selector) const;
    void setControl(uint8_t unit, uint8_t selector, Control c);
    // The current value as a signed little-endian integer of the control's size.
    int64_t currentValue(uint8_t unit, uint8_t selector) const;
    void setCurrentValue(uint8_t unit, uint8_t selector, int64_t v);

    // Lens motion follows the injectable clock.
    void setClock(Clock c);
    TimePoint now() const;
    PtzPosition position() const;
    bool moving() const;

    // Whether the camera's image is flipped, its style and the like are plain
    // unit-16 values; the demo scene reads them through currentValue.

    // For unit handlers: the camera's mutex is held while they run.
    std::recursive_mutex& mutex() const { return mutex_; }
    // For unit handlers: runs `action` once the current request has returned
    // and the camera's mutex is released (a reset the request set off, which
    // must not happen while the request still holds the camera).
    void runAfterRequest(std::function<void()> action);

private:
    int32_t handleLocked(usb::ControlRequest& req, std::vector<std::function<void()>>& after);
    int32_t dispatch(usb::ControlRequest& req);
    int32_t handleStandard(std::map<uint8_t, Control>& unit, usb::ControlRequest& req, uint8_t unitId);
    int32_t handleRelative(usb::ControlRequest& req);
    void integrateMotion(TimePoint t);
    void writeAbsolutePtz(uint8_t selector);
    void resetTuningDefaults();
    void notifyPresence(bool on);

    mutable std::recursive_mutex mutex_;
    CameraFacts facts_;
    bool attached_ = true;
    uint64_t generation_ = 1;
    std::map<int, PresenceListener> listeners_;
    int nextListener_ = 1;

    std::map<uint8_t, std::map<uint8_t, Control>> units_;  // units 1, 3, 16
    std::map<uint8_t, std::shared_ptr<UnitHandler>> handlers_;

    FaultHook faultHook_;
    std::map<uint64_t, int32_t> failAt_;
    uint64_t index_ = 0;
    bool recording_ = true;
    std::vector<RecordedRequest> log_;
    std::vector<std::function<void()>> afterRequest_;

    Clock clock_;
    // Relative motion: direction (-1, 0, 1) and speed of pan, tilt and zoom
    // since motionSince_.
    int panDir_ = 0, tiltDir_ = 0, zoomDir_ = 0;
    int panSpeed_ = 0, tiltSpeed_ = 0, zoomSpeed_ = 0;
    TimePoint motionSince_;
    double pan_ = 0, tilt_ = 0, zoom_ = 0;

    std::mutex resetMutex_;
    std::condition_variable resetCv_;
    bool stopping_ = false;
    std::thread resetThread_;
};

// Limits of the lens, in the units of PtzPosition.
constexpr int32_t kPanLimit = 612000;   // +-170 degrees
constexpr int32_t kTiltLimit = 108000;  // +-30 degrees
constexpr int32_t kZoomMin = 0;
constexpr int32_t kZoomMax = 500;
// Degrees per second for each speed step of a relative move, zoom steps per
// second for each speed step of a relative zoom.
constexpr double kPanTiltDegreesPerSpeed = 10.0;
constexpr double kZoomStepsPerSpeed = 200.0;

// GET_LEN and GET_INFO of a control of `length` bytes with the capabilities
// `info`, as every unit of the camera answers them; nullopt for any other
// request. A reply stage too short for the answer stalls.
std::optional<int32_t> answerLengthOrInfo(usb::ControlRequest& req, size_t length, uint8_t info);

// The demo camera (its facts are CameraFacts' defaults) with every unit,
// the maintenance unit included; made on first use, one per process.
std::shared_ptr<VirtualCamera> demoCamera();
// A fresh camera with the demo's units (for tests that want their own).
std::shared_ptr<VirtualCamera> makeDemoLikeCamera(CameraFacts facts = {});

}  // namespace quarvel::sim

// The bus the cameras sit on.
#include "camera_sim/sim_bus.h"
