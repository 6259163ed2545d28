// The advanced page's own camera connection against a virtual camera: the
// open-camera action on the wire and what it shows, the read-back of the
// tuning half (version label, styles, signed bytes, switches, gain ranges),
// opening by unique ID, the camera box with the console's camera, the polling
// connect and the page with no camera.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "advanced_page/capture_device_source.h"
#include "advanced_page/page_alert.h"
#include "advanced_page/page_channels.h"
#include "advanced_page/page_controls.h"
#include "advanced_page/page_images.h"
#include "advanced_page/preview_session.h"
#include "advanced_page/view_controller.h"
#include "camera_sim/virtual_camera.h"
#include "control_channel/uvc_camera_control.h"
#include "diagnostics/log.h"
#include "page_test_camera.h"
#include "page_test_support.h"
#include "usb/platform.h"

using namespace quarvel;
using quarvel::test::items;

namespace {

constexpr uint8_t kPU = 3, kXU = 16;

// What the page asked of its preview sessions.
struct PreviewLog {
    QStringList started;  // unique IDs
    QList<QWidget*> views;
    int stops = 0;
    int made = 0;
    bool failStart = false;
};

class RecordingSession : public AdvPreviewSession {
public:
    explicit RecordingSession(PreviewLog& log) : log_(log) {}
    bool start(const QString& uniqueId, QWidget* view, QString* error) override {
        log_.started << uniqueId;
        log_.views << view;
        if (log_.failStart) *error = QStringLiteral("device busy");
        return !log_.failStart;
    }
    void stop() override { ++log_.stops; }

private:
    PreviewLog& log_;
};

// A bus whose enumeration can be held at a gate: a pass of the polling
// connect that opens a channel waits there until the test lets it go.
class GateBus : public usb::Bus {
public:
    explicit GateBus(std::shared_ptr<usb::Bus> inner) : inner_(std::move(inner)) {}
    std::string name() const override { return inner_->name(); }
    std::vector<usb::DeviceEntry> enumerate() override {
        {
            std::unique_lock<std::mutex> lock(m_);
            waiting_ = true;
            cv_.notify_all();
            cv_.wait(lock, [this] { return open_; });
            waiting_ = false;
        }
        return inner_->enumerate();
    }
    void close() {
        std::lock_guard<std::mutex> lock(m_);
        open_ = false;
    }
    void open() {
        std::lock_guard<std::mutex> lock(m_);
        open_ = true;
        cv_.notify_all();
    }
    void waitForCaller() {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [this] { return waiting_; });
    }

private:
    std::shared_ptr<usb::Bus> inner_;
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = true;
    bool waiting_ = false;
};

QList<QCheckBox*> styleButtons(const ViewController& p) {
    return {p.m_btnStyleNormal(), p.m_btnStyleClarity(), p.m_btnBright(),     p.m_btnStylePC(),
            p.m_btnClarityLed(),  p.m_btnSytleFace(),    p.m_btnStyleDefault()};
}

int checkedStyle(const ViewController& p) {
    int found = -1;
    const QList<QCheckBox*> styles = styleButtons(p);
    for (int i = 0; i < styles.size(); ++i) {
        if (styles[i]->checkState() == Qt::Unchecked) continue;
        if (found != -1) return -2;  // more than one
        found = i;
    }
    return found;
}

QList<QPushButton*> otherSwitches(const ViewController& p) {
    return {p.m_btnH264Switch(), p.m_btnAudioSwitch(), p.m_btnAudioAlgoSwitch(), p.m_btnFlipH(), p.m_btnFlipV()};
}

bool switchShows(const QPushButton* sw, bool on) {
    return sw->isChecked() == on &&
           buttonImageName(sw) == (on ? QStringLiteral("button_on.png") : QStringLiteral("button_off.png"));
}

}  // namespace

class ConnectionTest : public QObject {
    Q_OBJECT

    std::shared_ptr<sim::VirtualCamera> cam;
    test::FakeDevices devices;
    PreviewLog preview;
    std::mutex logMutex;
    std::vector<std::string> log;
    QStringList asked;  // the page's questions and notices

