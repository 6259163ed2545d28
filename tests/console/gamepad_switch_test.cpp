// The gamepads in the console on the demo camera, SDL's virtual joysticks
// standing in for pads (of SDL's game-controller type: SDL lays them out
// itself, so these tests check the console's use of a pad, not SDL's mapping
// database): the switch on by default and remembered, the bottom bar and the
// About tab telling of a pad, a stick steering with the window in the
// background and the preview off, the one move owner beside the console's
// pad, and the stops on a camera switch, on the switch turned off and on
// closing.
#include <QtTest>

#include <QComboBox>
#include <QScrollArea>
#include <QSettings>

#include <memory>

#include "console/console_settings.h"
#include "console/gamepad_switch.h"
#include "console/status_line.h"
#include "controls/images.h"
#include "controls/ll_custom_btn.h"
#include "demo_console.h"
#include "input/gamepad_service.h"
#include "input/pad_mapping.h"
#include "input/virtual_pad.h"
#include "listed_devices.h"
#include "media/demo_sources.h"

using namespace quarvel;
using quarvel::testing::DemoConsole;

namespace {

constexpr auto kLeftX = SDL_CONTROLLER_AXIS_LEFTX;
const std::vector<uint8_t> kStickRight{0x01, 0x08, 0x00, 0x00};  // the demo camera's fastest pan
const std::vector<uint8_t> kPanStop{0x00, 0x04, 0x00, 0x00};

bool showsImage(const LLCustomBtn* b, const char* name) {
    return b->defaultBackgroundImage().toImage() == imageNamed(QString::fromLatin1(name)).toImage();
}

media::CaptureDevice camera(const std::string& id, const std::string& name) {
    media::CaptureDevice d;
    d.uniqueId = id;
    d.displayName = name;
    d.hasVideo = true;
    d.kind = media::CaptureDevice::Kind::DemoCamera;
    return d;
}

}  // namespace

class ConsoleGamepadTest : public DemoConsole {
    Q_OBJECT

    std::shared_ptr<sim::VirtualCamera> second;
    std::unique_ptr<quarvel::testing::ListedDevices> devices;

    ConsoleGamepad& pads() { return c->gamepad(); }
    void press() {
        c->BtnDown(kBtnGamepadSwitch);
        c->BtnUp(kBtnGamepadSwitch);
    }
    // A virtual pad plugged in on the pads' thread; the pass that plugged it
    // has told the console.
    std::shared_ptr<input::VirtualPad> plug(const std::string& name = "Test pad") {
        auto pad = std::make_shared<input::VirtualPad>(name);
        bool plugged = false;
        pads().service()->run([&] { plugged = pad->plug(); });
        if (!plugged) return nullptr;
        return pad;
    }
    // The axis moved; returns once the pads' thread has handled it.
    void axis(input::VirtualPad& pad, SDL_GameControllerAxis a, int v) {
        pads().service()->run([&] { pad.setAxis(a, v); });
    }
    // The pan/tilt writes a camera got from `from` on.
    static std::vector<std::vector<uint8_t>> panTiltWrites(const sim::VirtualCamera& cam, size_t from) {
        std::vector<std::vector<uint8_t>> out;
        const auto log = cam.requests();
        for (size_t i : writesTo(log, from, 15, 14)) out.push_back(log[i].data);
        return out;
    }
    QLabel* status() { return c->findChild<QLabel*>(QStringLiteral("gamepadStatus")); }

private slots:
    void initTestCase() {
        setUpDemo();
        forgetCameras();
        // As on a first run.
        QSettings(QStringLiteral("quarvel"), QStringLiteral("quarvel-console")).remove(QStringLiteral("gamepad"));
        // A second camera on the bus, for the switch of cameras.
        sim::CameraFacts facts;
        facts.locationId = 0x14300000;
        facts.productId = 0x0002;
        facts.name = "QUARVEL Pelo8 (demo) second";
        second = sim::makeDemoLikeCamera(facts);
        second->setRecording(true);
        bus->add(second);
    }
    void cleanupTestCase() {
        tearDownDemo();
        devices.reset();
    }
    void init() {
        if (!c) startConsole();
    }

