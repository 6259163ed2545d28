// The standard half of the page: processing-unit and camera-terminal controls.
// Each slider shows its value in its label and writes it at once; the check
// buttons switch the camera's automatic modes and the power line frequency.
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <optional>
#include <string_view>

#include "advanced_page/page_camera.h"
#include "advanced_page/page_controls.h"
#include "advanced_page/view_controller.h"

namespace quarvel {

namespace {

// How long after auto focus is switched on the page reads the lens position.
constexpr int kAutoFocusFollowUpMs = 500;

// After a write the camera refused: the slider and its label show what the
// camera holds, as the slider counts it (nothing changes when the camera
// does not answer either, or the page has no channel).
template <class ToSlider>
void showHeldValue(QSlider* slider, QLabel* text, const ControlEntry& c, ToSlider toSlider) {
    if (const auto held = readPageControl(c)) showSliderValue(slider, text, toSlider(*held));
}

// A plain slider: the label shows the value, the camera gets it in the
// control's width (a negative value as its two's complement).
void sliderToCamera(QSlider* slider, QLabel* text, std::string_view control) {
    const int value = sliderValue(slider);
    setLabelNumber(text, value);
    const ControlEntry& c = tableControl(control);
    if (writePage(c, value) != 0) showHeldValue(slider, text, c, [](const ControlValue& v) { return sliderInt(v.value); });
}

// Either slider sends both angles: the camera takes pan and tilt together,
// each in 1/3600 degree. Refused, both show the angles the camera holds.
void writePanTiltSliders(QSlider* pan, QLabel* panText, QSlider* tilt, QLabel* tiltText) {
    if (writePagePanTilt(int64_t{sliderValue(pan)} * kPanTiltUnitsPerDegree,
                         int64_t{sliderValue(tilt)} * kPanTiltUnitsPerDegree) == 0)
        return;
    const ControlEntry& c = tableControl("pan-tilt");
    showHeldValue(pan, panText, c, [](const ControlValue& v) { return panTiltDegrees(v.value); });
    showHeldValue(tilt, tiltText, c, [](const ControlValue& v) { return panTiltDegrees(v.tilt); });
}

// The lens position (two bytes of the camera terminal), none when the camera
// does not answer.
std::optional<int> readFocus() {
    const auto focus = readPageValue(tableControl("focus"));
    if (!focus) return std::nullopt;
    return static_cast<int>(*focus);
}

// The lens position half a second after auto focus was switched on. It runs
// whether or not the page is still open; the controls it fills are guarded
// and skipped if they are gone.
void scheduleFocusFollowUp(QSlider* focusSlider, QLabel* focusText) {
    QPointer<QSlider> slider(focusSlider);
    QPointer<QLabel> text(focusText);
    QTimer::singleShot(kAutoFocusFollowUpMs, qApp, [slider, text] {
        if (const auto focus = readFocus()) showSliderValue(slider.data(), text.data(), *focus);
    });
}

}  // namespace

#define QUARVEL_UVC_SLIDER_HANDLER(Handler, slider, text, control) \
    void ViewController::Handler(QObject*) { sliderToCamera(slider(), text(), control); }
QUARVEL_UVC_SLIDER_HANDLER(OnSliderBright, m_sliderBright, m_textBright, "brightness")
QUARVEL_UVC_SLIDER_HANDLER(OnSliderContrast, m_sliderContrast, m_textContrast, "contrast")
QUARVEL_UVC_SLIDER_HANDLER(OnSliderHue, m_sliderHue, m_textHue, "hue")
QUARVEL_UVC_SLIDER_HANDLER(OnSliderSaturation, m_sliderSaturation, m_textSaturation, "saturation")
QUARVEL_UVC_SLIDER_HANDLER(OnSliderSharpness, m_sliderSharpness, m_textSharpness, "sharpness")
QUARVEL_UVC_SLIDER_HANDLER(OnSliderGama, m_sliderGama, m_textGama, "gamma")
QUARVEL_UVC_SLIDER_HANDLER(OnSliderWB, m_sliderWB, m_textWb, "white-balance")
QUARVEL_UVC_SLIDER_HANDLER(OnSliderBackLight, m_sliderBackLight, m_textBackLight, "backlight")
QUARVEL_UVC_SLIDER_HANDLER(OnSliderGain, m_sliderGain, m_textGain, "gain")
QUARVEL_UVC_SLIDER_HANDLER(OnSliderZoom, m_sliderZoom, m_textZoom, "zoom")
QUARVEL_UVC_SLIDER_HANDLER(OnSliderFocus, m_sliderFocus, m_textFocus, "focus")
#undef QUARVEL_UVC_SLIDER_HANDLER

void ViewController::OnSliderAutoExposure(QObject*) {
    const int position = sliderValue(m_sliderAutoExposure());
    setLabelNumber(m_textExposure(), position);
    const ControlEntry& c = tableControl("exposure");
    if (writePage(c, exposureTimeForPosition(position)) != 0)
        showHeldValue(m_sliderAutoExposure(), m_textExposure(), c, [](const ControlValue& v) {
            return exposurePositionForTime(static_cast<int32_t>(v.value));
        });
}

void ViewController::OnSliderPano(QObject*) {
    setLabelNumber(m_textPano(), sliderValue(m_sliderPano()));
    writePanTiltSliders(m_sliderPano(), m_textPano(), m_sliderTile(), m_textTile());
}

void ViewController::OnSliderTile(QObject*) {
    setLabelNumber(m_textTile(), sliderValue(m_sliderTile()));
    writePanTiltSliders(m_sliderPano(), m_textPano(), m_sliderTile(), m_textTile());
}

void ViewController::OnBtnAutoWB(QObject*) {
    const int state = buttonState(m_btnAutoWB());
    writePage(tableControl("white-balance-auto"), state);
    if (state == 1) {
        setControlEnabled(m_sliderWB(), false);
    } else {
        // Back to manual: the camera gets the temperature the slider shows.
        setControlEnabled(m_sliderWB(), true);
        writePage(tableControl("white-balance"), sliderValue(m_sliderWB()));
    }
}

void ViewController::OnBtnAutoFocus(QObject*) {
    const int state = buttonState(m_btnAutoFocus());
    writePage(tableControl("focus-auto"), state);
    if (state == 1) {
        setControlEnabled(m_sliderFocus(), false);
        scheduleFocusFollowUp(m_sliderFocus(), m_textFocus());
    } else {
        setControlEnabled(m_sliderFocus(), true);
    }
}

void ViewController::OnBtnAutoExposure(QObject*) {
    const int state = buttonState(m_btnAutoExposure());
    writePage(tableControl("exposure-mode"), state == 1 ? kExposureAuto : kExposureManual);
    setControlEnabled(m_sliderAutoExposure(), state != 1);
    OnSliderAutoExposure(m_sliderAutoExposure());
}

void ViewController::OnAntiFlicker50HZ(QObject*) {
    writePage(tableControl("power-line"), 1);
    setButtonState(m_btn60HZ(), 0);
}

void ViewController::OnAntiFlicker60HZ(QObject*) {
    writePage(tableControl("power-line"), 2);
    setButtonState(m_btn50HZ(), 0);
}

void ViewController::OnBtnUvcDefault(QObject*) {
    // The automatic modes as they were before the defaults switch them on:
    // a control an automatic mode drives keeps its value.
    const bool manualWb = buttonState(m_btnAutoWB()) == 0;
    const bool manualFocus = buttonState(m_btnAutoFocus()) == 0;
    const bool manualExposure = buttonState(m_btnAutoExposure()) == 0;

    const auto set = [this](QSlider* slider, int value, void (ViewController::*handler)(QObject*)) {
        setSliderValue(slider, value);
        (this->*handler)(slider);
    };
    set(m_sliderBright(), 7, &ViewController::OnSliderBright);
    set(m_sliderContrast(), 8, &ViewController::OnSliderContrast);
    set(m_sliderHue(), 7, &ViewController::OnSliderHue);
    set(m_sliderSaturation(), 100, &ViewController::OnSliderSaturation);
    set(m_sliderSharpness(), 4, &ViewController::OnSliderSharpness);
    set(m_sliderGama(), 222, &ViewController::OnSliderGama);
    if (manualWb) set(m_sliderWB(), 6500, &ViewController::OnSliderWB);
    setButtonState(m_btnAutoWB(), 1);
    OnBtnAutoWB(m_btnAutoWB());
    set(m_sliderBackLight(), 0, &ViewController::OnSliderBackLight);
    set(m_sliderGain(), 6, &ViewController::OnSliderGain);
    set(m_sliderZoom(), 0, &ViewController::OnSliderZoom);
    if (manualFocus) set(m_sliderFocus(), 85, &ViewController::OnSliderFocus);
    if (manualExposure) set(m_sliderAutoExposure(), -6, &ViewController::OnSliderAutoExposure);
    setButtonState(m_btnAutoExposure(), 1);
    OnBtnAutoExposure(m_btnAutoExposure());
    set(m_sliderPano(), 0, &ViewController::OnSliderPano);
    set(m_sliderTile(), 0, &ViewController::OnSliderTile);

    // Auto focus, where the camera has a focus control.
    if (const auto focus = readFocus()) {
        setControlEnabled(m_btnAutoFocus(), true);
        setButtonState(m_btnAutoFocus(), 1);
        OnBtnAutoFocus(m_btnAutoFocus());
        showSliderValue(m_sliderFocus(), m_textFocus(), *focus);
    } else {
        setControlEnabled(m_btnAutoFocus(), false);
        setButtonState(m_btnAutoFocus(), 0);
        set(m_sliderFocus(), 50, &ViewController::OnSliderFocus);
        setLabelText(m_textFocus(), QStringLiteral("0"));
    }
}

}  // namespace quarvel
