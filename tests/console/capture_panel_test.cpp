// The console's live picture and recordings beyond the happy path, offscreen
// against the demo camera: a preview that cannot start or stops says why
// over the grey, no picture stays once the camera is gone, and a recording
// cut short by SIGKILL is found again at the next start.
//
// The killed recording is made by a second copy of this program
// (--record-until-killed TARGET), a console recording the demo camera until
// it is killed.
#include <QtTest>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <map>
#include <cstdio>

#include "app/console_app.h"
#include "camera_sim/virtual_camera.h"
#include "console/file_panels.h"
#include "console/my_view_controller.h"
#include "console/preview_recording.h"
#include "console/show_alert.h"
#include "demo_link/demo_camera_link.h"
#include "listed_devices.h"
#include "media/demo_sources.h"
#include "usb/platform.h"

using namespace quarvel;

namespace {

// The devices the console lists, changed by the test.

media::CaptureDevice camera(media::CaptureDevice::Kind kind) {
    media::CaptureDevice d;
    d.uniqueId = media::demoCameraUniqueId();
    d.displayName = media::demoDisplayName();
    d.hasVideo = true;
    d.kind = kind;
    return d;
}

// Whether the view shows anything but its grey in its middle band (the text).
bool drawsOverTheGrey(QWidget* view) {
    const QImage shot = view->grab().toImage();
    const QColor grey = media::kPreviewBackground;
    for (int y = shot.height() / 3; y < 2 * shot.height() / 3; ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (QColor(shot.pixel(x, y)) != grey) return true;
    return false;
}

bool allGrey(QWidget* view) {
    const QImage shot = view->grab().toImage();
    for (int y = 0; y < shot.height(); y += 7)
        for (int x = 0; x < shot.width(); x += 7)
            if (QColor(shot.pixel(x, y)) != media::kPreviewBackground) return false;
    return true;
}

// The length ffprobe reads in a file; negative when it cannot.
double ffprobeSeconds(const QString& file) {
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                            QStringLiteral("format=duration"), QStringLiteral("-of"),
                                            QStringLiteral("csv=p=0"), file});
    if (!probe.waitForFinished(20000) || probe.exitCode() != 0) return -1;
    bool ok = false;
    const double s = probe.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? s : -1;
}

// The second copy: a console on the demo camera that records to `target`
// and says "recording" once it does, then runs until it is killed.
int recordUntilKilled(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString target = QString::fromLocal8Bit(argv[2]);
    installDemoCameraLink();
    usb::setBus(sim::demoBus());
    setSavePanelSeam([target](const SavePanelRequest&) { return std::optional<QString>(target); });
    ConsoleApp console = makeConsoleApp(media::CaptureDevices::Options{.system = false, .demo = true});
    console.window->show();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!g_pCaptureSession || !g_pCaptureSession->isRunning() || g_pCaptureSession->lastFrame().isNull()) return;
        poll.stop();
        QObject::connect(g_pCaptureSession.data(), &media::CaptureSession::recordingStarted, [] {
            std::puts("recording");
            std::fflush(stdout);
        });
        console.console->OnRecord(console.console->m_btnRecord());
    });
    poll.start(50);
    return app.exec();
}

}  // namespace

class CapturePanelTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<testing::ListedDevices> devices;
    ConsoleApp app;
    MyViewController* c = nullptr;
    std::vector<std::string> alerts;

    void start(std::vector<media::CaptureDevice> listed) {
        QVERIFY(testing::startListedConsole(app, devices, std::move(listed)));
        c = app.console;
    }
    bool waitForFrame() {
        for (int i = 0; i < 500; ++i) {
            if (g_pPreviewLayer && !g_pPreviewLayer->frame().isNull()) return true;
            QTest::qWait(10);
        }
        return false;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8());
        qputenv("XDG_VIDEOS_DIR", dir.filePath(QStringLiteral("Videos")).toUtf8());
        installDemoCameraLink();
        usb::setBus(sim::demoBus());
        setAlertSeam([this](const char* title, const char* message, int32_t) {
            alerts.push_back(std::string(title) + ": " + message);
            return 1;
        });
    }
    void cleanupTestCase() {
        app = ConsoleApp();
        setAlertSeam(nullptr);
        usb::setBus(nullptr);
    }
    void init() { alerts.clear(); }

    // A camera that cannot be opened, and one that stops streaming while it
    // is still listed: the grey area says so, with the reason below.
    void aPreviewThatCannotRunSaysWhy() {
        start({camera(media::CaptureDevice::Kind::System)});  // no source: cannot be opened
        QVERIFY(g_pPreviewLayer);
        QCOMPARE(g_pPreviewLayer->noticeHeadline(), QString::fromLatin1(kCameraInUse));
        QCOMPARE(g_pPreviewLayer->accessibleName(), QString::fromLatin1(kCameraInUse));
        QVERIFY(!g_pPreviewLayer->noticeReason().isEmpty());
        QVERIFY(drawsOverTheGrey(g_pPreviewLayer));

        start({camera(media::CaptureDevice::Kind::DemoCamera)});
        QVERIFY(waitForFrame());
        QVERIFY(g_pPreviewLayer->noticeHeadline().isEmpty());
        sim::demoCamera()->setAttached(false);  // the stream ends; the list does not change
        QTRY_COMPARE(g_pPreviewLayer->noticeHeadline(), QString::fromLatin1(kCameraInUse));
        QCOMPARE(g_pPreviewLayer->noticeReason(), QStringLiteral("the camera went away"));
        QVERIFY(g_pPreviewLayer->frame().isNull());
        sim::demoCamera()->setAttached(true);
        // A screenshot for a person to look at.
        const QByteArray shots = qgetenv("QUARVEL_SCREENSHOT_DIR");
        if (!shots.isEmpty()) {
            QDir().mkpath(QString::fromUtf8(shots));
            QVERIFY(app.window->grab().save(QDir(QString::fromUtf8(shots)).filePath("console_camera_in_use.png")));
        }
    }

    // "No camera selected", the preview switched off and the camera
    // unplugged each leave the grey of the not-connected look.
    void noPictureStaysOnceTheCameraIsGone_data() {
        QTest::addColumn<QString>("end");
        QTest::newRow("no camera selected") << "none";
        QTest::newRow("preview off") << "off";
        QTest::newRow("unplugged") << "unplug";
    }
    void noPictureStaysOnceTheCameraIsGone() {
        QFETCH(QString, end);
        start({camera(media::CaptureDevice::Kind::DemoCamera)});
        QVERIFY(waitForFrame());
        QVERIFY(!allGrey(g_pPreviewLayer));
        if (end == "none") {
            c->m_btnPop()->setCurrentIndex(1);
            c->ItemselectedChange(c->m_btnPop());
        } else if (end == "off") {
            c->OnPreview(c->m_btnPreview());
        } else {
            devices->unplug(media::demoCameraUniqueId());
        }
        QCoreApplication::processEvents();
        QVERIFY(g_pPreviewLayer->frame().isNull());
        QVERIFY(allGrey(g_pPreviewLayer));
        QTest::qWait(200);  // frames already on their way do not bring it back
        QVERIFY(allGrey(g_pPreviewLayer));
    }

    // Each frame repaints the picture alone: nothing of the window under the
    // preview or over it is drawn again at the frame rate (the window's
    // background, the preview area's own label), also with the area's style
    // sheet, whose rules reach the picture's view too.
    void framesRepaintThePictureAlone() {
        start({camera(media::CaptureDevice::Kind::DemoCamera)});
        QVERIFY(waitForFrame());
        // What each widget of the window painted, in the window's coordinates.
        struct Paints : QObject {
            QWidget* window = nullptr;
            std::map<QWidget*, QRegion> painted;
            int frames = 0;
            bool eventFilter(QObject* o, QEvent* e) override {
                auto* w = qobject_cast<QWidget*>(o);
                if (e->type() != QEvent::Paint || !w || w->window() != window) return false;
                if (w == g_pPreviewLayer.data()) ++frames;
                else painted[w] += static_cast<QPaintEvent*>(e)->region().translated(w->mapTo(window, QPoint()));
                return false;
            }
        } paints;
        paints.window = app.window.get();
        qApp->installEventFilter(&paints);
        QVERIFY(QTest::qWaitFor([&] { return paints.frames >= 6; }, 10000));
        qApp->removeEventFilter(&paints);
        const QRect place(g_pPreviewLayer->mapTo(paints.window, QPoint()), g_pPreviewLayer->size());
        QStringList under;
        for (const auto& [w, region] : paints.painted)
            if (region.intersects(place))
                under << QStringLiteral("%1 %2").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
        QVERIFY2(under.isEmpty(), qPrintable(under.join(QStringLiteral(", "))));
    }

    // A recording killed after 3 s is recovered at the next start: remuxed
    // at its target with its real length, the scratch folder emptied, the
    // user told in one alert.
    void aRecordingKilledMidwayIsRecoveredAtTheNextStart() {
        const QString target = dir.filePath(QStringLiteral("kept/meeting.mp4"));
        QDir().mkpath(QFileInfo(target).absolutePath());
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--record-until-killed"), target});
        QVERIFY(child.waitForStarted(5000));
        QByteArray out;
        for (int i = 0; i < 200 && !out.contains("recording\n"); ++i) {
            child.waitForReadyRead(100);
            out += child.readAllStandardOutput();
        }
        QVERIFY2(out.contains("recording\n"), out.constData());
        QElapsedTimer recorded;
        recorded.start();
        QTest::qWait(3000);
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        const double truth = recorded.elapsed() / 1000.0;
        QVERIFY(child.waitForFinished(5000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        // What the crash left: the scratch file and its target beside it.
        start({});
        const QDir scratch(c->videoFolder());
        const QStringList left = scratch.entryList(QDir::Files);
        QCOMPARE(left.size(), 2);
        QVERIFY(left.filter(QStringLiteral(".target")).size() == 1);
        QVERIFY(!QFileInfo::exists(target));

        recoverCutShortRecordings(*c);
        QTRY_COMPARE_WITH_TIMEOUT(int(alerts.size()), 1, 20000);
        QVERIFY2(alerts[0].find("Recordings recovered: ") == 0, alerts[0].c_str());
        QVERIFY2(alerts[0].find(target.toStdString()) != std::string::npos, alerts[0].c_str());
        QVERIFY(QFileInfo::exists(target));
        QVERIFY(scratch.entryList(QDir::Files).isEmpty());
        const double seconds = ffprobeSeconds(target);
        qInfo("ffprobe reads %.2f s of the %.2f s recorded", seconds, truth);
        QVERIFY2(std::abs(seconds - truth) <= 0.5,
                 qPrintable(QStringLiteral("ffprobe %1 s for %2 s").arg(seconds).arg(truth)));
    }

    void theAlertNamesWhatWasRecoveredAndWhatWasKept() {
        media::RecoveredRecording placed{"/c/A.mp4", "/v/meeting.mp4", "/v/meeting (1).mp4", "", 3.2};
        media::RecoveredRecording moved{"/c/B.mkv", "/gone/x.mkv", "/home/u/Videos/x.mkv", "No such file or directory", 61};
        media::RecoveredRecording kept{"/c/C.mp4.unrecovered", "", "", "the file cannot be read", 0};
        QCOMPARE(recoveredRecordingsText({}), QString());
        const QString text = recoveredRecordingsText({placed, moved, kept});
        QVERIFY(text.contains(QStringLiteral("/v/meeting (1).mp4 (3 s)")));
        QVERIFY(text.contains(QStringLiteral("/home/u/Videos/x.mkv (61 s), not beside /gone/x.mkv: No such file")));
        QVERIFY(text.startsWith(QStringLiteral("Recordings left unfinished when the console last stopped")));
        QVERIFY(text.contains(QStringLiteral("could not be recovered and is kept:\n/c/C.mp4.unrecovered (the file cannot be read)")));
    }
};

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--record-until-killed") return recordUntilKilled(argc, argv);
    QApplication app(argc, argv);
    CapturePanelTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "capture_panel_test.moc"
