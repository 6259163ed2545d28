// The capture devices of the machine: cameras (video) and microphones
// (audio), each with a unique ID and a display name, in a stable order (those
// present at the start cameras first and by ID, then as they are plugged in), with connected and disconnected
// notifications delivered on the main thread (the Qt event loop).
//
// On Linux the devices come from GStreamer's device monitor (video and audio
// sources). A USB camera's unique ID is "0x" + 8 hex digits of USB location
// ID + 4 of vendor ID + 4 of product ID, read from the camera's USB device in
// sysfs, so the control channel opened from it reaches the same camera; its
// display name is the product name the USB device reports. Other devices have
// IDs of another form ("v4l2:/dev/video3", "pulse:<source name>",
// "demo:microphone") that isUsbCameraUniqueId tells apart: only a USB
// camera's ID is split into location, vendor and product.
//
// The demo camera (the one installed with setDemoCamera) and its test-tone
// microphone are listed while the demo is on; they leave and return with it.
#pragma once

#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/capture_mode.h"

typedef struct _GstDevice GstDevice;
typedef struct _GstDeviceMonitor GstDeviceMonitor;
typedef struct _GstElement GstElement;

namespace quarvel::media {

class DemoCamera;

struct CaptureDevice {
    enum class Kind { System, DemoCamera, DemoMicrophone };

    std::string uniqueId;
    std::string displayName;
    bool hasVideo = false;
    bool hasAudio = false;

    Kind kind = Kind::System;
    // The platform's device behind a System entry (makes its source element).
    std::shared_ptr<GstDevice> gstDevice;
    // A camera's video node ("/dev/video0"), read with v4l2src whichever
    // provider listed it (another one may offer a source with other pads).
    std::string videoNode;

    bool operator==(const CaptureDevice& o) const { return uniqueId == o.uniqueId; }
    // A new, floating source element for the device (null when it cannot be
    // made): the device's own source, or the demo scene or tone.
    GstElement* makeSource() const;
    // A camera's source for one of its modes (videoModes): the demo camera's
    // source in that mode; a system camera's own source, whose mode a caps
    // filter after it fixes.
    GstElement* makeSource(const CaptureMode& mode) const;
    // The modes a camera offers (its source is opened for a moment to ask);
    // empty when it cannot be opened.
    std::vector<CaptureMode> videoModes() const;
};

// What the USB device above a video node tells about the camera.
struct UsbIdentity {
    uint32_t locationId = 0;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::string productName;  // the USB product string, may be empty
    std::string serial;       // the USB serial number, may be empty
    std::string uniqueId() const;
};

// The USB device that holds the video node `nodeName` ("video0"), found under
// `sysfsRoot` ("/sys" on a running system) by the platform layer. None for a
// node with no USB device above it.
std::optional<UsbIdentity> usbIdentityOfVideoNode(const std::string& sysfsRoot, const std::string& nodeName);

// Whether an ID has the USB camera form, "0x" + 16 hex digits: only such an ID
// is split into location, vendor and product to open a control channel.
bool isUsbCameraUniqueId(const std::string& uniqueId);

// The name rule for a camera's microphone: the first device with audio whose
// display name is contained in the camera's display name (equal included).
// A device without a name never matches.
bool audioNameMatches(const std::string& cameraName, const std::string& audioName);

class CaptureDevices : public QObject {
    Q_OBJECT
public:
    struct Options {
        bool system = true;  // list the machine's devices (device monitor)
        bool demo = false;   // list the demo camera and its microphone
        std::string sysfsRoot = "/sys";
        // The sound server's microphones are listed only when it answers
        // within this time (the device monitor itself would wait for it).
        std::chrono::milliseconds soundServerTimeout{300};
    };
    // Make and use on the main thread.
    CaptureDevices();
    explicit CaptureDevices(Options options);
    ~CaptureDevices() override;

    // The listed devices, in order.
    const std::vector<CaptureDevice>& devices() const { return devices_; }
    std::optional<CaptureDevice> deviceWithId(const std::string& uniqueId) const;
    // The camera's microphone by the name rule, or none.
    std::optional<CaptureDevice> audioDeviceFor(const std::string& cameraDisplayName) const;

    // Lists or unlists the demo devices, notifying as for a plug or unplug.
    void setDemo(bool on);
    bool demo() const { return options_.demo; }
    // Starts or stops following the machine's devices; stopping unlists them.
    void setSystemDevices(bool on);
    bool systemDevices() const { return options_.system; }

signals:
    void deviceConnected(const quarvel::media::CaptureDevice& device);
    void deviceDisconnected(const quarvel::media::CaptureDevice& device);

private:
    void startMonitor(bool notify);
    void stopMonitor();
    void addSystemDevice(GstDevice* dev, bool notify);
    void removeSystemDevice(GstDevice* dev);
    void addDemoDevices(bool notify);
    void removeDemoDevices();
    void add(CaptureDevice d, bool notify);
    void removeWhere(const std::function<bool(const CaptureDevice&)>& pred);
    std::optional<CaptureDevice> describe(GstDevice* dev) const;

    Options options_;
    std::vector<CaptureDevice> devices_;
    GstDeviceMonitor* monitor_ = nullptr;
    struct Relay;
    std::shared_ptr<Relay> relay_;  // hands platform threads' events to the main thread
    std::shared_ptr<DemoCamera> demoCamera_;  // the one installed when the list was made
    int presenceListener_ = 0;
};

}  // namespace quarvel::media

Q_DECLARE_METATYPE(quarvel::media::CaptureDevice)
