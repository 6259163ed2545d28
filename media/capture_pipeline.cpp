// The capture session's pipeline: the camera in its chosen mode, the preview
// frames, the microphone, the bus and the session's life.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include "diagnostics/log.h"
#include "media/capture_session.h"
#include "media/capture_session_internal.h"
#include "media/demo_camera.h"

namespace quarvel::media {

using detail::addChain;
using detail::make;
using detail::setCaps;

namespace detail {

// Takes only messages of type error. The parse call hands over a GError and a debug string that
// this function must free; the debug text is dropped and only the readable message is returned.
QString errorText(GstMessage* msg) {
    GError* err = nullptr;
    gchar* dbg = nullptr;
    gst_message_parse_error(msg, &err, &dbg);
    QString text = QString::fromUtf8(err ? err->message : "unknown error");
    if (err) g_error_free(err);
    g_free(dbg);
    return text;
}

}  // namespace detail

namespace {

// Links the first video pad decodebin offers to `convert`.
void linkDecodedVideo(GstElement*, GstPad* pad, gpointer convertElement) {
    // A pad has current caps only once they are negotiated; before that the query tells what it
    // could carry, which is enough to tell picture from sound.
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    const bool video =
        caps && g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "video/");
    if (caps) gst_caps_unref(caps);
    GstPad* sink = gst_element_get_static_pad(GST_ELEMENT(convertElement), "sink");
    // decodebin may offer several pads. Once the converter's sink is taken, later video pads stay
    // unlinked, and so do pads that are not video.
    if (video && !gst_pad_is_linked(sink)) gst_pad_link(pad, sink);
    gst_object_unref(sink);
}

}  // namespace

// GStreamer is set up once per process, so a program that has already done it, or a second
// session, skips the call.
CaptureSession::CaptureSession(QObject* parent) : QObject(parent) {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
}

// stop() brings the pipeline down while the members its threads use still exist.
CaptureSession::~CaptureSession() { stop(); }

// A running session is ended first, so a second start() switches cameras. When build() fails
// halfway, teardown() frees whatever was made; running_ is still false then, and no runningChanged
// is emitted for the failed attempt.
bool CaptureSession::start(const CaptureDevice& camera, const std::optional<CaptureDevice>& microphone, QString* error) {
    stop();
    if (!build(camera, microphone, error)) {
        teardown();
        return false;
    }
    running_ = true;
    emit runningChanged(true);
    return true;
}

// source -> mode -> (jpegdec) -> convert -> tee -> queue -> convert -> appsink
bool CaptureSession::buildVideo(const CaptureDevice& camera, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    GstElement* source = camera.makeSource();
    if (!source) return fail("the camera has no source");
    // From here the pipeline owns the source, so the failure returns below need not free it:
    // teardown() drops it with the pipeline.
    gst_bin_add(GST_BIN(pipeline_), source);

    // Empty when the camera lists no raw or MJPG mode; the decodebin path below then takes
    // whatever the source sends.
    mode_ = chooseCaptureMode(modesOfOpenedSource(source));

    GstElement* convert = make("videoconvert");
    videoTee_ = make("tee");
    GstElement* frameQueue = make("queue");
    GstElement* frameConvert = make("videoconvert");
    GstElement* frames = make("appsink");
    // The chain begins at the converter. The source is linked to it afterwards, since what stands
    // between them depends on the mode.
    if (!addChain(pipeline_, {convert, videoTee_, frameQueue, frameConvert, frames}))
        return fail("cannot build the preview");
    if (mode_) {
        platformLog("capture mode: %s", describe(*mode_).c_str());
        GstElement* fix = make("capsfilter");
        if (!addChain(pipeline_, {fix})) return fail("cannot build the preview");
        // Without these caps source and converter would agree on a mode by themselves, which need
        // not be the chosen one.
        setCaps(fix, capsTextOf(*mode_).c_str());
        GstElement* last = fix;
        // Raw frames go from the filter straight to the converter; MJPG needs the decoder between
        // them, and `last` is whichever element ends up feeding the converter.
        if (mode_->encoding == CaptureMode::Encoding::Mjpeg) {
            GstElement* decode = make("jpegdec");
            if (!addChain(pipeline_, {decode}) || !gst_element_link(fix, decode))
                return fail("the JPEG decoder (jpegdec) is not installed");
            last = decode;
        }
        if (!gst_element_link(source, fix) || !gst_element_link(last, convert))
            return fail("cannot read the camera's picture");
    } else {
        GstElement* decode = make("decodebin");
        if (!addChain(pipeline_, {decode}) || !gst_element_link(source, decode))
            return fail("cannot read the camera's picture");
        // decodebin has no output pad until it has seen the stream, so the link to the converter
        // can only be made when the pad appears.
        g_signal_connect(decode, "pad-added", G_CALLBACK(linkDecodedVideo), convert);
    }

    // When two frames are waiting, the oldest is dropped for the next one. A slow preview thus
    // skips frames instead of blocking the tee, which would hold up a recording too.
    g_object_set(frameQueue, "leaky", 2 /* downstream */, "max-size-buffers", 2, nullptr);
    GstCaps* bgrx = gst_caps_from_string("video/x-raw,format=BGRx");
    // Frames are handed over as they come, not at their clock time, and only the newest is kept.
    // BGRx has the byte order of QImage's Format_RGB32 on little-endian machines, so no pixel is
    // converted by hand.
    g_object_set(frames, "caps", bgrx, "sync", FALSE, "max-buffers", 1, "drop", TRUE, nullptr);
    gst_caps_unref(bgrx);
    GstAppSinkCallbacks callbacks{};
    // Runs on a streaming thread. It touches the session only through Shared, under its mutex, and
    // through posted calls.
    callbacks.new_sample = [](GstAppSink* sink, gpointer data) -> GstFlowReturn {
        auto* shared = static_cast<Shared*>(data);
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample) return GST_FLOW_OK;
        GstBuffer* buf = gst_sample_get_buffer(sample);
        GstStructure* st = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
        int w = 0, h = 0;
        gst_structure_get_int(st, "width", &w);
        gst_structure_get_int(st, "height", &h);
        GstMapInfo map;
        if (w > 0 && h > 0 && gst_buffer_map(buf, &map, GST_MAP_READ)) {
            // The row length is taken from the buffer: 1280x720 gives 3686400 / 720 = 5120 bytes,
            // four per pixel. The copy is needed because the QImage only wraps the mapped memory,
            // which is gone after the unmap.
            QImage frame = QImage(map.data, w, h, static_cast<qsizetype>(map.size / h), QImage::Format_RGB32).copy();
            gst_buffer_unmap(buf, &map);
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->last = frame;
            // Clearing the flag under the lock gives a request one frame only. The id travels with
            // it, so finishStill() can tell a late answer from the current one.
            if (shared->stillWanted) {
                shared->stillWanted = false;
                quint64 id = shared->stillId;
                shared->post([self = shared->owner, frame, id] { self->finishStill(true, frame, id); });
            }
            // At most one deliverFrame() is queued at a time. If the window is busy while 30
            // frames arrive, it gets one call and shows the newest, not 30 stale pictures.
            if (!shared->framePosted) {
                shared->framePosted = true;
                shared->post([self = shared->owner] { self->deliverFrame(); });
            }
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    };
    // The session outlives its appsink: teardown stops the pipeline first.
    gst_app_sink_set_callbacks(GST_APP_SINK(frames), &callbacks, shared_.get(), nullptr);
    return true;
}