    // On at a first run; off once switched off, also at the next run, and
    // on again when switched on.
    void onByDefaultAndRemembered() {
        QVERIFY(pads().isOn());
        QVERIFY(pads().service() && pads().service()->running());
        QVERIFY(showsImage(c->m_btnGamepadSwitch(), "on.png"));
        QVERIFY(status()->text().startsWith(QStringLiteral("On. No gamepad connected yet")));
        press();
        QVERIFY(!pads().isOn());
        QVERIFY(!pads().service());
        QVERIFY(showsImage(c->m_btnGamepadSwitch(), "off.png"));
        QVERIFY(status()->text().startsWith(QStringLiteral("Off.")));
        QVERIFY(!settings::gamepadOn());
        startConsole();
        QVERIFY(!pads().isOn());
        press();
        QVERIFY(pads().isOn());
        QVERIFY(settings::gamepadOn());
    }

    // A pad connecting is named in the bottom bar and on the About tab,
    // which shows what each control does; its going is said too.
    void aPadIsNamedWhenItConnectsAndTheAboutTabShowsTheMapping() {
        auto pad = plug();
        QVERIFY(pad);
        QTRY_COMPARE(c->statusLine()->message(), QStringLiteral("Gamepad connected: Test pad"));
        QVERIFY(c->statusLine()->showing());
        QVERIFY(status()->text().startsWith(QStringLiteral("Connected: Test pad\n")));
        QCOMPARE(pads().pads(), QStringList{QStringLiteral("Test pad")});

        auto* mapping = c->findChild<QWidget*>(QStringLiteral("gamepadMapping"));
        QStringList shown;
        for (QLabel* l : mapping->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) shown << l->text();
        QStringList expected;
        for (const input::MappingLine& l : input::padMappingLines())
            expected << QString::fromStdString(l.control) << QString::fromStdString(l.does);
        QCOMPARE(shown, expected);

        // The About tab with a pad connected, for a person to look at.
        if (const QByteArray shots = qgetenv("QUARVEL_SCREENSHOT_DIR"); !shots.isEmpty()) {
            c->m_tabs()->setCurrentIndex(2);
            auto* scroll = c->findChild<QScrollArea*>(QStringLiteral("aboutScroll"));
            scroll->ensureWidgetVisible(c->findChild<QWidget*>(QStringLiteral("gamepadSection")), 0, 0);
            QTest::qWait(100);
            QDir().mkpath(QString::fromUtf8(shots));
            QVERIFY(app.window->grab().save(QDir(QString::fromUtf8(shots)).filePath("console_gamepad.png")));
            c->m_tabs()->setCurrentIndex(0);
        }

        pads().service()->run([&] { pad->unplug(); });
        QTRY_COMPARE(c->statusLine()->message(), QStringLiteral("Gamepad gone: Test pad"));
        QVERIFY(pads().pads().isEmpty());
    }