    CaptureDeviceInfo demoDevice() const {
        return {QString::fromStdString(cam->facts().uniqueId()), QString::fromStdString(cam->facts().name), true};
    }
    bool logged(const std::string& line) {
        std::lock_guard<std::mutex> lock(logMutex);
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    // The page's channel on the test camera, as the open-camera action leaves it.
    void openPageChannel() {
        g_pAdvUvc = UVCCameraControl::initWithLocationID(cam->facts().locationId);
        QVERIFY(g_pAdvUvc->hasInterface());
    }
    void setVersionText(const std::string& text) {
        sim::Control info;
        info.info = 0x01;
        info.cur.assign(24, 0);
        std::copy_n(text.begin(), std::min<size_t>(24, text.size()), info.cur.begin());
        info.min = info.max = info.res = info.def = info.cur;
        cam->setControl(kXU, 9, info);
    }

private slots:
    void init() {
        cam = test::attachTestCamera();
        devices.list.clear();
        preview = PreviewLog{};
        setCaptureDeviceSource(&devices);
        setAdvPreviewSessionFactory([this] {
            ++preview.made;
            return std::make_unique<RecordingSession>(preview);
        });
        log.clear();
        asked.clear();
        setPageAlertHandler([this](const QString& title, const QString& message, int32_t) {
            asked << title + QStringLiteral(": ") + message;
            return 1;
        });
        setLogSink([this](const std::string& l) {
            std::lock_guard<std::mutex> lock(logMutex);
            log.push_back(l);
        });
    }
    void cleanup() {
        g_pUvc = nullptr;
        g_pAdvUvc = nullptr;
        g_pAdvDevList.reset();
        setCaptureDeviceSource(nullptr);
        setAdvPreviewSessionFactory(nullptr);
        setPageAlertHandler(nullptr);
        setLogSink(nullptr);
        usb::setBus(nullptr);
        cam.reset();
    }

    // The camera box lists the demo camera; the open-camera button opens the
    // page's own channel, starts the preview in the grey preview view and
    // reads both halves of the page, nothing written.
    void openCameraReadsBothHalves() {
        cam->setCurrentValue(kXU, 13, 3);     // style PC
        cam->setCurrentValue(kXU, 6, 4);      // 2D noise reduction
        cam->setCurrentValue(kXU, 7, 5);      // 3D noise reduction
        cam->setCurrentValue(kXU, 12, 6);     // DRC
        cam->setCurrentValue(kXU, 15, 0xF6);  // red gain -10
        cam->setCurrentValue(kXU, 14, 7);     // blue gain
        cam->setCurrentValue(kXU, 11, 0xFD);  // exposure compensation -3
        cam->setCurrentValue(kXU, 18, 0);     // H.264 off
        cam->setCurrentValue(kXU, 25, 1);     // horizontal flip on
        cam->setCurrentValue(kPU, 11, 0);     // manual white balance: gains -10 to 10
        cam->setCurrentValue(kPU, 2, 12);     // brightness
        devices.list = {demoDevice()};

        ViewController page;
        page.loadViewIfNeeded();
        QVERIFY(g_pAdvUvc == nullptr);
        QCOMPARE(items(page.m_cbxDevice()), QStringList{QString::fromStdString(cam->facts().name)});
        QCOMPARE(page.m_cbxDevice()->currentIndex(), 0);

        cam->clearRequests();
        page.findChild<QPushButton*>(QStringLiteral("btnOpenCamera"))->click();

        QVERIFY(g_pAdvUvc && g_pAdvUvc->hasInterface());
        std::vector<std::pair<int, int>> reads;
        for (const auto& r : cam->requests()) {
            QCOMPARE(r.bmRequestType, uint8_t{usb::kRequestTypeGet});
            if (r.bRequest == usb::UVC_GET_CUR) reads.emplace_back(r.unit(), r.selector());
        }
        const std::vector<std::pair<int, int>> expected = {
            // the standard record
            {3, 2}, {3, 3}, {3, 6}, {3, 7}, {3, 8}, {3, 9}, {3, 10}, {3, 11}, {3, 1}, {3, 4}, {3, 5},
            // the tuning read-back: auto white balance, version, style, noise
            // reduction and DRC, gains and compensation, the switches
            {3, 11}, {16, 9}, {16, 13}, {16, 6}, {16, 7}, {16, 12}, {16, 15}, {16, 14}, {16, 11}, {16, 10},
            {16, 18}, {16, 26}, {16, 27}, {16, 25}, {16, 24},
            // the camera terminal's controls
            {1, 11}, {1, 6}, {1, 8}, {1, 2}, {1, 4}, {1, 13}};
        QCOMPARE(reads, expected);
        // The version text moves as the camera's 24 bytes.
        for (const auto& r : cam->requests())
            if (r.bRequest == usb::UVC_GET_CUR && r.unit() == kXU && r.selector() == 9) QCOMPARE(r.data.size(), size_t{24});

        QCOMPARE(page.m_lableVersion()->text(), QStringLiteral("v3 V9.1.7 SOC:V2.0.1"));
        QCOMPARE(checkedStyle(page), 3);
        const struct {
            QSlider* slider;
            QComboBox* list;
            int value;
        } shown[] = {
            {page.m_SliderNR2D(), page.m_btnNR2D(), 4},        {page.m_SliderNR3D(), page.m_btnNR3D(), 5},
            {page.m_SliderDrc(), page.m_btnDrc(), 6},          {page.m_SliderRgain(), page.m_SpinRgain(), -10},
            {page.m_btnBgain(), page.m_SpinBgain(), 7},        {page.m_SliderCompValue(), page.m_SpinCompValue(), -3},
        };
        for (const auto& s : shown) {
            QCOMPARE(s.slider->value(), s.value);
            QCOMPARE(s.list->currentText(), QString::number(s.value));
        }
        QCOMPARE(page.m_SpinRgain()->count(), 21);
        QVERIFY(switchShows(page.m_btnCompSwitch(), true));
        QVERIFY(page.m_SliderCompValue()->isEnabled() && page.m_SpinCompValue()->isEnabled());
        QVERIFY(switchShows(page.m_btnH264Switch(), false));
        QVERIFY(switchShows(page.m_btnAudioSwitch(), true));
        QVERIFY(switchShows(page.m_btnAudioAlgoSwitch(), true));
        QVERIFY(switchShows(page.m_btnFlipH(), true));
        QVERIFY(switchShows(page.m_btnFlipV(), false));
        QCOMPARE(page.m_sliderBright()->value(), 12);

        // The preview: one session on the camera's unique ID, into the grey
        // preview view.
        QCOMPARE(preview.started, QStringList{demoDevice().uniqueId});
        QCOMPARE(preview.views, QList<QWidget*>{page.m_previewWnd()});
        QVERIFY(g_pAdvSession != nullptr);
        QVERIFY(page.m_previewWnd()->autoFillBackground());
        QCOMPARE(page.m_previewWnd()->palette().color(QPalette::Window), QColor(153, 153, 153));
        QVERIFY(logged("viewLayer = m_previewWnd"));

        // Opening again stops the running preview and starts a new one; a
        // device that cannot be opened is logged and the pages still load.
        preview.failStart = true;
        cam->setCurrentValue(kXU, 13, 5);
        page.findChild<QPushButton*>(QStringLiteral("btnOpenCamera"))->click();
        QCOMPARE(preview.stops, 1);
        QCOMPARE(preview.made, 2);
        QVERIFY(logged("ERROR: trying to open camera: device busy"));
        QCOMPARE(checkedStyle(page), 5);
    }

    // The version label: the first rule that applies, from the text up to
    // its first zero byte or the reply's 24 bytes.
    void versionLabel_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("label");
        QTest::newRow("V9") << "V9.1.7 SOC:V2.0.1" << "v3 V9.1.7 SOC:V2.0.1";
        QTest::newRow("V8") << "V8.2.0 SOC:V1.3" << "v2 V8.2.0 SOC:V1.3";
        QTest::newRow("V8 and V9") << "V8.0 V9.1" << "v3 V8.0 V9.1";
        QTest::newRow("1. without SOC") << "1.4.2" << "v1 SOC:V1.4.2";
        QTest::newRow("SOC and 1.") << "V7.1.0 SOC:1.2" << "V7.1.0 SOC:1.2";
        QTest::newRow("none of them") << "build 7" << "build 7";
        QTest::newRow("short") << "V9." << "v3 V9.";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("24 bytes, no terminator") << "V8.1.2.3-ABCDEFGHIJKLMNO" << "v2 V8.1.2.3-ABCDEFGHIJKLMNO";
    }
    void versionLabel() {
        QFETCH(QString, reply);
        QFETCH(QString, label);
        setVersionText(reply.toStdString());
        ViewController page;
        page.loadViewIfNeeded();
        openPageChannel();  // loading took the console's (none)
        page.InitISPPage();
        QCOMPARE(page.m_lableVersion()->text(), label);
    }

