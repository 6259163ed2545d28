/*
 * Runs a camera preview as a GStreamer pipeline and hangs recordings on it while it plays. Frames
 * reach an appsink callback on a streaming thread, which stores them in Shared and posts calls to
 * the session's own thread, where the signals are emitted. startRecording() links a bin of
 * encoders, muxer and file to the tees; endRecording() sends end-of-stream into it, and
 * closeRecording() removes it once that has reached the file or a time limit has passed.
 * teardown() clears the owner in Shared before it stops the pipeline, so later posts go nowhere.
 */
#include "media/capture_session.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QFileInfo>
#include <QImageWriter>
#include <QMetaObject>
#include <QSaveFile>
#include <QTimer>
#include <chrono>

#include "camera_sim/virtual_camera.h"

namespace quarvel::media {

namespace {

// Null when no installed plugin has the element. Callers may pass that on to addChain(), which
// checks for it, but must test it before setting properties.
GstElement* make(const char* factory) { return gst_element_factory_make(factory, nullptr); }

// The first of the encoders that is installed.
GstElement* makeAacEncoder() {
    // The order is the preference. With neither installed the result is null, and startRecording()
    // refuses to record sound.
    for (const char* f : {"avenc_aac", "voaacenc"})
        if (GstElement* e = make(f)) return e;
    return nullptr;
}

QString errorText(GstMessage* msg) {
    GError* err = nullptr;
    gchar* dbg = nullptr;
    gst_message_parse_error(msg, &err, &dbg);
    QString text = QString::fromUtf8(err ? err->message : "unknown error");
    if (err) g_error_free(err);
    g_free(dbg);
    return text;
}

// The filter takes its own reference to the caps, so the one made here is released.
void setCaps(GstElement* filter, const char* caps) {
    GstCaps* c = gst_caps_from_string(caps);
    g_object_set(filter, "caps", c, nullptr);
    gst_caps_unref(c);
}

// Adds `elements` to `bin` and links them in order; false when a link fails.
bool addChain(GstElement* bin, std::initializer_list<GstElement*> elements) {
    // Each element joins the bin before it is linked, as linking needs a common parent. After a
    // failure the elements added so far stay in the bin and go with it, so the caller should drop
    // the whole bin rather than try again.
    GstElement* last = nullptr;
    for (GstElement* e : elements) {
        if (!e) return false;
        gst_bin_add(GST_BIN(bin), e);
        if (last && !gst_element_link(last, e)) return false;
        last = e;
    }
    return true;
}

}  // namespace

RecordingFormat recordingFormatForName(const QString& chosenName) {
    // Only the text after the last dot counts, in any case: "talk.MKV" gives Matroska, while
    // "talk.mov" and a bare "talk" give MP4.
    return QFileInfo(chosenName).suffix().compare("mkv", Qt::CaseInsensitive) == 0 ? RecordingFormat::Matroska
                                                                                    : RecordingFormat::Mp4;
}

bool saveStill(const QImage& image, const QString& path, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (image.isNull()) return fail("no picture");
    const QString suffix = QFileInfo(path).suffix().toLower();
    // "photo.JPG" is lowered to "jpg" and written as JPEG. Any suffix other than the JPEG and PNG
    // ones, or none, is written as TIFF, whatever the name says.
    const char* format = (suffix == "jpg" || suffix == "jpeg") ? "jpeg" : suffix == "png" ? "png" : "tiff";
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a picture already
    // at this path survives a failed save.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
    QImageWriter writer(&file, format);
    if (!writer.write(image)) {
        file.cancelWriting();
        return fail(writer.errorString());
    }
    // A full disk may show only here, so the save counts as done only after this succeeds.
    if (!file.commit()) return fail(file.errorString());
    return true;
}

// What the streaming threads share with the session. A new one for every
// pipeline, so that a late message of an old pipeline finds no owner.
struct CaptureSession::Shared {
    // Guards all the fields below, which the streaming threads and the session's thread both use.
    std::mutex mutex;
    // Null once teardown() has begun; post() then drops the call.
    CaptureSession* owner = nullptr;
    QImage last;
    // True while a deliverFrame() call is queued and has not run yet.
    bool framePosted = false;
    // Set by takeStill(), cleared by the first frame that answers it or by finishStill() when the
    // request ends otherwise.
    bool stillWanted = false;
    quint64 stillId = 0;

