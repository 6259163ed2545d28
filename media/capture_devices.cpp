/*
 * Keeps one list of cameras and microphones, fed by GStreamer's device monitor and by the demo
 * camera's presence listener. Their events can arrive on other threads, so they pass through a
 * relay that queues them to the owner's event loop, where the list is changed. Each GstDevice
 * becomes an entry through describe; add drops an entry whose ID is already listed, and
 * removeWhere erases before it emits. An entry can build its own source element, which videoModes
 * opens briefly to learn the modes.
 */
#include "media/capture_devices.h"

#include <gst/gst.h>

#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>

#include "control_channel/unique_id.h"
#include "diagnostics/log.h"
#include "media/audio_devices.h"
#include "media/demo_sources.h"
#include "media/plugins.h"
#include "usb/usb_attributes.h"

namespace quarvel::media {

namespace {

// A null structure, a missing field and a field that is not a string all give "", so callers need
// just one test.
std::string gstString(const GstStructure* s, const char* field) {
    const char* v = s ? gst_structure_get_string(s, field) : nullptr;
    return v ? v : "";
}

// The property is looked up first because g_object_get warns about a name the class does not have.
// The string it returns is a copy, hence the g_free.
std::string stringProperty(GObject* obj, const char* name) {
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(obj), name)) return "";
    gchar* v = nullptr;
    g_object_get(obj, name, &v, nullptr);
    std::string out = v ? v : "";
    g_free(v);
    return out;
}

// Takes a reference of its own, so the caller still has to release the one it holds.
std::shared_ptr<GstDevice> shareDevice(GstDevice* dev) {
    return std::shared_ptr<GstDevice>(GST_DEVICE(gst_object_ref(dev)), [](GstDevice* d) { gst_object_unref(d); });
}

}  // namespace

std::string UsbIdentity::uniqueId() const { return MakeUniqueId(locationId, vendorId, productId); }

std::optional<UsbIdentity> usbIdentityOfVideoNode(const std::string& sysfsRoot, const std::string& nodeName) {
    const auto usb = usb::usbDeviceOfVideoNode(sysfsRoot, nodeName);
    if (!usb) return std::nullopt;
    return UsbIdentity{usb->locationId, usb->vendorId, usb->productId, usb->product, usb->serial};
}

