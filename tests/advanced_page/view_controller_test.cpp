// The advanced page against a virtual camera: loading, the standard controls
// it shows, the page without a channel, its value lists and its device list.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "advanced_page/capture_device_source.h"
#include "advanced_page/page_channels.h"
#include "advanced_page/page_images.h"
#include "advanced_page/view_controller.h"
#include "camera_sim/virtual_camera.h"
#include "control_channel/uvc_camera_control.h"
#include "diagnostics/log.h"
#include "page_test_camera.h"
#include "page_test_support.h"
#include "usb/platform.h"

using namespace quarvel;
using quarvel::test::FakeDevices;
using quarvel::test::items;

namespace {

constexpr uint8_t kCT = 1, kPU = 3;

CaptureDeviceInfo video(const QString& name, const QString& id) { return {id, name, true}; }
CaptureDeviceInfo audioOnly(const QString& name) { return {QStringLiteral("audio-") + name, name, false}; }

QStringList descending(int from, int to) {
    QStringList out;
    for (int v = from; v >= to; --v) out << QString::number(v);
    return out;
}

// A controller whose layout is given only the controls a test hands it,
// like the console's own layout: everything else stays null.
class BareController : public ViewController {
public:
    QSlider* zoom = nullptr;
    QLabel* zoomText = nullptr;

protected:
    void loadView() override {
        zoom = new QSlider(this);
        zoomText = new QLabel(this);
        setM_sliderZoom(zoom);
        setM_textZoom(zoomText);
    }
};

// A page whose slider values and texts are set before loading runs, to see
// which of them loading leaves alone.
class PresetPage : public ViewController {
protected:
    void loadView() override {
        ViewController::loadView();
        for (QSlider* s : {m_sliderZoom(), m_sliderFocus(), m_sliderPano(), m_sliderTile()}) s->setValue(7);
        for (QLabel* l : {m_textZoom(), m_textFocus(), m_textPano(), m_textTile()}) l->setText("untouched");
    }
};

}  // namespace

class ViewControllerTest : public QObject {
    Q_OBJECT

    std::shared_ptr<sim::VirtualCamera> cam;
    std::vector<std::string> log;

    // Opens the console's channel on the test camera, as camera selection does.
    void openConsoleChannel() {
        g_pUvc = UVCCameraControl::initWithLocationID(cam->facts().locationId);
        QVERIFY(g_pUvc->hasInterface());
    }
    void writeCamera(uint8_t type, int id, int64_t value, int len) {
        auto ch = UVCCameraControl::initWithLocationID(cam->facts().locationId);
        QCOMPARE(ctrlWrite(ch, type, id, &value, len), int8_t{0});
    }
    void setPanTilt(int32_t pan, int32_t tilt) {
        const int64_t both = (static_cast<int64_t>(tilt) << 32) | static_cast<uint32_t>(pan);
        writeCamera(MSG_TYPE_CT, 13, both, 8);
    }
    void failReads(std::set<std::pair<uint8_t, uint8_t>> controls) { test::failReads(*cam, std::move(controls)); }

private slots:
    void init() {
        cam = test::attachTestCamera();
        log.clear();
        setLogSink([this](const std::string& l) { log.push_back(l); });
    }
    void cleanup() {
        g_pUvc = nullptr;
        g_pAdvUvc = nullptr;
        g_pAdvDevList.reset();
        setCaptureDeviceSource(nullptr);
        setLogSink(nullptr);
        usb::setBus(nullptr);
        cam.reset();
    }