    // The point of a gamepad: it steers while the call program is in front
    // and holds the picture. With the console's window in the background and
    // its preview off (the console's own pad refuses then), the stick moves
    // the lens and its centre stops it.
    void theStickSteersWithTheWindowInTheBackgroundAndThePreviewOff() {
        c->BtnDown(18);  // the preview switch
        c->BtnUp(18);
        QTRY_VERIFY(!g_pCaptureSession || !g_pCaptureSession->isRunning());
        QWidget call;
        call.setWindowTitle(QStringLiteral("the call"));
        call.resize(200, 100);
        call.show();
        call.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&call));
        QVERIFY(!app.window->isActiveWindow());

        auto demo = sim::demoCamera();
        const size_t from = demo->requests().size();
        c->BtnDown(kBtnLeft);
        c->BtnUp(kBtnLeft);
        QVERIFY(c->ptzPad().WaitIdle(std::chrono::seconds(2)));
        QVERIFY(panTiltWrites(*demo, from).empty());

        auto pad = plug();
        QVERIFY(pad);
        axis(*pad, kLeftX, 32767);
        QCOMPARE(panTiltWrites(*demo, from), std::vector<std::vector<uint8_t>>{kStickRight});
        QVERIFY(demo->moving());
        axis(*pad, kLeftX, 0);
        QCOMPARE(panTiltWrites(*demo, from), (std::vector<std::vector<uint8_t>>{kStickRight, kPanStop}));
        QVERIFY(!demo->moving());

        pads().service()->run([&] { pad->unplug(); });
        call.close();
        app.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(app.window.get()));
        c->BtnDown(18);
        c->BtnUp(18);
        QTRY_VERIFY(g_pCaptureSession && g_pCaptureSession->isRunning());
    }

    // One owner per move: the stick takes over a hold of the console's pad,
    // whose release then cuts nothing of the stick's move; the stick's
    // centre stops it.
    void theConsolesPadReleasedLeavesTheSticksMove() {
        auto demo = sim::demoCamera();
        auto pad = plug();
        QVERIFY(pad);
        c->BtnDown(kBtnLeft);
        QTest::qWait(900);  // a hold from 750 ms on
        QVERIFY(demo->moving());
        const size_t from = demo->requests().size();
        axis(*pad, kLeftX, 32767);
        c->BtnUp(kBtnLeft);
        QVERIFY(c->ptzPad().WaitIdle(std::chrono::seconds(2)));
        const auto since = panTiltWrites(*demo, from);
        QVERIFY(!since.empty());
        QCOMPARE(since.back(), kStickRight);
        QVERIFY(demo->moving());
        axis(*pad, kLeftX, 0);
        QCOMPARE(panTiltWrites(*demo, from).back(), kPanStop);
        QVERIFY(!demo->moving());
        pads().service()->run([&] { pad->unplug(); });
    }

    // Turning the switch off, and closing the console, stop what the pad
    // moves.
    void theSwitchTurnedOffOrTheConsoleClosedStopsThePadsMove() {
        auto demo = sim::demoCamera();
        for (bool closing : {false, true}) {
            if (!pads().isOn()) press();
            auto pad = plug();
            QVERIFY(pad);
            const size_t from = demo->requests().size();
            axis(*pad, kLeftX, 32767);
            QVERIFY(demo->moving());
            if (closing)
                closeConsole();
            else
                press();
            QVERIFY(!demo->moving());
            QCOMPARE(panTiltWrites(*demo, from), (std::vector<std::vector<uint8_t>>{kStickRight, kPanStop}));
            if (!closing) {
                QVERIFY(!pads().isOn());
                QVERIFY(!settings::gamepadOn());
            }
        }
    }

    // The console switched to another camera: the pad's move on the old one
    // stops at once, and the stick still held moves the new one only after
    // it has been back to its centre.
    void aCameraSwitchStopsThePadsMoveOnTheOldCamera() {
        closeConsole();
        settings::rememberGamepad(true);
        settings::rememberCamera({});
        QVERIFY(quarvel::testing::startListedConsole(
            app, devices,
            {camera("0x1420000012090001", "QUARVEL Pelo8 (demo)"), camera("0x1430000012090002", "QUARVEL Pelo8 (demo) second")}));
        c = app.console;
        QTRY_VERIFY(!c->connectedCamera().key.empty());
        QVERIFY(pads().isOn());
        auto demo = sim::demoCamera();
        auto pad = plug();
        QVERIFY(pad);
        const size_t from = demo->requests().size(), fromSecond = second->requests().size();
        axis(*pad, kLeftX, 32767);
        QVERIFY(demo->moving());

        c->m_btnPop()->setCurrentIndex(3);  // the second camera
        c->ItemselectedChange(c->m_btnPop());
        QTRY_COMPARE(c->connectedCamera().channel ? c->connectedCamera().channel->locationId() : 0u,
                     second->facts().locationId);
        pads().service()->run([] {});
        QVERIFY(!demo->moving());
        QCOMPARE(panTiltWrites(*demo, from), (std::vector<std::vector<uint8_t>>{kStickRight, kPanStop}));
        axis(*pad, kLeftX, 30000);
        QVERIFY(panTiltWrites(*second, fromSecond).empty());
        axis(*pad, kLeftX, 0);
        axis(*pad, kLeftX, 32767);
        QCOMPARE(panTiltWrites(*second, fromSecond), std::vector<std::vector<uint8_t>>{kStickRight});
        axis(*pad, kLeftX, 0);
        QVERIFY(!second->moving());
        closeConsole();
    }
};

QTEST_MAIN(ConsoleGamepadTest)
#include "gamepad_switch_test.moc"