    // A failed version read says so; the other reads go on.
    void versionReadFails() {
        cam->setCurrentValue(kXU, 13, 2);
        test::failReads(*cam, {{kXU, 9}});
        ViewController page;
        page.loadViewIfNeeded();
        openPageChannel();  // loading took the console's (none)
        page.InitISPPage();
        QCOMPARE(page.m_lableVersion()->text(), QStringLiteral("Get device info failed!"));
        QCOMPARE(checkedStyle(page), 2);
    }

    // The style byte, the signed gain byte, the compensation switch and the
    // gain ranges of the auto white balance flag, read back.
    void tuningReadBack_data() {
        QTest::addColumn<int>("styleByte");
        QTest::addColumn<int>("checked");
        QTest::addColumn<int>("gainByte");
        QTest::addColumn<int>("gain");
        QTest::addColumn<int>("compByte");
        QTest::addColumn<int>("autoWb");
        QTest::addColumn<int>("gainMin");
        QTest::newRow("PC, 0x81, on, auto") << 3 << 3 << 0x81 << -127 << 0 << 1 << 0;
        QTest::newRow("7, 0x80, off, manual") << 7 << -1 << 0x80 << 128 << 1 << 0 << -10;
        QTest::newRow("0xFF, 0x0A, 0x20, flag 2") << 0xFF << -1 << 0x0A << 10 << 0x20 << 2 << -10;
        QTest::newRow("Default, 0xF6, on, manual") << 6 << 6 << 0xF6 << -10 << 0 << 0 << -10;
        QTest::newRow("Normal, 0, off, auto") << 0 << 0 << 0 << 0 << 1 << 1 << 0;
    }
    void tuningReadBack() {
        QFETCH(int, styleByte);
        QFETCH(int, checked);
        QFETCH(int, gainByte);
        QFETCH(int, gain);
        QFETCH(int, compByte);
        QFETCH(int, autoWb);
        QFETCH(int, gainMin);
        cam->setCurrentValue(kXU, 13, styleByte);
        cam->setCurrentValue(kXU, 15, gainByte);
        cam->setCurrentValue(kXU, 14, gainByte);
        cam->setCurrentValue(kXU, 11, gainByte);
        cam->setCurrentValue(kXU, 10, compByte);
        cam->setCurrentValue(kPU, 11, autoWb);
        ViewController page;
        page.loadViewIfNeeded();
        openPageChannel();  // loading took the console's (none)
        for (QCheckBox* s : styleButtons(page)) s->setChecked(true);
        page.InitISPPage();

        QCOMPARE(checkedStyle(page), checked);
        // A value the slider cannot reach puts its knob at the nearer end.
        for (QSlider* s : {page.m_SliderRgain(), page.m_btnBgain(), page.m_SliderCompValue()})
            QCOMPARE(s->value(), std::clamp(gain, s->minimum(), s->maximum()));
        const bool on = compByte == 0;
        QVERIFY(switchShows(page.m_btnCompSwitch(), on));
        QCOMPARE(page.m_SliderCompValue()->isEnabled(), on);
        QCOMPARE(page.m_SpinCompValue()->isEnabled(), on);
        const int count = gainMin == 0 ? 11 : 21;
        for (QComboBox* l : {page.m_SpinRgain(), page.m_SpinBgain()}) {
            QCOMPARE(l->count(), count);
            QCOMPARE(l->itemText(count - 1), QString::number(gainMin));
        }
        for (QSlider* s : {page.m_SliderRgain(), page.m_btnBgain()}) QCOMPARE(sliderTickMarks(s), count);
        // A gain the list holds is selected there; one it lacks (128, -127,
        // or -10 under auto white balance) shows greyed in its place.
        const bool listed = gain >= gainMin && gain <= 10;
        QCOMPARE(page.m_SpinRgain()->currentText(), listed ? QString::number(gain) : QString());
        if (!listed) QCOMPARE(page.m_SpinRgain()->placeholderText(), QString::number(gain));
    }

