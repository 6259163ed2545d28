// The console's picture panel against a virtual camera: what it reads at
// connection (the version label, sliders and switches), the bytes each
// slider, switch and the restore put on the wire, the audio prompt, the value
// labels with their hide timers, and the advanced and support pages.
#include <QtTest>

#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QSlider>
#include <QTabWidget>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "advanced_page/page_channels.h"
#include "advanced_page/view_controller.h"
#include "app/console_app.h"
#include "camera_sim/virtual_camera.h"
#include "console/frames.h"
#include "console/my_view_controller.h"
#include "console/show_alert.h"
#include "control_channel/uvc_camera_control.h"
#include "controls/images.h"
#include "diagnostics/log.h"
#include "tests/advanced_page/page_test_camera.h"
#include "usb/platform.h"

using namespace quarvel;

namespace {

// A GET_CUR ("r") or SET_CUR ("w", with its bytes in hex) as the camera saw it.
QString op(const sim::RecordedRequest& r) {
    QString s = QStringLiteral("%1%2.%3")
                    .arg(r.bRequest == usb::UVC_SET_CUR ? QLatin1Char('w') : QLatin1Char('r'))
                    .arg(r.unit())
                    .arg(r.selector());
    if (r.bRequest == usb::UVC_SET_CUR) {
        const QByteArray raw(reinterpret_cast<const char*>(r.data.data()), qsizetype(r.data.size()));
        s += QLatin1Char('=') + QString::fromLatin1(raw.toHex());
    }
    return s;
}

bool showsImage(const LLCustomBtn* b, const char* name) {
    const QImage want = imageNamed(QString::fromLatin1(name)).toImage();
    return b->defaultBackgroundImage().toImage() == want && b->selectedBackgroundImage().toImage() == want;
}

// The device information text as the camera stores it: 24 bytes.
sim::Control deviceInfo(const QByteArray& bytes) {
    sim::Control c;
    c.info = 0x01;
    c.cur.assign(24, 0);
    std::memcpy(c.cur.data(), bytes.constData(), std::min<size_t>(24, size_t(bytes.size())));
    c.min = c.max = c.res = c.def = c.cur;
    return c;
}

}  // namespace

// Receives the URLs the console asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

class PicturePanelTest : public QObject {
    Q_OBJECT
    ConsoleApp app;
    MyViewController* c = nullptr;
    std::shared_ptr<sim::VirtualCamera> cam;
    std::vector<std::string> log;
    QStringList asked;
    int32_t answer = 1;

