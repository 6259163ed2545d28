// The console's camera over RTSP on the demo camera, read by GStreamer's own
// RTSP client and by RTSP sessions of the tests' own: the switch off by
// default; on, players get the H.264 picture and the sound while the preview
// keeps its frames and a recording comes and goes; off, their sessions end
// and the preview goes on; the preview's stop and start; an address in use;
// on again at the next run, and the players closed with the console.
#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>

#include "console/console_settings.h"
#include "console/rtsp_switch.h"
#include "controls/images.h"
#include "controls/ll_custom_btn.h"
#include "demo_console.h"
#include "tests/stream/rtsp_clients.h"

using namespace quarvel;
using quarvel::testing::DemoConsole;
using quarvel::testing::RtspSession;
using quarvel::testing::Viewer;

// A helper's failure ends the test that called it.
#define QVERIFY_CALL(call)                  \
    do {                                    \
        call;                               \
        if (QTest::currentTestFailed()) return; \
    } while (false)

namespace {

bool showsImage(const LLCustomBtn* b, const char* name) {
    return b->defaultBackgroundImage().toImage() == imageNamed(QString::fromLatin1(name)).toImage();
}

}  // namespace

class ConsoleRtspTest : public DemoConsole {
    Q_OBJECT

    ConsoleRtsp& rtsp() { return c->rtsp(); }
    QLineEdit* field() { return c->findChild<QLineEdit*>(QStringLiteral("rtspAddress")); }
    QLabel* label(const char* name) { return c->findChild<QLabel*>(QString::fromLatin1(name)); }
    void press() {
        c->BtnDown(kBtnRtspSwitch);
        c->BtnUp(kBtnRtspSwitch);
    }
    void setAddress(const QString& text) {
        field()->setText(text);
        emit field()->editingFinished();
    }
    // On at any free port of loopback, serving the running preview: the
    // address a player opens.
    void switchOnAnywhere(std::string* url) {
        if (!rtsp().isOn()) {
            setAddress(QStringLiteral("127.0.0.1:0"));
            press();
        }
        QTRY_VERIFY2_WITH_TIMEOUT(rtsp().isServing(), qPrintable(label("rtspStatus")->text()), 10000);
        *url = rtsp().urls().value(0).toStdString();
    }
    // The preview goes on: frames keep reaching the window.
    static void previewKeepsGoing() {
        QVERIFY(g_pCaptureSession && g_pCaptureSession->isRunning());
        QSignalSpy frames(g_pCaptureSession.data(), &media::CaptureSession::frameReady);
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 5, 10000);
    }

