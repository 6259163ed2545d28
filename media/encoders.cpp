/*
 * Picks an AAC encoder by trying element names in order of preference, and applies live settings
 * to an x264enc that the caller has already made.
 */
#include "media/encoders.h"

#include <gst/gst.h>

#include <initializer_list>

#include "media/plugins.h"

namespace quarvel::media {

GstElement* makeAacEncoder() {
    for (const char* f : {"avenc_aac", "voaacenc"})
        if (GstElement* e = makeElement(f)) return e;
    return nullptr;
}

void setLiveH264(GstElement* x264enc, int keyInterval, int kbps) {
    g_object_set(x264enc, "tune", 0x4 /* zerolatency */, "speed-preset", 1 /* ultrafast */, "bitrate", kbps,
                 "key-int-max", keyInterval, nullptr);
}

}  // namespace quarvel::media
