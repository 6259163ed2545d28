#include "stream/stream_plugins.h"

namespace quarvel::stream {

namespace {

constexpr auto E = media::PluginKind::Element;
constexpr auto D = media::PluginKind::DeviceProvider;

using namespace media::gst_packages;

}  // namespace

const std::vector<media::Plugin>& servePlugins() {
    static const std::vector<media::Plugin> plugins = {
        // The device monitor's cameras and microphones.
        {"devices", D, "v4l2deviceprovider", kGood},
        {"devices", D, "pulsedeviceprovider", kGood},
        // A real camera by its video node, and its microphone (PulseAudio's
        // element is in -good; gstreamer1.0-pulseaudio is only a name for it).
        {"camera", E, "v4l2src", kGood},
        {"microphone", E, "pulsesrc", kGood},
        // The demo camera's scene and tone, and its own encoders.
        {"demo", E, "videotestsrc", kBase},
        {"demo", E, "capsfilter", kCore},
        {"demo", E, "audiotestsrc", kBase},
        {"demo", E, "volume", kBase},
        {"demo-h264", E, "videoconvert", kBase},
        {"demo-h264", E, "capsfilter", kCore},
        {"demo-h264", E, "x264enc", kUgly},
        {"demo-h264", E, "h264parse", kBad},
        {"demo-mjpg", E, "videoconvert", kBase},
        {"demo-mjpg", E, "capsfilter", kCore},
        {"demo-mjpg", E, "jpegenc", kGood},
        // The capture: the mode's caps and the sinks that hand each buffer
        // to the feed; the sound converted to what the media takes.
        {"capture", E, "capsfilter", kCore},
        {"capture", E, "appsink", kBase},
        {"capture-sound", E, "audioconvert", kBase},
        {"capture-sound", E, "audioresample", kBase},
        {"capture-sound", E, "capsfilter", kCore},
        {"capture-sound", E, "appsink", kBase},
        // The media: the camera's own H.264, or its MJPG or raw picture
        // encoded once; the sound in AAC.
        {"h264", E, "appsrc", kBase},
        {"h264", E, "h264parse", kBad},
        {"h264", E, "rtph264pay", kGood},
        {"mjpg", E, "appsrc", kBase},
        {"mjpg", E, "jpegdec", kGood},
        {"mjpg", E, "videoconvert", kBase},
        {"mjpg", E, "capsfilter", kCore},
        {"mjpg", E, "x264enc", kUgly},
        {"mjpg", E, "h264parse", kBad},
        {"mjpg", E, "rtph264pay", kGood},
        {"raw", E, "appsrc", kBase},
        {"raw", E, "videoconvert", kBase},
        {"raw", E, "capsfilter", kCore},
        {"raw", E, "x264enc", kUgly},
        {"raw", E, "h264parse", kBad},
        {"raw", E, "rtph264pay", kGood},
        {"sound", E, "appsrc", kBase},
        {"sound", E, "audioconvert", kBase},
        {"sound", E, "avenc_aac", kLibav, "voaacenc"},
        {"sound", E, "voaacenc", kBad, "avenc_aac"},
        {"sound", E, "rtpmp4gpay", kGood},
        // What the RTSP server adds to the media: its RTP session, the UDP
        // senders and receivers, and the branches to each kind of client.
        {"server", E, "rtpbin", kGood},
        {"server", E, "udpsrc", kGood},
        {"server", E, "multiudpsink", kGood},
        {"server", E, "tee", kCore},
        {"server", E, "queue", kCore},
        {"server", E, "funnel", kCore},
        {"server", E, "appsink", kBase},
    };
    return plugins;
}

std::string missingServePlugin(std::initializer_list<const char*> uses) {
    for (const char* use : uses)
        if (!use) continue;
        else if (const QString missing = media::missingPlugin(servePlugins(), use); !missing.isEmpty())
            return missing.toStdString();
    return {};
}

}  // namespace quarvel::stream