    // With no channel: the failure text, the 0-to-10 gains, and every
    // control from zeros (Normal style, compensation on, the rest off).
    void readBackWithoutChannel() {
        ViewController page;
        page.loadViewIfNeeded();
        page.m_SliderNR2D()->setValue(4);
        page.InitISPPage();
        QVERIFY(cam->requests().empty());
        QCOMPARE(page.m_lableVersion()->text(), QStringLiteral("Get device info failed!"));
        QCOMPARE(checkedStyle(page), 0);
        QVERIFY(switchShows(page.m_btnCompSwitch(), true));
        QVERIFY(page.m_SliderCompValue()->isEnabled() && page.m_SpinCompValue()->isEnabled());
        for (QPushButton* sw : otherSwitches(page)) QVERIFY(switchShows(sw, false));
        for (QSlider* s : {page.m_SliderNR2D(), page.m_SliderNR3D(), page.m_SliderDrc(), page.m_SliderRgain(),
                           page.m_btnBgain(), page.m_SliderCompValue()})
            QCOMPARE(s->value(), 0);
        QCOMPARE(page.m_SpinRgain()->count(), 11);
        QCOMPARE(page.m_SliderRgain()->minimum(), 0);
    }

    // Opening by unique ID: the camera at its location (vendor and product
    // alone would take the first camera of the model); a text that is no
    // camera unique ID is refused and leaves the channel as it was; an ID of
    // no attached camera leaves a channel without interface.
    void openAdvUvc() {
        ViewController page;
        page.loadViewIfNeeded();

        QCOMPARE(page.OpenAdvUvc(QString::fromStdString(cam->facts().uniqueId())), 0);
        QVERIFY(g_pAdvUvc && g_pAdvUvc->hasInterface());
        QCOMPARE(g_pAdvUvc->locationId(), cam->facts().locationId);
        const auto opened = g_pAdvUvc.get();

        for (const char* noId : {"", "0x12", "120900010", "/dev/video0", "0x14200000120900g1", "1x1420000012090001"}) {
            QCOMPARE(page.OpenAdvUvc(QString::fromLatin1(noId)), 1);
            QCOMPARE(g_pAdvUvc.get(), opened);
        }

        for (const char* elsewhere : {"0x9999999912090001", "0x099000001234abcd"}) {
            QCOMPARE(page.OpenAdvUvc(QString::fromLatin1(elsewhere)), 1);
            QVERIFY(g_pAdvUvc && g_pAdvUvc.get() != opened && !g_pAdvUvc->hasInterface());
        }
    }

