/*
 * Fills a caller's bin with linked elements and turns caps text into an element property.
 */
#include "media/gst_chain.h"

#include <gst/gst.h>

namespace quarvel::media {

bool addChain(GstElement* bin, std::initializer_list<GstElement*> elements) {
    bool ok = true;
    GstElement* last = nullptr;
    for (GstElement* e : elements) {
        // A null fails the chain, but later elements are still added so that the bin owns them.
        if (!e) {
            ok = false;
            continue;
        }
        gst_bin_add(GST_BIN(bin), e);  // the bin owns it from here, linked or not
        if (ok && last && !gst_element_link(last, e)) ok = false;
        last = e;
    }
    return ok;
}

void setCapsText(GstElement* element, const char* caps, const char* property) {
    GstCaps* c = gst_caps_from_string(caps);
    g_object_set(element, property, c, nullptr);
    gst_caps_unref(c);
}

}  // namespace quarvel::media
