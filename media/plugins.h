// What the console loads at run time beside the libraries it links: the
// GStreamer elements and device providers its pipelines are made of, and Qt's
// image format plugins that write stills. No linker sees them (so neither does
// dpkg-shlibdeps): the console package names the Debian packages that ship
// them, and a pipeline that lacks one says which one and where it comes from.
#pragma once

#include <QString>
#include <set>
#include <string>
#include <vector>

typedef struct _GstElement GstElement;

namespace quarvel::media {

enum class PluginKind {
    Element,         // a GStreamer element factory
    DeviceProvider,  // a GStreamer device provider (the device monitor's)
    ImageWriter,     // an image format QImageWriter writes
};

struct Plugin {
    // What needs it: "camera" (a real camera's picture), "microphone",
    // "devices" (listing cameras and microphones), "demo" (the demo camera),
    // "preview", "recording", "recovery" (the remux of a recording left
    // unfinished), "stills".
    const char* use;
    PluginKind kind;
    const char* name;     // the factory, the device provider or the format
    const char* package;  // the Debian package that ships it
    // Another plugin of the same use and kind that serves as well (the two
    // AAC encoders), or null.
    const char* orElse = nullptr;
};

// The Debian packages that ship GStreamer's plugins, as the lists name them.
namespace gst_packages {
inline constexpr const char* kCore = "libgstreamer1.0-0";  // GStreamer's core elements
inline constexpr const char* kBase = "gstreamer1.0-plugins-base";
inline constexpr const char* kGood = "gstreamer1.0-plugins-good";
inline constexpr const char* kBad = "gstreamer1.0-plugins-bad";
inline constexpr const char* kUgly = "gstreamer1.0-plugins-ugly";
inline constexpr const char* kLibav = "gstreamer1.0-libav";
}  // namespace gst_packages

// Every plugin the console's pipelines and stills need.
const std::vector<Plugin>& consolePlugins();

bool isInstalled(PluginKind kind, const std::string& name);

// The first plugin `use` needs that is not installed (one of a choice is
// enough), as a sentence naming it and its package:
// "the GStreamer element x264enc is not installed (package gstreamer1.0-plugins-ugly)".
// Empty when everything `use` needs is there.
QString missingPlugin(const std::string& use);
// The same for another program's list (the serve program's).
QString missingPlugin(const std::vector<Plugin>& plugins, const std::string& use);
// The same for the one image format `format` ("jpeg", "png", "tiff").
QString missingImageWriter(const std::string& format);

// gst_element_factory_make(factory, nullptr), the one way the media layer
// makes an element; the factory is remembered (elementsMade), whether it
// could be made or not.
GstElement* makeElement(const char* factory);
// The factories makeElement was asked for in this process.
std::set<std::string> elementsMade();

}  // namespace quarvel::media