// 18 is the two characters of "0x" plus 16 digits. "v4l2:/dev/video3" fails on length alone. The
// cast matters because isxdigit is undefined for a negative char.
bool isUsbCameraUniqueId(const std::string& uniqueId) {
    if (uniqueId.size() != 18 || uniqueId.compare(0, 2, "0x") != 0) return false;
    return std::all_of(uniqueId.begin() + 2, uniqueId.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// find reports an empty string at position 0 of any name, so without the first test a nameless
// device would match every camera.
bool audioNameMatches(const std::string& cameraName, const std::string& audioName) {
    return !audioName.empty() && cameraName.find(audioName) != std::string::npos;
}

GstElement* CaptureDevice::makeSource() const {
    switch (kind) {
        case Kind::DemoCamera: return makeDemoVideoSource();
        case Kind::DemoMicrophone: return makeDemoAudioSource();
        case Kind::System:
            if (!videoNode.empty()) {
                GstElement* src = makeElement("v4l2src");
                if (src) g_object_set(src, "device", videoNode.c_str(), nullptr);
                return src;
            }
            // Reached by microphones and by cameras whose path did not begin with "/dev/video".
            return gstDevice ? gst_device_create_element(gstDevice.get(), nullptr) : nullptr;
    }
    return nullptr;
}

GstElement* CaptureDevice::makeSource(const CaptureMode& mode) const {
    return kind == Kind::DemoCamera ? makeDemoVideoSource(mode) : makeSource();
}

std::vector<CaptureMode> CaptureDevice::videoModes() const {
    if (kind == Kind::DemoCamera) return demoVideoModes();
    GstElement* source = makeSource();
    if (!source) return {};
    // The new element is floating; sinking it makes this function its owner, so the unref below
    // releases it.
    gst_object_ref_sink(source);
    std::vector<CaptureMode> modes = modesOfOpenedSource(source);
    // modesOfOpenedSource leaves the element in READY, and GStreamer requires the NULL state
    // before the last reference goes. This also closes the device again.
    gst_element_set_state(source, GST_STATE_NULL);
    gst_object_unref(source);
    return modes;
}

// Platform threads (the device monitor's, the virtual camera's reset thread)
// post through the relay; once the owner is gone nothing is posted.
struct CaptureDevices::Relay {
    std::mutex mutex;
    CaptureDevices* owner = nullptr;

    template <class F>
    void post(F f) {
        // The lock is held across the post so that the destructor cannot clear owner between the
        // test and the call. The functor runs later, from the event loop, not under this lock.
        std::lock_guard<std::mutex> lock(mutex);
        if (owner) QMetaObject::invokeMethod(owner, std::move(f), Qt::QueuedConnection);
    }
};

CaptureDevices::CaptureDevices() : CaptureDevices(Options{}) {}

CaptureDevices::CaptureDevices(Options options) : options_(std::move(options)), relay_(std::make_shared<Relay>()) {
    qRegisterMetaType<CaptureDevice>();
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    relay_->owner = this;
    // The callbacks hold the relay weakly: one that outlives this object finds the relay gone or
    // its owner null.
    std::weak_ptr<Relay> relay = relay_;
    demoCamera_ = demoCamera();
    if (demoCamera_) {
        presenceListener_ = demoCamera_->addPresenceListener([relay](bool attached) {
            if (auto r = relay.lock()) {
                r->post([r, attached] {
                    CaptureDevices* self = r->owner;
                    // Tested again on delivery, since the demo may have been switched off after
                    // the event was queued.
                    if (!self || !self->options_.demo) return;
                    if (attached) self->addDemoDevices(true);
                    else self->removeDemoDevices();
                });
            }
        });
    }
    // The first fill is silent because nothing can be connected to the signals yet. The machine's
    // devices go in before the demo's, which sets their order in the list.
    if (options_.system) startMonitor(false);
    if (options_.demo) addDemoDevices(false);
}

// The sources of events are cut off before the monitor is stopped: once owner is null, a message
// arriving during the stop posts nothing.
CaptureDevices::~CaptureDevices() {
    if (demoCamera_) demoCamera_->removePresenceListener(presenceListener_);
    {
        std::lock_guard<std::mutex> lock(relay_->mutex);
        relay_->owner = nullptr;
    }
    stopMonitor();
}

std::optional<CaptureDevice> CaptureDevices::deviceWithId(const std::string& uniqueId) const {
    for (const auto& d : devices_)
        if (d.uniqueId == uniqueId) return d;
    return std::nullopt;
}

std::optional<CaptureDevice> CaptureDevices::audioDeviceFor(const std::string& cameraDisplayName) const {
    for (const auto& d : devices_)
        if (d.hasAudio && audioNameMatches(cameraDisplayName, d.displayName)) return d;
    return std::nullopt;
}

void CaptureDevices::setDemo(bool on) {
    if (on == options_.demo) return;
    options_.demo = on;
    if (on) addDemoDevices(true);
    else removeDemoDevices();
}

void CaptureDevices::setSystemDevices(bool on) {
    if (on == options_.system) return;
    options_.system = on;
    if (on) {
        startMonitor(true);
    } else {
        stopMonitor();
        // Runs after the monitor has stopped; device events still queued then find monitor_ null
        // and are ignored.
        removeWhere([](const CaptureDevice& d) { return d.kind == CaptureDevice::Kind::System; });
    }
}

// IDs stay unique in the list, and the first entry with an ID wins. This also makes it harmless to
// offer the same device twice.
void CaptureDevices::add(CaptureDevice d, bool notify) {
    if (deviceWithId(d.uniqueId)) return;  // a second node of a listed camera
    devices_.push_back(d);
    if (notify) emit deviceConnected(d);
}

void CaptureDevices::removeWhere(const std::function<bool(const CaptureDevice&)>& pred) {
    // Signals wait until the loop is done: a slot may call back and change devices_, which would
    // invalidate the iterator.
    std::vector<CaptureDevice> gone;
    for (auto it = devices_.begin(); it != devices_.end();) {
        if (pred(*it)) {
            gone.push_back(*it);
            it = devices_.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& d : gone) emit deviceDisconnected(d);
}

void CaptureDevices::addDemoDevices(bool notify) {
    // With the camera off the bus nothing is added; the presence listener calls here again when it
    // attaches.
    if (!demoCamera_ || !demoCamera_->attached()) return;
    CaptureDevice cam;
    cam.uniqueId = demoCamera_->uniqueId();
    cam.displayName = demoCamera_->displayName();
    cam.hasVideo = true;
    cam.kind = CaptureDevice::Kind::DemoCamera;
    add(cam, notify);
    CaptureDevice mic;
    mic.uniqueId = kDemoMicrophoneId;
    // Sharing the camera's name is what lets audioDeviceFor pair the two.
    mic.displayName = demoCamera_->displayName();
    mic.hasAudio = true;
    mic.kind = CaptureDevice::Kind::DemoMicrophone;
    add(mic, notify);
}

void CaptureDevices::removeDemoDevices() {
    removeWhere([](const CaptureDevice& d) { return d.kind != CaptureDevice::Kind::System; });
}

std::optional<CaptureDevice> CaptureDevices::describe(GstDevice* dev) const {
    CaptureDevice d;
    d.kind = CaptureDevice::Kind::System;
    d.gstDevice = shareDevice(dev);
    d.hasVideo = gst_device_has_classes(dev, "Video/Source");
    d.hasAudio = gst_device_has_classes(dev, "Audio/Source");
    if (!d.hasVideo && !d.hasAudio) return std::nullopt;
    GstStructure* props = gst_device_get_properties(dev);
    gchar* name = gst_device_get_display_name(dev);
    d.displayName = name ? name : "";
    g_free(name);
    // A flag instead of an early return, so that props is freed below on this path too.
    bool ok = true;
    if (d.hasVideo) {
        std::string path = gstString(props, "device.path");
        // rfind with position 0 is a starts-with test. "/dev/video0" gives the node "video0";
        // another path leaves node empty and videoNode unset.
        std::string node = path.rfind("/dev/video", 0) == 0 ? path.substr(path.rfind('/') + 1) : "";
        if (!node.empty()) d.videoNode = path;
        // The ID comes from the USB device and not from the node, so two nodes of one camera get
        // the same ID and add keeps the first.
        if (auto usb = usbIdentityOfVideoNode(options_.sysfsRoot, node)) {
            d.uniqueId = usb->uniqueId();
            if (!usb->productName.empty()) d.displayName = usb->productName;
        } else {
            d.uniqueId = "v4l2:" + (path.empty() ? d.displayName : path);
        }
    } else {
        // Monitors of sinks are never microphones.
        if (gstString(props, "device.class") == "monitor") ok = false;
        std::string product = gstString(props, "device.product.name");
        std::string description = gstString(props, "device.description");
        if (!product.empty()) d.displayName = product;
        else if (!description.empty()) d.displayName = description;
        // Not every device class has this property. The display name then stands in, and two
        // devices of equal name would share an ID.
        std::string internal = stringProperty(G_OBJECT(dev), "internal-name");
        d.uniqueId = "pulse:" + (internal.empty() ? d.displayName : internal);
    }
    if (props) gst_structure_free(props);
    if (!ok) return std::nullopt;
    return d;
}

void CaptureDevices::addSystemDevice(GstDevice* dev, bool notify) {
    if (auto d = describe(dev)) add(std::move(*d), notify);
}

// Matches by pointer, not by ID. The entry holds a reference, so the address cannot be reused
// while it is listed. A device that add dropped as a duplicate matches nothing here.
void CaptureDevices::removeSystemDevice(GstDevice* dev) {
    removeWhere([dev](const CaptureDevice& d) { return d.gstDevice.get() == dev; });
}

void CaptureDevices::startMonitor(bool notify) {
    if (monitor_) return;
    // A missing plugin is logged and the start goes on with what there is.
    if (const QString missing = missingPlugin("devices"); !missing.isEmpty())
        platformLog("listing cameras and microphones: %s", missing.toUtf8().constData());
    monitor_ = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor_, "Video/Source", nullptr);
    // The sound server's device provider waits half a minute for a server
    // that does not answer: ask it first, with a short timeout.
    if (PulseMixer({.server = "", .timeout = options_.soundServerTimeout}).reachable())
        gst_device_monitor_add_filter(monitor_, "Audio/Source", nullptr);
    GstBus* bus = gst_device_monitor_get_bus(monitor_);
    std::weak_ptr<Relay> weak = relay_;
    // Heap-allocated because the handler outlives this call; the bus deletes it through the
    // destroy function when the handler is replaced or the bus is freed.
    auto* relayRef = new std::weak_ptr<Relay>(weak);
    gst_bus_set_sync_handler(
        bus,
        [](GstBus*, GstMessage* msg, gpointer data) -> GstBusSyncReply {
            auto relay = static_cast<std::weak_ptr<Relay>*>(data)->lock();
            GstDevice* dev = nullptr;
            if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_DEVICE_ADDED) gst_message_parse_device_added(msg, &dev);
            else if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_DEVICE_REMOVED) gst_message_parse_device_removed(msg, &dev);
            if (relay && dev) {
                bool added = GST_MESSAGE_TYPE(msg) == GST_MESSAGE_DEVICE_ADDED;
                // Parsing the message returned a new reference, which held adopts without adding
                // one. It keeps the device alive until the queued functor has run.
                std::shared_ptr<GstDevice> held(dev, [](GstDevice* d) { gst_object_unref(d); });
                relay->post([relay, held, added] {
                    CaptureDevices* self = relay->owner;
                    if (!self || !self->monitor_) return;
                    if (added) self->addSystemDevice(held.get(), true);
                    else self->removeSystemDevice(held.get());
                });
            } else if (dev) {
                gst_object_unref(dev);
            }
            // A sync handler that returns GST_BUS_DROP must release the message itself. Dropping
            // also keeps messages from piling up on a bus that nobody reads.
            gst_message_unref(msg);
            return GST_BUS_DROP;
        },
        relayRef, [](gpointer data) { delete static_cast<std::weak_ptr<Relay>*>(data); });
    gst_object_unref(bus);
    if (!gst_device_monitor_start(monitor_)) {
        // Clearing monitor_ lets a later startMonitor try again.
        gst_object_unref(monitor_);
        monitor_ = nullptr;
        return;
    }
    // The devices present now, in a stable order: cameras first, then
    // microphones, each by ID.
    std::vector<CaptureDevice> found;
    // The handler was installed before the start, so a device may be both in this list and in a
    // queued message. The message is handled after this function, and add then finds the ID
    // listed.
    GList* list = gst_device_monitor_get_devices(monitor_);
    for (GList* l = list; l; l = l->next) {
        if (auto d = describe(GST_DEVICE(l->data))) found.push_back(std::move(*d));
    }
    g_list_free_full(list, gst_object_unref);
    std::stable_sort(found.begin(), found.end(), [](const CaptureDevice& a, const CaptureDevice& b) {
        if (a.hasVideo != b.hasVideo) return a.hasVideo;
        return a.uniqueId < b.uniqueId;
    });
    for (auto& d : found) add(std::move(d), notify);
}

void CaptureDevices::stopMonitor() {
    if (!monitor_) return;
    gst_device_monitor_stop(monitor_);
    GstBus* bus = gst_device_monitor_get_bus(monitor_);
    // Removing the handler also frees the weak pointer that startMonitor allocated for it.
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(monitor_);
    monitor_ = nullptr;
}

}  // namespace quarvel::media
