/*
 * Runs one GStreamer pipeline that turns a camera and an optional microphone into buffers stamped
 * with absolute clock time and pushes them into the StreamFeed. start() tears down the last run,
 * checks the plugins, builds the branches, sets the pipeline playing and only then installs the
 * key frame handler; stop() undoes this and also cleans up after a failed start(). Buffers leave
 * on GStreamer's streaming threads through forward(). Errors and key frame requests go through
 * Shared, which both callbacks hold weakly, so one that arrives after the capture is gone does
 * nothing.
 */
#include "stream/stream_capture.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <mutex>

#include "media/gst_chain.h"
#include "media/plugins.h"
#include "stream/stream_plugins.h"

namespace quarvel::stream {

namespace {

constexpr const char* kAudioCaps = "audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=2";

GstElement* make(const char* factory) { return media::makeElement(factory); }

}  // namespace

FeedFormat feedFormatFor(const media::CaptureMode& mode, bool audio) {
    FeedFormat f;
    switch (mode.encoding) {
        case media::CaptureMode::Encoding::H264: f.video = FeedFormat::Video::H264; break;
        case media::CaptureMode::Encoding::Mjpeg: f.video = FeedFormat::Video::Mjpeg; break;
        case media::CaptureMode::Encoding::Raw: f.video = FeedFormat::Video::Raw; break;
    }
    f.videoCaps = media::capsTextOf(mode);
    // Byte stream with one access unit per buffer means that each buffer holds one whole coded
    // picture, so a single timestamp describes it.
    if (mode.encoding == media::CaptureMode::Encoding::H264)
        f.videoCaps += ",stream-format=byte-stream,alignment=au";
    f.width = mode.width;
    f.height = mode.height;
    f.rateNum = mode.rateNum;
    f.rateDen = mode.rateDen;
    f.audio = audio;
    if (audio) f.audioCaps = kAudioCaps;
    return f;
}

// What the streaming threads share with the capture.
struct StreamCapture::Shared {
    std::shared_ptr<StreamFeed> feed;
    std::mutex mutex;
    std::function<void(const std::string&)> onFailure;
    // Set by the first error and cleared by start(): when one fault makes several elements post
    // errors, only the first of a run reaches the handler.
    bool failed = false;
    GstElement* videoSink = nullptr;  // for the key frame requests (a reference, under the mutex)

    void setVideoSink(GstElement* sink) {
        std::lock_guard<std::mutex> lock(mutex);
        if (videoSink) gst_object_unref(videoSink);
        videoSink = sink ? GST_ELEMENT(gst_object_ref(sink)) : nullptr;
    }
    ~Shared() { setVideoSink(nullptr); }

    // The handler is copied out and called without the mutex, so it can call setFailureHandler()
    // without a deadlock. It runs on the thread that posted the error; on a streaming thread it
    // must not call stop(), whose change to NULL waits for that very thread.
    void fail(const std::string& why) {
        std::function<void(const std::string&)> handler;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (failed) return;
            failed = true;
            handler = onFailure;
        }
        if (handler) handler(why);
    }
};

StreamCapture::StreamCapture(std::shared_ptr<StreamFeed> feed) : feed_(std::move(feed)) {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
}

StreamCapture::~StreamCapture() { stop(); }

void StreamCapture::setFailureHandler(std::function<void(const std::string&)> handler) {
    // Shared is made by whichever of this and start() comes first, and start() keeps an existing
    // one, so a handler set once serves later runs too.
    if (!shared_) shared_ = std::make_shared<Shared>();
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->onFailure = std::move(handler);
}

namespace {

// Hands each sample to the feed with its time on the clock.
GstFlowReturn forward(GstAppSink* sink, bool video, StreamFeed& feed) {
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) return GST_FLOW_OK;
    GstBuffer* buf = gst_sample_get_buffer(sample);
    const GstSegment* segment = gst_sample_get_segment(sample);
    if (buf && GST_BUFFER_PTS_IS_VALID(buf)) {
        const GstClockTime running = segment ? gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buf))
                                             : GST_BUFFER_PTS(buf);
        // Base time plus running time is the instant on the pipeline's clock: base 1000 s and
        // running 2 s give 1002 s, from which the feed subtracts each media's own base.
        const GstClockTime at = gst_element_get_base_time(GST_ELEMENT(sink)) + running;
        if (video) feed.pushVideo(buf, at);
        else feed.pushAudio(buf, at);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

GstElement* makeFeedSink(StreamFeed* feed, bool video) {
    GstElement* sink = make("appsink");
    if (!sink) return nullptr;
    // Never waits for the clock and never holds the camera back.
    g_object_set(sink, "sync", FALSE, "max-buffers", 2, "drop", TRUE, "enable-last-sample", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = video ? [](GstAppSink* s, gpointer f) { return forward(s, true, *static_cast<StreamFeed*>(f)); }
                                 : [](GstAppSink* s, gpointer f) { return forward(s, false, *static_cast<StreamFeed*>(f)); };
    // The feed goes in as a bare pointer; it stays valid because stop() brings the pipeline to
    // NULL while feed_ still holds it.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, feed, nullptr);
    return sink;
}

}  // namespace