    // The console on the camera as a connection leaves it: the channel open,
    // the panel loaded, the connected look; the request log starts empty.
    void connect(bool withChannel = true) {
        log.clear();
        g_pUvc = withChannel ? UVCCameraControl::initWithLocationID(cam->facts().locationId) : nullptr;
        c->readconfig_new();
        c->UIForConnected(1);
        cam->clearRequests();
    }
    QStringList ops(bool readsToo = true) const {
        QStringList out;
        for (const auto& r : cam->requests()) {
            if (r.bRequest == usb::UVC_SET_CUR || (readsToo && r.bRequest == usb::UVC_GET_CUR)) out << op(r);
        }
        return out;
    }
    bool logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

private slots:
    void initTestCase() {
        app = makeConsoleApp();
        c = app.console;
        app.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.window.get()));
        QTRY_VERIFY(c->isVisible());  // shown by the start-up timer
        for (int i = c->m_tabs()->count() - 1; i >= 0; --i) c->m_tabs()->setCurrentIndex(i);
        QCoreApplication::processEvents();
    }
    void cleanupTestCase() { app = ConsoleApp(); }

    void init() {
        cam = test::attachTestCamera();
        asked.clear();
        answer = 1;
        setAlertSeam([this](const char* title, const char* message, int32_t withCancel) {
            asked << QStringLiteral("%1: %2%3").arg(QString::fromUtf8(title), QString::fromUtf8(message),
                                                    withCancel == 1 ? QStringLiteral(" [Cancel]") : QString());
            return answer;
        });
        setLogSink([this](const std::string& l) { log.push_back(l); });
    }
    void cleanup() {
        setAlertSeam(nullptr);
        setLogSink(nullptr);
        c->UIForConnected(0);
        g_pUvc = nullptr;
        g_pAdvUvc = nullptr;
        usb::setBus(nullptr);
        cam.reset();
    }

    // The version label from the camera's device information text.
    void versionLabel_data() {
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<QString>("label");
        QTest::newRow("v3") << QByteArray("V9.1.7") << "Pelo8 software version:v3 V9.1.7";
        QTest::newRow("v2") << QByteArray("V8.0.2") << "Pelo8 software version:v2 V8.0.2";
        QTest::newRow("bare 1.") << QByteArray("1.4.2") << "V1.4.2";
        QTest::newRow("with SOC") << QByteArray("V9.1.7 SOC:V2.0.1") << "V2.0.1";
        QTest::newRow("SOC alone") << QByteArray("SOC:V3.2") << "V3.2";
        QTest::newRow("1. with SOC") << QByteArray("1.4 SOC:V3.2") << "V3.2";
        QTest::newRow("other") << QByteArray("2.0") << "2.0";
        QTest::newRow("empty") << QByteArray() << "";
        // Fewer than five characters from "SOC" to the end: kept as it is.
        QTest::newRow("SOC cut short") << QByteArray("V9.1.7 SOC:") << "Pelo8 software version:v3 V9.1.7 SOC:";
        QTest::newRow("SOC at the end") << QByteArray("2.0 SOC") << "2.0 SOC";
        // Only the bytes before the first zero are the text.
        QTest::newRow("bytes after the zero") << QByteArray("2.0\0SOC:V7.7.7", 14) << "2.0";
        // A reply that fills the storage without a zero byte is taken whole,
        // and nothing beyond it.
        QTest::newRow("all 24 bytes") << QByteArray("V9.1.7 SOC:V2.0.1-abcdef") << "V2.0.1-abcdef";
    }
    void versionLabel() {
        QFETCH(QByteArray, info);
        cam->setControl(16, 9, deviceInfo(info));
        connect();
        QTEST(c->m_lableVersion2()->text(), "label");
        QCOMPARE(c->m_lableVersion2()->textFormat(), Qt::PlainText);
    }

    // No information: the label says so, the other reads still run.
    void versionLabelWithoutInformation() {
        test::failReads(*cam, {{16, 9}});
        cam->setCurrentValue(3, 2, 6);
        connect();
        QCOMPARE(c->m_lableVersion2()->text(), QStringLiteral("Get device info failed!"));
        QCOMPARE(c->m_sliderBright2()->value(), 6);
        connect(false);
        QCOMPARE(c->m_lableVersion2()->text(), QStringLiteral("Get device info failed!"));
    }

    // What the panel shows of the camera's values, with the sliders opened
    // wide so that the value each gets is seen unclamped.
    void readsTheCamera_data() {
        QTest::addColumn<int>("bright");
        QTest::addColumn<int>("contrast");
        QTest::addColumn<int>("red");
        QTest::addColumn<int>("blue");
        QTest::addColumn<int>("switches");  // audio, algo, flip H, flip V: bits 0 to 3
        QTest::addColumn<QList<int>>("shown");
        QTest::newRow("in range, all on") << 5 << 9 << 3 << 10 << 0xF << QList<int>{5, 9, 3, 10};
        QTest::newRow("negative brightness, bytes 200 and 128") << -3 << 0 << 200 << 128 << 0x0
                                                                 << QList<int>{-3, 0, -56, 128};
        QTest::newRow("byte 129, 255, mixed switches") << 14 << 14 << 129 << 255 << 0x5 << QList<int>{14, 14, -127, -1};
    }
    void readsTheCamera() {
        QFETCH(int, bright);
        QFETCH(int, contrast);
        QFETCH(int, red);
        QFETCH(int, blue);
        QFETCH(int, switches);
        QFETCH(QList<int>, shown);
        QSlider* sliders[] = {c->m_sliderBright2(), c->m_sliderContrast2(), c->m_sliderRedshift(),
                              c->m_sliderBlueshift()};
        for (QSlider* s : sliders) s->setRange(-300, 300);
        cam->setCurrentValue(3, 2, bright);
        cam->setCurrentValue(3, 3, contrast);
        cam->setCurrentValue(16, 15, red);
        cam->setCurrentValue(16, 14, blue);
        const struct {
            LLCustomBtn* button;
            uint8_t selector;
        } sw[] = {{c->m_btnAudioSwitch(), 26}, {c->m_btnAudioAlgoSwitch(), 27}, {c->m_FlipH(), 25}, {c->m_FlipV(), 24}};
        for (int i = 0; i < 4; ++i) cam->setCurrentValue(16, sw[i].selector, (switches >> i) & 1);
        connect();
        for (int i = 0; i < 4; ++i) QCOMPARE(sliders[i]->value(), shown[i]);
        for (int i = 0; i < 4; ++i) {
            const int on = (switches >> i) & 1;
            QCOMPARE(sw[i].button->getState(), on);
            QVERIFY(showsImage(sw[i].button, on ? "on.png" : "off.png"));
        }
        QVERIFY(logged("ss_bright:" + std::to_string(bright)));
        QVERIFY(logged("ss_contrast:" + std::to_string(contrast)));
        QCOMPARE(sliders[0]->maximum(), 300);
        sliders[0]->setRange(0, 14);
        sliders[1]->setRange(0, 14);
        sliders[2]->setRange(0, 10);
        sliders[3]->setRange(0, 10);
    }

    // The reads in order, each of the tuning unit into 24 bytes of storage;
    // anti-flicker is not read. A failed contrast read shows the brightness
    // (the two share one value); with no channel everything is 0 and off.
    void readSequenceAndFailures() {
        cam->setCurrentValue(3, 2, 4);
        connect();
        c->readconfig_new();
        QCOMPARE(ops(), (QStringList{"r16.9", "r3.2", "r3.3", "r16.15", "r16.14", "r16.26", "r16.27", "r16.25",
                                     "r16.24"}));
        // The tuning unit is asked its length with the storage's 24 bytes;
        // the information text fills them, the other controls take two.
        for (const auto& r : cam->requests()) {
            if (r.unit() != 16) continue;
            const bool text = r.selector() == 9;
            QCOMPARE(r.wLength, uint16_t(r.bRequest == usb::UVC_GET_LEN || text ? 24 : 2));
        }
        test::failReads(*cam, {{3, 3}});
        c->readconfig_new();
        QCOMPARE(c->m_sliderContrast2()->value(), 4);

        cam->setFaultHook(nullptr);
        cam->setCurrentValue(16, 25, 1);
        connect();
        QCOMPARE(c->m_FlipH()->getState(), 1);
        connect(false);
        QCOMPARE(cam->requests().size(), size_t(0));
        for (QSlider* s : {c->m_sliderBright2(), c->m_sliderContrast2(), c->m_sliderRedshift(), c->m_sliderBlueshift()})
            QCOMPARE(s->value(), 0);
        QCOMPARE(c->m_FlipH()->getState(), 0);
        QVERIFY(showsImage(c->m_FlipH(), "off.png"));
    }

    // A user's move of a slider: its value beside the knob, the write, and
    // the label hidden again half a second later.
    void sliders_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<QPointF>("labelAt");
        QTest::newRow("brightness 5") << 0 << 5 << "w3.2=0500" << "slider:5" << QPointF(190, 285);
        QTest::newRow("contrast 14") << 1 << 14 << "w3.3=0e00" << "slider2:14" << QPointF(316, 249);
        QTest::newRow("red shift 1") << 2 << 1 << "w16.15=0100" << "slider3:1" << QPointF(140, 213);
        QTest::newRow("blue shift 10") << 3 << 10 << "w16.14=0a00" << "slider4:10" << QPointF(320, 177);
    }
    void sliders() {
        QFETCH(int, which);
        QFETCH(int, value);
        QFETCH(QPointF, labelAt);
        const struct {
            QSlider* slider;
            QLabel* label;
        } rows[] = {{c->m_sliderBright2(), c->m_label_slider_Bright()},
                    {c->m_sliderContrast2(), c->m_label_slider_Contrast()},
                    {c->m_sliderRedshift(), c->m_label_slider_Redshift()},
                    {c->m_sliderBlueshift(), c->m_label_slider_Blueshift()}};
        QSlider* slider = rows[which].slider;
        QLabel* label = rows[which].label;
        connect();
        slider->setValue(value - 1);  // the program: nothing is sent
        QVERIFY(ops(false).isEmpty());
        slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);  // the user, one step up
        QCOMPARE(slider->value(), value);
        QTEST(ops(false).join(' '), "write");
        QFETCH(QString, logLine);
        QVERIFY(logged(logLine.toStdString()));
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), QString::number(value));
        const NSRect f = frameOf(label);
        QCOMPARE(QRectF(f.x, f.y, f.width, f.height), QRectF(labelAt, QSizeF(20, 20)));
        QCOMPARE(label->parentWidget(), slider->parentWidget());
        // Readable over the navy knob it overlaps: the digits on a light
        // ground within a navy edge, not the knob's navy.
        const QImage drawn = label->parentWidget()->grab(label->geometry()).toImage();
        const QColor ground = drawn.pixelColor(3, drawn.height() / 2);
        QVERIFY2(ground.lightness() > 220, qPrintable(ground.name()));
        QVERIFY(drawn.pixelColor(drawn.width() / 2, 0).lightness() < 80);  // the edge
        QTRY_VERIFY_WITH_TIMEOUT(label->isHidden(), 3000);

        // Without a channel the label still shows, and nothing is sent.
        g_pUvc = nullptr;
        cam->clearRequests();
        slider->triggerAction(QAbstractSlider::SliderSingleStepSub);
        QVERIFY(label->isVisible());
        QCOMPARE(cam->requests().size(), size_t(0));
        QTRY_VERIFY_WITH_TIMEOUT(label->isHidden(), 3000);
    }

    // Each switch toggles its picture and state, then sends the new state.
    void switches_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("selector");
        QTest::newRow("horizontal flip") << 0 << 25;
        QTest::newRow("vertical flip") << 1 << 24;
        QTest::newRow("anti-flicker") << 2 << 28;
        QTest::newRow("audio algorithm") << 3 << 27;
    }
    void switches() {
        QFETCH(int, which);
        QFETCH(int, selector);
        using H = void (MyViewController::*)(QObject*);
        const struct {
            LLCustomBtn* button;
            H handler;
        } rows[] = {{c->m_FlipH(), &MyViewController::OnFlipH},
                    {c->m_FlipV(), &MyViewController::OnFlipV},
                    {c->m_btnAntiFlick(), &MyViewController::OnAntiFlick},
                    {c->m_btnAudioAlgoSwitch(), &MyViewController::OnAudioAlgoSwitch}};
        LLCustomBtn* b = rows[which].button;
        const H handler = rows[which].handler;
        connect();
        const int before = b->getState();
        (c->*handler)(b);
        (c->*handler)(b);
        (c->*handler)(b);
        const QString on = QStringLiteral("w16.%1=0100").arg(selector), off = QStringLiteral("w16.%1=0000").arg(selector);
        QCOMPARE(ops(false), before ? (QStringList{off, on, off}) : (QStringList{on, off, on}));
        QCOMPARE(b->getState(), before ? 0 : 1);
        QVERIFY(showsImage(b, before ? "off.png" : "on.png"));
        QCOMPARE(cam->currentValue(16, uint8_t(selector)), before ? 0 : 1);
        QVERIFY(asked.isEmpty());
        (c->*handler)(b);  // back as it was

        // A failed write leaves the switch showing the new state.
        cam->setFaultHook([](const usb::ControlRequest&, uint64_t) { return std::optional<int32_t>(usb::kIOUSBPipeStalled); });
        (c->*handler)(b);
        QCOMPARE(b->getState(), before ? 0 : 1);
        cam->setFaultHook(nullptr);
    }

    // The audio mode restarts the camera: asked first; Cancel sends nothing
    // and the switch keeps showing what the camera holds.
    void audioSwitchAsksFirst() {
        cam->setCurrentValue(16, 26, 1);
        connect();
        LLCustomBtn* b = c->m_btnAudioSwitch();
        answer = 0;
        c->OnAudioSwitch(b);
        QCOMPARE(asked, QStringList{"Notice: Reboot to Switch Audio? [Cancel]"});
        QVERIFY(ops(false).isEmpty());
        QCOMPARE(b->getState(), 1);
        QVERIFY(showsImage(b, "on.png"));
        QVERIFY(logged("OnAudioSwitch"));

        answer = 1;
        c->OnAudioSwitch(b);
        QCOMPARE(ops(false), QStringList{"w16.26=0000"});
        QCOMPARE(b->getState(), 0);
        QVERIFY(showsImage(b, "off.png"));

        // Not connected: no question, nothing sent, for both audio switches.
        c->UIForConnected(0);
        asked.clear();
        cam->clearRequests();
        log.clear();
        c->OnAudioSwitch(b);
        c->OnAudioAlgoSwitch(c->m_btnAudioAlgoSwitch());
        QVERIFY(asked.isEmpty());
        QVERIFY(cam->requests().empty());
        QVERIFY(log.empty());
    }

    // The restore: the 22 steps on the wire, with the white balance
    // temperature only under manual white balance and the exposure time
    // only when the camera does not already expose automatically.
    void restore_data() {
        QTest::addColumn<int>("autoWB");       // -1: the read fails
        QTest::addColumn<int>("exposureMode");  // -1: the read fails
        QTest::addColumn<bool>("writesTemperature");
        QTest::addColumn<bool>("writesExposure");
        QTest::newRow("auto white balance, auto exposure") << 1 << 8 << false << false;
        QTest::newRow("manual white balance, manual exposure") << 0 << 1 << true << true;
        QTest::newRow("manual white balance, auto exposure") << 0 << 8 << true << false;
        QTest::newRow("reads unanswered") << -1 << -1 << false << true;
    }
    void restore() {
        QFETCH(int, autoWB);
        QFETCH(int, exposureMode);
        QFETCH(bool, writesTemperature);
        QFETCH(bool, writesExposure);
        cam->setCurrentValue(16, 25, 1);
        cam->setCurrentValue(16, 24, 1);
        connect();
        std::set<std::pair<uint8_t, uint8_t>> unanswered;
        if (autoWB >= 0) cam->setCurrentValue(3, 11, autoWB); else unanswered.insert({3, 11});
        if (exposureMode >= 0) cam->setCurrentValue(1, 2, exposureMode); else unanswered.insert({1, 2});
        test::failReads(*cam, unanswered);

        c->OnRestore(c->m_btnRestore());
        QCOMPARE(asked, QStringList{"Notice: Restore to default settings? [Cancel]"});
        QStringList want{"w3.2=0700", "w3.3=0800", "w3.6=0700", "w3.7=6400", "w3.8=0400", "w3.9=de00", "r3.11"};
        if (writesTemperature) want << "w3.10=6419";
        want << "w3.1=0000" << "w3.4=0600" << "w3.5=01" << "w1.11=0000" << "w1.8=01" << "r1.2";
        if (writesExposure) want << "w1.4=a7000000";
        want << "w3.11=01" << "w1.2=08" << "w16.24=0000" << "w16.25=0000" << "w16.28=0100" << "w16.23=0100";
        QStringList got = ops();
        QVERIFY(got.size() > want.size());
        QCOMPARE(got.mid(0, want.size()), want);
        // then the panel is read again
        QCOMPARE(got.mid(want.size()).first(), QStringLiteral("r16.9"));

        QCOMPARE(c->m_FlipH()->getState(), 0);
        QCOMPARE(c->m_FlipV()->getState(), 0);
        QVERIFY(showsImage(c->m_FlipH(), "off.png"));
        QCOMPARE(c->m_btnAntiFlick()->getState(), 1);
        QVERIFY(showsImage(c->m_btnAntiFlick(), "on.png"));
        // The read after the restore has the last word: the camera's defaults.
        QCOMPARE(c->m_sliderBright2()->value(), int(cam->currentValue(3, 2)));
    }

    // Cancelled: nothing sent. No channel: the panel's own steps still run.
    void restoreCancelledOrWithoutCamera() {
        connect();
        c->m_btnAntiFlick()->setState(0);
        answer = 0;
        c->OnRestore(c->m_btnRestore());
        QVERIFY(cam->requests().empty());
        QCOMPARE(c->m_btnAntiFlick()->getState(), 0);

        answer = 1;
        c->m_FlipV()->setState(1);
        connect(false);
        c->OnRestore(c->m_btnRestore());
        QVERIFY(cam->requests().empty());
        QCOMPARE(c->m_btnAntiFlick()->getState(), 1);
        QCOMPARE(c->m_FlipV()->getState(), 0);
        QCOMPARE(c->m_lableVersion2()->text(), QStringLiteral("Get device info failed!"));
        c->m_btnAntiFlick()->setState(0);
    }

    // The advanced page opens in a window of its own on the console's camera
    // channel; a second press brings the same page forward.
    void advancedPageOpens() {
        connect();
        c->OnAdvanced(c->m_btnAdvanced());
        auto* page = c->findChild<ViewController*>(QStringLiteral("advancedPage"));
        QVERIFY(page);
        QVERIFY(page->isWindow());
        QVERIFY(page->isVisible());
        QCOMPARE(page->windowTitle(), QStringLiteral("Advanced settings"));
        QVERIFY(g_pAdvUvc.get() && g_pAdvUvc.get() == g_pUvc.get());
        // its loading read the standard controls from the camera
        QVERIFY(ops().contains(QStringLiteral("r3.2")));
        c->OnAdvanced(c->m_btnAdvanced());
        QCOMPARE(c->findChildren<ViewController*>(QStringLiteral("advancedPage")).size(), 1);
        QPointer<ViewController> guard(page);
        page->close();
        QTRY_VERIFY(guard.isNull());
    }

    // The support page on the build's host; the link itself stays hidden.
    void webLink() {
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        c->OnWebLink(c->m_btnWebLink());
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QCOMPARE(catcher.opened.size(), 1);
        const QUrl url = catcher.opened.first();
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        QVERIFY(!url.host().isEmpty());
        QCOMPARE(url.path(), QStringLiteral("/support/brevian-pelo8"));
        QVERIFY(url.query().isEmpty());
        QVERIFY(c->m_btnWebLink()->isHidden());
    }

    // The connected panel with the demo camera's values, for the eye.
    void screenshot() {
        const QString dir = qEnvironmentVariable("QUARVEL_SCREENSHOT_DIR");
        if (dir.isEmpty()) QSKIP("QUARVEL_SCREENSHOT_DIR not set");
        QDir().mkpath(dir);
        connect();
        c->m_lableVersion2()->show();  // as the camera's selection shows it
        c->m_sliderBright2()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        for (int tab : {0, 1}) {
            c->m_tabs()->setCurrentIndex(tab);
            QCoreApplication::processEvents();
            QVERIFY(app.window->grab().save(QStringLiteral("%1/console-panel-tab%2.png").arg(dir).arg(tab)));
        }
        c->m_tabs()->setCurrentIndex(0);
        c->m_lableVersion2()->hide();
    }
};

QTEST_MAIN(PicturePanelTest)
#include "picture_panel_test.moc"