    template <class F>
    void post(F f) {  // call with the mutex held
        // The mutex keeps teardown() from clearing the owner between the test and the call. The
        // call is queued, so `f` runs later on the owner's thread, without the mutex, and Qt
        // discards it if the owner is destroyed first.
        if (owner) QMetaObject::invokeMethod(owner, std::move(f), Qt::QueuedConnection);
    }
};

// The recording branch: encoders, muxer and file, in a bin of its own.
struct CaptureSession::Recording {
    // Owned by the pipeline once it is added there; until then startRecording() has to free it.
    GstElement* bin = nullptr;
    // Requested from the tee, so closeRecording() must both release it to the tee and drop the
    // reference. The audio pad stays null when there is no microphone.
    GstPad* videoTeePad = nullptr;
    GstPad* audioTeePad = nullptr;
    QString file;
    // End-of-stream has been asked for; a second endRecording() may then wait but must not detach
    // again.
    bool ending = false;
    // Why the branch failed, empty if it did not. closeRecording() reports it in preference to a
    // missing end-of-stream.
    QString error;
    // Set once end-of-stream reached the file.
    struct Done {
        // A mutex apart from Shared's, as endRecording() waits on it while the streaming threads
        // go on using Shared.
        std::mutex mutex;
        std::condition_variable cv;
        bool eos = false;
    };
    // Shared with the probe on the file's pad, which can outlive this struct. Its address also
    // tells a queued call which recording it belongs to.
    std::shared_ptr<Done> done = std::make_shared<Done>();
};

CaptureSession::CaptureSession(QObject* parent) : QObject(parent) {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
}

CaptureSession::~CaptureSession() { stop(); }

// On failure the parts already built are torn down here, not in build(), which simply returns
// where it fails.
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

bool CaptureSession::build(const CaptureDevice& camera, const std::optional<CaptureDevice>& microphone, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    // Made before the callbacks below, as they are given this object.
    shared_ = std::make_shared<Shared>();
    shared_->owner = this;
    cameraId_ = camera.uniqueId;
    demo_ = camera.kind == CaptureDevice::Kind::DemoCamera;
    pipeline_ = gst_pipeline_new("capture");

    // Picture: decode whatever the camera sends, scale to the preview size.
    GstElement* source = camera.makeSource();
    GstElement* decode = make("decodebin");
    GstElement* convert = make("videoconvert");
    GstElement* scale = make("videoscale");
    GstElement* size = make("capsfilter");
    videoTee_ = make("tee");
    GstElement* frameQueue = make("queue");
    GstElement* frameConvert = make("videoconvert");
    GstElement* frames = make("appsink");
    if (!source) return fail("the camera has no source");
    gst_bin_add_many(GST_BIN(pipeline_), source, decode, nullptr);
    if (!gst_element_link(source, decode)) return fail("cannot read the camera's picture");
    // Keeps the picture's shape: a 4:3 camera in a wider preview gets bars at the sides instead of
    // being stretched.
    if (scale) g_object_set(scale, "add-borders", TRUE, nullptr);
    if (size)
        setCaps(size, ("video/x-raw,width=" + std::to_string(kPreviewWidth) + ",height=" + std::to_string(kPreviewHeight) +
                       ",pixel-aspect-ratio=1/1")
                          .c_str());
    // An element missing above is null and is caught here, which is why the settings before this
    // line test for null themselves.
    if (!addChain(pipeline_, {convert, scale, size, videoTee_, frameQueue, frameConvert, frames}))
        return fail("cannot build the preview");
    // The decoder's pads appear only when the stream is known. The first video pad feeds the
    // converter; sound and further pictures are left unlinked.
    g_signal_connect(decode, "pad-added", G_CALLBACK(+[](GstElement*, GstPad* pad, gpointer convertElement) {
                         GstCaps* caps = gst_pad_get_current_caps(pad);
                         if (!caps) caps = gst_pad_query_caps(pad, nullptr);
                         bool video = caps && g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)),
                                                                "video/");
                         if (caps) gst_caps_unref(caps);
                         GstPad* sink = gst_element_get_static_pad(GST_ELEMENT(convertElement), "sink");
                         if (video && !gst_pad_is_linked(sink)) gst_pad_link(pad, sink);
                         gst_object_unref(sink);
                     }),
                     convert);
    // Holds two frames and drops the oldest when full, so a slow window cannot stall the tee and a
    // recording fed by it.
    g_object_set(frameQueue, "leaky", 2 /* downstream */, "max-size-buffers", 2, nullptr);
    GstCaps* bgrx = gst_caps_from_string("video/x-raw,format=BGRx");
    // The sink does not wait for the clock and keeps just the newest frame, so the preview lags as
    // little as it can.
    g_object_set(frames, "caps", bgrx, "sync", FALSE, "max-buffers", 1, "drop", TRUE, nullptr);
    gst_caps_unref(bgrx);
    GstAppSinkCallbacks callbacks{};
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
        // The size test also protects the division by `h` in the next line.
        if (w > 0 && h > 0 && gst_buffer_map(buf, &map, GST_MAP_READ)) {
            // Bytes per row come from the buffer itself: 640x360 gives 921600 / 360 = 2560, or 640
            // times 4. copy() detaches the picture from memory that is unmapped right after.
            QImage frame = QImage(map.data, w, h, static_cast<qsizetype>(map.size / h), QImage::Format_RGB32).copy();
            gst_buffer_unmap(buf, &map);
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->last = frame;
            // Posted before the frame call below, so the still's callback runs before frameReady
            // for the same frame.
            if (shared->stillWanted) {
                shared->stillWanted = false;
                quint64 id = shared->stillId;
                shared->post([self = shared->owner, frame, id] { self->finishStill(true, frame, id); });
            }
            // While one call waits, newer frames only replace `last`; deliverFrame() then picks up
            // the newest.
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

    // Sound: the camera's microphone, kept flowing into an idle sink.
    if (microphone) {
        GstElement* mic = microphone->makeSource();
        GstElement* aconv = make("audioconvert");
        GstElement* resample = make("audioresample");
        GstElement* tee = make("tee");
        GstElement* q = make("queue");
        GstElement* idle = make("fakesink");
        if (mic && addChain(pipeline_, {mic, aconv, resample, tee, q, idle})) {
            // An idle sink that waited for its first buffer would delay the pipeline's change to
            // playing.
            g_object_set(idle, "sync", FALSE, "async", FALSE, nullptr);
            g_object_set(q, "leaky", 2, nullptr);
            // A set audioTee_ is what makes startRecording() add a sound track.
            audioTee_ = tee;
        } else {
            return fail("cannot open the camera's microphone");
        }
    }

    GstBus* bus = gst_element_get_bus(pipeline_);
    std::weak_ptr<Shared> weak = shared_;
    gst_bus_set_sync_handler(
        bus,
        [](GstBus*, GstMessage* msg, gpointer data) -> GstBusSyncReply {
            if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
                if (auto shared = static_cast<std::weak_ptr<Shared>*>(data)->lock()) {
                    // Kept alive for the queued call, which releases it whether or not the session
                    // still uses this pipeline.
                    GstMessage* held = gst_message_ref(msg);
                    std::lock_guard<std::mutex> lock(shared->mutex);
                    shared->post([self = shared->owner, shared, held] {
                        if (self->shared_ == shared) self->onBusMessage(held);
                        gst_message_unref(held);
                    });
                }
            }
            return GST_BUS_PASS;
        },
        new std::weak_ptr<Shared>(weak), [](gpointer data) { delete static_cast<std::weak_ptr<Shared>*>(data); });
    gst_object_unref(bus);

    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        QString why = "the camera cannot be opened";
        GstBus* b = gst_element_get_bus(pipeline_);
        // The queued onBusMessage() cannot have run yet, because this thread is still inside
        // build(). The reason is therefore read from the bus directly.
        if (GstMessage* m = gst_bus_pop_filtered(b, GST_MESSAGE_ERROR)) {
            why = errorText(m);
            gst_message_unref(m);
        }
        gst_object_unref(b);
        return fail(why);
    }

    if (demo_) {
        std::weak_ptr<Shared> w = shared_;
        presenceListener_ = sim::demoCamera()->addPresenceListener([w](sim::VirtualCamera&, bool attached) {
            if (attached) return;
            if (auto shared = w.lock()) {
                std::lock_guard<std::mutex> lock(shared->mutex);
                shared->post([self = shared->owner, shared] {
                    if (self->shared_ == shared) self->onSourceLost("the camera went away");
                });
            }
        });
        // Asked after the listener is in place, so that a camera leaving at this moment is not
        // missed.
        if (!sim::demoCamera()->attached()) return fail("the camera is not connected");
    }
    return true;
}

