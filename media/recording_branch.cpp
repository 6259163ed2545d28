// The capture session's recording branch: H.264 and AAC into MP4 or
// Matroska, added to the running tees and finished alone.
#include <gst/gst.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <QFileInfo>
#include <chrono>

#include "media/capture_session.h"
#include "media/capture_session_internal.h"
#include "media/encoders.h"

namespace quarvel::media {

using detail::addChain;
using detail::make;
using detail::setCaps;

namespace {

// The size of the pictures a tee passes on; empty before they flow.
QSize pictureSize(GstElement* tee) {
    QSize size;
    GstPad* sink = gst_element_get_static_pad(tee, "sink");
    if (GstCaps* caps = gst_pad_get_current_caps(sink)) {
        int w = 0, h = 0;
        const GstStructure* s = gst_caps_get_structure(caps, 0);
        if (gst_structure_get_int(s, "width", &w) && gst_structure_get_int(s, "height", &h)) size = QSize(w, h);
        gst_caps_unref(caps);
    }
    gst_object_unref(sink);
    return size;
}

// How long a fragment (MP4) or cluster (Matroska) lasts: what a crash can
// take from the end of a recording.
constexpr guint kFragmentMs = 250;

}  // namespace

RecordingFormat recordingFormatForName(const QString& chosenName) {
    return QFileInfo(chosenName).suffix().compare("mkv", Qt::CaseInsensitive) == 0 ? RecordingFormat::Matroska
                                                                                    : RecordingFormat::Mp4;
}

bool CaptureSession::startRecording(const QString& file, RecordingFormat format, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (!running_ || !pipeline_) return fail("the preview is not running");
    if (recording_) return fail("a recording is in progress");
    if (const QString missing = missingPlugin("recording"); !missing.isEmpty()) return fail(missing);

    auto rec = std::make_unique<Recording>();
    rec->file = file;
    rec->bin = GST_ELEMENT(gst_object_ref_sink(gst_bin_new("recording")));
    auto dropBin = [&](const QString& why) {
        gst_object_unref(rec->bin);
        return fail(why);
    };
    GstElement* mux = make(format == RecordingFormat::Matroska ? "matroskamux" : "mp4mux");
    GstElement* out = make("filesink");
    GstElement* h264 = make("x264enc");
    if (!mux || !out || !h264) {
        for (GstElement* e : {mux, out, h264})
            if (e) gst_object_unref(gst_object_ref_sink(e));
        return dropBin("the H.264 encoder or the muxer is not installed");
    }
    GstElement* vq = make("queue");
    GstElement* scale = make("videoscale");
    GstElement* size = make("capsfilter");
    GstElement* vconv = make("videoconvert");
    GstElement* i420 = make("capsfilter");
    GstElement* vparse = make("h264parse");
    // The camera's size up to 1280x720.
    const QSize picture = recordingSizeFor(pictureSize(videoTee_));
    if (size && !picture.isEmpty())
        setCaps(size, QStringLiteral("video/x-raw,width=%1,height=%2,pixel-aspect-ratio=1/1")
                          .arg(picture.width())
                          .arg(picture.height())
                          .toUtf8()
                          .constData());
    // Most players decode only 4:2:0 8-bit H.264.
    if (i420) setCaps(i420, "video/x-raw,format=I420");
    setLiveH264(h264, 30, 2500);
    // Short fragments (clusters), each written out at once: a recording cut
    // short by a crash keeps all but its last moment.
    if (format == RecordingFormat::Mp4) g_object_set(mux, "fragment-duration", kFragmentMs, nullptr);
    else g_object_set(mux, "max-cluster-duration", static_cast<gint64>(kFragmentMs * GST_MSECOND), nullptr);
    g_object_set(out, "location", QFile::encodeName(file).constData(), "async", FALSE, "buffer-mode",
                 2 /* unbuffered */, nullptr);
    if (!addChain(rec->bin, {vq, scale, size, vconv, i420, h264, vparse, mux, out}))
        return dropBin("cannot build the recording");
    GstPad* vsink = gst_element_get_static_pad(vq, "sink");
    gst_element_add_pad(rec->bin, gst_ghost_pad_new("video", vsink));
    gst_object_unref(vsink);
    if (audioTee_) {
        GstElement* aq = make("queue");
        GstElement* aconv = make("audioconvert");
        GstElement* resample = make("audioresample");
        GstElement* aac = makeAacEncoder();
        GstElement* aparse = make("aacparse");
        if (!aac) {
            for (GstElement* e : {aq, aconv, resample, aparse})
                if (e) gst_object_unref(gst_object_ref_sink(e));
            return dropBin("the AAC encoder is not installed");
        }
        if (!addChain(rec->bin, {aq, aconv, resample, aac, aparse}) || !gst_element_link(aparse, mux))
            return dropBin("cannot build the recording's sound");
        GstPad* asink = gst_element_get_static_pad(aq, "sink");
        gst_element_add_pad(rec->bin, gst_ghost_pad_new("audio", asink));
        gst_object_unref(asink);
    }

    // End-of-stream at the file: everything the muxer wrote is in it.
    GstPad* outSink = gst_element_get_static_pad(out, "sink");
    std::weak_ptr<Shared> weakShared = shared_;
    struct EosWatch {
        std::weak_ptr<Shared> shared;
        std::shared_ptr<Recording::Done> done;
    };
    gst_pad_add_probe(
        outSink, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
        [](GstPad*, GstPadProbeInfo* info, gpointer data) -> GstPadProbeReturn {
            if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) != GST_EVENT_EOS) return GST_PAD_PROBE_OK;
            auto* watch = static_cast<EosWatch*>(data);
            {
                std::lock_guard<std::mutex> lock(watch->done->mutex);
                watch->done->eos = true;
            }
            watch->done->cv.notify_all();
            if (auto shared = watch->shared.lock()) {
                std::lock_guard<std::mutex> lock(shared->mutex);
                shared->post([self = shared->owner, done = watch->done] {
                    if (self->recording_ && self->recording_->done == done) self->closeRecording();
                });
            }
            return GST_PAD_PROBE_OK;
        },
        new EosWatch{weakShared, rec->done}, [](gpointer data) { delete static_cast<EosWatch*>(data); });
    gst_object_unref(outSink);

    gst_bin_add(GST_BIN(pipeline_), rec->bin);
    if (!gst_element_sync_state_with_parent(rec->bin)) {
        gst_element_set_state(rec->bin, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(pipeline_), rec->bin);
        return dropBin("cannot write " + file);
    }

    // The file starts at zero: shift the branch by the running time of now.
    GstClockTime runningTime = 0;
    if (GstClock* clock = gst_element_get_clock(pipeline_)) {
        runningTime = gst_clock_get_time(clock) - gst_element_get_base_time(pipeline_);
        gst_object_unref(clock);
    }
    auto attach = [&](GstElement* tee, const char* ghost) -> GstPad* {
        GstPad* teePad = gst_element_request_pad_simple(tee, "src_%u");
        GstPad* sink = gst_element_get_static_pad(rec->bin, ghost);
        gst_pad_set_offset(teePad, -static_cast<gint64>(runningTime));
        gst_pad_link(teePad, sink);
        gst_object_unref(sink);
        return teePad;
    };
    rec->videoTeePad = attach(videoTee_, "video");
    if (audioTee_) rec->audioTeePad = attach(audioTee_, "audio");
    recording_ = std::move(rec);
    emit recordingStarted(file);
    return true;
}

