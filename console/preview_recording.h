// The console's live picture, stills and recordings: the capture session of
// the chosen camera, the save panels, the recording clock and the scratch
// files a recording passes through.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <vector>

#include "media/capture_session.h"
#include "media/preview_view.h"
#include "media/recording_recovery.h"

namespace quarvel {

class MyViewController;

// The live preview's session: replaced by each preview start, stopped (and
// kept) when the preview stops; null before the first start.
extern QPointer<media::CaptureSession> g_pCaptureSession;
// The view the session's frames are drawn in, inside m_preview.
extern QPointer<media::PreviewView> g_pPreviewLayer;
// The recording clock: its repeating one-second timer (null when not
// recording) and its ticks since the recording started.
extern QPointer<QTimer> g_pRecordTimer;
extern int32_t g_nRecordSeconds;
// The path the user chose for the current recording.
extern QString g_strMovieTarget;

// What the preview shows, over its grey, when the camera cannot be opened or
// stops streaming; GStreamer's reason follows on a second line.
inline constexpr const char* kCameraInUse =
    QT_TRANSLATE_NOOP("quarvel::MyViewController", "Camera in use - preview is not avialable");

// Stops the preview's session (a recording in it is finished and moved to
// its chosen path first) and the recording clock, and clears the picture.
void stopCaptureSession(MyViewController& console);
// The preview toggle's state: 1 while the preview is wanted, 0 otherwise
// (its picture is the toggle handler's).
void setPreviewWanted(MyViewController& console, bool on);

// The recording clock's text for a count of seconds: minutes and seconds,
// at least two digits each ("01:01", "60:00", "100:00").
QString recordClockText(int32_t seconds);

// Recordings cut short by a crash or a power loss: found in the scratch
// folder, recovered to their targets (or the user's videos folder) off the
// main thread, and then named in one alert. The console's start runs it.
void recoverCutShortRecordings(MyViewController& console);
// The alert's text for what a recovery did; empty when it found nothing.
QString recoveredRecordingsText(const std::vector<media::RecoveredRecording>& found);

}  // namespace quarvel
