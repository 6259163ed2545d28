// The picture settings panel: the four picture sliders, the flip,
// anti-flicker and audio switches, the restore to factory settings, the
// software version label, and the buttons that open the advanced page and the
// support page.
//
// Every camera transfer goes to the console's channel g_pUvc, addressed by
// the control table's names (their IDs and widths are the table's), one
// request sequence each, and is skipped while there is no channel; the
// controls change all the same.
#include <QDesktopServices>
#include <QLabel>
#include <QSlider>
#include <QUrl>
#include <optional>
#include <string_view>

#include "advanced_page/page_channels.h"
#include "advanced_page/view_controller.h"
#include "console/button_looks.h"
#include "console/camera_selection.h"
#include "console/my_view_controller.h"
#include "console/ptz_presets.h"
#include "console/show_alert.h"
#include "control_channel/control_table.h"
#include "control_channel/uvc_camera_control.h"
#include "controls/images.h"
#include "controls/ll_custom_btn.h"
#include "diagnostics/log.h"

#ifndef QUARVEL_SUPPORT_HOST
#error "QUARVEL_SUPPORT_HOST (the support site's host name) comes from the build"
#endif

namespace quarvel {

namespace {

// The panel's controls are addressed by their names in the control table:
// their (type, ID), width and signedness come from there.

// One read of a control's current value; a failed read (or no channel)
// leaves `fallback`.
int64_t readValue(const std::shared_ptr<UVCCameraControl>& ch, std::string_view name, int64_t fallback) {
    ControlValue v;
    return readControlValue(ch, tableControl(name), usb::UVC_GET_CUR, &v) ? v.value : fallback;
}

void writeValue(const std::shared_ptr<UVCCameraControl>& ch, std::string_view name, int64_t value) {
    writeControlValue(ch, tableControl(name), ControlValue{value});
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
void toggleSwitch(LLCustomBtn* b, std::string_view name, SwitchImage how) {
    if (!b) return;
    const int32_t on = b->getState() != 0 ? 0 : 1;
    showSwitch(b, on, how);
    redraw(b);
    writeValue(g_pUvc.get(), name, on);
}

}  // namespace

void MyViewController::readconfig_new() {
    const std::shared_ptr<UVCCameraControl> ch = g_pUvc.get();

    // The software version.
    const std::optional<std::string> info = readControlText(ch, tableControl("device-info"));
    if (QLabel* version = m_lableVersion2())
        version->setText(info ? versionLabel(QString::fromStdString(*info)) : tr("Get device info failed!"));

    // Brightness and contrast share one value: a failed contrast read shows
    // the brightness.
    int64_t value = readValue(ch, "brightness", 0);
    if (m_sliderBright2()) m_sliderBright2()->setValue(int(value));
    platformLog("ss_bright:%d", int(value));
    value = readValue(ch, "contrast", value);
    if (m_sliderContrast2()) m_sliderContrast2()->setValue(int(value));
    platformLog("ss_contrast:%d", int(value));

    // Red and blue shift: the camera's byte, above 128 as a negative number.
    if (m_sliderRedshift()) m_sliderRedshift()->setValue(tuningByteValue(uint8_t(readValue(ch, "red-gain", 0))));
    if (m_sliderBlueshift()) m_sliderBlueshift()->setValue(tuningByteValue(uint8_t(readValue(ch, "blue-gain", 0))));

    // The switches the camera reports; anti-flicker is not read.
    const struct {
        LLCustomBtn* button;
        std::string_view name;
        SwitchImage how;
    } switches[] = {
        {m_btnAudioSwitch(), "audio", SwitchImage::Image},
        {m_btnAudioAlgoSwitch(), "audio-algo", SwitchImage::Image},
        {m_FlipH(), "flip-h", SwitchImage::Backgrounds},
        {m_FlipV(), "flip-v", SwitchImage::Backgrounds},
    };
    for (const auto& sw : switches) {
        showSwitch(sw.button, readValue(ch, sw.name, 0) != 0, sw.how);
        redraw(sw.button);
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
    std::string_view control;
    MyViewController::TimerSlot hide;
};

const PictureSlider kBright{&MyViewController::m_sliderBright2, &MyViewController::m_label_slider_Bright,
                            "slider:%d", 14, 321 - int(kSlidersDrop), "brightness", &MyViewController::doTimer3};
const PictureSlider kContrast{&MyViewController::m_sliderContrast2, &MyViewController::m_label_slider_Contrast,
                              "slider2:%d", 14, 285 - int(kSlidersDrop), "contrast", &MyViewController::doTimer4};
const PictureSlider kRedshift{&MyViewController::m_sliderRedshift, &MyViewController::m_label_slider_Redshift,
                              "slider3:%d", 20, 249 - int(kSlidersDrop), "red-gain", &MyViewController::doTimer5};
const PictureSlider kBlueshift{&MyViewController::m_sliderBlueshift, &MyViewController::m_label_slider_Blueshift,
                               "slider4:%d", 20, 213 - int(kSlidersDrop), "blue-gain", &MyViewController::doTimer6};

// Shows the value beside the knob, sends it and hides the label again 0.5 s
// later. The value goes in the control's own width, little-endian: the
// processing unit's as a 16-bit number, the tuning unit's as its low byte.
void pictureSliderChanged(MyViewController* c, QObject* sender, const PictureSlider& s) {
    QSlider* slider = qobject_cast<QSlider*>(sender);
    if (!slider) slider = (c->*s.slider)();
    const int v = slider ? slider->value() : 0;
    platformLog(s.logFormat, v);
    showValueLabel((c->*s.label)(), {double(s.xStep * v + 120), double(s.y), 20, 20}, v);
    writeValue(g_pUvc.get(), s.control, v);
    c->scheduleTimer(0.5, s.hide);
}

}  // namespace

void MyViewController::OnSliderBrightChanged(QObject* sender) { pictureSliderChanged(this, sender, kBright); }
void MyViewController::OnSliderContrastChanged(QObject* sender) { pictureSliderChanged(this, sender, kContrast); }
void MyViewController::OnSliderRedshiftChanged(QObject* sender) { pictureSliderChanged(this, sender, kRedshift); }
void MyViewController::OnSliderBlueshiftChanged(QObject* sender) { pictureSliderChanged(this, sender, kBlueshift); }

// ---- switches ---------------------------------------------------------------

void MyViewController::OnFlipH(QObject*) { toggleSwitch(m_FlipH(), "flip-h", SwitchImage::Backgrounds); }
void MyViewController::OnFlipV(QObject*) { toggleSwitch(m_FlipV(), "flip-v", SwitchImage::Backgrounds); }
void MyViewController::OnAntiFlick(QObject*) { toggleSwitch(m_btnAntiFlick(), "anti-flicker", SwitchImage::Backgrounds); }

// Switching the camera's audio mode restarts the camera: the user confirms.
void MyViewController::OnAudioSwitch(QObject*) {
    if (m_bUIEnabe == 0) return;
    platformLog("OnAudioSwitch");
    if (ShowAlert(tr("Notice"), tr("Reboot to Switch Audio?"), 1) == 0) return;
    toggleSwitch(m_btnAudioSwitch(), "audio", SwitchImage::Image);
}

void MyViewController::OnAudioAlgoSwitch(QObject*) {
    if (m_bUIEnabe == 0) return;
    platformLog("OnAudioAlgoSwitch");
    toggleSwitch(m_btnAudioAlgoSwitch(), "audio-algo", SwitchImage::Image);
}

// ---- restore ----------------------------------------------------------------

void MyViewController::OnRestore(QObject*) {
    if (ShowAlert(tr("Notice"), tr("Restore to default settings?"), 1) == 0) return;
    const std::shared_ptr<UVCCameraControl> ch = g_pUvc.get();
    const auto write = [&ch](std::string_view name, int64_t value) { writeValue(ch, name, value); };

    // The processing unit's picture controls.
    write("brightness", 7);
    write("contrast", 8);
    write("hue", 7);
    write("saturation", 100);
    write("sharpness", 4);
    write("gamma", 222);
    // A white balance temperature only while the camera balances by hand;
    // an unanswered read leaves 222 and writes none.
    if (readValue(ch, "white-balance-auto", 222) == 0) write("white-balance", 6500);
    write("backlight", 0);
    write("gain", 6);
    write("power-line", 1);  // 50 Hz

    // The camera terminal: zoom out, focus automatic, and an exposure time
    // unless the camera already exposes automatically (mode 8); an
    // unanswered read counts as mode 1.
    write("zoom", 0);
    write("focus-auto", 1);
    if (readValue(ch, "exposure-mode", 1) != 8) write("exposure", 167);
    write("white-balance-auto", 1);
    write("exposure-mode", 8);

    // Flips off, anti-flicker on.
    write("flip-v", 0);
    showSwitch(m_FlipV(), 0, SwitchImage::Backgrounds);
    write("flip-h", 0);
    showSwitch(m_FlipH(), 0, SwitchImage::Backgrounds);
    write("anti-flicker", 1);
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
    write("restore-defaults", 1);

    readconfig_new();
}

// ---- advanced and support pages -----------------------------------------------

// The advanced page in a window of its own. Its loading takes a second
// reference to the console's channel, as the page always starts on the
// console's camera. One page at a time: a second press brings it forward,
// on the console's camera of now, its values read again.
void MyViewController::OnAdvanced(QObject*) {
    const QString name = QStringLiteral("advancedPage");
    // The page's camera box starts on the console's camera.
    const QString current = m_btnPop() ? m_btnPop()->currentData(kUniqueIdRole).toString() : QString();
    if (auto* open = findChild<ViewController*>(name, Qt::FindDirectChildrenOnly)) {
        if (!current.isEmpty()) open->followConsoleCamera(current);
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    auto* page = new ViewController(this);
    page->setObjectName(name);
    // A profile the page wrote into the console's camera shows here too.
    connect(page, &ViewController::profileApplied, this, [this] {
        const std::shared_ptr<UVCCameraControl> mine = g_pUvc.get(), pages = g_pAdvUvc.get();
        if (m_bUIEnabe && mine && pages && mine->locationId() == pages->locationId()) readconfig_new();
    });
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