    // Loading against the camera: the lists, switches and title, the shared
    // channel, the reads in their order, and the values shown.
    void loadsAgainstCamera() {
        // Brightness and hue are signed controls: shown negative, not as 65526.
        cam->setCurrentValue(kPU, 2, -10);  // brightness
        cam->setCurrentValue(kPU, 6, -25);  // hue
        cam->setCurrentValue(kPU, 9, 220);  // gamma
        cam->setCurrentValue(kPU, 4, 33);   // gain
        cam->setCurrentValue(kCT, 4, 167);  // exposure time
        writeCamera(MSG_TYPE_CT, 11, 250, 2);  // zoom
        setPanTilt(-10 * 3600, 5400);
        openConsoleChannel();
        cam->clearRequests();

        ViewController page;
        page.loadViewIfNeeded();

        QCOMPARE(page.windowTitle(), QStringLiteral("Advanced settings"));
        QCOMPARE(g_pAdvUvc.get(), g_pUvc.get());

        const struct {
            QComboBox* list;
            QStringList expected;
        } lists[] = {
            {page.m_SpinCompValue(), descending(7, -7)}, {page.m_SpinRgain(), descending(10, -10)},
            {page.m_SpinBgain(), descending(10, -10)},   {page.m_btnDrc(), descending(8, 0)},
            {page.m_btnNR2D(), descending(6, 0)},        {page.m_btnNR3D(), descending(8, 0)},
        };
        for (const auto& l : lists) {
            QCOMPARE(items(l.list), l.expected);
            QCOMPARE(l.list->currentText(), QStringLiteral("0"));
        }
        QCOMPARE(page.m_SpinRgain()->count(), 21);
        QCOMPARE(page.m_SpinCompValue()->count(), 15);
        QCOMPARE(page.m_cbxDevice()->count(), 0);
        for (QPushButton* sw : {page.m_btnCompSwitch(), page.m_btnH264Switch(), page.m_btnAudioSwitch(),
                                page.m_btnAudioAlgoSwitch(), page.m_btnFlipH(), page.m_btnFlipV()}) {
            QCOMPARE(buttonImageName(sw), QStringLiteral("button_off.png"));
            QVERIFY(sw->isFlat());
            QVERIFY(!sw->icon().isNull());
        }

        // Eleven processing-unit reads, then zoom, focus, auto focus,
        // exposure mode, exposure time and pan/tilt of the camera terminal;
        // nothing is written and the tuning unit is not read.
        std::vector<std::pair<int, int>> reads;
        for (const auto& r : cam->requests()) {
            QCOMPARE(r.bmRequestType, uint8_t{usb::kRequestTypeGet});
            if (r.bRequest == usb::UVC_GET_CUR) reads.emplace_back(r.unit(), r.selector());
        }
        const std::vector<std::pair<int, int>> expectedReads = {
            {3, 2}, {3, 3}, {3, 6}, {3, 7}, {3, 8}, {3, 9}, {3, 10}, {3, 11}, {3, 1}, {3, 4}, {3, 5},
            {1, 11}, {1, 6}, {1, 8}, {1, 2}, {1, 4}, {1, 13}};
        QCOMPARE(reads, expectedReads);

        const struct {
            QSlider* slider;
            QLabel* text;
            int value;
        } shown[] = {
            {page.m_sliderBright(), page.m_textBright(), -10},
            {page.m_sliderContrast(), page.m_textContrast(), 7},
            {page.m_sliderHue(), page.m_textHue(), -25},
            {page.m_sliderSaturation(), page.m_textSaturation(), 64},
            {page.m_sliderSharpness(), page.m_textSharpness(), 50},
            {page.m_sliderGama(), page.m_textGama(), 220},
            {page.m_sliderWB(), page.m_textWb(), 4600},
            {page.m_sliderBackLight(), page.m_textBackLight(), 0},
            {page.m_sliderGain(), page.m_textGain(), 33},
            {page.m_sliderZoom(), page.m_textZoom(), 250},
            {page.m_sliderFocus(), page.m_textFocus(), 512},
            {page.m_sliderAutoExposure(), page.m_textExposure(), -6},
            {page.m_sliderPano(), page.m_textPano(), -10},
            {page.m_sliderTile(), page.m_textTile(), 1},
        };
        for (const auto& s : shown) {
            QCOMPARE(s.slider->value(), s.value);
            QCOMPARE(s.text->text(), QString::number(s.value));
        }
        // The demo camera runs auto white balance, auto focus and automatic
        // exposure at 50 Hz: the sliders those modes drive are locked.
        QVERIFY(page.m_btnAutoWB()->isChecked());
        QVERIFY(!page.m_sliderWB()->isEnabled());
        QVERIFY(page.m_btnAutoFocus()->isChecked() && page.m_btnAutoFocus()->isEnabled());
        QVERIFY(!page.m_sliderFocus()->isEnabled());
        QVERIFY(page.m_btnAutoExposure()->isChecked());
        QVERIFY(!page.m_sliderAutoExposure()->isEnabled());
        QVERIFY(page.m_btn50HZ()->isChecked() && !page.m_btn60HZ()->isChecked());
        QVERIFY(page.m_sliderZoom()->isEnabled() && page.m_sliderPano()->isEnabled() &&
                page.m_sliderTile()->isEnabled());

        // Loading runs once.
        const size_t afterLoading = cam->requests().size();
        page.loadViewIfNeeded();
        QCOMPARE(cam->requests().size(), afterLoading);
    }

