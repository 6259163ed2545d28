/*
 * Stands in for camera hardware with a GStreamer device provider whose devices produce test
 * pictures. A test makes devices with makeFakeCamera, whose in-use flag and modes travel as data
 * attached to the GObject until fakeCamCreateElement reads them to build the source. Devices given
 * to setInitialFakeCameras wait in a list shared under a mutex and reach the provider only when it
 * starts, so that call has to come before the start.
 */
#include "fake_device_provider.h"

#include <mutex>
#include <vector>

namespace {

// GObject requires the parent struct as the first member, so that a FakeCam pointer is also a
// valid GstDevice pointer.
struct FakeCam {
    GstDevice parent;
};
struct FakeCamClass {
    GstDeviceClass parent_class;
};
G_DEFINE_TYPE(FakeCam, fake_cam, GST_TYPE_DEVICE)

// A live test picture, or for a camera in use a source that cannot open.
GstElement* fakeCamCreateElement(GstDevice* device, const gchar* name) {
    // Checked before the modes, so a camera in use ignores them. The element itself is created
    // normally; the failure comes when it tries to open the file.
    if (g_object_get_data(G_OBJECT(device), "quarvel-in-use")) {
        GstElement* busy = gst_element_factory_make("filesrc", name);
        if (busy) g_object_set(busy, "location", "/nonexistent/quarvel/camera-in-use", nullptr);
        return busy;
    }
    GstElement* src = gst_element_factory_make("videotestsrc", name);
    if (src) g_object_set(src, "is-live", TRUE, nullptr);
    const auto* modes = static_cast<const char*>(g_object_get_data(G_OBJECT(device), "quarvel-modes"));
    if (!src || !modes) return src;
    // The test picture through the modes alone (JPEG-encoded for MJPG ones).
    GstElement* bin = gst_bin_new(name);
    GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
    GstCaps* caps = gst_caps_from_string(modes);
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    GstElement* last = filter;
    gst_bin_add_many(GST_BIN(bin), src, filter, nullptr);
    // Only the start of the string decides, so the first entry speaks for the whole list:
    // "image/jpeg,width=1280" gives src, jpegenc, filter, while "video/x-raw,width=640" gives src,
    // filter. Either way the filter ends the chain.
    if (g_str_has_prefix(modes, "image/jpeg")) {
        GstElement* encode = gst_element_factory_make("jpegenc", nullptr);
        gst_bin_add(GST_BIN(bin), encode);
        gst_element_link_many(src, encode, filter, nullptr);
    } else {
        gst_element_link(src, filter);
    }
    // The ghost pad makes the bin linkable like a single source element.
    GstPad* pad = gst_element_get_static_pad(last, "src");
    gst_element_add_pad(bin, gst_ghost_pad_new("src", pad));
    gst_object_unref(pad);
    return bin;
}
void fake_cam_class_init(FakeCamClass* klass) { GST_DEVICE_CLASS(klass)->create_element = fakeCamCreateElement; }
void fake_cam_init(FakeCam*) {}

struct FakeProvider {
    GstDeviceProvider parent;
};
struct FakeProviderClass {
    GstDeviceProviderClass parent_class;
};
G_DEFINE_TYPE(FakeProvider, fake_provider, GST_TYPE_DEVICE_PROVIDER)

std::mutex g_mutex;
// Holds one reference to each device; guarded by g_mutex.
std::vector<GstDevice*> g_initial;

gboolean fakeProviderStart(GstDeviceProvider* provider) {
    std::vector<GstDevice*> initial;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        initial = g_initial;
    }
    for (GstDevice* d : initial) gst_device_provider_device_add(provider, GST_DEVICE(gst_object_ref(d)));
    return TRUE;
}

void fakeProviderStop(GstDeviceProvider* provider) {
    // Called under the provider's start lock, which get_devices takes too.
    GST_OBJECT_LOCK(provider);
    // Removing a device changes provider->devices and takes the object lock itself, so the loop
    // walks a copy after unlocking. The copy's own references keep each device alive through its
    // removal.
    GList* devices = g_list_copy_deep(
        provider->devices, [](gconstpointer d, gpointer) -> gpointer { return gst_object_ref(const_cast<gpointer>(d)); },
        nullptr);
    GST_OBJECT_UNLOCK(provider);
    for (GList* l = devices; l; l = l->next) gst_device_provider_device_remove(provider, GST_DEVICE(l->data));
    g_list_free_full(devices, gst_object_unref);
}

// Without a start there are no cameras to list.
GList* fakeProviderProbe(GstDeviceProvider*) { return nullptr; }

void fake_provider_class_init(FakeProviderClass* klass) {
    auto* k = GST_DEVICE_PROVIDER_CLASS(klass);
    k->start = fakeProviderStart;
    k->stop = fakeProviderStop;
    k->probe = fakeProviderProbe;
    gst_device_provider_class_set_static_metadata(k, "Test cameras", "Source/Video", "Cameras a test plugs in",
                                                  "QUARVEL");
}
void fake_provider_init(FakeProvider*) {}

}  // namespace

namespace quarvel::media::testing {

GstDeviceProvider* fakeCameraProvider() {
    static bool registered =
        gst_device_provider_register(nullptr, "quarveltestcameras", GST_RANK_PRIMARY, fake_provider_get_type());
    if (!registered) return nullptr;
    // The factory keeps one provider: the one the monitor starts.
    return gst_device_provider_factory_get_by_name("quarveltestcameras");
}

GstDevice* makeFakeCamera(const std::string& displayName, const std::string& devicePath, bool inUse,
                          const std::string& modes) {
    // The device advertises plain raw video even when its modes are MJPG; the modes shape only the
    // element created from it.
    GstCaps* caps = gst_caps_from_string("video/x-raw");
    GstStructure* props = gst_structure_new("props", "device.path", G_TYPE_STRING, devicePath.c_str(), nullptr);
    auto* dev = GST_DEVICE(g_object_new(fake_cam_get_type(), "display-name", displayName.c_str(), "device-class",
                                        "Video/Source", "caps", caps, "properties", props, nullptr));
    gst_caps_unref(caps);
    gst_structure_free(props);
    if (inUse) g_object_set_data(G_OBJECT(dev), "quarvel-in-use", GINT_TO_POINTER(1));
    // Copied because the device outlives the argument, and freed with the device.
    if (!modes.empty()) g_object_set_data_full(G_OBJECT(dev), "quarvel-modes", g_strdup(modes.c_str()), g_free);
    return dev;
}

bool isFakeCamera(GstDevice* device) { return G_TYPE_CHECK_INSTANCE_TYPE(device, fake_cam_get_type()); }

void setInitialFakeCameras(std::initializer_list<GstDevice*> devices) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The old references go first, so a device passed in again must still be held by the caller.
    for (GstDevice* d : g_initial) gst_object_unref(d);
    g_initial.clear();
    for (GstDevice* d : devices) g_initial.push_back(GST_DEVICE(gst_object_ref(d)));
}

}  // namespace quarvel::media::testing
