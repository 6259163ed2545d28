// The tuning half of the page: the image-signal-processor settings of the
// camera's vendor unit. Every handler keeps its slider and value list showing
// one value and writes that value to the camera as one byte.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <string_view>

#include "advanced_page/page_alert.h"
#include "advanced_page/page_camera.h"
#include "advanced_page/page_controls.h"
#include "advanced_page/page_images.h"
#include "advanced_page/view_controller.h"
#include "diagnostics/log.h"

namespace quarvel {

namespace {

// A tuning value goes out as one byte, the low 8 bits of the value (two's
// complement for a negative one): the width the table gives the tuning unit.
// 0 on success.
int8_t writeTuning(std::string_view control, int32_t value) { return writePage(tableControl(control), value); }

// The value to the camera from a slider and its list; refused, both show the
// value the camera holds (as they were when it does not answer either).
void writeTuningPair(QSlider* slider, QComboBox* list, std::string_view control, int value) {
    if (writeTuning(control, value) == 0) return;
    if (const auto held = readPageValue(tableControl(control))) {
        showSliderValue(slider, static_cast<int>(*held));
        selectValue(list, static_cast<int>(*held));
    }
}

// A slider moved: its list follows, then the value goes to the camera.
void sliderToList(QSlider* slider, QComboBox* list, std::string_view control) {
    const int value = sliderValue(slider);
    selectValue(list, value);
    writeTuningPair(slider, list, control, value);
}

// A list choice: the slider follows, then the value goes to the camera.
void listToSlider(QComboBox* list, QSlider* slider, std::string_view control, bool logChoice) {
    const QString text = list ? list->currentText() : QString();
    if (logChoice) platformLog("spin:%s", text.toUtf8().constData());
    const int value = leadingInteger(text);
    setSliderValue(slider, value);
    writeTuningPair(slider, list, control, value);
}

// An on/off switch after its click: picture and camera follow its state.
void applySwitch(QPushButton* sw, std::string_view control) {
    const bool on = buttonState(sw) == 1;
    showSwitch(sw, on);
    writeTuning(control, on ? 1 : 0);
}

// A switch whose change takes a reboot of the camera: asks first. On Cancel
// the click is undone, so that the switch keeps showing what the camera has.
void applySwitchAfterPrompt(QPushButton* sw, std::string_view control, const QString& message) {
    if (pageAlert(ViewController::tr("Notice"), message, 1) != 1) {
        if (sw) setButtonState(sw, buttonState(sw) == 1 ? 0 : 1);
        return;
    }
    applySwitch(sw, control);
}

}  // namespace

int32_t ViewController::autoWhiteBalanceForGains() {
    uint8_t flag = 0;
    if (readPage(tableControl("white-balance-auto"), &flag, 1) != 0) return 1;
    return flag;
}

void ViewController::setGainRange(int32_t blue, int32_t autoWhiteBalance) {
    QSlider* slider = blue != 0 ? m_btnBgain() : m_SliderRgain();
    // Under auto white balance the camera corrects the colour itself: the
    // gains only add to it.
    if (autoWhiteBalance == 1) {
        setSliderRange(slider, 0, 10, 11);
        ChangeCtrlRange(blue, 0);
    } else {
        setSliderRange(slider, -10, 10, 21);
        ChangeCtrlRange(blue, -10);
    }
}

void ViewController::OnBtnCompSwitch(QObject*) {
    // The camera's switch runs the other way: 0 means compensation on.
    const bool on = buttonState(m_btnCompSwitch()) == 1;
    showSwitch(m_btnCompSwitch(), on);
    writeTuning("exposure-comp-switch", on ? 0 : 1);
    setControlEnabled(m_SpinCompValue(), on);
    setControlEnabled(m_SliderCompValue(), on);
}

void ViewController::OnSliderCompValue(QObject*) {
    platformLog("slider:%d", sliderValue(m_SliderCompValue()));
    sliderToList(m_SliderCompValue(), m_SpinCompValue(), "exposure-comp");
}

void ViewController::OnChooseCompValue(QObject*) {
    listToSlider(m_SpinCompValue(), m_SliderCompValue(), "exposure-comp", true);
}

void ViewController::OnSliderRgain(QObject*) {
    setGainRange(0, autoWhiteBalanceForGains());
    // The value after the new range: a value the range no longer holds has
    // been brought into it, and that is what the list and the camera get.
    sliderToList(m_SliderRgain(), m_SpinRgain(), "red-gain");
}

void ViewController::OnChooseRgain(QObject*) { listToSlider(m_SpinRgain(), m_SliderRgain(), "red-gain", true); }

void ViewController::OnSliderBgain(QObject*) {
    selectValue(m_SpinBgain(), sliderValue(m_btnBgain()));
    setGainRange(1, autoWhiteBalanceForGains());
    sliderToList(m_btnBgain(), m_SpinBgain(), "blue-gain");
}

void ViewController::OnSpinBgain(QObject*) { listToSlider(m_SpinBgain(), m_btnBgain(), "blue-gain", true); }

void ViewController::OnSliderDrc(QObject*) { sliderToList(m_SliderDrc(), m_btnDrc(), "drc"); }
void ViewController::OnChooseDrc(QObject*) { listToSlider(m_btnDrc(), m_SliderDrc(), "drc", false); }
void ViewController::OnSliderNR2D(QObject*) { sliderToList(m_SliderNR2D(), m_btnNR2D(), "nr2d"); }
void ViewController::OnBtnNR2D(QObject*) { listToSlider(m_btnNR2D(), m_SliderNR2D(), "nr2d", false); }
void ViewController::OnSliderNR3D(QObject*) { sliderToList(m_SliderNR3D(), m_btnNR3D(), "nr3d"); }
void ViewController::OnBtnNR3D(QObject*) { listToSlider(m_btnNR3D(), m_SliderNR3D(), "nr3d", false); }

// Picture styles: exactly one style button checked, its number to the camera.
#define QUARVEL_STYLE_HANDLER(Handler, button, value) \
    void ViewController::Handler(QObject*) {          \
        DisCheckAllStyle();                           \
        setButtonState(button(), 1);                  \
        writeTuning("style", value);                  \
    }
QUARVEL_STYLE_HANDLER(OnBtnStyleNormal, m_btnStyleNormal, 0)
QUARVEL_STYLE_HANDLER(OnBtnStyleClarity, m_btnStyleClarity, 1)
QUARVEL_STYLE_HANDLER(OnBtnStyleBright, m_btnBright, 2)
QUARVEL_STYLE_HANDLER(OnBtnStylePC, m_btnStylePC, 3)
QUARVEL_STYLE_HANDLER(OnBtnStyleClarityLed, m_btnClarityLed, 4)
QUARVEL_STYLE_HANDLER(OnBtnSytleFace, m_btnSytleFace, 5)
QUARVEL_STYLE_HANDLER(OnBtnStyleDefault, m_btnStyleDefault, 6)
#undef QUARVEL_STYLE_HANDLER

void ViewController::OnBtnH264Switch(QObject*) {
    applySwitchAfterPrompt(m_btnH264Switch(), "h264", tr("Reboot to Switch H264?"));
}

void ViewController::OnBtnAudioSwitch(QObject*) {
    applySwitchAfterPrompt(m_btnAudioSwitch(), "audio", tr("Reboot to Switch Audio?"));
}

void ViewController::OnBtnAudioAlgoSwitch(QObject*) { applySwitch(m_btnAudioAlgoSwitch(), "audio-algo"); }
void ViewController::OnBtnFlipV(QObject*) { applySwitch(m_btnFlipV(), "flip-v"); }
void ViewController::OnBtnFlipH(QObject*) { applySwitch(m_btnFlipH(), "flip-h"); }

void ViewController::OnBtnSwitchAntiFlicker(QObject*) {
    writeTuning("anti-flicker", buttonState(m_btnAntiFlickerSwitch()));
}

void ViewController::OnBtnRestore(QObject*) {
    if (pageAlert(tr("Notice"), tr("Restore to default settings?"), 1) != 1) return;
    writeTuning("restore-defaults", 1);
    // Both halves show what the camera holds now.
    InitISPPage();
    ReadConfig_UVC();
    InitUVCPage();
}

}  // namespace quarvel