    // Manual modes unlock their sliders; 60 Hz.
    void manualModesAndSixtyHertz() {
        cam->setCurrentValue(kPU, 11, 0);
        cam->setCurrentValue(kPU, 5, 2);
        cam->setCurrentValue(kCT, 8, 0);
        cam->setCurrentValue(kCT, 2, 1);
        openConsoleChannel();
        ViewController page;
        page.loadViewIfNeeded();
        QVERIFY(!page.m_btnAutoWB()->isChecked() && page.m_sliderWB()->isEnabled());
        QVERIFY(!page.m_btnAutoFocus()->isChecked() && page.m_sliderFocus()->isEnabled());
        QVERIFY(!page.m_btnAutoExposure()->isChecked() && page.m_sliderAutoExposure()->isEnabled());
        QVERIFY(!page.m_btn50HZ()->isChecked() && page.m_btn60HZ()->isChecked());
    }

    // Exposure time to slider position, and pan/tilt in whole degrees
    // truncated toward zero, as the camera reports them.
    void exposureAndPanTiltShown_data() {
        QTest::addColumn<int>("exposureTime");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("pan");
        QTest::addColumn<int>("tilt");
        QTest::addColumn<int>("panDegrees");
        QTest::addColumn<int>("tiltDegrees");
        QTest::newRow("167 in the table") << 167 << -6 << -36000 << 36000 << -10 << 10;
        QTest::newRow("100 not in it") << 100 << 100 << 5400 << -5400 << 1 << -1;
        QTest::newRow("table ends") << 333 << -5 << 3599 << -3599 << 0 << 0;
        QTest::newRow("5 and limits") << 5 << -11 << 612000 << -108000 << 170 << -30;
    }
    void exposureAndPanTiltShown() {
        QFETCH(int, exposureTime);
        QFETCH(int, position);
        QFETCH(int, pan);
        QFETCH(int, tilt);
        QFETCH(int, panDegrees);
        QFETCH(int, tiltDegrees);
        cam->setCurrentValue(kCT, 2, 1);  // manual exposure
        cam->setCurrentValue(kCT, 4, exposureTime);
        writeCamera(MSG_TYPE_CT, 11, 100, 2);
        setPanTilt(pan, tilt);
        openConsoleChannel();
        ViewController page;
        page.loadViewIfNeeded();
        // A time the table lacks shows as it is; the knob stays in the
        // table's positions, at the nearer end.
        QCOMPARE(page.m_sliderAutoExposure()->value(), std::clamp(position, -11, -5));
        QCOMPARE(page.m_textExposure()->text(), QString::number(position));
        QCOMPARE(page.m_textPano()->text(), QString::number(panDegrees));
        QCOMPARE(page.m_sliderPano()->value(), panDegrees);
        QCOMPARE(page.m_textTile()->text(), QString::number(tiltDegrees));
        QCOMPARE(page.m_sliderTile()->value(), tiltDegrees);
    }

    void exposureTable() {
        const std::pair<int, int> table[] = {{1, -13}, {2, -12}, {5, -11},  {10, -10}, {20, -9}, {40, -8},
                                             {80, -7}, {167, -6}, {333, -5}, {0, 0},    {3, 3},   {-5, -5}};
        for (auto [t, p] : table) QCOMPARE(exposurePositionForTime(t), p);
    }