// Serves both stop() and a failed build(), so it accepts members that were never set.
void CaptureSession::teardown() {
    if (presenceListener_) {
        sim::demoCamera()->removePresenceListener(presenceListener_);
        presenceListener_ = 0;
    }
    if (shared_) {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        // Only this store needs the lock. Holding it during the change to NULL would deadlock with
        // a streaming thread that waits for it in the frame callback.
        shared_->owner = nullptr;
    }
    if (pipeline_) {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }
    pipeline_ = videoTee_ = audioTee_ = nullptr;
    shared_.reset();
    cameraId_.clear();
    demo_ = false;
}

// The order matters: the recording needs the running pipeline to finish its file, and the waiting
// still is answered last, when running_ is false, so a callback that asks for another still gets a
// plain failure.
void CaptureSession::stop() {
    if (recording_) endRecording(true);
    const bool was = running_;
    running_ = false;
    quint64 pending = stillRequests_;
    teardown();
    finishStill(false, QImage(), pending);
    if (was) emit runningChanged(false);
}

QImage CaptureSession::lastFrame() const {
    if (!shared_) return QImage();
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->last;
}

// Clearing the flag and taking the frame under one lock means no frame is lost between them. The
// lock is gone before the signal, whose slots may call lastFrame().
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

// Answers through `done` exactly once per request, from a frame, the timeout, a newer request or
// stop(). With request 1 waiting, a second call takes id 2 and first fails id 1.
void CaptureSession::takeStill(StillCallback done, int timeoutMs) {
    const quint64 id = ++stillRequests_;
    // A request still pending is answered, failed, before the new one.
    finishStill(false, QImage(), id - 1);
    pendingStill_ = std::move(done);
    pendingStillId_ = id;
    if (!running_ || !shared_) {
        // With no preview the callback runs before takeStill() returns.
        finishStill(false, QImage(), id);
        return;
    }
    {
        // Asks for the next frame to arrive; the one already in `last` may be old.
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->stillWanted = true;
        shared_->stillId = id;
    }
    // The timer is not cancelled when a frame comes first: its id no longer matches, or nothing is
    // pending, and finishStill() ignores it.
    QTimer::singleShot(timeoutMs, this, [this, id] { finishStill(false, QImage(), id); });
}

