// The VISCA over IP bridge in the console on the demo camera, steered by the
// tests' own controller: the switch off by default and remembered, the
// console's camera and its presets, the window telling of a controller, a
// controller's recall during a pad hold, an address in use, and the lens
// stopped when the console closes.
#include <QtTest>

#include <QLineEdit>
#include <QSettings>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "console/console_settings.h"
#include "console/status_line.h"
#include "console/visca_switch.h"
#include "controls/images.h"
#include "controls/ll_custom_btn.h"
#include "demo_console.h"
#include "tests/remote/visca_client.h"

using namespace quarvel;
using quarvel::testing::DemoConsole;
using quarvel::testing::ViscaClient;

namespace {

const std::vector<std::string> kDone{"90 41 FF", "90 51 FF"};
const std::vector<uint8_t> kPanStop{0x00, 0x04, 0x00, 0x00};

bool showsImage(const LLCustomBtn* b, const char* name) {
    return b->defaultBackgroundImage().toImage() == imageNamed(QString::fromLatin1(name)).toImage();
}

}  // namespace

class ConsoleViscaTest : public DemoConsole {
    Q_OBJECT

    ConsoleVisca& visca() { return c->visca(); }
    QLineEdit* field(const char* name) { return c->findChild<QLineEdit*>(QString::fromLatin1(name)); }
    void press() {
        c->BtnDown(kBtnViscaSwitch);
        c->BtnUp(kBtnViscaSwitch);
    }
    void setAddress(const char* name, const QString& text) {
        field(name)->setText(text);
        emit field(name)->editingFinished();
    }
    // The port the bridge took for "udp" or "tcp".
    uint16_t port(const char* transport) {
        for (const QString& a : visca().addresses())
            if (a.startsWith(QLatin1String(transport))) return quarvel::testing::portOf(a.toStdString());
        return 0;
    }
    void switchOnAnywhere() {
        if (visca().isOn()) return;
        setAddress("viscaUdp", QStringLiteral("127.0.0.1:0"));
        setAddress("viscaTcp", QStringLiteral("127.0.0.1:0"));
        press();
        QVERIFY(visca().isOn());
    }

private slots:
    void initTestCase() {
        setUpDemo();
        forgetCameras();
        // As on a first run.
        QSettings(QStringLiteral("quarvel"), QStringLiteral("quarvel-console")).remove(QStringLiteral("visca"));
    }
    void cleanupTestCase() { tearDownDemo(); }
    void init() {
        if (!c) startConsole();
        takeAlerts();
    }

    // Off until switched on, with the default addresses on this machine;
    // on, it listens where the fields say and the bottom bar says so.
    void offByDefaultAndOnWhereTheFieldsSay() {
        QVERIFY(!visca().isOn());
        QVERIFY(showsImage(c->m_btnViscaSwitch(), "off.png"));
        QCOMPARE(field("viscaUdp")->text(), QStringLiteral("127.0.0.1:52381"));
        QCOMPARE(field("viscaTcp")->text(), QStringLiteral("127.0.0.1:5678"));
        auto* indicator = c->findChild<QLabel*>(QStringLiteral("viscaIndicator"));
        QVERIFY(indicator->isHidden());

        switchOnAnywhere();
        QVERIFY(showsImage(c->m_btnViscaSwitch(), "on.png"));
        QCOMPARE(visca().addresses().size(), 2);
        QVERIFY(port("udp") != 0 && port("tcp") != 0);
        QVERIFY(!field("viscaUdp")->isEnabled());
        QVERIFY(indicator->isVisible());
        QCOMPARE(indicator->text(), QStringLiteral("VISCA on"));
        const settings::Visca kept = settings::visca();
        QVERIFY(kept.on);
        QCOMPARE(kept.udp, QStringLiteral("127.0.0.1:0"));
    }