    // No console channel: nothing reaches the camera, the record holds zeros.
    void loadsWithoutChannel() {
        PresetPage page;
        page.loadViewIfNeeded();
        QVERIFY(g_pAdvUvc == nullptr);
        QVERIFY(cam->requests().empty());

        const StandardControlRecord& r = page.uvcConfig().record;
        for (uint16_t v : {r.brightness, r.contrast, r.hue, r.saturation, r.sharpness, r.gamma, r.whiteBalance,
                           r.autoWhiteBalance, r.backlight, r.gain, r.powerLineFrequency})
            QCOMPARE(v, uint16_t{0});
        const struct {
            QSlider* slider;
            QLabel* text;
        } zeroed[] = {
            {page.m_sliderBright(), page.m_textBright()},   {page.m_sliderContrast(), page.m_textContrast()},
            {page.m_sliderHue(), page.m_textHue()},         {page.m_sliderSaturation(), page.m_textSaturation()},
            {page.m_sliderSharpness(), page.m_textSharpness()}, {page.m_sliderGama(), page.m_textGama()},
            {page.m_sliderWB(), page.m_textWb()},           {page.m_sliderBackLight(), page.m_textBackLight()},
            {page.m_sliderGain(), page.m_textGain()},       {page.m_sliderAutoExposure(), page.m_textExposure()},
        };
        for (const auto& z : zeroed) {
            QCOMPARE(z.slider->value(), std::clamp(0, z.slider->minimum(), z.slider->maximum()));
            QCOMPARE(z.text->text(), QStringLiteral("0"));
        }
        QVERIFY(!page.m_btnAutoExposure()->isChecked());
        QVERIFY(!page.m_btnAutoWB()->isChecked());
        QVERIFY(page.m_sliderWB()->isEnabled());
        QVERIFY(page.m_btn60HZ()->isChecked() && !page.m_btn50HZ()->isChecked());
        QVERIFY(!page.m_btnAutoFocus()->isChecked());
        for (QWidget* w : std::initializer_list<QWidget*>{page.m_sliderZoom(), page.m_sliderFocus(),
                                                          page.m_btnAutoFocus(), page.m_sliderPano(),
                                                          page.m_sliderTile()})
            QVERIFY(!w->isEnabled());
        for (QSlider* s : {page.m_sliderZoom(), page.m_sliderFocus(), page.m_sliderPano(), page.m_sliderTile()})
            QCOMPARE(s->value(), 7);
        for (QLabel* l : {page.m_textZoom(), page.m_textFocus(), page.m_textPano(), page.m_textTile()})
            QCOMPARE(l->text(), QStringLiteral("untouched"));
    }

    // A failed zoom read locks pan and tilt although the camera answers them;
    // a failed focus read locks focus and auto focus.
    void failedZoomAndFocusReads() {
        setPanTilt(36000, 0);
        failReads({{kCT, 11}, {kCT, 6}});
        openConsoleChannel();
        PresetPage page;
        page.loadViewIfNeeded();
        QVERIFY(!page.m_sliderZoom()->isEnabled());
        QVERIFY(!page.m_sliderPano()->isEnabled() && !page.m_sliderTile()->isEnabled());
        QCOMPARE(page.m_textPano()->text(), QStringLiteral("untouched"));
        QVERIFY(!page.m_btnAutoFocus()->isChecked() && !page.m_btnAutoFocus()->isEnabled());
        QVERIFY(!page.m_sliderFocus()->isEnabled());
        QCOMPARE(page.m_textFocus()->text(), QStringLiteral("untouched"));
    }

    // A failed read keeps what the shared buffer held: the previous read's
    // value, and for a one-byte control only its low byte is replaced.
    void failedReadsKeepTheBuffer() {
        cam->setCurrentValue(kPU, 7, 0x1234);  // saturation, read before sharpness
        cam->setCurrentValue(kPU, 10, 0x11F8);  // white balance 4600, read before its auto byte
        failReads({{kPU, 2}, {kPU, 8}, {kCT, 4}});
        openConsoleChannel();
        ViewController page;
        page.loadViewIfNeeded();
        const StandardControlRecord& r = page.uvcConfig().record;
        QCOMPARE(r.brightness, uint16_t{0});         // nothing read yet
        QCOMPARE(r.sharpness, uint16_t{0x1234});     // saturation's bytes
        QCOMPARE(r.autoWhiteBalance, uint16_t{0x1101});
        QVERIFY(page.m_btnAutoWB()->isChecked());  // its low byte is 1
        // The exposure-time read fails after the exposure-mode read (8) that
        // overwrote the low byte of the auto-focus read over the focus value
        // 512: the buffer starts 08 02 00 00.
        QCOMPARE(page.m_textExposure()->text(), QStringLiteral("520"));
    }