    // No camera in the box and none attached: the open-camera action is
    // refused and changes nothing. A unique ID typed into the box opens the
    // camera at that place on the bus, also one the platform lists no
    // capture device for (no preview then).
    void openWithNoCamera() {
        usb::setBus(std::make_shared<sim::VirtualBus>());
        ViewController page;
        page.loadViewIfNeeded();
        QCOMPARE(page.m_cbxDevice()->count(), 0);
        page.OnBtnOpenCamera(nullptr);
        QCOMPARE(asked.size(), 1);
        QVERIFY(g_pAdvUvc == nullptr);
        QCOMPARE(preview.made, 0);
        QVERIFY(!page.m_sliderZoom()->isEnabled());

        usb::setBus(nullptr);
        cam = test::attachTestCamera();
        page.m_cbxDevice()->setEditText(demoDevice().uniqueId);
        page.OnBtnOpenCamera(nullptr);
        QCOMPARE(asked.size(), 1);
        QVERIFY(g_pAdvUvc && g_pAdvUvc->hasInterface());
        QCOMPARE(page.m_lableVersion()->text(), QStringLiteral("v3 V9.1.7 SOC:V2.0.1"));
        QVERIFY(preview.started.isEmpty());  // the platform lists no such device
    }

    // The camera box: the attached cameras in order, the console's camera
    // selected whether it is named before or after loading, and again when
    // it returns after unplugging.
    void cameraBoxFollowsConsoleCamera() {
        const CaptureDeviceInfo a{QStringLiteral("0x0110000012090001"), QStringLiteral("Cam A"), true};
        const CaptureDeviceInfo b{QStringLiteral("0x0120000012090001"), QStringLiteral("Cam B"), true};
        const CaptureDeviceInfo mic{QStringLiteral("mic"), QStringLiteral("Mic"), false};
        devices.list = {a, mic, b};

        ViewController page;
        page.setCurrentCamera(b.uniqueId);
        page.loadViewIfNeeded();
        QComboBox* box = page.m_cbxDevice();
        QCOMPARE(items(box), QStringList({"Cam A", "Cam B"}));
        QCOMPARE(box->currentText(), QStringLiteral("Cam B"));

        page.setCurrentCamera(a.uniqueId);
        QCOMPARE(box->currentText(), QStringLiteral("Cam A"));
        page.setCurrentCamera(QStringLiteral("0x0990000012090001"));  // not listed
        QCOMPARE(box->currentText(), QStringLiteral("Cam A"));

        page.setCurrentCamera(b.uniqueId);
        devices.unplug(b);
        QCOMPARE(items(box), QStringList({"Cam A"}));
        const CaptureDeviceInfo c{QStringLiteral("0x0130000012090001"), QStringLiteral("Cam C"), true};
        devices.plug(c);
        QCOMPARE(items(box), QStringList({"Cam A", "Cam C"}));
        devices.plug(b);
        QCOMPARE(items(box), QStringList({"Cam A", "Cam C", "Cam B"}));
        QCOMPARE(box->currentText(), QStringLiteral("Cam B"));

        // The chosen name opens that camera's unique ID.
        page.OnBtnOpenCamera(nullptr);
        QCOMPARE(preview.started, QStringList{b.uniqueId});
    }