void CaptureSession::stopRecording() {
    if (recording_) endRecording(false);
}

namespace {

using Sync = std::pair<std::mutex, std::condition_variable>;

// Unlinks a tee's pad from the recording branch between two buffers and, when
// asked, ends the branch's stream there. `pending` counts the pads still to
// be detached.
struct Detach {
    GstPad* sink = nullptr;
    bool eos = false;
    std::shared_ptr<Sync> sync;
    std::shared_ptr<int> pending;
};

void detachWhenIdle(GstPad* teePad, bool eos, const std::shared_ptr<Sync>& sync, const std::shared_ptr<int>& pending) {
    GstPad* sink = gst_pad_get_peer(teePad);
    if (!sink) return;
    {
        std::lock_guard<std::mutex> lock(sync->first);
        ++*pending;
    }
    gst_pad_add_probe(
        teePad, GST_PAD_PROBE_TYPE_IDLE,
        [](GstPad* pad, GstPadProbeInfo*, gpointer data) -> GstPadProbeReturn {
            auto* d = static_cast<Detach*>(data);
            gst_pad_unlink(pad, d->sink);
            if (d->eos) gst_pad_send_event(d->sink, gst_event_new_eos());
            {
                std::lock_guard<std::mutex> lock(d->sync->first);
                --*d->pending;
            }
            d->sync->second.notify_all();
            return GST_PAD_PROBE_REMOVE;
        },
        new Detach{sink, eos, sync, pending},
        [](gpointer data) {
            auto* d = static_cast<Detach*>(data);
            gst_object_unref(d->sink);
            delete d;
        });
}

// Gives the memory the branch freed back to the system. The encoders'
// threads (x264 runs several, and every queue has its own) allocate from
// glibc's per-thread heaps, which keep what is freed for their next
// allocations: without this, each recording leaves a megabyte or so of free
// but resident memory behind.
void releaseFreedHeap() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace

void detail::unlinkWhenIdle(std::initializer_list<GstPad*> teePads) {
    auto sync = std::make_shared<Sync>();
    auto pending = std::make_shared<int>(0);
    for (GstPad* p : teePads)
        if (p && gst_pad_is_linked(p)) detachWhenIdle(p, false, sync, pending);
    std::unique_lock<std::mutex> lock(sync->first);
    sync->second.wait_for(lock, std::chrono::seconds(2), [&] { return *pending == 0; });
}

void CaptureSession::endRecording(bool wait) {
    Recording& rec = *recording_;
    if (!rec.ending) {
        rec.ending = true;
        auto sync = std::make_shared<Sync>();
        auto pending = std::make_shared<int>(0);
        for (GstPad* p : {rec.videoTeePad, rec.audioTeePad})
            if (p) detachWhenIdle(p, true, sync, pending);
    }
    if (!wait) return;
    // Bounded: an encoder that never drains must not hang the window.
    std::unique_lock<std::mutex> lock(rec.done->mutex);
    rec.done->cv.wait_for(lock, std::chrono::seconds(5), [&] { return rec.done->eos; });
    lock.unlock();
    closeRecording();
}

void CaptureSession::closeRecording() {
    if (!recording_) return;
    std::unique_ptr<Recording> rec = std::move(recording_);
    // Off the tees first (at once if the stream already ended there).
    detail::unlinkWhenIdle({rec->videoTeePad, rec->audioTeePad});
    gst_element_set_state(rec->bin, GST_STATE_NULL);
    gst_bin_remove(GST_BIN(pipeline_), rec->bin);
    gst_object_unref(rec->bin);
    if (rec->videoTeePad) {
        gst_element_release_request_pad(videoTee_, rec->videoTeePad);
        gst_object_unref(rec->videoTeePad);
    }
    if (rec->audioTeePad) {
        gst_element_release_request_pad(audioTee_, rec->audioTeePad);
        gst_object_unref(rec->audioTeePad);
    }
    releaseFreedHeap();
    bool eos;
    {
        std::lock_guard<std::mutex> lock(rec->done->mutex);
        eos = rec->done->eos;
    }
    QString error = rec->error;
    if (error.isEmpty() && !eos) error = "the recording did not finish";
    emit recordingFinished(rec->file, error.isEmpty(), error);
}

}  // namespace quarvel::media
