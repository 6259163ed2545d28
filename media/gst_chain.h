// Small GStreamer helpers every pipeline of the media layer and the stream
// uses: elements added and linked in order, and caps set from text.
#pragma once

#include <initializer_list>

typedef struct _GstElement GstElement;

namespace quarvel::media {

// Adds `elements` to `bin` and links them in order; false when one is
// missing (null) or a link fails. The bin owns every element added, linked
// or not.
bool addChain(GstElement* bin, std::initializer_list<GstElement*> elements);

// Sets the caps property (`property`, "caps" by default) from caps text.
void setCapsText(GstElement* element, const char* caps, const char* property = "caps");

}  // namespace quarvel::media