void CaptureSession::finishStill(bool ok, const QImage& image, quint64 requestId) {
    if (!pendingStill_ || requestId != pendingStillId_) return;
    // Moved out before it is called, so that the callback can request a new still without having
    // it overwritten.
    StillCallback done = std::move(pendingStill_);
    pendingStill_ = nullptr;
    if (shared_) {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        // After a timeout no frame should be posted for this request. The id test leaves the wish
        // of a newer request alone.
        if (shared_->stillId == requestId) shared_->stillWanted = false;
    }
    done(ok, ok ? image : QImage());
}

// An error from inside the recording's bin ends only the recording; one from any other element
// ends the session.
void CaptureSession::onBusMessage(GstMessage* msg) {
    if (GST_MESSAGE_TYPE(msg) != GST_MESSAGE_ERROR) return;
    QString why = errorText(msg);
    if (recording_ && recording_->bin && gst_object_has_as_ancestor(GST_MESSAGE_SRC(msg), GST_OBJECT(recording_->bin))) {
        // The file failed (disk full, removed folder): the preview goes on.
        recording_->error = why;
        closeRecording();
        return;
    }
    onSourceLost(why);
}

void CaptureSession::onSourceLost(const QString& message) {
    // Further errors from the same fault arrive after stop() and are ignored here.
    if (!running_) return;
    stop();  // finishes a recording first
    emit failed(message);
}