    void changeCtrlRange_data() {
        QTest::addColumn<int>("blue");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("lowest");
        QTest::newRow("red, min 0") << 0 << 0 << 0;
        QTest::newRow("red, min -10") << 0 << -10 << -10;
        QTest::newRow("blue 1, min 0") << 1 << 0 << 0;
        QTest::newRow("blue 7, min 3") << 7 << 3 << -10;
    }
    void changeCtrlRange() {
        QFETCH(int, blue);
        QFETCH(int, min);
        QFETCH(int, lowest);
        ViewController page;
        page.loadViewIfNeeded();
        page.ChangeCtrlRange(blue, min);
        QComboBox* changed = blue != 0 ? page.m_SpinBgain() : page.m_SpinRgain();
        QComboBox* other = blue != 0 ? page.m_SpinRgain() : page.m_SpinBgain();
        QCOMPARE(items(changed), descending(10, lowest));
        QCOMPARE(items(other), descending(10, -10));
    }

    void disCheckAllStyle() {
        ViewController page;
        page.loadViewIfNeeded();
        const QList<QCheckBox*> styles = {page.m_btnStyleNormal(), page.m_btnStyleClarity(), page.m_btnBright(),
                                          page.m_btnStylePC(),     page.m_btnClarityLed(),   page.m_btnSytleFace(),
                                          page.m_btnStyleDefault()};
        for (QCheckBox* s : styles) s->setChecked(true);
        page.DisCheckAllStyle();
        for (QCheckBox* s : styles) QCOMPARE(s->checkState(), Qt::Unchecked);
        QVERIFY(page.m_btnStyleNormal()->isTristate());
    }

    // A layout with only some controls (the console's): loading and the
    // list operations skip the null ones.
    void nullControlsAreSkipped() {
        openConsoleChannel();
        BareController c;
        c.loadViewIfNeeded();
        QCOMPARE(c.windowTitle(), QStringLiteral("Advanced settings"));
        QCOMPARE(g_pAdvUvc.get(), g_pUvc.get());
        QCOMPARE(c.zoomText->text(), QStringLiteral("0"));
        QVERIFY(c.m_sliderBright() == nullptr && c.m_cbxDevice() == nullptr);
        c.ChangeCtrlRange(1, 1);
        c.DisCheckAllStyle();
        c.RegisterHidEvent();
        c.processAddDeviceEventWithNotification(video("A", "0x1"));
        c.processRemoveDeviceEventWithNotification(video("A", "0x1"));
    }

    // The base device list: video devices only, in order, the first item
    // selected; hot-plug keeps list and box in step.
    void deviceListAndHotPlug() {
        FakeDevices devices;
        devices.list = {video("Cam A", "0x0001"), audioOnly("Mic"), video("Cam B", "0x0002")};
        setCaptureDeviceSource(&devices);
        ViewController page;
        page.loadViewIfNeeded();  // loading lists the devices
        QComboBox* box = page.m_cbxDevice();
        QCOMPARE(items(box), QStringList({"Cam A", "Cam B"}));
        QCOMPARE(box->currentIndex(), 0);
        QCOMPARE(g_pAdvDevList->size(), size_t{2});
        QCOMPARE(std::string(recordField((*g_pAdvDevList)[1].uniqueId)), std::string("0x0002"));

        log.clear();
        devices.connectDevice(audioOnly("Speaker"));
        devices.connectDevice(video("Cam C", "0x0003"));
        QCOMPARE(items(box), QStringList({"Cam A", "Cam B", "Cam C"}));
        QCOMPARE(g_pAdvDevList->size(), size_t{3});
        QCOMPARE(log, (std::vector<std::string>{"processAddDeviceEventWithNotification123",
                                                 "processAddDeviceEventWithNotification123", "0x0003"}));

        // A name the box does not hold changes nothing.
        devices.disconnectDevice(video("Cam Z", "0x0009"));
        QCOMPARE(items(box), QStringList({"Cam A", "Cam B", "Cam C"}));
        QCOMPARE(g_pAdvDevList->size(), size_t{3});

        log.clear();
        devices.disconnectDevice(video("Cam B", "0x0002"));
        QCOMPARE(items(box), QStringList({"Cam A", "Cam C"}));
        QCOMPARE(box->currentText(), QString());
        QCOMPARE(g_pAdvDevList->size(), size_t{2});
        QCOMPARE(std::string(recordField((*g_pAdvDevList)[1].displayName)), std::string("Cam C"));
        QCOMPARE(log, (std::vector<std::string>{"processRemoveDeviceEventWithNotification", "Cam B"}));

        // Subscribing twice does not double the notifications.
        page.RegisterHidEvent();
        QCOMPARE(g_pAdvDevList->size(), size_t{2});
        devices.connectDevice(video("Cam D", "0x0004"));
        QCOMPARE(g_pAdvDevList->size(), size_t{3});
    }