    // Two cameras of one model: the one chosen in the box is previewed and
    // tuned, by its place on the bus, whether the two share a name or not.
    void twoCamerasOfOneModel_data() {
        QTest::addColumn<bool>("sameName");
        QTest::newRow("one name") << true;
        QTest::newRow("own names") << false;
    }
    void twoCamerasOfOneModel() {
        QFETCH(bool, sameName);
        sim::CameraFacts first, second;
        first.locationId = 0x01100000;
        second.locationId = 0x01200000;
        if (!sameName) second.name += " 2";
        auto a = sim::makeDemoLikeCamera(first), b = sim::makeDemoLikeCamera(second);
        auto bus = std::make_shared<sim::VirtualBus>();
        bus->add(a);
        bus->add(b);
        usb::setBus(bus);
        const auto info = [](const sim::VirtualCamera& c) {
            return CaptureDeviceInfo{QString::fromStdString(c.facts().uniqueId()),
                                     QString::fromStdString(c.facts().name), true};
        };
        devices.list = {info(*a), info(*b)};

        ViewController page;
        page.loadViewIfNeeded();
        QCOMPARE(page.m_cbxDevice()->count(), 2);
        page.m_cbxDevice()->setCurrentIndex(1);
        page.findChild<QPushButton*>(QStringLiteral("btnOpenCamera"))->click();
        QCOMPARE(preview.started, QStringList{info(*b).uniqueId});
        a->clearRequests();
        b->clearRequests();
        page.m_sliderBright()->setValue(12);
        QVERIFY(a->requests().empty());
        QCOMPARE(b->currentValue(kPU, 2), int64_t{12});

        // The second unplugged: its own item goes, the first stays and opens.
        devices.unplug(info(*b));
        QCOMPARE(page.m_cbxDevice()->count(), 1);
        QCOMPARE(g_pAdvDevList->size(), size_t{1});
        QCOMPARE(recordField(g_pAdvDevList->front().uniqueId), a->facts().uniqueId());
        page.m_cbxDevice()->setCurrentIndex(0);
        page.findChild<QPushButton*>(QStringLiteral("btnOpenCamera"))->click();
        QCOMPARE(preview.started.back(), info(*a).uniqueId);
        page.m_sliderBright()->setValue(9);
        QCOMPARE(a->currentValue(kPU, 2), int64_t{9});
    }