bool StreamCapture::start(const media::CaptureDevice& camera, const media::CaptureMode& mode,
                          const std::optional<media::CaptureDevice>& microphone, std::string* why) {
    stop();
    auto fail = [&](const std::string& text) {
        if (why) *why = text;
        stop();
        return false;
    };
    // A missing plugin is named with its package before anything is built.
    using Kind = media::CaptureDevice::Kind;
    const bool demo = camera.kind == Kind::DemoCamera;
    // Null entries are skipped by the check below. A demo camera in MJPG mode without a microphone
    // asks for "capture", "demo" and "demo-mjpg"; a real camera with a video node asks for
    // "capture" and "camera".
    const char* sourceUse = !demo ? (camera.videoNode.empty() ? nullptr : "camera")  // else the device's own element
                         : mode.encoding == media::CaptureMode::Encoding::H264  ? "demo-h264"
                         : mode.encoding == media::CaptureMode::Encoding::Mjpeg ? "demo-mjpg"
                                                                                : nullptr;
    const char* micUse = !microphone ? nullptr : microphone->kind == Kind::System ? "microphone" : "demo";
    if (const std::string missing = missingServePlugin(
            {"capture", demo ? "demo" : nullptr, sourceUse, microphone ? "capture-sound" : nullptr, micUse});
        !missing.empty())
        return fail(missing);
    if (!shared_) shared_ = std::make_shared<Shared>();
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->failed = false;
    }
    shared_->feed = feed_;
    pipeline_ = GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("stream-capture")));
    // The media's pipelines run on the same clock (see stream_feed.h).
    GstClock* clock = gst_system_clock_obtain();
    // Fixed so that the pipeline cannot choose a clock offered by one of its elements, such as a
    // sound source, whose time could not be compared with the media's base times.
    gst_pipeline_use_clock(GST_PIPELINE(pipeline_), clock);
    gst_object_unref(clock);

    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_set_sync_handler(
        bus,
        [](GstBus*, GstMessage* msg, gpointer data) -> GstBusSyncReply {
            if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
                GError* err = nullptr;
                gst_message_parse_error(msg, &err, nullptr);
                const std::string text = err ? err->message : "unknown error";
                if (err) g_error_free(err);
                if (auto shared = static_cast<std::weak_ptr<Shared>*>(data)->lock()) shared->fail(text);
            }
            // The handler runs in the posting thread, so no main loop is needed. Dropping every
            // message keeps the bus queue from growing, and a dropped message is the handler's to
            // unref.
            gst_message_unref(msg);
            return GST_BUS_DROP;
        },
        new std::weak_ptr<Shared>(shared_), [](gpointer data) { delete static_cast<std::weak_ptr<Shared>*>(data); });
    gst_object_unref(bus);

    GstElement* source = camera.makeSource(mode);
    GstElement* fix = make("capsfilter");
    GstElement* videoSink = makeFeedSink(feed_.get(), true);
    if (!source) return fail("the camera has no source");
    // The filter takes its caps from the feed's format, not from `mode`, so the feed must have
    // been built with feedFormatFor() for this same mode.
    if (fix) media::setCapsText(fix, feed_->format().videoCaps.c_str());
    if (!media::addChain(pipeline_, {source, fix, videoSink}))
        return fail("the camera does not stream " + media::describe(mode));
    shared_->setVideoSink(videoSink);

    if (microphone) {
        GstElement* mic = microphone->makeSource();
        GstElement* convert = make("audioconvert");
        GstElement* resample = make("audioresample");
        GstElement* raw = make("capsfilter");
        GstElement* audioSink = makeFeedSink(feed_.get(), false);
        if (raw) media::setCapsText(raw, kAudioCaps);
        if (!media::addChain(pipeline_, {mic, convert, resample, raw, audioSink})) return fail("cannot open the camera's microphone");
    }
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return fail("the camera cannot be opened (another program may use it)");

    // A client that joins asks for a key frame: the camera's encoder (one
    // that takes the request upstream, as x264 and the demo's do) starts a
    // new picture group at once.
    std::weak_ptr<Shared> weak = shared_;
    feed_->setKeyFrameHandler([weak] {
        auto shared = weak.lock();
        if (!shared) return;
        GstPad* pad = nullptr;
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            // The pad's own reference lets the event go out after the mutex is released, even if
            // stop() drops the sink meanwhile.
            if (shared->videoSink) pad = gst_element_get_static_pad(shared->videoSink, "sink");
        }
        if (!pad) return;
        gst_pad_push_event(pad, gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
        gst_object_unref(pad);
    });
    return true;
}

void StreamCapture::stop() {
    // Repeated calls are harmless, as each step checks for null. A handler that requestKeyFrame()
    // has already copied can still run after this line; once the sink is cleared below, it finds
    // none and returns.
    if (feed_) feed_->setKeyFrameHandler(nullptr);
    if (pipeline_) {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
        pipeline_ = nullptr;
    }
    if (shared_) shared_->setVideoSink(nullptr);
}

}  // namespace quarvel::stream