    // A controller steers the console's camera and keeps its presets where
    // the console keeps them; the window tells of the controller.
    void aControllerUsesTheConsolesCameraAndPresets() {
        switchOnAnywhere();
        ViscaClient controller(ViscaClient::Header, port("udp"));
        holdPad(kBtnRight);
        const ControlValue there = readNow("pan-tilt");
        QCOMPARE(controller.exchange("81 01 04 3F 01 02 FF"), kDone);  // memory set: preset 3
        QTRY_VERIFY(c->presetsSet()[2]);
        QTRY_COMPARE(c->findChild<QLabel*>(QStringLiteral("viscaIndicator"))->text(),
                     QStringLiteral("\u25CF VISCA: 1 controller"));
        QVERIFY(c->statusLine()->message().startsWith(QStringLiteral("VISCA controller connected: udp 127.0.0.1:")));
        QCOMPARE(visca().controllers().size(), 1);
        // The About tab with the bridge on and a controller connected, for a
        // person to look at.
        if (const QByteArray shots = qgetenv("QUARVEL_SCREENSHOT_DIR"); !shots.isEmpty()) {
            c->m_tabs()->setCurrentIndex(2);
            QTest::qWait(100);
            QDir().mkpath(QString::fromUtf8(shots));
            QVERIFY(app.window->grab().save(QDir(QString::fromUtf8(shots)).filePath("console_visca.png")));
            c->m_tabs()->setCurrentIndex(0);
        }

        holdPad(kBtnLeft);
        QVERIFY(readNow("pan-tilt") != there);
        QCOMPARE(controller.exchange("81 01 04 3F 02 02 FF"), kDone);  // recall
        QCOMPARE(readNow("pan-tilt"), there);
        // The console's own key recalls what the controller stored.
        holdPad(kBtnLeft);
        QTest::keyClick(app.window.get(), Qt::Key_3);
        QTRY_COMPARE(readNow("pan-tilt"), there);
    }

    // A controller's recall while the pad holds the lens moving: the pad's
    // stop goes out first.
    void aControllersRecallStopsAPadHoldFirst() {
        switchOnAnywhere();
        QTRY_VERIFY(c->presetsSet()[2]);
        ViscaClient controller(ViscaClient::Tcp, port("tcp"));
        auto demo = sim::demoCamera();
        c->BtnDown(kBtnLeft);
        QTest::qWait(900);
        const size_t from = demo->requests().size();
        QCOMPARE(controller.exchange("81 01 04 3F 02 02 FF"), kDone);
        c->BtnUp(kBtnLeft);
        QVERIFY(c->ptzPad().WaitIdle(std::chrono::seconds(2)));
        const auto log = demo->requests();
        const std::vector<size_t> pad = writesTo(log, from, 15, 14), zoom = writesTo(log, from, 1, 11);
        QVERIFY(!pad.empty() && !zoom.empty());
        QVERIFY(pad.back() < zoom.front());
        QCOMPARE(log[pad.back()].data, kPanStop);
        QVERIFY(!demo->moving());
    }

    // An address another program holds, or one that is none: said plainly,
    // and the switch goes back off.
    void anAddressThatCannotBeUsedTurnsTheSwitchBackOff() {
        if (visca().isOn()) press();
        QVERIFY(!visca().isOn());
        const int held = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::bind(held, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t len = sizeof a;
        ::getsockname(held, reinterpret_cast<sockaddr*>(&a), &len);
        const QString busy = QStringLiteral("127.0.0.1:%1").arg(ntohs(a.sin_port));

        const struct {
            QString udp;
            const char* said;
        } cases[] = {
            {busy, "Address already in use"},
            {QStringLiteral("localhost:99999"), "has no port from 0 to 65535"},
        };
        for (const auto& k : cases) {
            setAddress("viscaUdp", k.udp);
            press();
            const auto said = takeAlerts();
            QCOMPARE(said.size(), size_t(1));
            QVERIFY2(said[0].rfind("VISCA over IP: The VISCA bridge stays off.", 0) == 0, said[0].c_str());
            QVERIFY2(said[0].find(k.said) != std::string::npos, said[0].c_str());
            QVERIFY(!visca().isOn());
            QVERIFY(showsImage(c->m_btnViscaSwitch(), "off.png"));
            QVERIFY(!settings::visca().on);
            QVERIFY(field("viscaUdp")->isEnabled());
        }
        ::close(held);
        setAddress("viscaUdp", QStringLiteral("127.0.0.1:0"));
    }

    // On at the next run when it was on; closing the console stops the
    // bridge and a lens a controller keeps moving.
    void rememberedAcrossRunsAndStoppedWithTheConsole() {
        switchOnAnywhere();
        startConsole();
        QVERIFY(visca().isOn());
        ViscaClient controller(ViscaClient::RawUdp, port("udp"));
        QCOMPARE(controller.exchange("81 01 06 01 05 05 02 03 FF"), kDone);  // pan right until stopped
        auto demo = sim::demoCamera();
        QVERIFY(demo->moving());
        const size_t from = demo->requests().size();
        closeConsole();
        QVERIFY(!demo->moving());
        const auto log = demo->requests();
        const std::vector<size_t> stops = writesTo(log, from, 15, 14);
        QVERIFY(!stops.empty());
        QCOMPARE(log[stops.back()].data[0], uint8_t(0));
        QCOMPARE(log[stops.back()].data[2], uint8_t(0));
    }
};

QTEST_MAIN(ConsoleViscaTest)
#include "visca_switch_test.moc"