// Returns at the first failure and leaves the partly built members as they are; start() calls
// teardown() for them.
bool CaptureSession::build(const CaptureDevice& camera, const std::optional<CaptureDevice>& microphone, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    // A missing plugin is named with its package before anything is built.
    const bool isDemo = camera.kind == CaptureDevice::Kind::DemoCamera;
    for (const char* use : {"preview", isDemo ? "demo" : "camera"}) {
        if (const QString missing = missingPlugin(use); !missing.isEmpty()) return fail(missing);
    }
    if (microphone) {
        for (const char* use : {"sound", microphone->kind == CaptureDevice::Kind::System ? "microphone" : "demo"}) {
            if (const QString missing = missingPlugin(use); !missing.isEmpty()) return fail(missing);
        }
    }
    // Must exist before watchBus() and buildVideo(), which hand it to the bus handler and to the
    // appsink.
    shared_ = std::make_shared<Shared>();
    shared_->owner = this;
    cameraId_ = camera.uniqueId;
    if (isDemo) demo_ = demoCamera();
    pipeline_ = gst_pipeline_new("capture");
    watchBus();
    if (!buildVideo(camera, error)) return false;

    // Sound: the camera's microphone, kept flowing into an idle sink.
    if (microphone) {
        GstElement* mic = microphone->makeSource();
        GstElement* aconv = make("audioconvert");
        GstElement* resample = make("audioresample");
        GstElement* tee = make("tee");
        GstElement* q = make("queue");
        GstElement* idle = make("fakesink");
        // A microphone source that could not be made is null, and addChain() refuses it like any
        // missing element.
        if (!addChain(pipeline_, {mic, aconv, resample, tee, q, idle})) return fail("cannot open the camera's microphone");
        // With async off this sink does not make the pipeline wait for a first sound buffer before
        // it counts as playing.
        g_object_set(idle, "sync", FALSE, "async", FALSE, nullptr);
        g_object_set(q, "leaky", 2, nullptr);
        // Set only once the chain stands.
        audioTee_ = tee;
    }

    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        // The bus handler runs on the thread that posts the message, so the reason is usually
        // stored by now. The call it also queued does no harm: after teardown() its Shared is no
        // longer the session's.
        return fail(shared_->lastError.isEmpty() ? QStringLiteral("the camera cannot be opened") : shared_->lastError);
    }
    if (camera.kind == CaptureDevice::Kind::DemoCamera) {
        if (!demo_) return fail("there is no demo camera");
        // Listen first, then ask: a camera that leaves between the two steps is noticed by one or
        // the other.
        watchDemoPresence();
        if (!demo_->attached()) return fail("the camera is not connected");
    }
    return true;
}