// Builds the branch completely, starts it, and only then links it to the tees, so the preview is
// not disturbed by a failure on the way. `rec` becomes recording_ at the very end.
bool CaptureSession::startRecording(const QString& file, RecordingFormat format, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (!running_ || !pipeline_) return fail("the preview is not running");
    if (recording_) return fail("a recording is in progress");

    auto rec = std::make_unique<Recording>();
    rec->file = file;
    rec->bin = gst_bin_new("recording");
    GstElement* mux = make(format == RecordingFormat::Matroska ? "matroskamux" : "mp4mux");
    GstElement* out = make("filesink");
    GstElement* vq = make("queue");
    GstElement* vconv = make("videoconvert");
    GstElement* i420 = make("capsfilter");
    GstElement* h264 = make("x264enc");
    GstElement* vparse = make("h264parse");
    // Valid only until the bin is added to the pipeline, which owns it from then on.
    auto dropBin = [&](const QString& why) {
        gst_object_unref(rec->bin);
        return fail(why);
    };
    if (!mux || !out || !h264) return dropBin("the H.264 encoder or the muxer is not installed");
    // Most players decode only 4:2:0 8-bit H.264.
    setCaps(i420, "video/x-raw,format=I420");
    // The bitrate is in kbit a second, so 2000 makes about 15 MB a minute. A key frame at least
    // every 30 frames, once a second at 30 fps, gives the muxer a point to begin a new fragment
    // each second.
    g_object_set(h264, "tune", 0x4 /* zerolatency */, "speed-preset", 1 /* ultrafast */, "bitrate", 2000, "key-int-max",
                 30, nullptr);
    // Fragments (clusters) of a second, each written out at once: a recording
    // cut short by a crash stays playable up to about its last second.
    if (format == RecordingFormat::Mp4) g_object_set(mux, "fragment-duration", 1000u, nullptr);
    else g_object_set(mux, "max-cluster-duration", static_cast<gint64>(GST_SECOND), nullptr);
    // With async off the file sink does not make the playing pipeline wait for its first buffer.
    // Unbuffered writing passes finished fragments on to the system at once.
    g_object_set(out, "location", file.toLocal8Bit().constData(), "async", FALSE, "buffer-mode", 2 /* unbuffered */,
                 nullptr);
    if (!addChain(rec->bin, {vq, vconv, i420, h264, vparse, mux, out})) return dropBin("cannot build the recording");
    // Pads inside a bin cannot be linked from outside. The ghost pad stands for the queue's sink
    // on the bin's border, under the name attach() looks up.
    GstPad* vsink = gst_element_get_static_pad(vq, "sink");
    gst_element_add_pad(rec->bin, gst_ghost_pad_new("video", vsink));
    gst_object_unref(vsink);
    if (audioTee_) {
        GstElement* aq = make("queue");
        GstElement* aconv = make("audioconvert");
        GstElement* resample = make("audioresample");
        GstElement* aac = makeAacEncoder();
        GstElement* aparse = make("aacparse");
        if (!aac) return dropBin("the AAC encoder is not installed");
        // The muxer is already in the bin from the picture's chain; linking the parser to it
        // requests a second track.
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
            // Other events, such as caps and segments, pass through untouched.
            if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) != GST_EVENT_EOS) return GST_PAD_PROBE_OK;
            auto* watch = static_cast<EosWatch*>(data);
            {
                // Released before Shared's mutex is taken, so the two are not held together.
                std::lock_guard<std::mutex> lock(watch->done->mutex);
                watch->done->eos = true;
            }
            // Wakes an endRecording(true) that blocks the session's thread; the call posted below
            // serves stopRecording(), which does not wait.
            watch->done->cv.notify_all();
            if (auto shared = watch->shared.lock()) {
                std::lock_guard<std::mutex> lock(shared->mutex);
                shared->post([self = shared->owner, done = watch->done] {
                    // If the recording has been closed meanwhile, or another has begun, the
                    // address differs and this late call does nothing.
                    if (self->recording_ && self->recording_->done == done) self->closeRecording();
                });
            }
            return GST_PAD_PROBE_OK;
        },
        new EosWatch{weakShared, rec->done}, [](gpointer data) { delete static_cast<EosWatch*>(data); });
    gst_object_unref(outSink);

    gst_bin_add(GST_BIN(pipeline_), rec->bin);
    // The branch must be running before data reaches it, as a sink that is not started refuses
    // buffers and the tee would pass that error back to the camera.
    if (!gst_element_sync_state_with_parent(rec->bin)) {
        gst_element_set_state(rec->bin, GST_STATE_NULL);
        // Removing the bin drops the pipeline's reference and frees it, which requires the NULL
        // state set just before.
        gst_bin_remove(GST_BIN(pipeline_), rec->bin);
        return fail("cannot write " + file);
    }

    // The file starts at zero: shift the branch by the running time of now.
    GstClockTime runningTime = 0;
    if (GstClock* clock = gst_element_get_clock(pipeline_)) {
        // Running time is the clock's time less the base time, the moment from which the pipeline
        // counts: clock 112 s and base 100 s give 12 s.
        runningTime = gst_clock_get_time(clock) - gst_element_get_base_time(pipeline_);
        gst_object_unref(clock);
    }
    auto attach = [&](GstElement* tee, const char* ghost) -> GstPad* {
        GstPad* teePad = gst_element_request_pad_simple(tee, "src_%u");
        GstPad* sink = gst_element_get_static_pad(rec->bin, ghost);
        // Set before linking, so the first buffer is already shifted. For a recording begun 12 s
        // into the preview the offset is -12 s, and a frame at 12.5 s lands at 0.5 s in the file.
        gst_pad_set_offset(teePad, -static_cast<gint64>(runningTime));
        gst_pad_link(teePad, sink);
        gst_object_unref(sink);
        return teePad;
    };
    rec->videoTeePad = attach(videoTee_, "video");
    if (audioTee_) rec->audioTeePad = attach(audioTee_, "audio");
    // Calls queued by the new branch run after this method returns, so they find recording_
    // already set.
    recording_ = std::move(rec);
    emit recordingStarted(file);
    return true;
}