    // An empty box gets its first device selected on connection; a platform
    // with audio devices only lists nothing.
    void firstDeviceSelectedInEmptyBox() {
        FakeDevices devices;
        devices.list = {audioOnly("Mic")};
        setCaptureDeviceSource(&devices);
        ViewController page;
        page.loadViewIfNeeded();
        QCOMPARE(page.m_cbxDevice()->count(), 0);
        QVERIFY(g_pAdvDevList && g_pAdvDevList->empty());
        devices.connectDevice(video("Cam A", "0x0001"));
        QCOMPARE(page.m_cbxDevice()->currentText(), QStringLiteral("Cam A"));
    }

    // Device record fields keep at most 63 bytes, never half a character,
    // and a long name still finds its record on removal.
    void longNamesInRecords() {
        const std::string name = std::string(62, 'x') + "\xC3\xA9" + "tail";  // 'é' straddles byte 63
        const DeviceRecord r = makeDeviceRecord("id", name);
        QCOMPARE(std::string(recordField(r.displayName)), std::string(62, 'x'));
        QCOMPARE(r.displayName[63], '\0');

        FakeDevices devices;
        const QString qname = QString::fromStdString(name);
        devices.list = {video(qname, "0x1")};
        setCaptureDeviceSource(&devices);
        ViewController page;
        page.loadViewIfNeeded();
        devices.disconnectDevice(video(qname, "0x1"));
        QVERIFY(g_pAdvDevList->empty());
        QCOMPARE(page.m_cbxDevice()->count(), 0);
    }

    // Every control of the table is in the layout under its own name.
    void layoutHasEveryControl() {
        ViewController page;
        page.loadViewIfNeeded();
        int bound = 0;
#define QUARVEL_CHECK_CONTROL(Type, name, setter)                                      \
    QVERIFY2(page.name() != nullptr, #name);                                            \
    QCOMPARE(page.findChild<Type*>(QStringLiteral(#name)), page.name());                \
    ++bound;
        QUARVEL_VIEW_CONTROLS(QUARVEL_CHECK_CONTROL)
#undef QUARVEL_CHECK_CONTROL
        QCOMPARE(bound, 63);
        QVERIFY(page.m_cbxDevice()->isEditable());
        QVERIFY(page.findChild<QPushButton*>(QStringLiteral("btnOpenCamera")));
        QCOMPARE(page.m_lableVersion()->textFormat(), Qt::PlainText);
    }

    // A switch shows its picture alone, on or off: no frame, sunken or
    // raised, around it (the pixels beside the picture are the background).
    void switchesDrawOnlyTheirPicture() {
        ViewController page;
        page.loadViewIfNeeded();
        page.resize(page.sizeHint());
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        for (QPushButton* sw : {page.m_btnCompSwitch(), page.m_btnH264Switch(), page.m_btnAudioSwitch(),
                                page.m_btnAudioAlgoSwitch(), page.m_btnFlipH(), page.m_btnFlipV()}) {
            for (bool on : {false, true}) {
                showSwitch(sw, on);
                const QImage shot = sw->grab().toImage();
                QRect picture(QPoint(0, 0), sw->iconSize());
                picture.moveCenter(QRect(QPoint(0, 0), sw->size()).center());
                const QRgb background = shot.pixel(0, 0);
                int framePixels = 0;
                for (int y = 0; y < shot.height(); ++y)
                    for (int x = 0; x < shot.width(); ++x)
                        if (!picture.adjusted(-1, -1, 1, 1).contains(x, y) && shot.pixel(x, y) != background)
                            ++framePixels;
                QVERIFY2(framePixels == 0, qPrintable(sw->objectName() + (on ? " on" : " off")));
            }
        }
    }

    // The loaded page, for a look: saved next to the test binary.
    void screenshot() {
        cam->setCurrentValue(kPU, 2, 12);
        writeCamera(MSG_TYPE_CT, 11, 120, 2);
        setPanTilt(20 * 3600, -5 * 3600);
        openConsoleChannel();
        ViewController page;
        page.loadViewIfNeeded();
        QVERIFY(test::saveScreenshot(page, QStringLiteral("advanced_page.png")));
    }
};

QTEST_MAIN(ViewControllerTest)
#include "view_controller_test.moc"
