// The capture session's tap: one more branch on the running tees, whose
// pictures and sound another part of the program takes (the network
// stream), each buffer with its time on the system clock.
//
//   video tee -> queue (leaky) -> videoconvert -> videoscale -> caps -> appsink -> sink
//   audio tee -> queue (leaky) -> audioconvert -> audioresample -> caps -> appsink -> sink
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include "media/capture_session.h"
#include "media/capture_session_internal.h"

namespace quarvel::media {

using detail::addChain;
using detail::make;
using detail::setCaps;

namespace {

using Sinks = detail::TapState;

// A buffer's time on the system clock. The pipeline's clock may be another
// (a microphone's, as PulseAudio's source offers one): its time is moved by
// the two clocks' difference of now, so that pictures and sound keep their
// offset.
uint64_t systemClockTime(GstElement* sink, GstClockTime running) {
    GstClockTime at = gst_element_get_base_time(sink) + running;
    GstClock* clock = gst_element_get_clock(sink);
    if (!clock) return at;
    GstClock* system = gst_system_clock_obtain();
    if (clock != system) at = GstClockTime(gint64(at) + GST_CLOCK_DIFF(gst_clock_get_time(clock), gst_clock_get_time(system)));
    gst_object_unref(system);
    gst_object_unref(clock);
    return at;
}

template <bool Video>
GstFlowReturn handOver(GstAppSink* sink, gpointer data) {
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) return GST_FLOW_OK;
    GstBuffer* buf = gst_sample_get_buffer(sample);
    if (buf && GST_BUFFER_PTS_IS_VALID(buf)) {
        const GstSegment* segment = gst_sample_get_segment(sample);
        const GstClockTime running =
            segment ? gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buf)) : GST_BUFFER_PTS(buf);
        if (GST_CLOCK_TIME_IS_VALID(running)) {
            const uint64_t at = systemClockTime(GST_ELEMENT(sink), running);
            auto& sinks = **static_cast<std::shared_ptr<Sinks>*>(data);
            std::lock_guard<std::mutex> lock(sinks.mutex);
            const auto& to = Video ? sinks.sinks.video : sinks.sinks.audio;
            if (to) to(buf, at);
        }
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// One branch of the tap in `bin`: `convert` then the caps, into an appsink,
// behind a ghost pad named `ghost`.
bool addBranch(GstElement* bin, const char* ghost, std::initializer_list<GstElement*> convert, const std::string& caps,
               bool video, const std::shared_ptr<Sinks>& sinks) {
    GstElement* queue = make("queue");
    GstElement* fix = make("capsfilter");
    GstElement* sink = make("appsink");
    if (!queue || !fix || !sink || !addChain(bin, {queue})) {
        for (GstElement* e : {fix, sink})
            if (e) gst_object_unref(gst_object_ref_sink(e));
        for (GstElement* e : convert)
            if (e) gst_object_unref(gst_object_ref_sink(e));
        return false;
    }
    GstElement* last = queue;
    for (GstElement* e : convert) {
        if (!addChain(bin, {e}) || !gst_element_link(last, e)) return false;
        last = e;
    }
    if (!addChain(bin, {fix, sink}) || !gst_element_link(last, fix)) return false;
    // The camera never waits for the tap: what it cannot take at once goes.
    g_object_set(queue, "leaky", 2 /* downstream */, nullptr);
    if (video) g_object_set(queue, "max-size-buffers", 3, "max-size-bytes", 0, "max-size-time", guint64(0), nullptr);
    setCaps(fix, caps.c_str());
    g_object_set(sink, "sync", FALSE, "async", FALSE, "max-buffers", 8, "drop", TRUE, "enable-last-sample", FALSE,
                 nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = video ? handOver<true> : handOver<false>;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new std::shared_ptr<Sinks>(sinks),
                               [](gpointer data) { delete static_cast<std::shared_ptr<Sinks>*>(data); });
    GstPad* pad = gst_element_get_static_pad(queue, "sink");
    gst_element_add_pad(bin, gst_ghost_pad_new(ghost, pad));
    gst_object_unref(pad);
    return true;
}

}  // namespace

std::optional<CaptureMode> CaptureSession::pictureMode() const {
    if (!videoTee_) return std::nullopt;
    GstPad* pad = gst_element_get_static_pad(videoTee_, "sink");
    GstCaps* caps = gst_pad_get_current_caps(pad);
    gst_object_unref(pad);
    if (!caps) return std::nullopt;
    const std::vector<CaptureMode> modes = captureModesOf(caps);
    gst_caps_unref(caps);
    if (modes.empty()) return std::nullopt;
    return modes.front();
}

bool CaptureSession::startTap(const std::string& videoCaps, const std::string& audioCaps, TapSinks sinks, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (!running_ || !pipeline_) return fail("the preview is not running");
    if (tap_) return fail("the pictures are shared already");
    auto tap = std::make_unique<Tap>();
    tap->sinks->sinks = std::move(sinks);
    tap->bin = GST_ELEMENT(gst_object_ref_sink(gst_bin_new("tap")));
    auto dropBin = [&](const QString& why) {
        gst_object_unref(tap->bin);
        return fail(why);
    };
    if (!addBranch(tap->bin, "video", {make("videoconvert"), make("videoscale")}, videoCaps, true, tap->sinks))
        return dropBin("cannot build the stream's picture");
    if (audioTee_ &&
        !addBranch(tap->bin, "audio", {make("audioconvert"), make("audioresample")}, audioCaps, false, tap->sinks))
        return dropBin("cannot build the stream's sound");
    gst_bin_add(GST_BIN(pipeline_), tap->bin);
    if (!gst_element_sync_state_with_parent(tap->bin)) {
        gst_element_set_state(tap->bin, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(pipeline_), tap->bin);
        return dropBin("cannot start the stream's branch");
    }
    auto attach = [&](GstElement* tee, const char* ghost) -> GstPad* {
        GstPad* teePad = gst_element_request_pad_simple(tee, "src_%u");
        GstPad* sink = gst_element_get_static_pad(tap->bin, ghost);
        gst_pad_link(teePad, sink);
        gst_object_unref(sink);
        return teePad;
    };
    tap->videoTeePad = attach(videoTee_, "video");
    if (audioTee_) tap->audioTeePad = attach(audioTee_, "audio");
    tap_ = std::move(tap);
    return true;
}

void CaptureSession::stopTap() {
    if (!tap_) return;
    std::unique_ptr<Tap> tap = std::move(tap_);
    {
        // A sink being called finishes first; none is called after.
        std::lock_guard<std::mutex> lock(tap->sinks->mutex);
        tap->sinks->sinks = TapSinks();
    }
    detail::unlinkWhenIdle({tap->videoTeePad, tap->audioTeePad});
    gst_element_set_state(tap->bin, GST_STATE_NULL);
    if (pipeline_) gst_bin_remove(GST_BIN(pipeline_), tap->bin);
    gst_object_unref(tap->bin);
    for (auto [tee, pad] : {std::pair{videoTee_, tap->videoTeePad}, std::pair{audioTee_, tap->audioTeePad}}) {
        if (!pad) continue;
        if (tee) gst_element_release_request_pad(tee, pad);
        gst_object_unref(pad);
    }
}

}  // namespace quarvel::media