    // Text in the camera box that names no camera is refused with a notice:
    // the preview, the channel and both halves stay on the page's camera, and
    // the box shows that camera again.
    void textNamingNoCamera_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("notice");
        QTest::newRow("a name") << "Kitchen camera"
                                << "Notice: No camera called \"Kitchen camera\" is connected. The page keeps its camera.";
        QTest::newRow("an ID of no camera")
            << "0x0990000012090001"
            << "Notice: No camera called \"0x0990000012090001\" is connected. The page keeps its camera.";
        QTest::newRow("nothing") << "  " << "Notice: Choose a camera to open. The page keeps its camera.";
    }
    void textNamingNoCamera() {
        QFETCH(QString, text);
        QFETCH(QString, notice);
        devices.list = {demoDevice()};
        ViewController page;
        page.loadViewIfNeeded();
        page.findChild<QPushButton*>(QStringLiteral("btnOpenCamera"))->click();
        const auto channel = g_pAdvUvc.get();
        QVERIFY(channel && channel->hasInterface());
        page.m_sliderBright()->setValue(5);
        const int made = preview.made, stops = preview.stops;
        cam->clearRequests();

        page.m_cbxDevice()->setEditText(text);
        page.findChild<QPushButton*>(QStringLiteral("btnOpenCamera"))->click();
        QCOMPARE(asked, QStringList{notice});
        QCOMPARE(preview.made, made);
        QCOMPARE(preview.stops, stops);
        QCOMPARE(g_pAdvUvc.get(), channel);
        QVERIFY(cam->requests().empty());  // nothing reread
        QCOMPARE(page.m_sliderBright()->value(), 5);
        QCOMPARE(page.m_cbxDevice()->currentText(), demoDevice().displayName);
        page.m_sliderBright()->setValue(6);
        QCOMPARE(cam->currentValue(kPU, 2), int64_t{6});
    }

    // The polling connect, on a worker thread: every pass that finds the
    // configured camera reopens the page's channel, and the standard half is
    // reloaded on the page's thread.
    void queryConnectPolls() {
        QCOMPARE(queryConnectUniqueId(), QString::fromStdString(cam->facts().uniqueId()));
        cam->setCurrentValue(kPU, 2, 21);
        ViewController page;
        page.loadViewIfNeeded();
        QCOMPARE(page.m_sliderBright()->value(), 0);

        std::thread worker([&page] { page.queryConnect(nullptr); });
        QTRY_VERIFY(logged("queryConnect,find:2"));
        page.stopQueryConnect();
        worker.join();
        QVERIFY(logged("queryConnect,find:0"));
        QVERIFY(g_pAdvUvc && g_pAdvUvc->hasInterface());
        QTRY_COMPARE(page.m_sliderBright()->value(), 21);
    }

    // A capture device that is no USB camera (its unique ID names no place
    // on the bus): its picture shows and the page lets go of the camera it
    // had, so that nothing meant for the picture goes to another camera.
    void captureDeviceWithoutChannel() {
        const CaptureDeviceInfo loopback{QStringLiteral("platform:v4l2loopback-000"), QStringLiteral("Loopback"), true};
        devices.list = {demoDevice(), loopback};
        ViewController page;
        page.loadViewIfNeeded();
        page.findChild<QPushButton*>(QStringLiteral("btnOpenCamera"))->click();
        QVERIFY(g_pAdvUvc && g_pAdvUvc->hasInterface());
        page.m_cbxDevice()->setCurrentIndex(1);
        page.findChild<QPushButton*>(QStringLiteral("btnOpenCamera"))->click();
        QVERIFY(asked.isEmpty());
        QCOMPARE(preview.started.back(), loopback.uniqueId);
        QVERIFY(g_pAdvUvc == nullptr);
        QCOMPARE(page.m_lableVersion()->text(), QStringLiteral("Get device info failed!"));
        cam->clearRequests();
        page.m_sliderBright()->setValue(3);
        QVERIFY(cam->requests().empty());
    }

    // A page closed while a pass of the polling connect is under way waits
    // for that pass: the pass never runs on a destroyed page.
    void queryConnectJoinedByThePage() {
        auto gate = std::make_shared<GateBus>(usb::currentBus());
        usb::setBus(gate);
        auto* page = new ViewController;
        page->loadViewIfNeeded();
        gate->close();
        std::thread worker([page] { page->queryConnect(nullptr); });
        gate->waitForCaller();  // the pass is opening the channel
        std::atomic<bool> released{false};
        std::thread opener([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            released = true;
            gate->open();
        });
        delete page;
        QVERIFY(released);
        opener.join();
        worker.join();
        QVERIFY(!logged("queryConnect,find:1"));  // no pass after the page
    }

    // The page connected to the demo camera, for a look: saved next to the
    // test binary.
    void screenshotConnected() {
        cam->setCurrentValue(kPU, 11, 0);
        cam->setCurrentValue(kXU, 15, 0xFB);  // red gain -5
        cam->setCurrentValue(kXU, 14, 3);
        devices.list = {demoDevice()};
        ViewController page;
        page.loadViewIfNeeded();
        page.OnBtnOpenCamera(nullptr);
        QVERIFY(test::saveScreenshot(page, QStringLiteral("advanced_page_connected.png")));
    }
};

QTEST_MAIN(ConnectionTest)
#include "connection_test.moc"