// Returns at once. recordingFinished follows later, when end-of-stream reaches the file and the
// probe posts closeRecording().
void CaptureSession::stopRecording() {
    if (recording_) endRecording(false);
}

namespace {

// Unlinks a tee's pad from the recording branch between two buffers and, when
// asked, ends the branch's stream there. `pending` counts the pads still to
// be detached.
struct Detach {
    // A reference to the branch's pad, released when the probe is destroyed.
    GstPad* sink = nullptr;
    bool eos = false;
    std::shared_ptr<std::pair<std::mutex, std::condition_variable>> sync;
    std::shared_ptr<int> pending;
};

void detachWhenIdle(GstPad* teePad, bool eos, const std::shared_ptr<std::pair<std::mutex, std::condition_variable>>& sync,
                    const std::shared_ptr<int>& pending) {
    GstPad* sink = gst_pad_get_peer(teePad);
    // Already unlinked: nothing is counted, so a waiting caller is not held up.
    if (!sink) return;
    {
        std::lock_guard<std::mutex> lock(sync->first);
        // Counted before the probe is added, and with the lock released again, because an idle pad
        // runs the callback at once on this thread, and it takes the same lock to count down.
        ++*pending;
    }
    gst_pad_add_probe(
        teePad, GST_PAD_PROBE_TYPE_IDLE,
        [](GstPad* pad, GstPadProbeInfo*, gpointer data) -> GstPadProbeReturn {
            auto* d = static_cast<Detach*>(data);
            gst_pad_unlink(pad, d->sink);
            // Sent straight to the branch after the unlink, so the encoder empties itself and the
            // muxer completes the file while the tee goes on serving the preview.
            if (d->eos) gst_pad_send_event(d->sink, gst_event_new_eos());
            {
                std::lock_guard<std::mutex> lock(d->sync->first);
                --*d->pending;
            }
            d->sync->second.notify_all();
            // Removes the probe after one run, which also calls the function below that frees its
            // data.
            return GST_PAD_PROBE_REMOVE;
        },
        new Detach{sink, eos, sync, pending},
        [](gpointer data) {
            auto* d = static_cast<Detach*>(data);
            gst_object_unref(d->sink);
            delete d;
        });
}

}  // namespace

