// What GStreamer's discoverer finds in a recorded file: its length and
// whether it has a video and an audio stream. Tests of recordings share it.
#pragma once

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <QString>

namespace quarvel::testing {

struct Played {
    double seconds = 0;
    bool video = false;
    bool audio = false;
    int width = 0;  // of the first video stream
    int height = 0;
};

// Nothing found (zero length, no streams) when the file does not play.
inline Played discover(const QString& path) {
    Played p;
    GError* err = nullptr;
    GstDiscoverer* d = gst_discoverer_new(10 * GST_SECOND, &err);
    if (err) g_clear_error(&err);
    if (!d) return p;
    gchar* uri = gst_filename_to_uri(path.toLocal8Bit().constData(), nullptr);
    GstDiscovererInfo* info = gst_discoverer_discover_uri(d, uri, &err);
    g_free(uri);
    if (err) g_error_free(err);
    if (info && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK) {
        p.seconds = double(gst_discoverer_info_get_duration(info)) / double(GST_SECOND);
        GList* v = gst_discoverer_info_get_video_streams(info);
        GList* a = gst_discoverer_info_get_audio_streams(info);
        p.video = v != nullptr;
        if (v) {
            auto* first = GST_DISCOVERER_VIDEO_INFO(v->data);
            p.width = static_cast<int>(gst_discoverer_video_info_get_width(first));
            p.height = static_cast<int>(gst_discoverer_video_info_get_height(first));
        }
        p.audio = a != nullptr;
        gst_discoverer_stream_info_list_free(v);
        gst_discoverer_stream_info_list_free(a);
    }
    if (info) g_object_unref(info);
    g_object_unref(d);
    return p;
}

}  // namespace quarvel::testing
