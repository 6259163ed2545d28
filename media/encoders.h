// The encoders the recordings and the network stream share: AAC from the
// first installed of FFmpeg's and VisualOn's, and x264 set for live pictures.
#pragma once

typedef struct _GstElement GstElement;

namespace quarvel::media {

// A new AAC encoder (floating), or null when none is installed.
GstElement* makeAacEncoder();

// Sets an x264enc for a live picture: no frame waits for a later one
// (tune=zerolatency, speed-preset=ultrafast), a key frame at least every
// `keyInterval` frames, `kbps` kilobits a second.
void setLiveH264(GstElement* x264enc, int keyInterval, int kbps);

}  // namespace quarvel::media
