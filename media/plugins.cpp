/*
 * Keeps a table of the GStreamer features and Qt image writers each use of the console needs, and
 * turns a gap in it into a message naming the package to install. A check walks the entries of one
 * use, asks the GStreamer registry or Qt about each, and reports the first that has neither itself
 * nor its alternative. Separately, makeElement creates elements and records the names asked for,
 * which elementsMade returns; that set is shared between threads under a mutex.
 */
#include "media/plugins.h"

#include <gst/gst.h>

#include <QByteArray>
#include <QImageWriter>
#include <mutex>

namespace quarvel::media {

namespace {

constexpr auto E = PluginKind::Element;
constexpr auto D = PluginKind::DeviceProvider;
constexpr auto I = PluginKind::ImageWriter;

using namespace gst_packages;

// Function-local statics are built on first use, so makeElement does not depend on the order in
// which files initialise their globals.
std::mutex& madeMutex() {
    static std::mutex m;
    return m;
}
std::set<std::string>& made() {
    static std::set<std::string> s;
    return s;
}

// The result points into the given vector, so it is valid only while that vector lives unchanged.
const Plugin* findPlugin(const std::vector<Plugin>& plugins, const std::string& use, PluginKind kind,
                         const std::string& name) {
    for (const Plugin& p : plugins)
        if (use == p.use && p.kind == kind && name == p.name) return &p;
    return nullptr;
}

bool installedOrElse(const Plugin& p) {
    if (isInstalled(p.kind, p.name)) return true;
    return p.orElse && isInstalled(p.kind, p.orElse);
}

QString missingText(const std::vector<Plugin>& plugins, const Plugin& p) {
    const char* what = p.kind == E ? "the GStreamer element" : p.kind == D ? "the GStreamer device provider"
                                                                           : "Qt's image format plugin for";
    if (p.orElse) {
        // The alternative's package comes from its own entry under the same use and kind; without
        // such an entry the text shows "?".
        const Plugin* other = findPlugin(plugins, p.use, p.kind, p.orElse);
        return QStringLiteral("%1 %2 or %3 is not installed (package %4 or %5)")
            .arg(what, p.name, p.orElse, p.package, other ? other->package : "?");
    }
    return QStringLiteral("%1 %2 is not installed (package %3)").arg(what, p.name, p.package);
}

}  // namespace

// The order within a use decides which gap is reported first. Elements are repeated under each use
// that needs them, since lookups match on the use. The two AAC encoders name each other as
// alternatives, so either one satisfies both entries.
const std::vector<Plugin>& consolePlugins() {
    static const std::vector<Plugin> plugins = {
        // The device monitor's cameras and microphones.
        {"devices", D, "v4l2deviceprovider", kGood},
        {"devices", D, "pulsedeviceprovider", kGood},
        // A real camera: its video node, decoded when it sends MJPG, or by
        // whatever fits when its caps name no mode the console knows.
        {"camera", E, "v4l2src", kGood},
        {"camera", E, "jpegdec", kGood},
        {"camera", E, "decodebin", kBase},
        {"microphone", E, "pulsesrc", kGood},
        // The demo camera's test scene and tone.
        {"demo", E, "videotestsrc", kBase},
        {"demo", E, "capsfilter", kCore},
        {"demo", E, "audiotestsrc", kBase},
        {"demo", E, "volume", kBase},
        // The picture: the chosen mode, the tee and the preview frames.
        {"preview", E, "capsfilter", kCore},
        {"preview", E, "videoconvert", kBase},
        {"preview", E, "tee", kCore},
        {"preview", E, "queue", kCore},
        {"preview", E, "appsink", kBase},
        // The microphone's sound, flowing into an idle sink between
        // recordings.
        {"sound", E, "audioconvert", kBase},
        {"sound", E, "audioresample", kBase},
        {"sound", E, "tee", kCore},
        {"sound", E, "queue", kCore},
        {"sound", E, "fakesink", kCore},
        // H.264 and AAC into MP4 or Matroska.
        {"recording", E, "queue", kCore},
        {"recording", E, "videoscale", kBase},
        {"recording", E, "capsfilter", kCore},
        {"recording", E, "videoconvert", kBase},
        {"recording", E, "x264enc", kUgly},
        {"recording", E, "h264parse", kBad},
        {"recording", E, "mp4mux", kGood},
        {"recording", E, "matroskamux", kGood},
        {"recording", E, "filesink", kCore},
        {"recording", E, "audioconvert", kBase},
        {"recording", E, "audioresample", kBase},
        {"recording", E, "avenc_aac", kLibav, "voaacenc"},
        {"recording", E, "voaacenc", kBad, "avenc_aac"},
        {"recording", E, "aacparse", kGood},
        // A recording left unfinished, remuxed into a whole file.
        {"recovery", E, "filesrc", kCore},
        {"recovery", E, "qtdemux", kGood},
        {"recovery", E, "matroskademux", kGood},
        {"recovery", E, "queue", kCore},
        {"recovery", E, "h264parse", kBad},
        {"recovery", E, "aacparse", kGood},
        {"recovery", E, "fakesink", kCore},
        {"recovery", E, "mp4mux", kGood},
        {"recovery", E, "matroskamux", kGood},
        {"recovery", E, "filesink", kCore},
        // Stills by their name: JPEG (Qt's own plugin), PNG (built in),
        // anything else TIFF.
        {"stills", I, "jpeg", "libqt6gui6"},
        {"stills", I, "png", "libqt6gui6"},
        {"stills", I, "tiff", "qt6-image-formats-plugins"},
    };
    return plugins;
}

bool isInstalled(PluginKind kind, const std::string& name) {
    // Image formats are Qt's concern, so this answer comes before GStreamer is touched.
    if (kind == I) return QImageWriter::supportedImageFormats().contains(QByteArray::fromStdString(name));
    // The registry can be searched only after gst_init, and a check may be the first thing to need
    // it.
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    GstPluginFeature* feature = gst_registry_lookup_feature(gst_registry_get(), name.c_str());
    if (!feature) return false;
    // The lookup goes by name alone, so the feature's type is checked too. It returns a reference,
    // which is released after the check.
    const bool ok = kind == E ? GST_IS_ELEMENT_FACTORY(feature) : GST_IS_DEVICE_PROVIDER_FACTORY(feature);
    gst_object_unref(feature);
    return ok;
}

QString missingPlugin(const std::string& use) { return missingPlugin(consolePlugins(), use); }

QString missingPlugin(const std::vector<Plugin>& plugins, const std::string& use) {
    for (const Plugin& p : plugins)
        if (use == p.use && !installedOrElse(p)) return missingText(plugins, p);
    return QString();
}

QString missingImageWriter(const std::string& format) {
    const Plugin* p = findPlugin(consolePlugins(), "stills", I, format);
    // A format without a "stills" entry gives an empty text, just like an installed one.
    return p && !installedOrElse(*p) ? missingText(consolePlugins(), *p) : QString();
}

GstElement* makeElement(const char* factory) {
    {
        // The name is recorded before the attempt, so a factory that fails to make its element is
        // listed too. The inner block releases the lock before the factory runs, which may have to
        // load a plugin.
        std::lock_guard<std::mutex> lock(madeMutex());
        made().insert(factory);
    }
    return gst_element_factory_make(factory, nullptr);
}

std::set<std::string> elementsMade() {
    std::lock_guard<std::mutex> lock(madeMutex());
    // The copy is made while the lock is held, so the caller can walk it freely as other threads
    // add names.
    return made();
}

}  // namespace quarvel::media
