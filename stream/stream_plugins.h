// What the serve program loads at run time beside the libraries it links:
// the GStreamer elements of its capture (the camera or the demo camera, the
// microphone), of the media it builds for its clients and of the RTSP
// server's own part of that media, and the device providers that list the
// cameras. No linker sees them (so neither does dpkg-shlibdeps): the package
// quarvel-serve names the Debian packages that ship them
// (stream/CMakeLists.txt), the stream tests check the list against those
// packages and against the elements the pipelines are made of, and a capture
// or a server that lacks one says which one and where it comes from, as the
// console does.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "media/plugins.h"

namespace quarvel::stream {

// Every plugin the serve program needs, by use: "devices", "camera" (a
// camera's video node), "microphone", "demo" (the demo camera's scene and
// tone), "demo-h264" and "demo-mjpg" (its own encoders), "capture" and
// "capture-sound" (what hands the buffers to the feed), "h264" (the
// camera's own H.264 payloaded), "mjpg" and "raw" (decoded and encoded
// once), "sound" (AAC), "server" (the RTSP server's RTP session, its
// senders and receivers).
const std::vector<media::Plugin>& servePlugins();

// The first plugin one of `uses` (null ones skipped) needs that is not
// installed (one of a choice is enough), as a sentence naming it and its
// package; empty when all are there.
std::string missingServePlugin(std::initializer_list<const char*> uses);

}  // namespace quarvel::stream
