// A capture session: one camera's live picture (and its microphone, when it
// has one) in a GStreamer pipeline, with a preview, stills and recordings.
//
//   source -> the chosen mode -> (jpegdec) -> tee -> preview frames (QImage)
//                                              -> [recording branch]
//   microphone -> convert -> tee -> (idle sink)
//                                -> [recording branch]
//
// A tap (the network stream's share) is one more branch on both tees, added
// and removed while they run: another program's copy of the pictures and
// sound, never holding the camera back.
//
// The mode is chosen from the camera's caps (capture_mode.h); the preview
// frames and the stills have its size, a recording has it too up to
// 1280x720 (scaled down, aspect kept, beyond). A source whose caps name no
// raw or MJPG mode is decoded by whatever decoder fits.
//
// The recording branch (H.264 + AAC into MP4 or Matroska) is added to the
// running tees and finished alone: its tee pads are unlinked at an idle
// moment and end-of-stream runs through the encoders and the muxer, so a file
// is always complete, also when the preview stops or the camera goes away.
// MP4 is written in fragments of a quarter second (Matroska in clusters as
// short), so a recording cut short by a crash keeps all but its last moment.
//
// Use on the main thread. Every signal and callback comes on the main thread.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "media/capture_devices.h"
#include "media/capture_mode.h"

typedef struct _GstBuffer GstBuffer;
typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;
typedef struct _GstMessage GstMessage;

namespace quarvel::media {

class DemoCamera;

enum class RecordingFormat { Mp4, Matroska };
// The container for a chosen file name: ".mkv" Matroska, anything else MP4.
RecordingFormat recordingFormatForName(const QString& chosenName);

// Writes a still by its file name: ".jpg"/".jpeg" JPEG, ".png" PNG, any other
// name TIFF (case ignored). Atomic: the file appears complete or not at all.
bool saveStill(const QImage& image, const QString& path, QString* error = nullptr);

class CaptureSession : public QObject {
    Q_OBJECT
public:
    explicit CaptureSession(QObject* parent = nullptr);
    ~CaptureSession() override;  // stops (finishing a recording first)

    // Starts the preview of `camera`, with `microphone` as the recording's
    // sound (none: recordings without sound). A running session is stopped
    // first. False with `error` set when the camera cannot be opened (e.g. it
    // is in use); the session is then not running.
    bool start(const CaptureDevice& camera, const std::optional<CaptureDevice>& microphone,
               QString* error = nullptr);
    // Stops the preview; a recording in progress is finished first (its
    // recordingFinished comes before stop returns). A stopped session can be
    // started again.
    void stop();
    bool isRunning() const { return running_; }
    bool hasMicrophone() const { return audioTee_ != nullptr; }
    std::string cameraId() const { return cameraId_; }
    // The mode the camera streams in; none before a start, or when the
    // camera's caps named no mode of the rule (decoded as it came).
    std::optional<CaptureMode> mode() const { return mode_; }

    // The last preview frame (null before the first).
    QImage lastFrame() const;

    // Takes the first frame captured after this call. `done` gets (true,
    // image) or (false, null image) when the session is not running, stops
    // first, or no frame comes within `timeoutMs`.
    using StillCallback = std::function<void(bool ok, const QImage& image)>;
    void takeStill(StillCallback done, int timeoutMs = 3000);

    // Records into `file` (a scratch file; the caller moves it where the user
    // wants it afterwards). False with `error` when the session is not
    // running, is recording already, or the file or the encoders cannot be
    // opened. recordingStarted follows a successful start.
    bool startRecording(const QString& file, RecordingFormat format, QString* error = nullptr);
    // Finishes the recording; recordingFinished follows once the file is
    // complete. Nothing happens when not recording.
    void stopRecording();
    bool isRecording() const { return recording_ != nullptr; }

    // The pictures the session passes on now, decoded as the preview gets
    // them: their raw format, size and rate; none before the first picture.
    std::optional<CaptureMode> pictureMode() const;

    // A tap on the running pictures and sound: each picture converted to
    // `videoCaps`, the sound to `audioCaps` (unused without a microphone),
    // handed to its sink on a streaming thread, borrowed, with its time on
    // the system clock (whichever clock the pipeline runs on). A tap that
    // falls behind loses its oldest buffers: neither the camera nor the
    // preview nor a recording waits for it, and a recording started or
    // finished meanwhile leaves it running. False with `error` when the
    // session is not running or has a tap already.
    struct TapSinks {
        std::function<void(GstBuffer* buffer, uint64_t clockTime)> video, audio;
    };
    bool startTap(const std::string& videoCaps, const std::string& audioCaps, TapSinks sinks, QString* error = nullptr);
    // Takes the tap off the tees; no sink is called once it returns. The
    // session's stop ends a tap too.
    void stopTap();
    bool isTapped() const { return tap_ != nullptr; }

signals:
    void frameReady(const QImage& frame);
    void runningChanged(bool running);
    // The session stopped by itself: the camera failed or went away.
    void failed(const QString& message);
    void recordingStarted(const QString& file);
    // ok false with the error when the file could not be written completely.
    void recordingFinished(const QString& file, bool ok, const QString& error);
    // The tap failed (its pictures could not be converted) and is off; the
    // preview goes on.
    void tapFailed(const QString& message);

private:
    struct Recording;
    struct Shared;
    struct Tap;

    bool build(const CaptureDevice& camera, const std::optional<CaptureDevice>& microphone, QString* error);
    void teardown();
    void onBusMessage(GstMessage* msg);
    void onSourceLost(const QString& message);
    void deliverFrame();
    void finishStill(bool ok, const QImage& image, quint64 requestId);
    // Sends end-of-stream into the recording branch; wait true blocks until
    // the file is complete (bounded), then closes the branch.
    void endRecording(bool wait);
    void closeRecording();

    bool buildVideo(const CaptureDevice& camera, QString* error);
    void watchBus();
    void watchDemoPresence();

    GstElement* pipeline_ = nullptr;
    GstElement* videoTee_ = nullptr;
    GstElement* audioTee_ = nullptr;
    bool running_ = false;
    std::string cameraId_;
    std::optional<CaptureMode> mode_;
    std::shared_ptr<DemoCamera> demo_;  // the demo camera this session shows, if it does
    int presenceListener_ = 0;

    std::unique_ptr<Recording> recording_;
    std::unique_ptr<Tap> tap_;
    std::shared_ptr<Shared> shared_;  // what the streaming threads touch
    quint64 stillRequests_ = 0;
    StillCallback pendingStill_;
    quint64 pendingStillId_ = 0;
};

}  // namespace quarvel::media
