// The page's standard-control read-back and its list and style operations.
#include "advanced_page/view_controller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QThread>

#include "advanced_page/page_camera.h"
#include "advanced_page/page_controls.h"
#include "control_channel/uvc_camera_control.h"
#include "ui_view_controller.h"

namespace quarvel {

namespace {

uint16_t u16le(const uint8_t* b) { return static_cast<uint16_t>(littleEndian(b, 2, false)); }
int32_t s32le(const uint8_t* b) { return static_cast<int32_t>(littleEndian(b, 4, true)); }

constexpr struct {
    int32_t time, position;
} kExposureSteps[] = {{1, -13}, {2, -12}, {5, -11}, {10, -10}, {20, -9}, {40, -8}, {80, -7}, {167, -6}, {333, -5}};

// 1/3600 degree to whole degrees, truncated toward zero.
int32_t degrees(int64_t units) { return static_cast<int32_t>(units / kPanTiltUnitsPerDegree); }

}  // namespace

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
    stopQueryConnect();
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
        int32_t id;
        uint16_t StandardControlRecord::*field;
    } kFields[] = {
        {pu::kBrightness, &StandardControlRecord::brightness},
        {pu::kContrast, &StandardControlRecord::contrast},
        {pu::kHue, &StandardControlRecord::hue},
        {pu::kSaturation, &StandardControlRecord::saturation},
        {pu::kSharpness, &StandardControlRecord::sharpness},
        {pu::kGamma, &StandardControlRecord::gamma},
        {pu::kWhiteBalance, &StandardControlRecord::whiteBalance},
        {pu::kAutoWhiteBalance, &StandardControlRecord::autoWhiteBalance},
        {pu::kBacklight, &StandardControlRecord::backlight},
        {pu::kGain, &StandardControlRecord::gain},
        {pu::kPowerLine, &StandardControlRecord::powerLineFrequency},
    };
    // One buffer for all reads: a failed or skipped read stores what the
    // previous one left, and a one-byte control replaces only the low byte.
    uint8_t buf[8] = {};
    for (const auto& f : kFields) {
        readPage(MSG_TYPE_PU, f.id, buf, sizeof buf);
        uvcCfg.record.*f.field = u16le(buf);
    }
}

void ViewController::FitUvcSliderRanges() {
    // Brightness and hue are signed controls; the others count up from 0.
    const struct {
        QSlider* slider;
        int32_t type, id;
        bool isSigned;
    } kLimits[] = {
        {m_sliderBright(), MSG_TYPE_PU, pu::kBrightness, true},
        {m_sliderContrast(), MSG_TYPE_PU, pu::kContrast, false},
        {m_sliderHue(), MSG_TYPE_PU, pu::kHue, true},
        {m_sliderSaturation(), MSG_TYPE_PU, pu::kSaturation, false},
        {m_sliderSharpness(), MSG_TYPE_PU, pu::kSharpness, false},
        {m_sliderGama(), MSG_TYPE_PU, pu::kGamma, false},
        {m_sliderWB(), MSG_TYPE_PU, pu::kWhiteBalance, false},
        {m_sliderBackLight(), MSG_TYPE_PU, pu::kBacklight, false},
        {m_sliderGain(), MSG_TYPE_PU, pu::kGain, false},
        {m_sliderZoom(), MSG_TYPE_CT, ct::kZoom, false},
        {m_sliderFocus(), MSG_TYPE_CT, ct::kFocus, false},
    };
    for (const auto& l : kLimits) {
        int64_t min = 0, max = 0;
        if (l.slider && readLimits(l.type, l.id, l.isSigned, &min, &max))
            setSliderLimits(l.slider, static_cast<int>(min), static_cast<int>(max));
    }
    // The exposure slider works in the nine positions of the exposure table.
    setSliderLimits(m_sliderAutoExposure(), kExposurePositionMin, kExposurePositionMax);
    // Pan and tilt in whole degrees, truncated toward zero so that the
    // degrees a slider sends stay within the camera's limits.
    int64_t panMin = 0, panMax = 0, tiltMin = 0, tiltMax = 0;
    if ((m_sliderPano() || m_sliderTile()) && readLimits(MSG_TYPE_CT, ct::kPanTilt, true, &panMin, &panMax, &tiltMin, &tiltMax)) {
        setSliderLimits(m_sliderPano(), degrees(panMin), degrees(panMax));
        setSliderLimits(m_sliderTile(), degrees(tiltMin), degrees(tiltMax));
    }
}