// Needs recording_ to be set. With `wait` the recording is closed on return; without it, closing
// is left to the probe at the file.
void CaptureSession::endRecording(bool wait) {
    Recording& rec = *recording_;
    // stop() may come after stopRecording() while the file is still draining; it then only waits
    // for the stream that is already ending.
    if (!rec.ending) {
        rec.ending = true;
        auto sync = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
        auto pending = std::make_shared<int>(0);
        // The sound pad is null without a microphone. Nobody waits on `sync` here, since what
        // counts is end-of-stream at the file, not the unlinking.
        for (GstPad* p : {rec.videoTeePad, rec.audioTeePad})
            if (p) detachWhenIdle(p, true, sync, pending);
    }
    if (!wait) return;
    // Bounded: an encoder that never drains must not hang the window.
    std::unique_lock<std::mutex> lock(rec.done->mutex);
    // The test on `eos` covers a stream that ended before the wait began. After five seconds the
    // recording is closed anyway and reported as unfinished.
    rec.done->cv.wait_for(lock, std::chrono::seconds(5), [&] { return rec.done->eos; });
    // closeRecording() locks this same mutex and destroys the recording that `rec` refers to, so
    // the lock must be given up first.
    lock.unlock();
    closeRecording();
}

void CaptureSession::closeRecording() {
    if (!recording_) return;
    // recording_ is empty from here, so a second close or a late queued call returns at once.
    std::unique_ptr<Recording> rec = std::move(recording_);
    // Off the tees first (at once if the stream already ended there).
    auto sync = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
    auto pending = std::make_shared<int>(0);
    for (GstPad* p : {rec->videoTeePad, rec->audioTeePad})
        if (p && gst_pad_is_linked(p)) detachWhenIdle(p, false, sync, pending);
    {
        std::unique_lock<std::mutex> lock(sync->first);
        // The pads still linked are those of a branch that failed before it was asked to end. The
        // wait is limited, so a stuck streaming thread cannot block the window for more than two
        // seconds.
        sync->second.wait_for(lock, std::chrono::seconds(2), [&] { return *pending == 0; });
    }
    // The bin is stopped before it is removed, because removal drops the pipeline's reference to
    // it.
    gst_element_set_state(rec->bin, GST_STATE_NULL);
    gst_bin_remove(GST_BIN(pipeline_), rec->bin);
    if (rec->videoTeePad) {
        // The release gives the pad back to the tee; the unref drops the reference held since
        // attach().
        gst_element_release_request_pad(videoTee_, rec->videoTeePad);
        gst_object_unref(rec->videoTeePad);
    }
    if (rec->audioTeePad) {
        gst_element_release_request_pad(audioTee_, rec->audioTeePad);
        gst_object_unref(rec->audioTeePad);
    }
    bool eos;
    {
        std::lock_guard<std::mutex> lock(rec->done->mutex);
        eos = rec->done->eos;
    }
    QString error = rec->error;
    // A known failure such as a full disk keeps its own message. Without one, a file that
    // end-of-stream did not reach still counts as failed.
    if (error.isEmpty() && !eos) error = "the recording did not finish";
    // Emitted last, with the branch gone and recording_ empty, so a slot may start the next
    // recording right away.
    emit recordingFinished(rec->file, error.isEmpty(), error);
}

}  // namespace quarvel::media
