// Preview, stills and recordings of the chosen camera.
//
// A still is the picture the camera delivers right after the press; it is
// written when the save panel closes, in the format the chosen name asks for
// (".jpg"/".jpeg" JPEG, ".png" PNG, TIFF otherwise). A failed capture writes
// nothing and says so.
//
// A recording goes into a scratch file in the user's cache folder, in the
// container the chosen name asks for (".mkv" Matroska, else MP4), and is
// moved to the chosen path once the session has finished it, however it ends:
// the record button, preview off, another camera or the camera unplugged. A
// recording that failed or could not be moved is reported with the scratch
// file's path, and the scratch file is kept.
#include "console/preview_recording.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QStandardPaths>
#include <cstdio>
#include <future>
#include <map>
#include <memory>

#include "console/button_looks.h"
#include "console/camera_selection.h"
#include "console/console_devices.h"
#include "console/file_panels.h"
#include "console/my_view_controller.h"
#include "console/rtsp_switch.h"
#include "console/show_alert.h"
#include "diagnostics/log.h"
#include "media/recording_files.h"
#include "media/recording_recovery.h"

namespace quarvel {

QPointer<media::CaptureSession> g_pCaptureSession;
QPointer<media::PreviewView> g_pPreviewLayer;
QPointer<QTimer> g_pRecordTimer;
int32_t g_nRecordSeconds = 0;
QString g_strMovieTarget;

namespace {

// The recordings being made, by scratch file: each holds its scratch file
// against another console's recovery and names its target beside it.
std::map<QString, std::unique_ptr<media::RecordingClaim>>& recordingClaims() {
    static std::map<QString, std::unique_ptr<media::RecordingClaim>> claims;
    return claims;
}

std::unique_ptr<media::RecordingClaim> takeClaim(const QString& scratch) {
    auto& claims = recordingClaims();
    auto it = claims.find(scratch);
    if (it == claims.end()) return nullptr;
    std::unique_ptr<media::RecordingClaim> claim = std::move(it->second);
    claims.erase(it);
    return claim;
}

QByteArray utf8(const QString& s) { return s.toUtf8(); }

void stopRecordClock(MyViewController& c) {
    if (!g_pRecordTimer) return;
    g_pRecordTimer->stop();
    g_pRecordTimer->deleteLater();
    g_pRecordTimer = nullptr;
    showButtonImage(c.m_btnRecord(), "video.png");
}

// A notice shown once the current event is over: the recording callbacks
// come while a session stops, which may be in the middle of a hot-plug
// handler or of the console going away.
void noticeLater(MyViewController& c, const QString& title, const QString& message) {
    QTimer::singleShot(0, &c, [title, message] { ShowAlert(title, message, 0); });
}

// The selected camera's unique ID: the pop-up item's, else the record with
// the item's title, else the title itself.
QString selectedCameraId(const MyViewController& c) {
    MyPopopButton* pop = c.m_btnPop();
    if (!pop) return QString();
    const QString id = pop->itemData(pop->currentIndex(), kUniqueIdRole).toString();
    if (!id.isEmpty()) return id;
    const QString byName = c.Get_UniqueID_By_Name(pop->currentText());
    return byName.isEmpty() ? pop->currentText() : byName;
}

// A still being taken: the picture and the save panel's answer come in
// either order; the file is written once both are there.
struct PendingStill {
    bool arrived = false;
    bool ok = false;
    QImage image;
    bool panelClosed = false;
    std::optional<QString> path;
    bool done = false;
};

void finishStill(MyViewController& c, const std::shared_ptr<PendingStill>& s) {
    if (!s->arrived || !s->panelClosed || s->done) return;
    s->done = true;
    if (!s->path) return;  // Cancel
    if (!s->ok) {
        noticeLater(c, MyViewController::tr("Snapshot"),
                    MyViewController::tr("The camera delivered no picture; nothing was saved."));
        return;
    }
    QString error;
    if (!media::saveStill(s->image, *s->path, &error))
        noticeLater(c, MyViewController::tr("Snapshot"),
                    MyViewController::tr("The picture could not be saved to %1: %2").arg(*s->path, error));
}

}  // namespace

QString recordClockText(int32_t seconds) {
    return QString::asprintf("%.2ld:%.2ld", long(seconds / 60), long(seconds % 60));
}

void stopCaptureSession(MyViewController& c) {
    if (g_pCaptureSession) g_pCaptureSession->stop();
    stopRecordClock(c);
    // No picture stays on screen as if it were live.
    if (g_pPreviewLayer) g_pPreviewLayer->clear();
}

void setPreviewWanted(MyViewController& c, bool on) {
    // A camera plugged in turns the preview on, also after the user had
    // switched it off: the switch then shows it on.
    if (LLCustomBtn* toggle = c.m_btnPreview()) {
        toggle->setState(on ? 1 : 0);
        if (on) showButtonImage(toggle, "on.png");
    }
}

void MyViewController::showVideo(const CaptureDeviceInfo& device) {
    stopCaptureSession(*this);
    if (!m_btnPreview() || m_btnPreview()->getState() == 0) return;

    // A new session for this camera; the old one (stopped, its recording
    // finished) goes.
    delete g_pCaptureSession.data();
    auto* session = new media::CaptureSession(this);
    g_pCaptureSession = session;
    connect(session, &media::CaptureSession::recordingStarted, this, &MyViewController::recordingDidStart);
    connect(session, &media::CaptureSession::recordingFinished, this, &MyViewController::recordingDidFinish);

    // The preview area: the picture over the grey background.
    if (!g_pPreviewLayer && m_preview()) {
        g_pPreviewLayer = new media::PreviewView(m_preview());
        g_pPreviewLayer->setGeometry(m_preview()->rect());
        g_pPreviewLayer->show();
    }
    if (g_pPreviewLayer) {
        g_pPreviewLayer->clear();
        platformLog("viewLayer = %p", static_cast<void*>(g_pPreviewLayer.data()));
        connect(session, &media::CaptureSession::frameReady, g_pPreviewLayer.data(), &media::PreviewView::setFrame);
    }
    // The camera stopped streaming by itself: the notice and why, unless the
    // camera has gone (its unplugging clears the picture).
    connect(session, &media::CaptureSession::failed, this, [id = device.uniqueId](const QString& why) {
        platformLog("ERROR: the camera stopped: %s", utf8(why).constData());
        ConsoleDeviceSource* source = consoleDeviceSource();
        if (!g_pPreviewLayer) return;
        if (source && source->captureDevice(id)) g_pPreviewLayer->showNotice(QString::fromLatin1(kCameraInUse), why);
        else g_pPreviewLayer->clear();
    });

    ConsoleDeviceSource* source = consoleDeviceSource();
    const std::optional<media::CaptureDevice> camera = source ? source->captureDevice(device.uniqueId) : std::nullopt;
    std::optional<media::CaptureDevice> microphone;
    if (camera && source) {
        microphone = source->microphoneFor(device.displayName);
        if (microphone)
            platformLog("deviceInfo_video_audio_find: uId:%s name:%s", microphone->uniqueId.c_str(),
                        microphone->displayName.c_str());
    }
    QString error = tr("no capture device for this camera");
    if (!camera || !session->start(*camera, microphone, &error)) {
        platformLog("ERROR: trying to open camera: %s", utf8(error).constData());
        if (g_pPreviewLayer) g_pPreviewLayer->showNotice(tr(kCameraInUse), error);
        return;
    }
    if (session->hasMicrophone()) std::printf("added audio channel\n");
    // A stream that is on follows the preview to this camera.
    rtsp().follow(session, *camera);
}

void MyViewController::OnPreview(QObject*) {
    LLCustomBtn* toggle = m_btnPreview();
    if (!toggle) return;
    const QString id = selectedCameraId(*this);
    if (toggle->getState() != 0) {
        showButtonImage(toggle, "off.png");
        setPreviewWanted(*this, false);
        stopCaptureSession(*this);
        showButtonImage(m_btnRecord(), "video.png");
        return;
    }
    setPreviewWanted(*this, true);
    if (CaptureDeviceSource* source = captureDeviceSource()) {
        for (const CaptureDeviceInfo& d : source->devices()) {
            if (!d.hasVideo) continue;
            platformLog("deviceInfo: uId:%s pdev:%s name:%s", utf8(d.uniqueId).constData(), utf8(id).constData(),
                        utf8(d.displayName).constData());
            if (d.uniqueId == id) {
                showVideo(d);
                break;
            }
        }
    }
}

void MyViewController::OnSnap(QObject*) {
    if (!m_bUIEnabe || !g_pCaptureSession) return;
    auto still = std::make_shared<PendingStill>();
    QPointer<MyViewController> self(this);
    // The picture at the press: the first frame the camera delivers from now.
    g_pCaptureSession->takeStill([self, still](bool ok, const QImage& image) {
        still->arrived = true;
        still->ok = ok;
        still->image = image;
        if (ok) platformLog("snap:%dx%d", image.width(), image.height());
        if (self) finishStill(*self, still);
    });
    still->path = runSavePanel(this, {tr("保存图片"),
                                      tr("选择图片保存地址"),
                                      QStringLiteral("capture"),
                                      {QStringLiteral("jpg"), QStringLiteral("png")}});
    still->panelClosed = true;
    finishStill(*this, still);
}

void MyViewController::OnRecord(QObject*) {
    if (!m_bUIEnabe || !g_pCaptureSession) return;
    if (g_pCaptureSession->isRecording()) {
        showButtonImage(m_btnRecord(), "video.png");
        g_pCaptureSession->stopRecording();
        platformLog("stop record");
        return;
    }
    const std::optional<QString> target = runSavePanel(this, {tr("保存视频"),
                                                              tr("选择视频保存地址"),
                                                              QStringLiteral("record"),
                                                              {QStringLiteral("mp4"), QStringLiteral("mkv")}});
    if (!target) return;
    platformLog("willvideopath:%s", utf8(*target).constData());
    g_strMovieTarget = *target;
    const media::RecordingFormat format = media::recordingFormatForName(*target);
    const QString scratch = createVideoFilePath(format == media::RecordingFormat::Matroska);
    platformLog("realvideopath:%s", utf8(scratch).constData());

    // The session may have gone while the panel was open (camera unplugged).
    QString error = tr("the preview is not running");
    if (scratch.isEmpty()) error = tr("no scratch folder in %1").arg(cachesDir());
    std::unique_ptr<media::RecordingClaim> claim;
    if (!scratch.isEmpty() && g_pCaptureSession) claim = media::RecordingClaim::make(scratch, *target, &error);
    if (!claim || !g_pCaptureSession->startRecording(scratch, format, &error)) {
        if (claim) claim->abandon();
        noticeLater(*this, tr("Recording"), tr("The recording could not start: %1").arg(error));
        return;
    }
    recordingClaims()[scratch] = std::move(claim);
    showButtonImage(m_btnRecord(), "videoing.png");
    g_nRecordSeconds = 0;
    auto* timer = new QTimer(this);
    timer->setInterval(1000);
    connect(timer, &QTimer::timeout, this, &MyViewController::timeAction);
    g_pRecordTimer = timer;
    timer->start();
    timeAction();  // the first tick comes at once
}

void MyViewController::timeAction() {
    ++g_nRecordSeconds;
    if (QLabel* clock = m_lableRecord()) {
        clock->show();
        clock->setText(recordClockText(g_nRecordSeconds));
    }
}

void MyViewController::recordingDidStart(const QString&) { platformLog("开始录制"); }

void MyViewController::recordingDidFinish(const QString& file, bool ok, const QString& error) {
    platformLog("录制结束");
    if (m_lableRecord()) m_lableRecord()->hide();
    stopRecordClock(*this);
    // Released whatever happens next; a recording that stays in the scratch
    // folder keeps its target file for the next start's recovery.
    const std::unique_ptr<media::RecordingClaim> claim = takeClaim(file);
    if (!ok) {
        noticeLater(*this, tr("Recording"),
                    tr("The recording failed (%1). What was recorded is kept in %2").arg(error, file));
        return;
    }
    QString moveError;
    const bool moved = media::moveRecording(file, g_strMovieTarget, &moveError);
    platformLog("录像移动：%s %s", utf8(file).constData(), utf8(g_strMovieTarget).constData());
    if (moved && claim) claim->delivered();
    if (!moved)
        noticeLater(
            *this, tr("Recording"),
            tr("The recording could not be moved to %1 (%2). It is kept in %3").arg(g_strMovieTarget, moveError, file));
}

QString MyViewController::cachesDir() const {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

QString MyViewController::videoFolder() const { return media::recordingScratchFolder(); }

QString MyViewController::createVideoFilePath(bool matroska) const {
    return media::newScratchRecordingPath(matroska ? media::RecordingFormat::Matroska : media::RecordingFormat::Mp4);
}

namespace {

// The recovery's result reaching the window: polled from the main thread,
// so that nothing is posted to a window that has gone. Closing the console
// while a recovery runs waits for it (the files are safe either way).
class RecoveryWatch : public QObject {
public:
    RecoveryWatch(QObject* parent, std::future<std::vector<media::RecoveredRecording>> result)
        : QObject(parent), result_(std::move(result)) {
        timer_.setInterval(100);
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start();
    }

private:
    void poll() {
        if (result_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        timer_.stop();
        const std::vector<media::RecoveredRecording> found = result_.get();
        const QString text = recoveredRecordingsText(found);
        if (!text.isEmpty()) ShowAlert(MyViewController::tr("Recordings recovered"), text, 0);
        deleteLater();
    }

    std::future<std::vector<media::RecoveredRecording>> result_;
    QTimer timer_;
};

}  // namespace

QString recoveredRecordingsText(const std::vector<media::RecoveredRecording>& found) {
    QStringList placed, kept;
    for (const media::RecoveredRecording& r : found) {
        if (!r.placed.isEmpty()) {
            QString line = MyViewController::tr("%1 (%2 s)").arg(r.placed).arg(qRound(r.seconds));
            if (!r.error.isEmpty()) line += MyViewController::tr(", not beside %1: %2").arg(r.target, r.error);
            placed << line;
        } else {
            kept << QStringLiteral("%1 (%2)").arg(r.scratch, r.error);
        }
    }
    QString text;
    if (!placed.isEmpty())
        text +=
            (placed.size() == 1
                 ? MyViewController::tr("A recording left unfinished when the console last stopped was recovered to:\n")
                 : MyViewController::tr(
                       "Recordings left unfinished when the console last stopped were recovered to:\n")) +
            placed.join(QLatin1Char('\n'));
    if (!kept.isEmpty()) {
        if (!text.isEmpty()) text += QStringLiteral("\n\n");
        text +=
            (kept.size() == 1
                 ? MyViewController::tr("A recording left unfinished could not be recovered and is kept:\n")
                 : MyViewController::tr("These recordings left unfinished could not be recovered and are kept:\n")) +
            kept.join(QLatin1Char('\n'));
    }
    return text;
}

void recoverCutShortRecordings(MyViewController& console) {
    const QString scratch = console.videoFolder();
    QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (videos.isEmpty()) videos = QDir::homePath();
    new RecoveryWatch(&console, std::async(std::launch::async, [scratch, videos] {
                          return media::recoverCutShortRecordings(scratch, videos);
                      }));
}

}  // namespace quarvel