// Every message is handled as it is posted and dropped: nothing piles up on
// the bus (a message left there keeps its element, and a recording branch's
// elements with it, alive for as long as the pipeline runs).
void CaptureSession::watchBus() {
    GstBus* bus = gst_element_get_bus(pipeline_);
    // Weak, so that the handler does not keep the state of a finished pipeline alive. The heap
    // copy given to the bus is deleted by the bus's destroy callback.
    std::weak_ptr<Shared> weak = shared_;
    gst_bus_set_sync_handler(
        bus,
        [](GstBus*, GstMessage* msg, gpointer data) -> GstBusSyncReply {
            if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
                if (auto shared = static_cast<std::weak_ptr<Shared>*>(data)->lock()) {
                    std::lock_guard<std::mutex> lock(shared->mutex);
                    shared->lastError = detail::errorText(msg);
                    // The queued call outlives this handler, so it holds a reference of its own
                    // and gives it back when it has run.
                    GstMessage* held = gst_message_ref(msg);
                    shared->post([self = shared->owner, shared, held] {
                        // By the time this runs the session may have been restarted; an error from
                        // the earlier pipeline must not stop the new one.
                        if (self->shared_ == shared) self->onBusMessage(held);
                        gst_message_unref(held);
                    });
                }
            }
            // A handler that answers DROP has to release the message itself.
            gst_message_unref(msg);
            return GST_BUS_DROP;
        },
        new std::weak_ptr<Shared>(weak), [](gpointer data) { delete static_cast<std::weak_ptr<Shared>*>(data); });
    gst_object_unref(bus);
}

// The demo camera leaving the bus ends its picture as an unplug would.
void CaptureSession::watchDemoPresence() {
    std::weak_ptr<Shared> w = shared_;
    presenceListener_ = demo_->addPresenceListener([w](bool attached) {
        if (attached) return;
        if (auto shared = w.lock()) {
            std::lock_guard<std::mutex> lock(shared->mutex);
            // Posted, not called directly: onSourceLost() leads to teardown(), which removes this
            // very listener, and that must not happen inside its own callback.
            shared->post([self = shared->owner, shared] {
                if (self->shared_ == shared) self->onSourceLost("the camera went away");
            });
        }
    });
}

// Copes with a half-built session, as each member is checked before use. The tap and the listener
// go first, while the pipeline and the demo camera they depend on are still there.
void CaptureSession::teardown() {
    stopTap();
    if (presenceListener_ && demo_) demo_->removePresenceListener(presenceListener_);
    presenceListener_ = 0;
    demo_.reset();
    if (shared_) {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        // From here post() does nothing. The lock ends with this block, before the state change
        // below: that waits for the streaming threads, and one of them may be waiting for this
        // mutex.
        shared_->owner = nullptr;
    }
    if (pipeline_) {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }
    pipeline_ = videoTee_ = audioTee_ = nullptr;
    shared_.reset();
    cameraId_.clear();
}

// The recording is finished first because it needs a live pipeline to write its end. A still that
// is waiting is answered as failed once everything is down, so its callback sees a stopped
// session.
void CaptureSession::stop() {
    if (recording_) endRecording(true);
    const bool was = running_;
    running_ = false;
    quint64 pending = stillRequests_;
    teardown();
    finishStill(false, QImage(), pending);
    if (was) emit runningChanged(false);
}

// Null when nothing runs or no frame has come yet.
QImage CaptureSession::lastFrame() const {
    if (!shared_) return QImage();
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->last;
}

// The flag is cleared together with reading the frame, so a frame that arrives later posts a new
// call. The signal goes out after the lock is released, since a slot may call lastFrame(), which
// takes the same mutex.
void CaptureSession::deliverFrame() {
    if (!shared_) return;
    QImage frame;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->framePosted = false;
        frame = shared_->last;
    }
    if (!frame.isNull()) emit frameReady(frame);
}

// The element that sent the error decides what ends: the recording, the tap, or, for any other
// element, the whole session.
void CaptureSession::onBusMessage(GstMessage* msg) {
    if (GST_MESSAGE_TYPE(msg) != GST_MESSAGE_ERROR) return;
    QString why = detail::errorText(msg);
    if (recording_ && recording_->bin && gst_object_has_as_ancestor(GST_MESSAGE_SRC(msg), GST_OBJECT(recording_->bin))) {
        // The file failed (disk full, removed folder): the preview goes on.
        recording_->error = why;
        closeRecording();
        return;
    }
    if (tap_ && gst_object_has_as_ancestor(GST_MESSAGE_SRC(msg), GST_OBJECT(tap_->bin))) {
        // The share's branch failed: the preview and a recording go on.
        stopTap();
        emit tapFailed(why);
        return;
    }
    onSourceLost(why);
}

void CaptureSession::onSourceLost(const QString& message) {
    // One fault can post several errors. The first stops the session and the rest end here, so
    // failed() is emitted once.
    if (!running_) return;
    stop();  // finishes a recording first
    emit failed(message);
}

}  // namespace quarvel::media