void ViewController::InitUVCPage() {
    FitUvcSliderRanges();
    const StandardControlRecord& r = uvcCfg.record;
    // Brightness and hue are signed controls of the processing unit; the
    // others are unsigned.
    showSliderValue(m_sliderBright(), m_textBright(), static_cast<int16_t>(r.brightness));
    showSliderValue(m_sliderContrast(), m_textContrast(), r.contrast);
    showSliderValue(m_sliderHue(), m_textHue(), static_cast<int16_t>(r.hue));
    showSliderValue(m_sliderSaturation(), m_textSaturation(), r.saturation);
    showSliderValue(m_sliderSharpness(), m_textSharpness(), r.sharpness);
    showSliderValue(m_sliderGama(), m_textGama(), r.gamma);
    showSliderValue(m_sliderWB(), m_textWb(), r.whiteBalance);

    const int autoWb = r.autoWhiteBalance & 0xFF;
    setButtonState(m_btnAutoWB(), autoWb);
    setControlEnabled(m_sliderWB(), autoWb != 1);

    showSliderValue(m_sliderBackLight(), m_textBackLight(), r.backlight);
    showSliderValue(m_sliderGain(), m_textGain(), r.gain);

    const bool fiftyHz = (r.powerLineFrequency & 0xFF) == 1;
    setButtonState(m_btn50HZ(), fiftyHz ? 1 : 0);
    setButtonState(m_btn60HZ(), fiftyHz ? 0 : 1);

    // The camera-terminal reads share one buffer, cleared once here: a
    // skipped or failed read leaves the previous content.
    uint8_t buf[8] = {};

    bool zoomOk = false;
    if (readPage(MSG_TYPE_CT, ct::kZoom, buf, sizeof buf) == 0) {
        setControlEnabled(m_sliderZoom(), true);
        showSliderValue(m_sliderZoom(), m_textZoom(), u16le(buf));
        zoomOk = true;
    } else {
        setControlEnabled(m_sliderZoom(), false);
    }

    if (readPage(MSG_TYPE_CT, ct::kFocus, buf, sizeof buf) == 0) {
        setControlEnabled(m_sliderFocus(), true);
        setControlEnabled(m_btnAutoFocus(), true);
        showSliderValue(m_sliderFocus(), m_textFocus(), u16le(buf));
        readPage(MSG_TYPE_CT, ct::kAutoFocus, buf, sizeof buf);
        const int autoFocus = buf[0];
        setButtonState(m_btnAutoFocus(), autoFocus);
        setControlEnabled(m_sliderFocus(), autoFocus == 0);
    } else {
        setButtonState(m_btnAutoFocus(), 0);
        setControlEnabled(m_btnAutoFocus(), false);
        setControlEnabled(m_sliderFocus(), false);
    }

    readPage(MSG_TYPE_CT, ct::kAutoExposureMode, buf, sizeof buf);
    const bool autoExposure = buf[0] == ct::kExposureAuto;
    setButtonState(m_btnAutoExposure(), autoExposure ? 1 : 0);
    setControlEnabled(m_sliderAutoExposure(), !autoExposure);

    readPage(MSG_TYPE_CT, ct::kExposureTime, buf, sizeof buf);
    showSliderValue(m_sliderAutoExposure(), m_textExposure(), exposurePositionForTime(s32le(buf)));

    // Pan and tilt follow the zoom: a camera without zoom has no lens to steer.
    if (zoomOk) {
        setControlEnabled(m_sliderPano(), true);
        setControlEnabled(m_sliderTile(), true);
        readPage(MSG_TYPE_CT, ct::kPanTilt, buf, sizeof buf);
        showSliderValue(m_sliderPano(), m_textPano(), degrees(s32le(buf)));
        showSliderValue(m_sliderTile(), m_textTile(), degrees(s32le(buf + 4)));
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
