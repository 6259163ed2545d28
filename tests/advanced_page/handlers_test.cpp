// The advanced page's handlers against a virtual camera: the bytes each one
// puts on the wire, what it does to its partner controls, the prompts, the
// automatic modes, the defaults, and the page without a channel.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "advanced_page/page_alert.h"
#include "advanced_page/page_channels.h"
#include "advanced_page/page_controls.h"
#include "advanced_page/page_images.h"
#include "advanced_page/view_controller.h"
#include "camera_sim/virtual_camera.h"
#include "control_channel/uvc_camera_control.h"
#include "diagnostics/log.h"
#include "page_test_camera.h"
#include "page_test_support.h"
#include "usb/platform.h"

using namespace quarvel;

namespace {

constexpr uint8_t kCT = 1, kPU = 3, kXU = 16;

// One SET_CUR as the camera saw it: unit, selector and the bytes in hex.
struct Write {
    int unit, selector;
    QString data;
    bool operator==(const Write&) const = default;
};

char* toString(const Write& w) {
    return QTest::toString(QStringLiteral("(%1,%2,%3)").arg(w.unit).arg(w.selector).arg(w.data));
}

char* toString(const std::vector<Write>& ws) {
    QString s;
    for (const auto& w : ws) s += QStringLiteral("(%1,%2,%3) ").arg(w.unit).arg(w.selector).arg(w.data);
    return QTest::toString(s);
}

QString hexBytes(const std::vector<uint8_t>& bytes) {
    const QByteArray raw(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    return QString::fromLatin1(raw.toHex());
}

}  // namespace

class HandlersTest : public QObject {
    Q_OBJECT

    std::shared_ptr<sim::VirtualCamera> cam;
    std::unique_ptr<ViewController> page;
    std::vector<std::string> log;
    // The questions asked, and the answer the test gives.
    QStringList asked;
    int32_t answer = 1;

    // The page on the camera, as the console hands it its channel; the
    // request log starts empty.
    void openPage(bool withChannel = true) {
        if (withChannel) g_pUvc = UVCCameraControl::initWithLocationID(cam->facts().locationId);
        page = std::make_unique<ViewController>();
        page->loadViewIfNeeded();
        cam->clearRequests();
        log.clear();
    }
    std::vector<Write> writes() const {
        std::vector<Write> out;
        for (const auto& r : cam->requests())
            if (r.bRequest == usb::UVC_SET_CUR) out.push_back({r.unit(), r.selector(), hexBytes(r.data)});
        return out;
    }
    size_t reads(uint8_t unit, uint8_t selector) const {
        size_t n = 0;
        for (const auto& r : cam->requests())
            if (r.bRequest == usb::UVC_GET_CUR && r.unit() == unit && r.selector() == selector) ++n;
        return n;
    }
    template <class T>
    T* control(const QString& name) const {
        T* c = page->findChild<T*>(name);
        if (!c) qFatal("no control %s", qPrintable(name));
        return c;
    }
    // The user picks a list item.
    static void choose(QComboBox* list, const QString& text) {
        const int i = list->findText(text);
        QVERIFY2(i >= 0, qPrintable(text));
        list->setCurrentIndex(i);
        emit list->activated(i);
    }
    void failGetCur(uint8_t unit, uint8_t selector) { test::failReads(*cam, {{unit, selector}}); }

private slots:
    void init() {
        cam = test::attachTestCamera();
        asked.clear();
        answer = 1;
        setPageAlertHandler([this](const QString& title, const QString& message, int32_t withCancel) {
            asked << title + QStringLiteral(": ") + message +
                         (withCancel == 1 ? QStringLiteral(" [Cancel]") : QString());
            return answer;
        });
        setLogSink([this](const std::string& l) { log.push_back(l); });
    }
    void cleanup() {
        page.reset();
        g_pUvc = nullptr;
        g_pAdvUvc = nullptr;
        setPageAlertHandler(nullptr);
        setLogSink(nullptr);
        usb::setBus(nullptr);
        cam.reset();
    }