private slots:
    void initTestCase() {
        setUpDemo();
        forgetCameras();
        // As on a first run.
        QSettings(QStringLiteral("quarvel"), QStringLiteral("quarvel-console")).remove(QStringLiteral("rtsp"));
    }
    void cleanupTestCase() { tearDownDemo(); }
    void init() {
        if (!c) startConsole();
        takeAlerts();
    }

    // Off until switched on, at serve's default address; on, a player opens
    // rtsp://HOST:PORT/SERIAL and decodes H.264 pictures, a session of the
    // tests' own gets the picture and the sound, and the preview keeps its
    // frames all the while, a recording started and finished meanwhile
    // included.
    void onPlayersWatchWhileThePreviewAndARecordingGoOn() {
        QVERIFY(!rtsp().isOn());
        QVERIFY(showsImage(c->m_btnRtspSwitch(), "off.png"));
        QCOMPARE(field()->text(), QStringLiteral("127.0.0.1:8554"));
        QVERIFY(label("rtspUrl")->isHidden());

        std::string url;
        QVERIFY_CALL(switchOnAnywhere(&url));
        QVERIFY2(std::regex_match(url, std::regex(R"(rtsp://127\.0\.0\.1:[1-9][0-9]*/DEMO0001)")), url.c_str());
        QVERIFY(showsImage(c->m_btnRtspSwitch(), "on.png"));
        QVERIFY(!label("rtspUrl")->isHidden());
        QCOMPARE(label("rtspUrl")->text().toStdString(), url);
        QVERIFY(label("rtspUrl")->textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(!field()->isEnabled());
        QVERIFY(settings::rtsp().on);

        Viewer player(url);
        for (int i = 0; i < 5; ++i) QVERIFY(player.frame());
        RtspSession session(url);
        QVERIFY(session.ok() && session.setup(0, RtspSession::Over::Tcp) && session.setup(1, RtspSession::Over::Tcp) &&
                session.play());
        std::string why;
        QVERIFY2(session.receives(10, std::chrono::seconds(10), &why), why.c_str());
        previewKeepsGoing();
        QTRY_VERIFY(label("rtspStatus")->text().contains(QStringLiteral("Players connected: 2")));
        QVERIFY(label("rtspStatus")->text().startsWith(QStringLiteral("Picture and sound.")));

        // The About tab with the stream on, for a person to look at.
        if (const QByteArray shots = qgetenv("QUARVEL_SCREENSHOT_DIR"); !shots.isEmpty()) {
            c->m_tabs()->setCurrentIndex(2);
            for (QWidget* w = label("rtspStatus"); w; w = w->parentWidget())
                if (auto* area = qobject_cast<QScrollArea*>(w)) area->ensureWidgetVisible(label("rtspStatus"));
            QTest::qWait(100);
            QDir().mkpath(QString::fromUtf8(shots));
            QVERIFY(app.window->grab().save(QDir(QString::fromUtf8(shots)).filePath("console_rtsp.png")));
            c->m_tabs()->setCurrentIndex(0);
        }

        // A recording comes and goes: the players' stream does not stop.
        QTemporaryDir dir;
        QSignalSpy finished(g_pCaptureSession.data(), &media::CaptureSession::recordingFinished);
        QVERIFY(g_pCaptureSession->startRecording(dir.filePath("shared.mp4"), media::RecordingFormat::Mp4));
        QVERIFY2(session.receives(10, std::chrono::seconds(10), &why), why.c_str());
        QVERIFY(player.frame());
        g_pCaptureSession->stopRecording();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        QVERIFY(finished.at(0).at(1).toBool());
        QVERIFY2(session.receives(10, std::chrono::seconds(10), &why), why.c_str());
        QVERIFY(player.frame());
        QCOMPARE(session.skipped(), 0);
    }

    // Off: every player's session ends, the preview goes on.
    void offEndsThePlayersSessionsAndThePreviewGoesOn() {
        std::string url;
        QVERIFY_CALL(switchOnAnywhere(&url));
        RtspSession session(url);
        QVERIFY(session.ok() && session.setup(0, RtspSession::Over::Tcp) && session.play());
        QVERIFY(session.receives(5, std::chrono::seconds(10)));
        press();
        QVERIFY(!rtsp().isOn() && !rtsp().isServing());
        QVERIFY(session.closedByServer(std::chrono::seconds(5)));
        QVERIFY(showsImage(c->m_btnRtspSwitch(), "off.png"));
        QVERIFY(label("rtspUrl")->isHidden());
        QVERIFY(field()->isEnabled());
        QVERIFY(!settings::rtsp().on);
        QVERIFY(!g_pCaptureSession->isTapped());
        previewKeepsGoing();
    }

    // While it serves, the address players open is in the keyboard's round:
    // Tab goes from the switch to the address (the field is closed while
    // on), then on to the gamepad's switch, and back the same way.
    void theAddressShownIsReachedByTabAndSelectedByTheKeys() {
        std::string url;
        QVERIFY_CALL(switchOnAnywhere(&url));
        c->m_tabs()->setCurrentIndex(2);
        QLabel* shown = label("rtspUrl");
        QTRY_VERIFY(shown->isVisible());
        c->m_btnRtspSwitch()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), shown);
        // With the console's orange mark around it.
        const QImage marked = shown->grab().toImage();
        QCOMPARE(marked.pixelColor(0, marked.height() / 2), QColor(255, 127, 39));
        // Shift and the arrows select in it, to be copied, and steer nothing.
        const ControlValue lens = readNow("pan-tilt");
        QTest::keyClick(shown, Qt::Key_End);
        for (int i = 0; i < 8; ++i) QTest::keyClick(shown, Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(shown->selectedText(), QStringLiteral("DEMO0001"));
        QVERIFY(c->ptzPad().WaitIdle(std::chrono::seconds(2)));
        QCOMPARE(readNow("pan-tilt").value, lens.value);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), c->m_btnGamepadSwitch());
        QVERIFY(shown->grab().toImage().pixelColor(0, marked.height() / 2) != QColor(255, 127, 39));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), shown);
        rtsp().switchOff();
        c->m_tabs()->setCurrentIndex(0);
    }

    // The preview switched off ends the stream until it runs again; the
    // switch stays on meanwhile.
    void thePreviewsStopAndStartEndAndResumeTheStream() {
        std::string url;
        QVERIFY_CALL(switchOnAnywhere(&url));
        RtspSession session(url);
        QVERIFY(session.ok() && session.setup(0, RtspSession::Over::Tcp) && session.play());
        QVERIFY(session.receives(5, std::chrono::seconds(10)));
        c->OnPreview(nullptr);
        QVERIFY(!g_pCaptureSession->isRunning());
        QVERIFY(session.closedByServer(std::chrono::seconds(5)));
        QVERIFY(rtsp().isOn() && !rtsp().isServing());
        QCOMPARE(label("rtspStatus")->text(), QStringLiteral("On. The camera is shared while its preview runs."));

        c->OnPreview(nullptr);
        std::string again;
        QVERIFY_CALL(switchOnAnywhere(&again));
        Viewer player(again);
        QVERIFY(player.frame());
        previewKeepsGoing();
    }

    // An address another program holds, or one that is none: said plainly,
    // and the switch goes back off.
    void anAddressThatCannotBeUsedTurnsTheSwitchBackOff() {
        if (rtsp().isOn()) press();
        const int held = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::bind(held, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        QCOMPARE(::listen(held, 1), 0);
        socklen_t len = sizeof a;
        ::getsockname(held, reinterpret_cast<sockaddr*>(&a), &len);
        const QString busy = QStringLiteral("127.0.0.1:%1").arg(ntohs(a.sin_port));

        const struct {
            QString address;
            const char* said;
        } cases[] = {
            {busy, "Address already in use"},
            {QStringLiteral("localhost:99999"), "has no port from 0 to 65535"},
        };
        for (const auto& k : cases) {
            setAddress(k.address);
            press();
            const auto said = takeAlerts();
            QCOMPARE(said.size(), size_t(1));
            QVERIFY2(said[0].rfind("RTSP stream: The RTSP stream stays off.", 0) == 0, said[0].c_str());
            QVERIFY2(said[0].find(k.said) != std::string::npos, said[0].c_str());
            QVERIFY(!rtsp().isOn() && !rtsp().isServing());
            QVERIFY(showsImage(c->m_btnRtspSwitch(), "off.png"));
            QVERIFY(label("rtspStatus")->text().startsWith(QStringLiteral("The RTSP stream stays off.")));
            QVERIFY(!settings::rtsp().on);
            QVERIFY(field()->isEnabled());
            QVERIFY(!g_pCaptureSession->isTapped());
        }
        ::close(held);
        previewKeepsGoing();
        setAddress(QStringLiteral("127.0.0.1:0"));
    }

    // On at the next run when it was on; closing the console ends every
    // player's session.
    void rememberedAcrossRunsAndEndedWithTheConsole() {
        std::string first;
        QVERIFY_CALL(switchOnAnywhere(&first));
        startConsole();
        QVERIFY(rtsp().isOn());
        std::string url;
        QVERIFY_CALL(switchOnAnywhere(&url));
        RtspSession session(url);
        QVERIFY(session.ok() && session.setup(0, RtspSession::Over::Tcp) && session.play());
        QVERIFY(session.receives(5, std::chrono::seconds(10)));
        closeConsole();
        QVERIFY(session.closedByServer(std::chrono::seconds(5)));
    }
};

QTEST_MAIN(ConsoleRtspTest)
#include "rtsp_switch_test.moc"
