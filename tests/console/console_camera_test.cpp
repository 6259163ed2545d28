// The connected console offscreen against the demo camera and a second
// virtual camera: start-up with none, one and two cameras, plugging and
// unplugging, the placeholder and "No camera selected", the preview, stills
// in each format, recordings however they end, and the pad through the
// console's buttons and keys.
#include <QtTest>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "advanced_page/page_channels.h"
#include "app/console_app.h"
#include "camera_sim/demo_faults.h"
#include "camera_sim/maintenance_unit.h"
#include "camera_sim/virtual_camera.h"
#include "console/camera_selection.h"
#include "console/console_devices.h"
#include "console/console_settings.h"
#include "console/file_panels.h"
#include "console/my_view_controller.h"
#include "console/preview_recording.h"
#include "console/rtsp_switch.h"
#include "console/show_alert.h"
#include "console/upgrade_workflow.h"
#include "console/visca_switch.h"
#include "control_channel/control_table.h"
#include "control_channel/uvc_camera_control.h"
#include "controls/images.h"
#include "demo_console.h"
#include "demo_link/demo_camera_link.h"
#include "listed_devices.h"
#include "maintenance/registers.h"
#include "media/demo_sources.h"
#include "tests/remote/visca_client.h"
#include "tests/stream/rtsp_clients.h"
#include "tests/support/played.h"
#include "usb/platform.h"

using namespace quarvel;
using quarvel::testing::discover;
using quarvel::testing::Played;

namespace {

// The devices the console lists, plugged and unplugged by the test. Cameras
// show the demo scene; the demo microphone gives them sound.

media::CaptureDevice camera(const std::string& id, const std::string& name,
                            media::CaptureDevice::Kind kind = media::CaptureDevice::Kind::DemoCamera) {
    media::CaptureDevice d;
    d.uniqueId = id;
    d.displayName = name;
    d.hasVideo = true;
    d.kind = kind;
    return d;
}

media::CaptureDevice microphone() {
    media::CaptureDevice d;
    d.uniqueId = media::kDemoMicrophoneId;
    d.displayName = media::demoDisplayName();
    d.hasAudio = true;
    d.kind = media::CaptureDevice::Kind::DemoMicrophone;
    return d;
}

const std::string kDemoId = "0x1420000012090001";
const std::string kDemoName = "QUARVEL Pelo8 (demo)";
const std::string kSecondId = "0x1430000012090002";
const std::string kSecondName = "QUARVEL Pelo8 (demo) second";

QByteArray head(const QString& path, int n) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}

bool sameImage(const QPixmap& a, const char* name) { return a.toImage() == imageNamed(QString::fromLatin1(name)).toImage(); }

// Requests of the camera's relative pan/tilt/zoom unit (15) that wrote bytes.
std::vector<std::vector<uint8_t>> ptzWrites(const sim::VirtualCamera& cam, size_t from) {
    std::vector<std::vector<uint8_t>> out;
    const auto all = cam.requests();
    for (size_t i = from; i < all.size(); ++i)
        if (all[i].unit() == 15 && all[i].bRequest == 0x01) out.push_back(all[i].data);
    return out;
}

}  // namespace

class ConsoleCameraTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::shared_ptr<sim::VirtualCamera> second;
    std::unique_ptr<quarvel::testing::ListedDevices> devices;
    ConsoleApp app;
    MyViewController* c = nullptr;
    std::vector<std::string> alerts;
    std::optional<QString> panelAnswer;
    std::vector<SavePanelRequest> panels;

    // A console with these devices listed at start-up, shown, its camera list
    // built. Unless `keepLastCamera`, no camera is remembered from an earlier
    // run: the first is selected.
    void start(std::vector<media::CaptureDevice> listed, bool keepLastCamera = false) {
        app = ConsoleApp();
        if (!keepLastCamera) settings::rememberCamera({});
        QVERIFY(quarvel::testing::startListedConsole(app, devices, std::move(listed)));
        c = app.console;
    }
    // A console with the media layer's own devices: the demo camera and its
    // microphone, leaving and returning with the virtual camera.
    void startDemo() {
        app = ConsoleApp();
        app = quarvel::testing::demoConsoleApp();
        c = app.console;
        app.window->show();
    }
    QComboBox* pop() const { return c->m_btnPop(); }
    QComboBox* names() const { return c->m_cbxDevice(); }
    QStringList popTitles() const {
        QStringList t;
        for (int i = 0; i < pop()->count(); ++i) t << pop()->itemText(i);
        return t;
    }
    void choose(int popIndex) {
        pop()->setCurrentIndex(popIndex);
        c->ItemselectedChange(pop());
    }
    // Whether the console's channel reaches this camera: Home through it
    // arrives there.
    bool channelReaches(const sim::VirtualCamera& cam) {
        const size_t before = cam.requests().size();
        PtzPad::OnHome();
        return cam.requests().size() > before;
    }
    bool previewRuns() { return g_pCaptureSession && g_pCaptureSession->isRunning(); }
    bool waitForFrame() {
        if (!g_pPreviewLayer) return false;
        QImage before = g_pPreviewLayer->frame();
        for (int i = 0; i < 500; ++i) {
            QTest::qWait(10);
            if (!g_pPreviewLayer) return false;
            if (!g_pPreviewLayer->frame().isNull() && g_pPreviewLayer->frame() != before) return true;
        }
        return false;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8());
        settings::useFile(dir.filePath(QStringLiteral("quarvel-console.conf")));
        if (!gst_is_initialized()) gst_init(nullptr, nullptr);
        installDemoCameraLink();
        sim::CameraFacts facts;
        facts.locationId = 0x14300000;
        facts.productId = 0x0002;
        facts.name = kSecondName;
        second = sim::makeDemoLikeCamera(facts);
        sim::demoCamera()->setRecording(true);  // the requests it gets are checked
        auto bus = std::make_shared<sim::VirtualBus>();
        bus->add(sim::demoCamera());
        bus->add(second);
        usb::setBus(bus);
        setAlertSeam([this](const char* title, const char* message, int32_t) {
            alerts.push_back(std::string(title) + ": " + message);
            return 1;
        });
        setSavePanelSeam([this](const SavePanelRequest& r) {
            panels.push_back(r);
            return panelAnswer;
        });
    }
    void cleanupTestCase() {
        app = ConsoleApp();
        settings::useFile(QString());
        setAlertSeam(nullptr);
        setSavePanelSeam(nullptr);
        usb::setBus(nullptr);
    }
    void init() {
        alerts.clear();
        panels.clear();
        panelAnswer.reset();
    }

    void startUpWithNoneOneAndTwoCameras_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("two") << 2;
    }
    void startUpWithNoneOneAndTwoCameras() {
        QFETCH(int, count);
        std::vector<media::CaptureDevice> listed{microphone()};
        if (count >= 1) listed.push_back(camera(kDemoId, kDemoName));
        if (count >= 2) listed.push_back(camera(kSecondId, kSecondName));
        g_pUvc = nullptr;
        start(listed);

        QStringList expected{QStringLiteral("0"), QStringLiteral("No camera selected")};
        if (count >= 1) expected << QString::fromStdString(kDemoName);
        if (count >= 2) expected << QString::fromStdString(kSecondName);
        QCOMPARE(popTitles(), expected);
        QCOMPARE(names()->count(), count + 1);
        QCOMPARE(int(g_pDevList->size()), count);  // the microphone is no camera
        if (count == 0) {
            QCOMPARE(pop()->currentIndex(), 1);
            QCOMPARE(c->uiEnabled(), 0);
            QVERIFY(!g_pUvc);
            QVERIFY(!g_pCaptureSession);
            QCOMPARE(c->m_btnPreview()->getState(), 0);
            QCOMPARE(c->m_lableStatus()->text(), QStringLiteral("No Camera detected"));
            // The picture's place says how to get a camera; one plugged in
            // takes it over, and unplugged it leaves the hint again.
            QLabel* hint = c->noCameraHint();
            QVERIFY(hint && hint->isVisible());
            QCOMPARE(hint->geometry(), c->m_preview()->geometry());
            for (const char* how : {"Plug a QUARVEL camera", "video group", "usermod -aG video", "--demo"})
                QVERIFY2(hint->text().contains(QLatin1String(how)), how);
            devices->plug(camera(kDemoId, kDemoName));
            QTRY_COMPARE(c->uiEnabled(), 1);
            QVERIFY(!hint->isVisible());
            devices->unplug(kDemoId);
            QTRY_VERIFY(hint->isVisible());
            return;
        }
        QVERIFY(!c->noCameraHint() || !c->noCameraHint()->isVisible());
        // The first camera is selected, previewed and connected.
        QCOMPARE(pop()->currentIndex(), 2);
        QCOMPARE(names()->currentIndex(), 1);
        QCOMPARE(c->uiEnabled(), 1);
        QCOMPARE(c->m_lableStatus()->text(), QStringLiteral("Camera connected"));
        QVERIFY(c->m_sliderBright2()->isEnabled());
        QVERIFY(previewRuns());
        QVERIFY(g_pCaptureSession->hasMicrophone());
        QVERIFY(channelReaches(*sim::demoCamera()));
        QVERIFY(g_pUpgradeHandle);
        QCOMPARE(c->GetCurrentDevName(), QString::fromStdString(kDemoName));
        QCOMPARE(c->Get_UniqueID_By_Name(QString::fromStdString(kDemoName)), QString::fromStdString(kDemoId));
        QCOMPARE(c->Get_UniqueID_By_Name(QStringLiteral("No camera selected")), QString());
    }

    void previewFramesArriveAndFillTheArea() {
        start({camera(kDemoId, kDemoName), microphone()});
        QVERIFY(waitForFrame());
        QCOMPARE(g_pPreviewLayer->parentWidget(), static_cast<QWidget*>(c->m_preview()));
        QCOMPARE(g_pPreviewLayer->geometry(), c->m_preview()->rect());
        QCOMPARE(g_pPreviewLayer->frame().size(), QSize(media::kDemoWidth, media::kDemoHeight));
        // The connected console with the demo picture, for a person to look at.
        const QByteArray shots = qgetenv("QUARVEL_SCREENSHOT_DIR");
        if (!shots.isEmpty()) {
            QDir().mkpath(QString::fromUtf8(shots));
            QVERIFY(app.window->grab().save(QDir(QString::fromUtf8(shots)).filePath("console_connected_demo.png")));
        }
    }

    // The camera connected last is selected again at the next start when it
    // is there: by its unique ID, else by its name (another USB port); when
    // it is not there, the first camera is.
    void theLastCameraIsSelectedAgainAtStart() {
        start({camera(kDemoId, kDemoName), camera(kSecondId, kSecondName), microphone()});
        choose(3);
        QVERIFY(channelReaches(*second));

        start({camera(kDemoId, kDemoName), camera(kSecondId, kSecondName), microphone()}, true);
        QCOMPARE(pop()->currentIndex(), 3);
        QCOMPARE(names()->currentIndex(), 2);
        QVERIFY(previewRuns());
        QVERIFY(channelReaches(*second));

        // The same camera on another port: another ID, the same name.
        const std::string movedId = "0x1450000012090002";
        start({camera(kDemoId, kDemoName), camera(movedId, kSecondName), microphone()}, true);
        QCOMPARE(pop()->currentIndex(), 3);
        QCOMPARE(g_pCaptureSession->cameraId(), movedId);

        start({camera(kDemoId, kDemoName), microphone()}, true);
        QCOMPARE(pop()->currentIndex(), 2);
        QVERIFY(channelReaches(*sim::demoCamera()));
    }

    void pluggingAndUnplugging() {
        start({camera(kDemoId, kDemoName), microphone()});
        QVERIFY(channelReaches(*sim::demoCamera()));
        QPointer<media::CaptureSession> session = g_pCaptureSession.data();

        // A second camera is listed; the connection stays.
        devices->plug(camera(kSecondId, kSecondName));
        QCOMPARE(popTitles().size(), 4);
        QCOMPARE(pop()->currentIndex(), 2);
        QCOMPARE(int(g_pDevList->size()), 2);
        QVERIFY(channelReaches(*sim::demoCamera()));
        QVERIFY(!channelReaches(*second));
        QCOMPARE(g_pCaptureSession.data(), session.data());

        // Unplugging the camera not selected removes its items and record only.
        devices->unplug(kSecondId);
        QCOMPARE(popTitles().size(), 3);
        QCOMPARE(names()->count(), 2);
        QCOMPARE(int(g_pDevList->size()), 1);
        QCOMPARE(c->uiEnabled(), 1);
        QVERIFY(previewRuns());

        // Unplugging the selected camera: preview stopped, not connected.
        devices->unplug(kDemoId);
        QCOMPARE(popTitles(), (QStringList{QStringLiteral("0"), QStringLiteral("No camera selected")}));
        QCOMPARE(pop()->currentIndex(), 1);
        QCOMPARE(names()->currentIndex(), 0);
        QCOMPARE(c->uiEnabled(), 0);
        QVERIFY(!previewRuns());
        QCOMPARE(c->m_lableVersion2()->text(), QString());

        // Plugging the only camera selects, previews and connects it.
        devices->plug(camera(kSecondId, kSecondName));
        QCOMPARE(pop()->currentIndex(), 2);
        QCOMPARE(names()->currentIndex(), 1);
        QCOMPARE(c->uiEnabled(), 1);
        QVERIFY(previewRuns());
        QVERIFY(channelReaches(*second));

        // The user switches the preview off, then the camera leaves and comes
        // back: its return turns the preview on, and the switch shows it so.
        c->OnPreview(c->m_btnPreview());
        QVERIFY(!previewRuns());
        QVERIFY(sameImage(c->m_btnPreview()->defaultBackgroundImage(), "off.png"));
        devices->unplug(kSecondId);
        devices->plug(camera(kSecondId, kSecondName));
        QVERIFY(previewRuns());
        QCOMPARE(c->m_btnPreview()->getState(), 1);
        QVERIFY(sameImage(c->m_btnPreview()->defaultBackgroundImage(), "on.png"));

        // A device without video changes nothing, plugged or unplugged.
        devices->unplug(media::kDemoMicrophoneId);
        devices->plug(microphone());
        QCOMPARE(popTitles().size(), 3);
        QCOMPARE(c->uiEnabled(), 1);
    }

    // The camera the VISCA bridge serves: choosing another stops the moves a
    // controller started on it at once; unplugged and plugged back while no
    // other is connected, it is connected and served again.
    void theViscaBridgesCameraStopsWhenLeftAndIsServedAgainAfterAReplug() {
        start({camera(kDemoId, kDemoName), camera(kSecondId, kSecondName), microphone()});
        c->findChild<QLineEdit*>(QStringLiteral("viscaUdp"))->setText(QStringLiteral("127.0.0.1:0"));
        c->findChild<QLineEdit*>(QStringLiteral("viscaTcp"))->setText(QString());
        QVERIFY(c->visca().switchOn(false));
        const uint16_t port = quarvel::testing::portOf(c->visca().addresses().at(0).toStdString());
        quarvel::testing::ViscaClient controller(quarvel::testing::ViscaClient::Header, port);
        const std::vector<std::string> done{"90 41 FF", "90 51 FF"};
        QCOMPARE(controller.exchange("81 01 06 01 05 05 02 03 FF"), done);
        QVERIFY(sim::demoCamera()->moving());
        choose(3);  // the second camera
        QTRY_VERIFY(!sim::demoCamera()->moving());
        QVERIFY(!second->moving());
        choose(2);
        QTRY_VERIFY(!c->connectedCamera().key.empty());

        devices->unplug(kDemoId);
        QCOMPARE(pop()->currentIndex(), 1);
        devices->plug(camera(kDemoId, kDemoName));
        QCOMPARE(pop()->currentText(), QString::fromStdString(kDemoName));
        QTRY_VERIFY(!c->connectedCamera().key.empty());
        QCOMPARE(controller.exchange("81 01 06 01 05 05 01 03 FF"), done);
        QVERIFY(sim::demoCamera()->moving());
        QCOMPARE(controller.exchange("81 01 06 01 05 05 03 03 FF"), done);
        QVERIFY(!sim::demoCamera()->moving());
        c->visca().switchOff();
    }

    // The RTSP stream follows the console to the camera chosen: the players
    // of the old one are closed, the new one is served at once.
    void theRtspStreamMovesToTheCameraChosen() {
        using quarvel::testing::RtspSession;
        start({camera(kDemoId, kDemoName), camera(kSecondId, kSecondName), microphone()});
        c->findChild<QLineEdit*>(QStringLiteral("rtspAddress"))->setText(QStringLiteral("127.0.0.1:0"));
        QVERIFY(c->rtsp().switchOn(false));
        QTRY_VERIFY_WITH_TIMEOUT(c->rtsp().isServing(), 10000);
        RtspSession first(c->rtsp().urls().at(0).toStdString());
        QVERIFY(first.ok() && first.setup(0, RtspSession::Over::Tcp) && first.play());
        QVERIFY(first.receives(5, std::chrono::seconds(10)));

        choose(3);  // the second camera
        QVERIFY(first.closedByServer(std::chrono::seconds(5)));
        QTRY_VERIFY_WITH_TIMEOUT(c->rtsp().isServing() && g_pCaptureSession->cameraId() == kSecondId, 10000);
        RtspSession next(c->rtsp().urls().at(0).toStdString());
        QVERIFY(next.ok() && next.setup(0, RtspSession::Over::Tcp) && next.play());
        QVERIFY(next.receives(5, std::chrono::seconds(10)));
        c->rtsp().switchOff();
    }

    void placeholderAndNoCameraSelected() {
        start({camera(kDemoId, kDemoName), camera(kSecondId, kSecondName), microphone()});
        // "No camera selected": not connected, preview stopped, channel kept.
        choose(1);
        QCOMPARE(names()->currentIndex(), 0);
        QCOMPARE(c->uiEnabled(), 0);
        QVERIFY(!previewRuns());
        QVERIFY(!c->m_lableVersion2()->isVisible());
        QVERIFY(channelReaches(*sim::demoCamera()));
        // The preview toggled on with no camera chosen: on, but no session.
        c->OnPreview(c->m_btnPreview());
        c->OnPreview(c->m_btnPreview());
        QCOMPARE(c->m_btnPreview()->getState(), 1);
        QVERIFY(sameImage(c->m_btnPreview()->defaultBackgroundImage(), "on.png"));
        QVERIFY(!previewRuns());

        // Choosing a camera always connects it afresh.
        choose(3);
        QCOMPARE(c->uiEnabled(), 1);
        QVERIFY(channelReaches(*second));
        QVERIFY(previewRuns());
        // Reconnecting replaces the channel and the handle; a worker that took
        // its own reference keeps the old ones until it lets go, and then
        // they are freed.
        std::weak_ptr<UVCCameraControl> oldChannel = g_pUvc.get();
        std::weak_ptr<UpgradeHandle> oldHandle = g_pUpgradeHandle.get();
        UpgradeHandlePtr workerHandle = g_pUpgradeHandle.get();
        QVERIFY(workerHandle);
        choose(3);
        QVERIFY(g_pUvc.get() != oldChannel.lock());
        QVERIFY(channelReaches(*second));
        QVERIFY(!oldHandle.expired());
        workerHandle.reset();
        QVERIFY(oldHandle.expired());
        QVERIFY(oldChannel.expired());
        auto channel = g_pUvc.get();

        // The placeholder "0" connects nothing, and then no camera is current:
        // unplugging the connected one leaves the look as it is.
        choose(0);
        QCOMPARE(names()->currentIndex(), -1);
        QVERIFY(channelReaches(*second));
        QCOMPARE(c->uiEnabled(), 1);
        devices->unplug(kSecondId);
        QCOMPARE(c->uiEnabled(), 1);
        QCOMPARE(int(g_pDevList->size()), 1);

        // A position that is not in the list connects nothing.
        channel = g_pUvc.get();
        c->InitUvc(-1);
        c->InitUvc(5);
        QCOMPARE(g_pUvc.get(), channel);
    }

    void aCameraWithoutUsbNumbersGetsNoChannel() {
        // Not a USB camera's ID: nothing to split into a location, vendor and
        // product, so no channel that could reach some other camera.
        start({camera("v4l2:/dev/video7", "Integrated Camera"), microphone()});
        QCOMPARE(c->uiEnabled(), 1);
        QVERIFY(previewRuns());
        QVERIFY(!g_pUvc);
        QVERIFY(!g_pUpgradeHandle);
    }

    void camerasOfTheSameNameAreToldApart() {
        // Two cameras of one model; the first's name is long enough to be cut
        // in its record, in the middle of a character.
        const std::string longName = std::string(61, 'x') + "\xC3\xA9\xC3\xA9";  // 65 bytes
        start({camera(kDemoId, longName), camera(kSecondId, longName), microphone()});
        QCOMPARE(recordField((*g_pDevList)[0].displayName), std::string_view(std::string(61, 'x') + "\xC3\xA9"));
        QVERIFY(channelReaches(*sim::demoCamera()));
        QCOMPARE(c->GetCurrentDevName(), QString::fromStdString(longName));

        choose(3);
        QVERIFY(channelReaches(*second));
        QVERIFY(!channelReaches(*sim::demoCamera()));
        QCOMPARE(g_pCaptureSession->cameraId(), kSecondId);

        // Unplugging the first removes the first's items, not the selected one.
        devices->unplug(kDemoId);
        QCOMPARE(names()->count(), 2);
        QCOMPARE(pop()->currentIndex(), 2);
        QCOMPARE(pop()->itemData(2, kUniqueIdRole).toString(), QString::fromStdString(kSecondId));
        QCOMPARE(std::string(recordField((*g_pDevList)[0].uniqueId)), kSecondId);
        QCOMPARE(c->uiEnabled(), 1);
        QVERIFY(previewRuns());
    }

    void theUpgradedCameraIsReconnectedOnItsReturn() {
        start({camera(kDemoId, kDemoName), camera(kSecondId, kSecondName), microphone()});
        g_strUpgradeDev = QString::fromStdString(kDemoName);
        // The camera resets: it leaves (the selection clears) and returns.
        devices->unplug(kDemoId);
        QCOMPARE(pop()->currentText(), QStringLiteral("No camera selected"));
        devices->plug(camera(kDemoId, kDemoName));
        QCOMPARE(pop()->currentText(), QString::fromStdString(kDemoName));
        QCOMPARE(names()->currentText(), QString::fromStdString(kDemoName));
        QCOMPARE(c->uiEnabled(), 1);
        QVERIFY(previewRuns());
        QCOMPARE(g_pCaptureSession->cameraId(), kDemoId);
        QVERIFY(channelReaches(*sim::demoCamera()));

        // Another camera returning under another name is only listed.
        choose(1);
        devices->unplug(kSecondId);
        devices->plug(camera(kSecondId, kSecondName));
        QCOMPARE(pop()->currentIndex(), 1);
        QCOMPARE(c->uiEnabled(), 0);
        g_strUpgradeDev.clear();
    }

    void aStillInEachFormatIsThePictureAtThePress_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("jpg") << "capture.jpg" << QByteArray("jpeg");
        QTest::newRow("jpeg") << "capture.JPEG" << QByteArray("jpeg");
        QTest::newRow("png") << "capture.png" << QByteArray("png");
        QTest::newRow("other") << "capture.tif" << QByteArray("tiff");
    }
    void aStillInEachFormatIsThePictureAtThePress() {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        if (!c || !previewRuns()) start({camera(kDemoId, kDemoName), microphone()});
        QVERIFY(waitForFrame());
        const QString path = dir.filePath(name);
        panelAnswer = path;
        c->BtnDown(21);
        c->BtnUp(21);
        QCOMPARE(int(panels.size()), 1);
        QCOMPARE(panels[0].title, QStringLiteral("保存图片"));
        QCOMPARE(panels[0].message, QStringLiteral("选择图片保存地址"));
        QCOMPARE(panels[0].proposedName, QStringLiteral("capture"));
        QCOMPARE(panels[0].fileTypes, (QStringList{QStringLiteral("jpg"), QStringLiteral("png")}));
        QTRY_VERIFY(QFile::exists(path));
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        QCOMPARE(reader.format(), format);
        QCOMPARE(reader.read().size(), QSize(media::kDemoWidth, media::kDemoHeight));
        QVERIFY(alerts.empty());
    }

    void aCameraThatCannotOpenGivesNoStillAndNoRecording() {
        // A camera whose picture cannot be opened: the console connects, the
        // preview stays grey and says why.
        start({camera(kDemoId, kDemoName, media::CaptureDevice::Kind::System)});
        QCOMPARE(c->uiEnabled(), 1);
        QVERIFY(g_pCaptureSession);
        QVERIFY(!previewRuns());
        QCOMPARE(g_pPreviewLayer->accessibleName(), QString::fromLatin1(kCameraInUse));

        // A still: the user is told, nothing is written (no earlier still is
        // written in its place).
        const QString still = dir.filePath(QStringLiteral("none.jpg"));
        panelAnswer = still;
        c->OnSnap(c->m_btnSnap());
        QTRY_COMPARE(int(alerts.size()), 1);
        QVERIFY(!QFile::exists(still));

        // A recording does not start, and the clock does not run.
        panelAnswer = dir.filePath(QStringLiteral("none.mp4"));
        c->OnRecord(c->m_btnRecord());
        QTRY_COMPARE(int(alerts.size()), 2);
        QVERIFY(!g_pRecordTimer);
        QVERIFY(c->m_lableRecord()->isHidden());
        QVERIFY(sameImage(c->m_btnRecord()->defaultBackgroundImage(), "video.png"));

        // Snapshot and record do nothing without a connected camera.
        choose(1);
        panels.clear();
        c->OnSnap(c->m_btnSnap());
        c->OnRecord(c->m_btnRecord());
        QVERIFY(panels.empty());
    }

    void aRecordingPlaysWithPictureAndSoundHoweverItEnds_data() {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("name");
        QTest::newRow("record button, mkv") << "button" << "button.mkv";
        QTest::newRow("preview off") << "preview" << "preview.mp4";
        QTest::newRow("camera switched") << "switch" << "switch.mp4";
        QTest::newRow("camera unplugged") << "unplug" << "unplug.mp4";
    }
    void aRecordingPlaysWithPictureAndSoundHoweverItEnds() {
        QFETCH(QString, end);
        QFETCH(QString, name);
        start({camera(kDemoId, kDemoName), camera(kSecondId, kSecondName), microphone()});
        QVERIFY(waitForFrame());
        const QString target = dir.filePath(name);
        panelAnswer = target;
        c->BtnDown(22);
        c->BtnUp(22);
        QCOMPARE(panels.at(0).title, QStringLiteral("保存视频"));
        QCOMPARE(panels.at(0).message, QStringLiteral("选择视频保存地址"));
        QCOMPARE(panels.at(0).proposedName, QStringLiteral("record"));
        QCOMPARE(panels.at(0).fileTypes, (QStringList{QStringLiteral("mp4"), QStringLiteral("mkv")}));
        QVERIFY(g_pCaptureSession->isRecording());
        QVERIFY(sameImage(c->m_btnRecord()->defaultBackgroundImage(), "videoing.png"));
        QVERIFY(c->m_lableRecord()->isVisible());
        QCOMPARE(c->m_lableRecord()->text(), QStringLiteral("00:01"));
        QTest::qWait(2000);

        if (end == "button") {
            c->BtnDown(22);
            c->BtnUp(22);
        } else if (end == "preview") {
            c->OnPreview(c->m_btnPreview());
            QVERIFY(sameImage(c->m_btnPreview()->defaultBackgroundImage(), "off.png"));
        } else if (end == "switch") {
            choose(3);
        } else {
            devices->unplug(kDemoId);
        }
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(target), 10000);
        QVERIFY(!g_pRecordTimer);
        QVERIFY(c->m_lableRecord()->isHidden());
        QVERIFY(sameImage(c->m_btnRecord()->defaultBackgroundImage(), "video.png"));
        QVERIFY(alerts.empty());

        // The container of the chosen name, no scratch file left behind.
        if (name.endsWith(QStringLiteral(".mkv")))
            QCOMPARE(head(target, 4), QByteArray("\x1A\x45\xDF\xA3"));
        else
            QCOMPARE(head(target, 8).mid(4), QByteArray("ftyp"));
        QVERIFY(QDir(c->videoFolder()).entryList(QDir::Files).isEmpty());
        const Played p = discover(target);
        QVERIFY(p.video);
        QVERIFY(p.audio);
        QVERIFY2(p.seconds > 1.5 && p.seconds < 3.5, qPrintable(QString::number(p.seconds)));
    }

    void closingTheConsoleFinishesARecording() {
        start({camera(kDemoId, kDemoName), microphone()});
        QVERIFY(waitForFrame());
        const QString target = dir.filePath(QStringLiteral("closed.mp4"));
        panelAnswer = target;
        c->OnRecord(c->m_btnRecord());
        QTest::qWait(1500);
        app = ConsoleApp();
        c = nullptr;
        QVERIFY(QFile::exists(target));
        const Played p = discover(target);
        QVERIFY(p.video && p.audio);
        QVERIFY2(p.seconds > 1.0, qPrintable(QString::number(p.seconds)));
    }

    void theDemoCameraReturnsAfterItsResetAndIsConnectedAgain() {
        startDemo();
        QTRY_COMPARE(c->uiEnabled(), 1);
        QTRY_VERIFY(previewRuns());
        QVERIFY(g_pCaptureSession->hasMicrophone());
        g_strUpgradeDev = QString::fromStdString(kDemoName);

        sim::demoCamera()->resetAndReturn(std::chrono::milliseconds(300));
        QTRY_COMPARE(pop()->currentText(), QStringLiteral("No camera selected"));
        QCOMPARE(c->uiEnabled(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(c->uiEnabled(), 1, 5000);
        QCOMPARE(pop()->currentText(), QString::fromStdString(kDemoName));
        QVERIFY(previewRuns());
        QVERIFY(waitForFrame());
        // The returned camera's report is shown.
        QTRY_VERIFY(!c->m_lableShowInfo()->toPlainText().isEmpty());
        g_strUpgradeDev.clear();
        app = ConsoleApp();
        c = nullptr;
    }

    void aWholeUpgradeEndsWithTheCameraReconnectedAndItsNewReport() {
        const MaintenanceTiming timing = quarvel::testing::quickDemoUpgrades();
        const QString image = dir.filePath(QStringLiteral("P8_V9.4.2.img"));
        {
            QFile f(image);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(20000, '\x5a'));
        }
        setUpgradeFileSeam([image]() { return std::optional<QStringList>(QStringList{image}); });

        startDemo();
        QTRY_COMPARE(c->uiEnabled(), 1);
        const uint64_t generation = sim::demoCamera()->generation();

        c->BtnDown(24);
        c->BtnUp(24);
        QTRY_VERIFY_WITH_TIMEOUT(c->upgradeIdle(), 30000);
        // The worker hands the camera's name to the main thread in a queued
        // call, which may still be waiting when the worker is already idle.
        QTRY_COMPARE(g_strUpgradeDev, QString::fromStdString(kDemoName));
        // The camera resets, leaves and returns: the console connects it
        // again by itself and shows the report with the new version.
        QTRY_VERIFY_WITH_TIMEOUT(sim::demoCamera()->generation() != generation, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(c->uiEnabled() == 1 && c->m_lableShowInfo()->toPlainText().contains("9.4.2"), 10000);
        QVERIFY(c->m_lableShowInfo()->toPlainText().contains("Device name:" + QString::fromStdString(kDemoName)));
        QCOMPARE(pop()->currentText(), QString::fromStdString(kDemoName));
        QVERIFY(previewRuns());
        QVERIFY(!c->awaitingUpgradedCamera());

        setUpgradeFileSeam(nullptr);
        setMaintenanceTiming(timing);
        g_strUpgradeDev.clear();
        app = ConsoleApp();
        c = nullptr;
    }

    // "Advanced settings" pressed again while the page is open: the page
    // goes over to the console's camera of now and shows that camera's
    // values, whether it is still on the console's channel or opened a
    // camera of its own.
    void theAdvancedPageFollowsTheConsolesCamera() {
        const auto brightnessOf = [](uint32_t location, int64_t value) {
            auto ch = UVCCameraControl::initWithLocationID(location);
            QCOMPARE(writeControlValue(ch, *findControlEntry("brightness"), ControlValue{value}), int8_t(0));
        };
        brightnessOf(sim::demoCamera()->facts().locationId, 3);
        brightnessOf(second->facts().locationId, 12);
        start({camera(kDemoId, kDemoName), camera(kSecondId, kSecondName), microphone()});
        QTRY_COMPARE(c->uiEnabled(), 1);
        c->OnAdvanced(c->m_btnAdvanced());
        auto* page = c->findChild<ViewController*>(QStringLiteral("advancedPage"));
        QVERIFY(page);
        QCOMPARE(page->m_sliderBright()->value(), 3);

        for (bool ownCamera : {false, true}) {
            if (ownCamera) {
                choose(2);  // back to the first, and the page opens it itself
                c->OnAdvanced(c->m_btnAdvanced());
                page->OnBtnOpenCamera(page->m_cbxDevice());
                QCOMPARE(page->m_sliderBright()->value(), 3);
            }
            choose(3);
            QVERIFY(channelReaches(*second));
            c->OnAdvanced(c->m_btnAdvanced());
            QCOMPARE(c->findChildren<ViewController*>(QStringLiteral("advancedPage")).size(), 1);
            QVERIFY(g_pAdvUvc.get() && g_pAdvUvc.get()->locationId() == second->facts().locationId);
            QCOMPARE(page->m_sliderBright()->value(), 12);
            QCOMPARE(page->m_cbxDevice()->currentText(), QString::fromStdString(kSecondName));
        }
        page->close();
        app = ConsoleApp();
        c = nullptr;
    }

    // A camera that never comes back from the restart: once the bound is
    // over, the information view says what happened and what to do instead
    // of asking to wait for ever.
    void anUpgradedCameraThatNeverReturnsEndsTheWait() {
        MaintenanceTiming timing = quarvel::testing::quickDemoUpgrades();
        MaintenanceTiming shortWait = maintenanceTiming();
        shortWait.returnTimeout = std::chrono::milliseconds(300);
        setMaintenanceTiming(shortWait);
        const QString image = dir.filePath(QStringLiteral("P8_V9.4.3.img"));
        {
            QFile f(image);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(20000, '\x5a'));
        }
        setUpgradeFileSeam([image]() { return std::optional<QStringList>(QStringList{image}); });
        QVERIFY(sim::applyDemoFaults("no-return", nullptr));

        startDemo();
        QTRY_COMPARE(c->uiEnabled(), 1);
        c->BtnDown(24);
        c->BtnUp(24);
        QTRY_VERIFY_WITH_TIMEOUT(c->upgradeIdle(), 30000);
        QTRY_VERIFY(c->awaitingUpgradedCamera());
        QTRY_VERIFY_WITH_TIMEOUT(!c->awaitingUpgradedCamera(), 5000);
        QCOMPARE(c->m_lableShowInfo()->toPlainText(),
                 QStringLiteral("The firmware was written, but the camera has not come back within 1 s of its restart. "
                                "Unplug it and plug it in again; once it is listed, \"Get information\" shows its new "
                                "version."));

        QVERIFY(sim::applyDemoFaults("", nullptr));
        setUpgradeFileSeam(nullptr);
        setMaintenanceTiming(timing);
        g_strUpgradeDev.clear();
        app = ConsoleApp();
        c = nullptr;
        sim::demoCamera()->setAttached(true);  // plugged in again, for the tests after
    }

    void aRecordingThatCannotBeMovedIsKeptAndReported() {
        start({camera(kDemoId, kDemoName), microphone()});
        QVERIFY(waitForFrame());
        panelAnswer = dir.filePath(QStringLiteral("missing/folder/rec.mp4"));
        c->OnRecord(c->m_btnRecord());
        QVERIFY(g_pCaptureSession->isRecording());
        QTest::qWait(500);
        c->OnRecord(c->m_btnRecord());
        QTRY_COMPARE(int(alerts.size()), 1);
        const QStringList kept = QDir(c->videoFolder()).entryList({QStringLiteral("*.mp4")}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QVERIFY2(alerts[0].find(QDir(c->videoFolder()).filePath(kept[0]).toStdString()) != std::string::npos,
                 alerts[0].c_str());
        QVERIFY(QDir(c->videoFolder()).remove(kept[0]));
        // The scratch folder sits in the user's cache folder.
        QCOMPARE(c->videoFolder(), QDir(c->cachesDir()).filePath(QStringLiteral("vidioDir")));
        QCOMPARE(c->cachesDir(), dir.filePath(QStringLiteral("cache")));
    }

    void theRealSavePanelShowsItsTitleMessageNameAndTypes() {
        const SavePanelSeam seam = setSavePanelSeam(nullptr);
        QString title, file;
        QStringList filters, texts;
        QTimer::singleShot(200, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            title = dialog->windowTitle();
            filters = dialog->nameFilters();
            file = dialog->selectedFiles().value(0);
            for (QLabel* l : dialog->findChildren<QLabel*>()) texts << l->text();
            dialog->reject();
        });
        const std::optional<QString> chosen =
            runSavePanel(nullptr, {QStringLiteral("保存图片"), QStringLiteral("选择图片保存地址"), QStringLiteral("capture"),
                                   {QStringLiteral("jpg"), QStringLiteral("png")}});
        setSavePanelSeam(seam);
        QVERIFY(!chosen);  // Cancel
        QCOMPARE(title, QStringLiteral("保存图片"));
        QVERIFY(texts.contains(QStringLiteral("选择图片保存地址")));
        QVERIFY2(file.endsWith(QStringLiteral("/capture.jpg")), qPrintable(file));
        QCOMPARE(filters, (QStringList{QStringLiteral("jpg (*.jpg)"), QStringLiteral("png (*.png)"),
                                       QStringLiteral("All files (*)")}));
    }

    void recordClock_data() {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("first tick") << 1 << "00:01";
        QTest::newRow("61") << 61 << "01:01";
        QTest::newRow("an hour") << 3600 << "60:00";
        QTest::newRow("100 minutes") << 6000 << "100:00";
    }
    void recordClock() {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(recordClockText(seconds), text);
    }

    void thePadMovesThroughTheConsolesButtonsAndKeys() {
        start({camera(kDemoId, kDemoName), microphone()});
        auto& demo = *sim::demoCamera();
        const std::vector<uint8_t> left{0xFF, 0x04, 0x00, 0x00}, panStop{0x00, 0x04, 0x00, 0x00};
        const std::vector<uint8_t> right{0x01, 0x04, 0x00, 0x00};

        // A click of the left button: one start, one stop.
        size_t from = demo.requests().size();
        c->BtnDown(0);
        c->BtnUp(0);
        QVERIFY(c->ptzPad().WaitIdle(std::chrono::seconds(2)));
        QCOMPARE(ptzWrites(demo, from), (std::vector<std::vector<uint8_t>>{left, panStop}));
        QCOMPARE(c->curBtnId(), 0);

        // The right arrow key while the window has focus; its repeats are not
        // new presses.
        app.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(app.window.get()));
        from = demo.requests().size();
        QTest::keyPress(app.window.get(), Qt::Key_Right);
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(app.window.get(), &repeat);
        QTest::keyRelease(app.window.get(), Qt::Key_Right);
        QVERIFY(c->ptzPad().WaitIdle(std::chrono::seconds(2)));
        QCOMPARE(ptzWrites(demo, from), (std::vector<std::vector<uint8_t>>{right, panStop}));

        // Without a running preview the pad is refused.
        c->OnPreview(c->m_btnPreview());
        QVERIFY(!previewRuns());
        from = demo.requests().size();
        c->BtnDown(0);
        c->BtnUp(0);
        QVERIFY(c->ptzPad().WaitIdle(std::chrono::seconds(2)));
        QVERIFY(ptzWrites(demo, from).empty());
        QCOMPARE(c->curBtnId(), -1);
        // The preview toggle itself acts on every press.
        c->BtnDown(18);
        c->BtnUp(18);
        QVERIFY(previewRuns());
        QVERIFY(sameImage(c->m_btnPreview()->defaultBackgroundImage(), "on.png"));
    }

    // A key held on the pad, then the window can no longer see the key's
    // release: the lens gets one stop at once and no start after it, also
    // when the key's release and repeats come later. A camera switch or
    // deselect sends nothing to the camera chosen.
    void aKeyHoldEndsWithItsStopWhenTheWindowLosesTheKey_data() {
        QTest::addColumn<QString>("how");
        for (const char* how : {"focus lost", "modal dialog", "camera switched", "camera deselected", "hidden",
                                "minimised"})
            QTest::newRow(how) << QString::fromLatin1(how);
    }
    void aKeyHoldEndsWithItsStopWhenTheWindowLosesTheKey() {
        QFETCH(QString, how);
        start({camera(kDemoId, kDemoName), camera(kSecondId, kSecondName), microphone()});
        auto& demo = *sim::demoCamera();
        const std::vector<uint8_t> right{0x01, 0x04, 0x00, 0x00}, panStop{0x00, 0x04, 0x00, 0x00};
        QWidget* window = app.window.get();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));

        const size_t from = demo.requests().size(), fromSecond = second->requests().size();
        QTest::keyPress(window, Qt::Key_Right);
        QTRY_VERIFY_WITH_TIMEOUT(!ptzWrites(demo, from).empty(), 3000);  // the hold moves the lens

        QWidget other;
        QDialog dialog(window);
        if (how == "focus lost") {
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
        } else if (how == "modal dialog") {
            dialog.setModal(true);
            dialog.show();
        } else if (how == "camera switched") {
            choose(3);
        } else if (how == "camera deselected") {
            choose(1);
        } else if (how == "hidden") {
            window->hide();
        } else {
            window->showMinimized();
        }
        QVERIFY(c->ptzPad().WaitIdle(std::chrono::seconds(2)));
        QTest::qWait(50);
        // What the window may still get: a repeat pair, then the release.
        QTest::keyRelease(window, Qt::Key_Right);
        QTest::keyPress(window, Qt::Key_Right);
        QTest::keyRelease(window, Qt::Key_Right);
        QTest::qWait(100);
        QVERIFY(c->ptzPad().WaitIdle(std::chrono::seconds(2)));

        const auto writes = ptzWrites(demo, from);
        QVERIFY(writes.size() >= 2);
        for (size_t i = 0; i + 1 < writes.size(); ++i) QCOMPARE(writes[i], right);
        QCOMPARE(writes.back(), panStop);
        QVERIFY(ptzWrites(*second, fromSecond).empty());
        QVERIFY(!demo.moving());
        dialog.close();
        window->showNormal();
    }

    // After a hold the window lost, X flags the key's next real press as a
    // repeat (the release went to the other window): it is a new press all
    // the same, and its release stops the lens.
    void theFirstPressAfterALostHoldMovesTheLensAgain() {
        start({camera(kDemoId, kDemoName), microphone()});
        auto& demo = *sim::demoCamera();
        const std::vector<uint8_t> right{0x01, 0x04, 0x00, 0x00}, panStop{0x00, 0x04, 0x00, 0x00};
        QWidget* window = app.window.get();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyPress(window, Qt::Key_Right);
        QTRY_VERIFY_WITH_TIMEOUT(demo.moving(), 3000);
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(c->ptzPad().WaitIdle(std::chrono::seconds(2)));
        QVERIFY(!demo.moving());

        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::qWait(100);
        const size_t from = demo.requests().size();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(window, &press);
        QTRY_VERIFY_WITH_TIMEOUT(demo.moving(), 3000);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(window, &release);
        QVERIFY(c->ptzPad().WaitIdle(std::chrono::seconds(2)));
        const auto writes = ptzWrites(demo, from);
        QVERIFY(writes.size() >= 2);
        QCOMPARE(writes.front(), right);
        QCOMPARE(writes.back(), panStop);
        QVERIFY(!demo.moving());
    }

    // A text field clicked during a key's hold takes the keys, but the key's
    // release still ends the hold.
    void aHeldKeysReleaseInATextFieldStopsTheLens() {
        start({camera(kDemoId, kDemoName), microphone()});
        auto& demo = *sim::demoCamera();
        const std::vector<uint8_t> panStop{0x00, 0x04, 0x00, 0x00};
        QWidget* window = app.window.get();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QLineEdit* field = window->findChild<QLineEdit*>();
        QVERIFY(field);
        field->setEnabled(true);
        const size_t from = demo.requests().size();
        QTest::keyPress(window, Qt::Key_Right);
        QTRY_VERIFY_WITH_TIMEOUT(demo.moving(), 3000);
        field->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(field->hasFocus());
        QTest::keyRelease(field, Qt::Key_Right);
        QVERIFY(c->ptzPad().WaitIdle(std::chrono::seconds(2)));
        QTest::qWait(100);
        const auto writes = ptzWrites(demo, from);
        QVERIFY(!writes.empty());
        QCOMPARE(writes.back(), panStop);
        QVERIFY(!demo.moving());
    }
};

QTEST_MAIN(ConsoleCameraTest)
#include "console_camera_test.moc"