    // Slider and list of a tuning setting kept in step, from either side; the
    // value goes out as one byte (two's complement), widened to the vendor
    // unit's two bytes.
    void tuningSliderAndList_data() {
        QTest::addColumn<QString>("slider");
        QTest::addColumn<QString>("list");
        QTest::addColumn<bool>("fromList");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("selector");
        QTest::newRow("compensation list -3") << "m_SliderCompValue" << "m_SpinCompValue" << true << -3 << 11;
        QTest::newRow("compensation slider 5") << "m_SliderCompValue" << "m_SpinCompValue" << false << 5 << 11;
        QTest::newRow("red gain list -7") << "m_SliderRgain" << "m_SpinRgain" << true << -7 << 15;
        QTest::newRow("blue gain list 9") << "m_btnBgain" << "m_SpinBgain" << true << 9 << 14;
        QTest::newRow("drc slider 4") << "m_SliderDrc" << "m_btnDrc" << false << 4 << 12;
        QTest::newRow("drc list 8") << "m_SliderDrc" << "m_btnDrc" << true << 8 << 12;
        QTest::newRow("2D NR slider 6") << "m_SliderNR2D" << "m_btnNR2D" << false << 6 << 6;
        QTest::newRow("2D NR list 2") << "m_SliderNR2D" << "m_btnNR2D" << true << 2 << 6;
        QTest::newRow("3D NR slider 8") << "m_SliderNR3D" << "m_btnNR3D" << false << 8 << 7;
        QTest::newRow("3D NR list 1") << "m_SliderNR3D" << "m_btnNR3D" << true << 1 << 7;
    }
    void tuningSliderAndList() {
        QFETCH(QString, slider);
        QFETCH(QString, list);
        QFETCH(bool, fromList);
        QFETCH(int, value);
        QFETCH(int, selector);
        test::takeEveryValue(*cam, kXU, static_cast<uint8_t>(selector));
        openPage();
        auto* s = control<QSlider>(slider);
        auto* l = control<QComboBox>(list);
        if (fromList) choose(l, QString::number(value));
        else s->setValue(value);
        QCOMPARE(s->value(), value);
        QCOMPARE(l->currentText(), QString::number(value));
        const uint8_t byte = static_cast<uint8_t>(value);
        QCOMPARE(writes(), (std::vector<Write>{{kXU, selector, hexBytes({byte, 0})}}));
        QCOMPARE(cam->currentValue(kXU, static_cast<uint8_t>(selector)), int64_t{byte});
        if (slider == QLatin1String("m_SliderCompValue"))
            QCOMPARE(log.front(), fromList ? "spin:" + std::to_string(value) : "slider:" + std::to_string(value));
    }

    // The gain sliders ask the camera for auto white balance first: with it
    // on (or no answer) the gain runs 0 to 10, otherwise -10 to 10. Blue is
    // ID 14, red ID 15.
    void gainRanges_data() {
        QTest::addColumn<bool>("blue");
        QTest::addColumn<QString>("camera");  // the auto white balance flag, or how it fails
        QTest::addColumn<int>("moveTo");
        QTest::addColumn<int>("lowest");
        QTest::addColumn<int>("shown");
        QTest::newRow("red, auto on") << false << "1" << 5 << 0 << 5;
        QTest::newRow("red, auto off") << false << "0" << 5 << -10 << 5;
        QTest::newRow("blue, auto 2") << true << "2" << -4 << -10 << -4;
        QTest::newRow("blue, auto on") << true << "1" << 7 << 0 << 7;
        QTest::newRow("red, negative under auto") << false << "1" << -5 << 0 << 0;
        QTest::newRow("blue, read fails") << true << "fail" << 3 << 0 << 3;
        QTest::newRow("red, no channel") << false << "none" << 6 << 0 << 6;
    }
    void gainRanges() {
        QFETCH(bool, blue);
        QFETCH(QString, camera);
        QFETCH(int, moveTo);
        QFETCH(int, lowest);
        QFETCH(int, shown);
        if (camera == QLatin1String("fail")) failGetCur(kPU, 11);
        else if (camera != QLatin1String("none")) cam->setCurrentValue(kPU, 11, camera.toInt());
        openPage(camera != QLatin1String("none"));
        auto* slider = blue ? page->m_btnBgain() : page->m_SliderRgain();
        auto* list = blue ? page->m_SpinBgain() : page->m_SpinRgain();
        slider->setValue(moveTo);
        QCOMPARE(slider->minimum(), lowest);
        QCOMPARE(slider->maximum(), 10);
        QCOMPARE(sliderTickMarks(slider), lowest == 0 ? 11 : 21);
        QCOMPARE(list->count(), lowest == 0 ? 11 : 21);
        QCOMPARE(list->itemText(list->count() - 1), QString::number(lowest));
        QCOMPARE(slider->value(), shown);
        QCOMPARE(list->currentText(), QString::number(shown));
        // The other colour's list is left alone.
        QCOMPARE((blue ? page->m_SpinRgain() : page->m_SpinBgain())->count(), 21);
        if (camera == QLatin1String("none")) {
            QVERIFY(cam->requests().empty());
            return;
        }
        QCOMPARE(cam->requests().front().bRequest, uint8_t{usb::UVC_GET_CUR});
        QCOMPARE(cam->requests().front().wLength, uint16_t{1});
        QCOMPARE(writes(), (std::vector<Write>{{kXU, blue ? 14 : 15, hexBytes({uint8_t(shown), 0})}}));
    }

    // The compensation switch runs opposite on the wire: on writes 0.
    void compensationSwitch() {
        openPage();
        QPushButton* sw = page->m_btnCompSwitch();
        sw->click();
        QVERIFY(sw->isChecked());
        QCOMPARE(buttonImageName(sw), QStringLiteral("button_on.png"));
        QVERIFY(page->m_SliderCompValue()->isEnabled() && page->m_SpinCompValue()->isEnabled());
        sw->click();
        QVERIFY(!sw->isChecked());
        QCOMPARE(buttonImageName(sw), QStringLiteral("button_off.png"));
        QVERIFY(!page->m_SliderCompValue()->isEnabled() && !page->m_SpinCompValue()->isEnabled());
        QCOMPARE(writes(), (std::vector<Write>{{kXU, 10, "0000"}, {kXU, 10, "0100"}}));
    }

