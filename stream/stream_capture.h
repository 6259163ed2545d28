// The server's capture pipeline: the camera in the stream's mode (its own
// H.264, MJPG or raw pictures, as they come) and its microphone as raw
// sound, both handed to the feed. Decoding and encoding happen in the
// server's media, once, only while a client watches.
//
//   camera -> mode caps -> appsink  ==> feed
//   microphone -> convert -> resample -> appsink  ==> feed
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "media/capture_devices.h"
#include "media/capture_mode.h"
#include "stream/stream_feed.h"

typedef struct _GstElement GstElement;

namespace quarvel::stream {

// The feed's format for a camera mode (with or without sound).
FeedFormat feedFormatFor(const media::CaptureMode& mode, bool audio);

class StreamCapture {
public:
    explicit StreamCapture(std::shared_ptr<StreamFeed> feed);
    ~StreamCapture();  // stops

    // Starts the camera in `mode` (one of its videoModes) and the
    // microphone, if any. False with `why` when they cannot be started.
    bool start(const media::CaptureDevice& camera, const media::CaptureMode& mode,
               const std::optional<media::CaptureDevice>& microphone, std::string* why);
    void stop();

    // Called once (on a streaming thread) when the capture fails: the
    // camera went away or its driver gave up.
    void setFailureHandler(std::function<void(const std::string& why)> handler);

private:
    struct Shared;
    std::shared_ptr<StreamFeed> feed_;
    std::shared_ptr<Shared> shared_;
    GstElement* pipeline_ = nullptr;
};

}  // namespace quarvel::stream
