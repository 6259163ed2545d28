// The page's standard-control read-back and its list and style operations.
#include "advanced_page/view_controller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QThread>
#include <algorithm>
#include <limits>
#include <string_view>

#include "advanced_page/page_camera.h"
#include "advanced_page/page_controls.h"
#include "control_channel/control_table.h"
#include "control_channel/uvc_camera_control.h"
#include "ui_view_controller.h"

namespace quarvel {

namespace {

uint16_t u16le(const uint8_t* b) { return static_cast<uint16_t>(littleEndian(b, 2, false)); }


constexpr struct {
    int32_t time, position;
} kExposureSteps[] = {{1, -13}, {2, -12}, {5, -11}, {10, -10}, {20, -9}, {40, -8}, {80, -7}, {167, -6}, {333, -5}};

}  // namespace

int sliderInt(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int32_t panTiltDegrees(int64_t units) { return static_cast<int32_t>(units / kPanTiltUnitsPerDegree); }

int32_t exposurePositionForTime(int32_t exposureTime) {
    for (const auto& e : kExposureSteps) {
        if (e.time == exposureTime) return e.position;
    }
    return exposureTime;
}

int32_t exposureTimeForPosition(int32_t position) {
    for (const auto& e : kExposureSteps) {
        if (e.position == position) return e.time;
    }
    return position;
}

int64_t panTiltValue(int32_t panDegrees, int32_t tiltDegrees) {
    // Each angle kept to 32 bits, as the camera reads it.
    const auto units = [](int32_t deg) {
        return static_cast<uint32_t>(static_cast<int64_t>(deg) * kPanTiltUnitsPerDegree);
    };
    return static_cast<int64_t>((static_cast<uint64_t>(units(tiltDegrees)) << 32) | units(panDegrees));
}

ViewController::ViewController(QWidget* parent) : QWidget(parent) {}

ViewController::~ViewController() {
    // A pass of the polling connect under way uses the page: it ends first.
    stopQueryConnect();
    waitForQueryConnect();
    // A window closed with its owner is not hidden first.
    if (isVisible()) keepWindowSize();
    if (g_pAdvSession == advSession_.get()) g_pAdvSession = nullptr;
    // A thread object must not be destroyed while it runs.
    if (connectQuery && connectQuery->isRunning()) {
        connectQuery->requestInterruption();
        connectQuery->quit();
        connectQuery->wait();
    }
}

void ViewController::ReadConfig_UVC() {
    static constexpr struct {
        std::string_view control;
        uint16_t StandardControlRecord::*field;
    } kFields[] = {
        {"brightness", &StandardControlRecord::brightness},
        {"contrast", &StandardControlRecord::contrast},
        {"hue", &StandardControlRecord::hue},
        {"saturation", &StandardControlRecord::saturation},
        {"sharpness", &StandardControlRecord::sharpness},
        {"gamma", &StandardControlRecord::gamma},
        {"white-balance", &StandardControlRecord::whiteBalance},
        {"white-balance-auto", &StandardControlRecord::autoWhiteBalance},
        {"backlight", &StandardControlRecord::backlight},
        {"gain", &StandardControlRecord::gain},
        {"power-line", &StandardControlRecord::powerLineFrequency},
    };
    // One buffer for all reads: a failed or skipped read stores what the
    // previous one left, and a one-byte control replaces only the low byte.
    uint8_t buf[8] = {};
    for (const auto& f : kFields) {
        readPage(tableControl(f.control), buf, sizeof buf);
        uvcCfg.record.*f.field = u16le(buf);
    }
}

void ViewController::FitUvcSliderRanges() {
    const struct {
        QSlider* slider;
        std::string_view control;
    } kLimits[] = {
        {m_sliderBright(), "brightness"},     {m_sliderContrast(), "contrast"},   {m_sliderHue(), "hue"},
        {m_sliderSaturation(), "saturation"}, {m_sliderSharpness(), "sharpness"}, {m_sliderGama(), "gamma"},
        {m_sliderWB(), "white-balance"},      {m_sliderBackLight(), "backlight"}, {m_sliderGain(), "gain"},
        {m_sliderZoom(), "zoom"},             {m_sliderFocus(), "focus"},
    };
    for (const auto& l : kLimits) {
        if (!l.slider) continue;
        if (const auto range = readPageRange(tableControl(l.control)))
            setSliderLimits(l.slider, sliderInt(range->min.value), sliderInt(range->max.value));
    }
    // The exposure slider works in the positions of the exposure table, as
    // far as the camera's exposure times reach: every position it offers is
    // a time the camera takes.
    if (QSlider* exposure = m_sliderAutoExposure()) {
        int32_t lowest = kExposurePositionMin, highest = kExposurePositionMax;
        if (const auto range = readPageRange(tableControl("exposure"))) {
            const auto fits = [&range](int32_t p) {
                const int64_t t = exposureTimeForPosition(p);
                return t >= range->min.value && t <= range->max.value;
            };
            int32_t lo = kExposurePositionMin, hi = kExposurePositionMax;
            while (lo <= hi && !fits(lo)) ++lo;
            while (hi >= lo && !fits(hi)) --hi;
            // A camera none of whose times the table has keeps the table.
            if (lo <= hi) lowest = lo, highest = hi;
        }
        setSliderLimits(exposure, lowest, highest);
    }
    // Pan and tilt in whole degrees, truncated toward zero so that the
    // degrees a slider sends stay within the camera's limits.
    if (m_sliderPano() || m_sliderTile()) {
        if (const auto range = readPageRange(tableControl("pan-tilt"))) {
            setSliderLimits(m_sliderPano(), panTiltDegrees(range->min.value), panTiltDegrees(range->max.value));
            setSliderLimits(m_sliderTile(), panTiltDegrees(range->min.tilt), panTiltDegrees(range->max.tilt));
        }
    }
}

void ViewController::InitUVCPage() {
    FitUvcSliderRanges();
    const StandardControlRecord& r = uvcCfg.record;
    // Each value as the control table reads it: signed or not, in the
    // control's width.
    const auto field = [](uint16_t raw, std::string_view control) {
        return tableControl(control).isSigned ? static_cast<int16_t>(raw) : static_cast<int>(raw);
    };
    showSliderValue(m_sliderBright(), m_textBright(), field(r.brightness, "brightness"));
    showSliderValue(m_sliderContrast(), m_textContrast(), field(r.contrast, "contrast"));
    showSliderValue(m_sliderHue(), m_textHue(), field(r.hue, "hue"));
    showSliderValue(m_sliderSaturation(), m_textSaturation(), field(r.saturation, "saturation"));
    showSliderValue(m_sliderSharpness(), m_textSharpness(), field(r.sharpness, "sharpness"));
    showSliderValue(m_sliderGama(), m_textGama(), field(r.gamma, "gamma"));
    showSliderValue(m_sliderWB(), m_textWb(), field(r.whiteBalance, "white-balance"));

    const int autoWb = r.autoWhiteBalance & 0xFF;
    setButtonState(m_btnAutoWB(), autoWb);
    setControlEnabled(m_sliderWB(), autoWb != 1);

    showSliderValue(m_sliderBackLight(), m_textBackLight(), field(r.backlight, "backlight"));
    showSliderValue(m_sliderGain(), m_textGain(), field(r.gain, "gain"));

    const bool fiftyHz = (r.powerLineFrequency & 0xFF) == 1;
    setButtonState(m_btn50HZ(), fiftyHz ? 1 : 0);
    setButtonState(m_btn60HZ(), fiftyHz ? 0 : 1);

    // The camera-terminal reads share one buffer, cleared once here: a
    // skipped or failed read leaves the previous content.
    uint8_t buf[8] = {};
    const auto value = [&buf](std::string_view control) {
        const ControlEntry& c = tableControl(control);
        return decodeControlValue(c, buf, c.form == ValueForm::PanTilt ? 8 : c.width);
    };

    bool zoomOk = false;
    if (readPage(tableControl("zoom"), buf, sizeof buf) == 0) {
        setControlEnabled(m_sliderZoom(), true);
        showSliderValue(m_sliderZoom(), m_textZoom(), sliderInt(value("zoom").value));
        zoomOk = true;
    } else {
        setControlEnabled(m_sliderZoom(), false);
    }

    if (readPage(tableControl("focus"), buf, sizeof buf) == 0) {
        setControlEnabled(m_sliderFocus(), true);
        setControlEnabled(m_btnAutoFocus(), true);
        showSliderValue(m_sliderFocus(), m_textFocus(), sliderInt(value("focus").value));
        readPage(tableControl("focus-auto"), buf, sizeof buf);
        const int autoFocus = buf[0];
        setButtonState(m_btnAutoFocus(), autoFocus);
        setControlEnabled(m_sliderFocus(), autoFocus == 0);
    } else {
        setButtonState(m_btnAutoFocus(), 0);
        setControlEnabled(m_btnAutoFocus(), false);
        setControlEnabled(m_sliderFocus(), false);
    }

    readPage(tableControl("exposure-mode"), buf, sizeof buf);
    const bool autoExposure = buf[0] == kExposureAuto;
    setButtonState(m_btnAutoExposure(), autoExposure ? 1 : 0);
    setControlEnabled(m_sliderAutoExposure(), !autoExposure);

    readPage(tableControl("exposure"), buf, sizeof buf);
    showSliderValue(m_sliderAutoExposure(), m_textExposure(),
                    exposurePositionForTime(static_cast<int32_t>(value("exposure").value)));

    // Pan and tilt follow the zoom: a camera without zoom has no lens to steer.
    if (zoomOk) {
        setControlEnabled(m_sliderPano(), true);
        setControlEnabled(m_sliderTile(), true);
        readPage(tableControl("pan-tilt"), buf, sizeof buf);
        const ControlValue panTilt = value("pan-tilt");
        showSliderValue(m_sliderPano(), m_textPano(), panTiltDegrees(panTilt.value));
        showSliderValue(m_sliderTile(), m_textTile(), panTiltDegrees(panTilt.tilt));
    } else {
        setControlEnabled(m_sliderPano(), false);
        setControlEnabled(m_sliderTile(), false);
    }
}

void ViewController::ChangeCtrlRange(int32_t blue, int32_t min) {
    QComboBox* list = blue != 0 ? m_SpinBgain() : m_SpinRgain();
    removeAllItems(list);
    addDescendingValues(list, 10, min != 0 ? -10 : 0);
}

void ViewController::DisCheckAllStyle() {
    setAllowsMixedState(m_btnStyleNormal(), true);
    for (QCheckBox* style : {m_btnStyleNormal(), m_btnStyleClarity(), m_btnBright(), m_btnStylePC(),
                             m_btnClarityLed(), m_btnSytleFace(), m_btnStyleDefault()}) {
        setButtonState(style, 0);
    }
}

void ViewController::OnCbxDeviceChanged(QObject* sender) { (void)sender; }

}  // namespace quarvel