    // Each style leaves exactly its own button checked and writes its number.
    void styles_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("value");
        const char* names[] = {"m_btnStyleNormal", "m_btnStyleClarity", "m_btnBright",    "m_btnStylePC",
                               "m_btnClarityLed",  "m_btnSytleFace",    "m_btnStyleDefault"};
        for (int i = 0; i < 7; ++i) QTest::newRow(names[i]) << names[i] << i;
    }
    void styles() {
        QFETCH(QString, button);
        QFETCH(int, value);
        openPage();
        const QList<QCheckBox*> all = {page->m_btnStyleNormal(), page->m_btnStyleClarity(), page->m_btnBright(),
                                       page->m_btnStylePC(),     page->m_btnClarityLed(),   page->m_btnSytleFace(),
                                       page->m_btnStyleDefault()};
        all[(value + 3) % 7]->setChecked(true);  // another style was on
        auto* own = control<QCheckBox>(button);
        own->setChecked(true);  // clicking a checked style keeps it checked
        own->click();
        for (QCheckBox* b : all) QCOMPARE(b->checkState(), b == own ? Qt::Checked : Qt::Unchecked);
        QCOMPARE(writes(), (std::vector<Write>{{kXU, 13, hexBytes({uint8_t(value), 0})}}));
    }

    // H.264 and audio ask before they switch: Cancel sends nothing and puts
    // the switch back; OK writes the new state.
    void rebootPrompts_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("selector");
        QTest::addColumn<int>("reply");
        QTest::newRow("H.264 cancel") << "m_btnH264Switch" << "Reboot to Switch H264?" << 18 << 0;
        QTest::newRow("H.264 ok") << "m_btnH264Switch" << "Reboot to Switch H264?" << 18 << 1;
        QTest::newRow("audio cancel") << "m_btnAudioSwitch" << "Reboot to Switch Audio?" << 26 << 0;
        QTest::newRow("audio ok") << "m_btnAudioSwitch" << "Reboot to Switch Audio?" << 26 << 1;
    }
    void rebootPrompts() {
        QFETCH(QString, button);
        QFETCH(QString, message);
        QFETCH(int, selector);
        QFETCH(int, reply);
        openPage();
        auto* sw = control<QPushButton>(button);
        answer = reply;
        sw->click();
        QCOMPARE(asked, QStringList{"Notice: " + message + " [Cancel]"});
        if (reply == 0) {
            QVERIFY(!sw->isChecked());
            QCOMPARE(buttonImageName(sw), QStringLiteral("button_off.png"));
            QVERIFY(cam->requests().empty());
            return;
        }
        QVERIFY(sw->isChecked());
        QCOMPARE(buttonImageName(sw), QStringLiteral("button_on.png"));
        sw->click();  // and off again
        QVERIFY(!sw->isChecked());
        QCOMPARE(buttonImageName(sw), QStringLiteral("button_off.png"));
        QCOMPARE(writes(), (std::vector<Write>{{kXU, selector, "0100"}, {kXU, selector, "0000"}}));
    }

    // Flips, the audio algorithm and anti-flicker switch without a question.
    void switchesWithoutPrompt_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("selector");
        QTest::newRow("audio algorithm") << "m_btnAudioAlgoSwitch" << 27;
        QTest::newRow("vertical flip") << "m_btnFlipV" << 24;
        QTest::newRow("horizontal flip") << "m_btnFlipH" << 25;
        QTest::newRow("anti-flicker") << "m_btnAntiFlickerSwitch" << 28;
    }
    void switchesWithoutPrompt() {
        QFETCH(QString, button);
        QFETCH(int, selector);
        openPage();
        auto* sw = control<QAbstractButton>(button);
        sw->click();
        const bool isSwitch = qobject_cast<QPushButton*>(sw) != nullptr;
        if (isSwitch) QCOMPARE(buttonImageName(sw), QStringLiteral("button_on.png"));
        sw->click();
        if (isSwitch) QCOMPARE(buttonImageName(sw), QStringLiteral("button_off.png"));
        QVERIFY(asked.isEmpty());
        QCOMPARE(writes(), (std::vector<Write>{{kXU, selector, "0100"}, {kXU, selector, "0000"}}));
    }

    // Restore asks, writes 1 to ID 23 and shows what the camera then holds.
    void restore() {
        openPage();
        page->m_sliderBright()->setValue(30);
        page->m_sliderGain()->setValue(40);
        cam->clearRequests();
        answer = 0;
        control<QPushButton>("btnRestore")->click();
        QCOMPARE(asked, QStringList{"Notice: Restore to default settings? [Cancel]"});
        QVERIFY(cam->requests().empty());

        answer = 1;
        control<QPushButton>("btnRestore")->click();
        QCOMPARE(writes(), (std::vector<Write>{{kXU, 23, "0100"}}));
        // The camera went back to its defaults; the standard half reread them.
        QCOMPARE(page->m_sliderBright()->value(), 7);
        QCOMPARE(page->m_textGain()->text(), QStringLiteral("0"));
        QCOMPARE(reads(kPU, 2), size_t{1});
        QCOMPARE(reads(kCT, 13), size_t{1});
    }

    // The standard sliders: the label shows the value, the camera gets two
    // bytes little-endian (16-bit two's complement for a negative value).
    void uvcSliders_data() {
        QTest::addColumn<QString>("slider");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("selector");
        QTest::addColumn<QString>("wire");
        QTest::newRow("brightness 300") << "m_sliderBright" << "m_textBright" << 300 << 3 << 2 << "2c01";
        QTest::newRow("hue -10") << "m_sliderHue" << "m_textHue" << -10 << 3 << 6 << "f6ff";
        QTest::newRow("contrast") << "m_sliderContrast" << "m_textContrast" << 8 << 3 << 3 << "0800";
        QTest::newRow("saturation") << "m_sliderSaturation" << "m_textSaturation" << 100 << 3 << 7 << "6400";
        QTest::newRow("sharpness") << "m_sliderSharpness" << "m_textSharpness" << 4 << 3 << 8 << "0400";
        QTest::newRow("gamma") << "m_sliderGama" << "m_textGama" << 222 << 3 << 9 << "de00";
        QTest::newRow("white balance") << "m_sliderWB" << "m_textWb" << 6500 << 3 << 10 << "6419";
        QTest::newRow("backlight") << "m_sliderBackLight" << "m_textBackLight" << 2 << 3 << 1 << "0200";
        QTest::newRow("gain") << "m_sliderGain" << "m_textGain" << 6 << 3 << 4 << "0600";
        QTest::newRow("zoom") << "m_sliderZoom" << "m_textZoom" << 250 << 1 << 11 << "fa00";
        QTest::newRow("focus") << "m_sliderFocus" << "m_textFocus" << 85 << 1 << 6 << "5500";
    }
    void uvcSliders() {
        QFETCH(QString, slider);
        QFETCH(QString, text);
        QFETCH(int, value);
        QFETCH(int, unit);
        QFETCH(int, selector);
        QFETCH(QString, wire);
        test::takeEveryValue(*cam, static_cast<uint8_t>(unit), static_cast<uint8_t>(selector));
        openPage();
        auto* s = control<QSlider>(slider);
        s->setRange(-1000, 7000);  // room for the values of the table
        s->setValue(value);
        QCOMPARE(control<QLabel>(text)->text(), QString::number(value));
        QCOMPARE(writes(), (std::vector<Write>{{unit, selector, wire}}));
    }

    // Exposure positions -13 to -5 are the camera's nine steps; any other
    // position goes out as it is. Four bytes, signed.
    void exposure_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("wire");
        QTest::newRow("-6 is 167") << -6 << "a7000000";
        QTest::newRow("-13 is 1") << -13 << "01000000";
        QTest::newRow("-5 is 333") << -5 << "4d010000";
        QTest::newRow("-4 as it is") << -4 << "fcffffff";
    }
    void exposure() {
        QFETCH(int, position);
        QFETCH(QString, wire);
        cam->setCurrentValue(kCT, 2, 1);    // manual exposure
        auto times = *cam->control(kCT, 4);
        times.min = {1, 0, 0, 0};  // every time of the table, and -4 beyond it
        times.max = {0xFF, 0xFF, 0xFF, 0xFF};
        cam->setControl(kCT, 4, times);
        cam->setCurrentValue(kCT, 4, 167);
        openPage();
        QSlider* s = page->m_sliderAutoExposure();
        QCOMPARE(s->minimum(), -13);
        QCOMPARE(s->maximum(), -5);
        s->setRange(-13, 0);
        s->setValue(position == -13 ? -12 : -13);
        cam->clearRequests();
        s->setValue(position);
        QCOMPARE(page->m_textExposure()->text(), QString::number(position));
        QCOMPARE(writes(), (std::vector<Write>{{kCT, 4, wire}}));
    }

    // Pan and tilt go out together in 1/3600 degree; either slider resends
    // the other's angle. The sliders run in whole degrees over the camera's
    // limits.
    void panAndTilt() {
        openPage();
        QCOMPARE(page->m_sliderPano()->minimum(), -170);
        QCOMPARE(page->m_sliderPano()->maximum(), 170);
        QCOMPARE(page->m_sliderTile()->minimum(), -30);
        QCOMPARE(page->m_sliderTile()->maximum(), 30);
        page->m_sliderTile()->setValue(-5);
        page->m_sliderPano()->setValue(10);
        QCOMPARE(page->m_textPano()->text(), QStringLiteral("10"));
        QCOMPARE(page->m_textTile()->text(), QStringLiteral("-5"));
        cam->clearRequests();
        page->m_sliderTile()->setValue(3);
        // pan 36000 = 0x8CA0, tilt 3 * 3600 = 0x2A30
        QCOMPARE(writes(), (std::vector<Write>{{kCT, 13, "a08c0000302a0000"}}));
        page->m_sliderTile()->setValue(-5);
        // tilt -18000 = 0xFFFFB9B0
        QCOMPARE(writes().back(), (Write{kCT, 13, "a08c0000b0b9ffff"}));
        QCOMPARE(cam->position().pan, 36000);
        QCOMPARE(cam->position().tilt, -18000);
        QCOMPARE(panTiltValue(-1, 1), int64_t{0x00000E10FFFFF1F0});
    }

    // A write the camera refuses leaves the control showing what the camera
    // holds (read back), not where the knob was dragged.
    void aRefusedWriteShowsTheCamerasValue_data() {
        QTest::addColumn<QString>("slider");
        QTest::addColumn<QString>("shows");  // the label or list showing the value
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("selector");
        QTest::addColumn<int>("dragged");
        QTest::addColumn<int>("held");  // the knob's value for what the camera holds
        QTest::newRow("brightness") << "m_sliderBright" << "m_textBright" << 3 << 2 << 40 << 7;
        QTest::newRow("focus") << "m_sliderFocus" << "m_textFocus" << 1 << 6 << 900 << 512;
        QTest::newRow("exposure") << "m_sliderAutoExposure" << "m_textExposure" << 1 << 4 << -9 << -6;
        QTest::newRow("pan") << "m_sliderPano" << "m_textPano" << 1 << 13 << 20 << 0;
        QTest::newRow("drc") << "m_SliderDrc" << "m_btnDrc" << 16 << 12 << 7 << 2;
        QTest::newRow("red gain") << "m_SliderRgain" << "m_SpinRgain" << 16 << 15 << 9 << 5;
    }
    void aRefusedWriteShowsTheCamerasValue() {
        QFETCH(QString, slider);
        QFETCH(QString, shows);
        QFETCH(int, unit);
        QFETCH(int, selector);
        QFETCH(int, dragged);
        QFETCH(int, held);
        cam->setCurrentValue(kCT, 2, 1);  // manual exposure: its slider is live
        openPage();
        cam->setFaultHook([unit, selector](const usb::ControlRequest& r, uint64_t) -> std::optional<int32_t> {
            if (r.bRequest == usb::UVC_SET_CUR && (r.wIndex >> 8) == unit && (r.wValue >> 8) == selector)
                return usb::kIOUSBPipeStalled;
            return std::nullopt;
        });
        auto* s = control<QSlider>(slider);
        s->setValue(dragged);
        QCOMPARE(s->value(), held);
        QObject* label = page->findChild<QObject*>(shows);
        QVERIFY(label);
        const QString text = qobject_cast<QLabel*>(label) ? qobject_cast<QLabel*>(label)->text()
                                                         : qobject_cast<QComboBox*>(label)->currentText();
        QCOMPARE(text, QString::number(held));
    }

    // The standard sliders take the camera's GET_MIN and GET_MAX; a camera
    // that does not answer them keeps the layout's limits.
    void sliderLimitsFromCamera() {
        auto gamma = *cam->control(kPU, 9);
        gamma.min = {10, 0};
        gamma.max = {0x2c, 0x01};  // 300
        cam->setControl(kPU, 9, gamma);
        auto contrast = *cam->control(kPU, 3);
        contrast.max = {0xff, 0};
        cam->setControl(kPU, 3, contrast);
        cam->setFaultHook([](const usb::ControlRequest& r, uint64_t) -> std::optional<int32_t> {
            if (r.bRequest == usb::UVC_GET_MAX && (r.wIndex >> 8) == kPU && (r.wValue >> 8) == 3)
                return usb::kIOUSBPipeStalled;
            return std::nullopt;
        });
        openPage();
        const struct {
            QSlider* slider;
            int min, max;
        } expected[] = {
            {page->m_sliderGama(), 10, 300},     {page->m_sliderBright(), -64, 64}, {page->m_sliderHue(), -180, 180},
            {page->m_sliderWB(), 2800, 6500},    {page->m_sliderZoom(), 0, 500},    {page->m_sliderFocus(), 0, 1023},
            {page->m_sliderContrast(), 0, 100},  // the layout's: no GET_MAX
        };
        for (const auto& e : expected) {
            QCOMPARE(e.slider->minimum(), e.min);
            QCOMPARE(e.slider->maximum(), e.max);
        }
    }

    // A value read back that its slider cannot reach: the slider keeps the
    // camera's range (exposure: the table's positions whose times the camera
    // takes), the label or list shows the camera's value, the knob sits at
    // the nearest end, and the user's moves write only values inside.
    void valueOutsideItsSlider_data() {
        QTest::addColumn<QString>("slider");
        QTest::addColumn<QString>("shows");  // the label or list showing the value
        QTest::addColumn<QString>("camera");
        QTest::addColumn<int>("lowest");
        QTest::addColumn<int>("highest");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("knob");
        QTest::addColumn<QString>("stepIn");  // bytes one step back inside writes
        QTest::newRow("exposure 100") << "m_sliderAutoExposure" << "m_textExposure" << "exposure 100" << -11 << -5
                                      << "100" << -5 << "a7000000";
        QTest::newRow("exposure 5 of 10 to 80") << "m_sliderAutoExposure" << "m_textExposure" << "exposure 5"
                                                << -10 << -7 << "-11" << -10 << "14000000";
        QTest::newRow("gain 150, no GET_MAX") << "m_sliderGain" << "m_textGain" << "gain 150" << 0 << 100 << "150"
                                              << 100 << "6300";
        QTest::newRow("red gain 0x80") << "m_SliderRgain" << "m_SpinRgain" << "red 128" << -10 << 10 << "128" << 10
                                       << "0900";
        QTest::newRow("blue gain 0x81") << "m_btnBgain" << "m_SpinBgain" << "blue -127" << -10 << 10 << "-127" << -10
                                        << "f700";
    }
    void valueOutsideItsSlider() {
        QFETCH(QString, slider);
        QFETCH(QString, shows);
        QFETCH(QString, camera);
        QFETCH(int, lowest);
        QFETCH(int, highest);
        QFETCH(QString, shown);
        QFETCH(int, knob);
        QFETCH(QString, stepIn);
        cam->setCurrentValue(kCT, 2, 1);   // manual exposure
        cam->setCurrentValue(kPU, 11, 0);  // manual white balance: gains -10 to 10
        if (camera == QLatin1String("exposure 100")) {
            cam->setCurrentValue(kCT, 4, 100);
        } else if (camera == QLatin1String("exposure 5")) {
            auto times = *cam->control(kCT, 4);
            times.min = {10, 0, 0, 0};
            times.max = {80, 0, 0, 0};
            cam->setControl(kCT, 4, times);
            cam->setCurrentValue(kCT, 4, 5);
        } else if (camera == QLatin1String("gain 150")) {
            cam->setCurrentValue(kPU, 4, 150);
            cam->setFaultHook([](const usb::ControlRequest& r, uint64_t) -> std::optional<int32_t> {
                if (r.bRequest == usb::UVC_GET_MAX && (r.wIndex >> 8) == kPU && (r.wValue >> 8) == 4)
                    return usb::kIOUSBPipeStalled;
                return std::nullopt;
            });
        } else {
            cam->setCurrentValue(kXU, camera.startsWith(QLatin1String("red")) ? 15 : 14,
                                 camera.startsWith(QLatin1String("red")) ? 0x80 : 0x81);
        }
        openPage();
        page->InitISPPage();
        auto* s = control<QSlider>(slider);
        QCOMPARE(s->minimum(), lowest);
        QCOMPARE(s->maximum(), highest);
        QCOMPARE(s->value(), knob);
        if (auto* label = page->findChild<QLabel*>(shows)) {
            QCOMPARE(label->text(), shown);
        } else {
            auto* list = control<QComboBox>(shows);
            QCOMPARE(list->currentIndex(), -1);
            QCOMPARE(list->placeholderText(), shown);
        }

        // Past the end the knob does not move and nothing goes out; a step
        // back writes the value next to the end.
        cam->clearRequests();
        s->triggerAction(knob == highest ? QAbstractSlider::SliderSingleStepAdd : QAbstractSlider::SliderSingleStepSub);
        QCOMPARE(s->value(), knob);
        QVERIFY(writes().empty());
        s->triggerAction(knob == highest ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(writes().size(), size_t{1});
        QCOMPARE(writes().back().data, stepIn);
    }

    // Auto white balance and auto exposure: what each state writes, and
    // which slider it locks.
    void automaticModes() {
        cam->setCurrentValue(kCT, 2, 1);
        cam->setCurrentValue(kCT, 4, 80);  // position -7
        openPage();
        QCheckBox* awb = page->m_btnAutoWB();
        QVERIFY(awb->isChecked());
        awb->click();  // off: the slider's temperature goes out too
        QVERIFY(page->m_sliderWB()->isEnabled());
        awb->click();  // on: only the flag
        QVERIFY(!page->m_sliderWB()->isEnabled());
        QCheckBox* ae = page->m_btnAutoExposure();
        ae->click();  // on, and the exposure time again
        QVERIFY(!page->m_sliderAutoExposure()->isEnabled());
        ae->click();
        QVERIFY(page->m_sliderAutoExposure()->isEnabled());
        QCOMPARE(writes(), (std::vector<Write>{{kPU, 11, "00"},
                                               {kPU, 10, "f811"},
                                               {kPU, 11, "01"},
                                               {kCT, 2, "08"},
                                               {kCT, 4, "50000000"},
                                               {kCT, 2, "01"},
                                               {kCT, 4, "50000000"}}));
    }

    void powerLineFrequency() {
        openPage();
        page->m_btn60HZ()->click();
        QVERIFY(page->m_btn60HZ()->isChecked() && !page->m_btn50HZ()->isChecked());
        page->m_btn50HZ()->click();
        QVERIFY(page->m_btn50HZ()->isChecked() && !page->m_btn60HZ()->isChecked());
        QCOMPARE(writes(), (std::vector<Write>{{kPU, 5, "02"}, {kPU, 5, "01"}}));
    }

    // Auto focus on: the flag goes out, the slider locks, and half a second
    // later, without holding up the window, the page shows where the lens
    // went; a failed read leaves the controls; a page closed meanwhile is no
    // harm.
    void autoFocusFollowUp_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("read succeeds") << "ok";
        QTest::newRow("read fails") << "fail";
        QTest::newRow("page closed") << "closed";
    }
    void autoFocusFollowUp() {
        QFETCH(QString, how);
        cam->setCurrentValue(kCT, 8, 0);
        cam->setCurrentValue(kCT, 6, 300);
        openPage();
        QCOMPARE(page->m_textFocus()->text(), QStringLiteral("300"));
        cam->setCurrentValue(kCT, 6, 700);  // where auto focus will take the lens
        if (how == QLatin1String("fail")) failGetCur(kCT, 6);
        page->m_btnAutoFocus()->click();
        QCOMPARE(writes(), (std::vector<Write>{{kCT, 8, "01"}}));
        QVERIFY(!page->m_sliderFocus()->isEnabled());
        QCOMPARE(page->m_textFocus()->text(), QStringLiteral("300"));  // not yet
        if (how == QLatin1String("closed")) page.reset();
        QTRY_COMPARE_WITH_TIMEOUT(reads(kCT, 6), size_t{1}, 3000);
        QCoreApplication::processEvents();
        if (how == QLatin1String("closed")) return;
        const int shown = how == QLatin1String("ok") ? 700 : 300;
        QCOMPARE(page->m_textFocus()->text(), QString::number(shown));
        QCOMPARE(page->m_sliderFocus()->value(), shown);

        page->m_btnAutoFocus()->click();  // off: the slider is the user's again
        QVERIFY(page->m_sliderFocus()->isEnabled());
        QCOMPARE(writes().back(), (Write{kCT, 8, "00"}));
    }

    // Defaults, in order, with the automatic modes off beforehand: every
    // value goes out, then the modes come on.
    void defaultsFromManualModes() {
        cam->setCurrentValue(kPU, 11, 0);
        cam->setCurrentValue(kCT, 8, 0);
        cam->setCurrentValue(kCT, 2, 1);
        cam->setCurrentValue(kCT, 6, 400);
        openPage();
        control<QPushButton>("btnUvcDefault")->click();
        QCOMPARE(writes(), (std::vector<Write>{{kPU, 2, "0700"},
                                               {kPU, 3, "0800"},
                                               {kPU, 6, "0700"},
                                               {kPU, 7, "6400"},
                                               {kPU, 8, "0400"},
                                               {kPU, 9, "de00"},
                                               {kPU, 10, "6419"},
                                               {kPU, 11, "01"},
                                               {kPU, 1, "0000"},
                                               {kPU, 4, "0600"},
                                               {kCT, 11, "0000"},
                                               {kCT, 6, "5500"},
                                               {kCT, 4, "a7000000"},
                                               {kCT, 2, "08"},
                                               {kCT, 4, "a7000000"},
                                               {kCT, 13, "0000000000000000"},
                                               {kCT, 13, "0000000000000000"},
                                               {kCT, 8, "01"}}));
        QVERIFY(page->m_btnAutoWB()->isChecked() && page->m_btnAutoExposure()->isChecked());
        QVERIFY(page->m_btnAutoFocus()->isChecked() && page->m_btnAutoFocus()->isEnabled());
        QVERIFY(!page->m_sliderFocus()->isEnabled() && !page->m_sliderWB()->isEnabled());
        // The focus just read (the 85 written) is what the page shows.
        QCOMPARE(page->m_textFocus()->text(), QStringLiteral("85"));
        QCOMPARE(page->m_textExposure()->text(), QStringLiteral("-6"));
        QCOMPARE(page->m_textGama()->text(), QStringLiteral("222"));
    }

    // With the automatic modes already on, the values they drive are not
    // written; a camera whose focus read fails gets focus 50 and loses auto
    // focus; with no channel nothing goes out and the controls still change.
    void defaultsWithAutoModesOrWithoutFocus_data() {
        QTest::addColumn<QString>("camera");
        QTest::newRow("auto modes on") << "auto";
        QTest::newRow("focus read fails") << "nofocus";
        QTest::newRow("no channel") << "none";
    }
    void defaultsWithAutoModesOrWithoutFocus() {
        QFETCH(QString, camera);
        if (camera == QLatin1String("nofocus")) failGetCur(kCT, 6);
        openPage(camera != QLatin1String("none"));
        if (camera == QLatin1String("auto")) {
            page->m_btnAutoFocus()->setChecked(true);  // as the demo camera runs
            page->m_btnAutoExposure()->setChecked(true);
        }
        page->OnBtnUvcDefault(nullptr);
        const auto w = writes();
        const auto wrote = [&w](Write x) { return std::find(w.begin(), w.end(), x) != w.end(); };
        QCOMPARE(page->m_textBright()->text(), QStringLiteral("7"));
        QVERIFY(page->m_btnAutoWB()->isChecked() && page->m_btnAutoExposure()->isChecked());
        if (camera == QLatin1String("auto")) {
            QVERIFY(!wrote({kPU, 10, "6419"}));
            QVERIFY(!wrote({kCT, 6, "5500"}));
            QCOMPARE(w.back(), (Write{kCT, 8, "01"}));
            QVERIFY(page->m_btnAutoFocus()->isChecked());
            return;
        }
        QVERIFY(!page->m_btnAutoFocus()->isChecked() && !page->m_btnAutoFocus()->isEnabled());
        QCOMPARE(page->m_sliderFocus()->value(), 50);
        QCOMPARE(page->m_textFocus()->text(), QStringLiteral("0"));
        if (camera == QLatin1String("none")) {
            QVERIFY(cam->requests().empty());
            QCOMPARE(page->m_sliderGama()->value(), 222);
        } else {
            QCOMPARE(w.back(), (Write{kCT, 6, "3200"}));
        }
    }

    // No channel: every handler still updates its controls and nothing
    // reaches the camera.
    void handlersWithoutChannel() {
        openPage(false);
        page->m_SliderDrc()->setValue(5);
        choose(page->m_SpinCompValue(), "-3");
        page->m_btnCompSwitch()->click();
        page->m_btnSytleFace()->click();
        page->m_btnFlipV()->click();
        page->m_btnH264Switch()->click();
        page->m_sliderBright()->setValue(12);
        page->m_sliderPano()->setValue(5);
        page->m_btnAutoExposure()->click();
        page->m_btn50HZ()->click();
        QCOMPARE(page->m_btnDrc()->currentText(), QStringLiteral("5"));
        QCOMPARE(page->m_SliderCompValue()->value(), -3);
        QVERIFY(page->m_btnSytleFace()->isChecked());
        QCOMPARE(buttonImageName(page->m_btnFlipV()), QStringLiteral("button_on.png"));
        QCOMPARE(buttonImageName(page->m_btnH264Switch()), QStringLiteral("button_on.png"));
        QCOMPARE(page->m_textBright()->text(), QStringLiteral("12"));
        QCOMPARE(page->m_textPano()->text(), QStringLiteral("5"));
        QVERIFY(!page->m_sliderAutoExposure()->isEnabled());
        control<QPushButton>("btnRestore")->click();
        QCOMPARE(page->m_textBright()->text(), QStringLiteral("0"));  // reread: zeros
        QVERIFY(cam->requests().empty());
    }

    // Without a handler the page asks with a message box: Cancel only when
    // asked for, 1 for OK and 0 for Cancel, the text shown as it stands.
    void defaultAlertIsAMessageBox_data() {
        QTest::addColumn<int>("withCancel");
        QTest::addColumn<bool>("pressOk");
        QTest::addColumn<int>("result");
        QTest::newRow("OK of two") << 1 << true << 1;
        QTest::newRow("Cancel of two") << 1 << false << 0;
        QTest::newRow("OK alone") << 0 << true << 1;
    }
    void defaultAlertIsAMessageBox() {
        QFETCH(int, withCancel);
        QFETCH(bool, pressOk);
        QFETCH(int, result);
        setPageAlertHandler(nullptr);
        QString seen;
        int buttons = 0;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            seen = box->windowTitle() + QStringLiteral(": ") + box->text();
            buttons = int(box->buttons().size());
            QVERIFY(box->textFormat() == Qt::PlainText);
            box->button(pressOk ? QMessageBox::Ok : QMessageBox::Cancel)->click();
        });
        QCOMPARE(pageAlert(QStringLiteral("Notice"), QStringLiteral("<b>Reboot</b>?"), withCancel), result);
        QCOMPARE(seen, QStringLiteral("Notice: <b>Reboot</b>?"));
        QCOMPARE(buttons, withCancel == 1 ? 2 : 1);
    }

    // An alert keeps each line of its message whole, whether the message is
    // the box's text (the page's own box) or its informative text under the
    // title (the console's alerts, which the page's questions go to).
    void alertsKeepTheirLinesWhole_data() {
        QTest::addColumn<bool>("informative");
        QTest::addColumn<QString>("message");
        QTest::newRow("page's box") << false << "Reboot to Switch Audio?";
        QTest::newRow("under a title") << true << "Reboot to Switch Audio?";
        QTest::newRow("under a title, H.264") << true << "Reboot to Switch H264?";
        QTest::newRow("notice") << true << "No camera called \"Kitchen camera\" is connected. The page keeps its camera.";
    }
    void alertsKeepTheirLinesWhole() {
        QFETCH(bool, informative);
        QFETCH(QString, message);
        QMessageBox box;
        box.setIcon(QMessageBox::NoIcon);
        box.setWindowTitle(QStringLiteral("Notice"));
        box.setTextFormat(Qt::PlainText);
        if (informative) {
            box.setText(QStringLiteral("Notice"));
            box.setInformativeText(Qt::convertFromPlainText(message, Qt::WhiteSpaceNormal));
        } else {
            box.setText(message);
        }
        box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        fitAlertToText(box);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QLabel* shown = nullptr;
        for (QLabel* l : box.findChildren<QLabel*>()) {
            if (QTextDocumentFragment::fromHtml(l->text()).toPlainText() == message) shown = l;
        }
        QVERIFY(shown);
        // As wide as the line: nothing of it is carried over to a second.
        const int line = QFontMetrics(shown->font()).horizontalAdvance(message);
        QVERIFY2(shown->width() > line, qPrintable(QStringLiteral("%1 for %2").arg(shown->width()).arg(line)));
        box.close();
    }

    // The page after some use, for a look: saved next to the test binary.
    void screenshot() {
        openPage();
        page->m_SliderRgain()->setValue(4);
        choose(page->m_SpinCompValue(), "-3");
        page->m_btnCompSwitch()->click();
        page->m_btnStylePC()->click();
        page->m_btnFlipH()->click();
        page->m_btnAutoWB()->click();
        page->m_sliderWB()->setValue(5200);
        page->m_sliderPano()->setValue(25);
        page->m_sliderTile()->setValue(-8);
        page->m_btnAutoExposure()->click();
        page->m_sliderAutoExposure()->setValue(-9);
        QVERIFY(test::saveScreenshot(*page, QStringLiteral("advanced_page_in_use.png")));
    }
};

QTEST_MAIN(HandlersTest)
#include "handlers_test.moc"
