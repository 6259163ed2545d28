// The picture settings panel: the four picture sliders, the flip,
// anti-flicker and audio switches, the restore to factory settings, the
// software version label, and the buttons that open the advanced page and the
// support page.
//
// Every camera transfer goes to the console's channel g_pUvc through
// ctrlRead()/ctrlWrite(), which hold the channel lock for the whole request
// sequence (the pad and upgrade workers use the same channel), and is skipped
// while there is no channel; the controls change all the same.
#include <QDesktopServices>
#include <QLabel>
#include <QSlider>
#include <QUrl>
#include <array>

#include "advanced_page/view_controller.h"
#include "console/camera_selection.h"
#include "console/frames.h"
#include "console/my_view_controller.h"
#include "console/show_alert.h"
#include "control_channel/uvc_camera_control.h"
#include "controls/images.h"
#include "controls/ll_custom_btn.h"
#include "maintenance/report.h"
#include "usb/log.h"

#ifndef QUARVEL_SUPPORT_HOST
#error "QUARVEL_SUPPORT_HOST (the support site's host name) comes from the build"
#endif

namespace quarvel {

namespace {

// Reads of the tuning unit (message type 0) land in storage of this size; the
// camera's reported length decides how much of it arrives.
constexpr int32_t kTuningReadSize = 24;
using TuningReply = std::array<uint8_t, kTuningReadSize>;

// One read of the tuning unit into fresh storage. A failed read (or no
// channel) leaves the storage as it was: all zeros, unless the request
// sequence got as far as writing into it.
int64_t readTuning(const std::shared_ptr<UVCCameraControl>& ch, int32_t id, TuningReply& reply) {
    reply.fill(0);
    return ctrlRead(ch, MSG_TYPE_VENDOR, id, reply.data(), kTuningReadSize);
}

void writeTuningByte(int32_t id, int32_t value) {
    const auto byte = static_cast<uint8_t>(value);
    ctrlWrite(g_pUvc.get(), MSG_TYPE_VENDOR, id, &byte, 1);
}

// The device information text: its bytes up to the first zero byte, never
// beyond the storage (a reply that fills all of it is taken whole).
QString deviceInfoText(const TuningReply& reply) {
    return QString::fromStdString(recordText(reply.data(), reply.size()));
}

// The software version label for the camera's device information text.
QString versionLabel(const QString& t) {
    const QString soc = QStringLiteral("SOC");
    QString label;
    if (t.contains(QLatin1String("V9.")))
        label = QStringLiteral("Pelo8 software version:v3 ") + t;
    else if (t.contains(QLatin1String("V8.")))
        label = QStringLiteral("Pelo8 software version:v2 ") + t;
    else if (t.contains(QLatin1String("1.")) && !t.contains(soc))
        return QStringLiteral("V") + t;
    else
        label = t;
    // A system-on-chip version ("SOC:V2.0.1") is the one shown. The five
    // characters after the start of "SOC" are normally "SOC:V"; a label that
    // ends before them keeps its text.
    const qsizetype at = label.indexOf(soc);
    if (at >= 0 && label.size() - at >= 5) label = QStringLiteral("V") + label.mid(at + 5);
    return label;
}

// A switch shows and keeps its position: state 1 "on.png", 0 "off.png".
// The flips and anti-flicker set the picture as the normal and pressed
// background; the audio switches through setImage.
enum class SwitchImage { Backgrounds, Image };

void showSwitch(LLCustomBtn* b, int32_t on, SwitchImage how) {
    if (!b) return;
    b->setState(on ? 1 : 0);
    const QPixmap image = imageNamed(on ? QStringLiteral("on.png") : QStringLiteral("off.png"));
    if (how == SwitchImage::Backgrounds)
        b->setImage2(image, image);
    else
        b->setImage(image);
}

void redraw(LLCustomBtn* b) {
    if (b) b->update();
}

// Toggles a switch (its picture and state first) and sends the new state.
void toggleSwitch(LLCustomBtn* b, int32_t id, SwitchImage how) {
    if (!b) return;
    const int32_t on = b->getState() != 0 ? 0 : 1;
    showSwitch(b, on, how);
    redraw(b);
    writeTuningByte(id, on);
}

}  // namespace

void MyViewController::readconfig_new() {
    const std::shared_ptr<UVCCameraControl> ch = g_pUvc.get();
    TuningReply reply{};

    // The software version.
    const bool haveInfo = readTuning(ch, 9, reply) == 0;
    if (QLabel* version = m_lableVersion2())
        version->setText(haveInfo ? versionLabel(deviceInfoText(reply)) : QStringLiteral("Get device info failed!"));

    // Brightness and contrast share one 16-bit value: a failed
    // contrast read shows the brightness.
    int16_t value = 0;
    ctrlRead(ch, MSG_TYPE_PU, 2, &value, 2);
    if (m_sliderBright2()) m_sliderBright2()->setValue(value);
    platformLog("ss_bright:%d", value);
    ctrlRead(ch, MSG_TYPE_PU, 3, &value, 2);
    if (m_sliderContrast2()) m_sliderContrast2()->setValue(value);
    platformLog("ss_contrast:%d", value);

    // Red and blue shift.
    readTuning(ch, 15, reply);
    if (m_sliderRedshift()) m_sliderRedshift()->setValue(tuningByteValue(reply[0]));
    readTuning(ch, 14, reply);
    if (m_sliderBlueshift()) m_sliderBlueshift()->setValue(tuningByteValue(reply[0]));

    // The switches the camera reports; anti-flicker is not read.
    const struct {
        LLCustomBtn* button;
        int32_t id;
        SwitchImage how;
    } switches[] = {
        {m_btnAudioSwitch(), 26, SwitchImage::Image},
        {m_btnAudioAlgoSwitch(), 27, SwitchImage::Image},
        {m_FlipH(), 25, SwitchImage::Backgrounds},
        {m_FlipV(), 24, SwitchImage::Backgrounds},
    };
    for (const auto& s : switches) {
        readTuning(ch, s.id, reply);
        showSwitch(s.button, reply[0] != 0, s.how);
        redraw(s.button);
    }
}

// ---- sliders ----------------------------------------------------------------

namespace {

struct PictureSlider {
    QSlider* (MyViewController::*slider)() const;
    QLabel* (MyViewController::*label)() const;
    const char* logFormat;
    int xStep;  // the label follows the knob: x = xStep * v + 120
    int y;
    int32_t type, id, length;
    MyViewController::TimerSlot hide;
};

const PictureSlider kBright{&MyViewController::m_sliderBright2, &MyViewController::m_label_slider_Bright,
                            "slider:%d", 14, 321, MSG_TYPE_PU, 2, 2, &MyViewController::doTimer3};
const PictureSlider kContrast{&MyViewController::m_sliderContrast2, &MyViewController::m_label_slider_Contrast,
                              "slider2:%d", 14, 285, MSG_TYPE_PU, 3, 2, &MyViewController::doTimer4};
const PictureSlider kRedshift{&MyViewController::m_sliderRedshift, &MyViewController::m_label_slider_Redshift,
                              "slider3:%d", 20, 249, MSG_TYPE_VENDOR, 15, 1, &MyViewController::doTimer5};
const PictureSlider kBlueshift{&MyViewController::m_sliderBlueshift, &MyViewController::m_label_slider_Blueshift,
                               "slider4:%d", 20, 213, MSG_TYPE_VENDOR, 14, 1, &MyViewController::doTimer6};

// Shows the value beside the knob, sends it and hides the label again 0.5 s
// later. The processing unit takes the value as a signed 16-bit number, the
// tuning unit its low byte.
void pictureSliderChanged(MyViewController* c, QObject* sender, const PictureSlider& s) {
    QSlider* slider = qobject_cast<QSlider*>(sender);
    if (!slider) slider = (c->*s.slider)();
    const int v = slider ? slider->value() : 0;
    platformLog(s.logFormat, v);
    if (QLabel* label = (c->*s.label)()) {
        label->setText(QString::number(v));
        setFrame(label, {double(s.xStep * v + 120), double(s.y), 20, 20});
        label->show();
        label->raise();  // over the slider it overlaps
    }
    if (s.type == MSG_TYPE_PU) {
        const auto wide = static_cast<int16_t>(v);
        ctrlWrite(g_pUvc.get(), s.type, s.id, &wide, s.length);
    } else {
        writeTuningByte(s.id, v);
    }
    c->scheduleTimer(0.5, s.hide);
}

}  // namespace

void MyViewController::OnSliderBrightChanged(QObject* sender) { pictureSliderChanged(this, sender, kBright); }
void MyViewController::OnSliderContrastChanged(QObject* sender) { pictureSliderChanged(this, sender, kContrast); }
void MyViewController::OnSliderRedshiftChanged(QObject* sender) { pictureSliderChanged(this, sender, kRedshift); }
void MyViewController::OnSliderBlueshiftChanged(QObject* sender) { pictureSliderChanged(this, sender, kBlueshift); }

// ---- switches ---------------------------------------------------------------

void MyViewController::OnFlipH(QObject*) { toggleSwitch(m_FlipH(), 25, SwitchImage::Backgrounds); }
void MyViewController::OnFlipV(QObject*) { toggleSwitch(m_FlipV(), 24, SwitchImage::Backgrounds); }
void MyViewController::OnAntiFlick(QObject*) { toggleSwitch(m_btnAntiFlick(), 28, SwitchImage::Backgrounds); }

// Switching the camera's audio mode restarts the camera: the user confirms.
void MyViewController::OnAudioSwitch(QObject*) {
    if (m_bUIEnabe == 0) return;
    platformLog("OnAudioSwitch");
    if (ShowAlert("Notice", "Reboot to Switch Audio?", 1) == 0) return;
    toggleSwitch(m_btnAudioSwitch(), 26, SwitchImage::Image);
}

void MyViewController::OnAudioAlgoSwitch(QObject*) {
    if (m_bUIEnabe == 0) return;
    platformLog("OnAudioAlgoSwitch");
    toggleSwitch(m_btnAudioAlgoSwitch(), 27, SwitchImage::Image);
}

// ---- restore ----------------------------------------------------------------

void MyViewController::OnRestore(QObject*) {
    if (ShowAlert("Notice", "Restore to default settings?", 1) == 0) return;
    const std::shared_ptr<UVCCameraControl> ch = g_pUvc.get();
    const auto write = [&ch](int32_t type, int32_t id, int32_t value, int32_t length) {
        // Little-endian: the first `length` bytes of the value are sent.
        const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
        ctrlWrite(ch, type, id, bytes, length);
    };

    // The processing unit's picture controls.
    write(MSG_TYPE_PU, 2, 7, 2);      // brightness
    write(MSG_TYPE_PU, 3, 8, 2);      // contrast
    write(MSG_TYPE_PU, 6, 7, 2);      // hue
    write(MSG_TYPE_PU, 7, 100, 2);    // saturation
    write(MSG_TYPE_PU, 8, 4, 2);      // sharpness
    write(MSG_TYPE_PU, 9, 222, 2);    // gamma
    // A white balance temperature only while the camera balances by hand;
    // an unanswered read leaves 222 and writes none.
    uint16_t autoWhiteBalance = 222;
    ctrlRead(ch, MSG_TYPE_PU, 11, &autoWhiteBalance, 2);
    if (autoWhiteBalance == 0) write(MSG_TYPE_PU, 10, 6500, 2);
    write(MSG_TYPE_PU, 1, 0, 2);      // backlight compensation
    write(MSG_TYPE_PU, 4, 6, 2);      // gain
    write(MSG_TYPE_PU, 5, 1, 1);      // power line frequency 50 Hz

    // The camera terminal: zoom out, focus automatic, and an exposure time
    // unless the camera already exposes automatically (mode 8).
    write(MSG_TYPE_CT, 11, 0, 2);
    write(MSG_TYPE_CT, 8, 1, 1);
    uint8_t exposureMode = 1;
    ctrlRead(ch, MSG_TYPE_CT, 2, &exposureMode, 1);
    if (exposureMode != 8) write(MSG_TYPE_CT, 4, 167, 4);
    write(MSG_TYPE_PU, 11, 1, 1);     // white balance automatic
    write(MSG_TYPE_CT, 2, 8, 1);      // exposure automatic

    // Flips off, anti-flicker on.
    writeTuningByte(24, 0);
    showSwitch(m_FlipV(), 0, SwitchImage::Backgrounds);
    writeTuningByte(25, 0);
    showSwitch(m_FlipH(), 0, SwitchImage::Backgrounds);
    writeTuningByte(28, 1);
    showSwitch(m_btnAntiFlick(), 1, SwitchImage::Backgrounds);
    for (LLCustomBtn* b : {m_FlipV(), m_FlipH(), m_btnAntiFlick()}) redraw(b);
    const struct {
        QSlider* slider;
        int value;
    } defaults[] = {{m_sliderBright2(), 7}, {m_sliderContrast2(), 8}, {m_sliderRedshift(), 0}, {m_sliderBlueshift(), 0}};
    for (const auto& d : defaults) {
        if (d.slider) d.slider->setValue(d.value);
    }

    // The camera's own defaults for the rest of its tuning.
    writeTuningByte(23, 1);

    readconfig_new();
}

// ---- advanced and support pages -----------------------------------------------

// The advanced page in a window of its own. Its loading takes a second
// reference to the console's channel, as the page always starts on the
// console's camera. One page at a time: a second press brings it forward.
void MyViewController::OnAdvanced(QObject*) {
    const QString name = QStringLiteral("advancedPage");
    // The page's camera box starts on the console's camera.
    const QString current = m_btnPop() ? m_btnPop()->currentData(kUniqueIdRole).toString() : QString();
    if (auto* open = findChild<ViewController*>(name, Qt::FindDirectChildrenOnly)) {
        if (!current.isEmpty()) open->setCurrentCamera(current);
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    auto* page = new ViewController(this);
    page->setObjectName(name);
    page->setWindowFlag(Qt::Window);
    page->setAttribute(Qt::WA_DeleteOnClose);
    if (!current.isEmpty()) page->setCurrentCamera(current);
    page->loadViewIfNeeded();
    page->show();
}

namespace {

QUrl supportPageUrl() {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral(QUARVEL_SUPPORT_HOST));
    url.setPath(QStringLiteral("/support/brevian-pelo8"));
    return url;
}

}  // namespace

void MyViewController::OnWebLink(QObject*) { QDesktopServices::openUrl(supportPageUrl()); }

}  // namespace quarvel
