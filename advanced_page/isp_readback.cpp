// Reading the tuning half of the page back from the camera: the gain ranges
// from the auto white balance flag, the software version, the picture style,
// noise reduction and DRC, the signed gains and exposure compensation, and
// the on/off switches; the value lists then follow their sliders.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <cstring>

#include "advanced_page/page_camera.h"
#include "advanced_page/page_controls.h"
#include "advanced_page/page_images.h"
#include "advanced_page/view_controller.h"
#include "control_channel/uvc_camera_control.h"

namespace quarvel {

QString versionLabelText(std::string_view text) {
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const auto has = [text](std::string_view part) { return text.find(part) != std::string_view::npos; };
    if (has("V9.")) return QStringLiteral("v3 ") + s;
    if (has("V8.")) return QStringLiteral("v2 ") + s;
    // The oldest firmware reports only its number, without the SOC part.
    if (!has("SOC") && has("1.")) return QStringLiteral("v1 SOC:V") + s;
    return s;
}

int32_t tuningByteValue(uint8_t b) { return b <= 128 ? b : b - 256; }

namespace {

// The vendor unit's replies are read into one buffer of this size.
constexpr int32_t kReplySize = 24;

}  // namespace

void ViewController::InitISPPage() {
    // Every read lands in this buffer, cleared once: a read that fails (or
    // is skipped for want of a channel) leaves what it held, zeros at first.
    uint8_t reply[kReplySize] = {};
    const auto read = [&reply](int32_t id) { return readPage(MSG_TYPE_VENDOR, id, reply, kReplySize); };

    const int32_t autoWhiteBalance = autoWhiteBalanceForGains();
    setGainRange(0, autoWhiteBalance);
    setGainRange(1, autoWhiteBalance);

    // The version text ends at its first zero byte or with the reply.
    const bool versionOk = read(tuning::kDeviceInfo) == 0;
    const std::string_view text(reinterpret_cast<const char*>(reply), strnlen(reinterpret_cast<const char*>(reply),
                                                                              sizeof reply));
    setLabelText(m_lableVersion(), versionOk ? versionLabelText(text) : QStringLiteral("Get device info failed!"));

    DisCheckAllStyle();
    read(tuning::kStyle);
    QCheckBox* const styles[] = {m_btnStyleNormal(), m_btnStyleClarity(), m_btnBright(),     m_btnStylePC(),
                                 m_btnClarityLed(),  m_btnSytleFace(),    m_btnStyleDefault()};
    const int style = static_cast<int8_t>(reply[0]);
    if (style >= 0 && style < static_cast<int>(std::size(styles))) setButtonState(styles[style], 1);

    const struct {
        int32_t id;
        QSlider* slider;
        bool isSigned;
    } values[] = {
        {tuning::kNR2D, m_SliderNR2D(), false},        {tuning::kNR3D, m_SliderNR3D(), false},
        {tuning::kDrc, m_SliderDrc(), false},          {tuning::kRedGain, m_SliderRgain(), true},
        {tuning::kBlueGain, m_btnBgain(), true},       {tuning::kCompValue, m_SliderCompValue(), true},
    };
    for (const auto& v : values) {
        read(v.id);
        showSliderValue(v.slider, v.isSigned ? tuningByteValue(reply[0]) : reply[0]);
    }

    // The camera's exposure compensation flag runs opposite to the switch:
    // 0 means compensation on.
    read(tuning::kCompSwitch);
    const bool compOn = reply[0] == 0;
    showSwitch(m_btnCompSwitch(), compOn);
    setControlEnabled(m_SliderCompValue(), compOn);
    setControlEnabled(m_SpinCompValue(), compOn);

    const struct {
        int32_t id;
        QPushButton* sw;
    } switches[] = {
        {tuning::kH264, m_btnH264Switch()},  {tuning::kAudio, m_btnAudioSwitch()},
        {tuning::kAudioAlgo, m_btnAudioAlgoSwitch()}, {tuning::kFlipH, m_btnFlipH()},
        {tuning::kFlipV, m_btnFlipV()},
    };
    for (const auto& s : switches) {
        read(s.id);
        showSwitch(s.sw, reply[0] != 0);
    }

    const struct {
        QComboBox* list;
        QSlider* slider;
    } lists[] = {
        {m_SpinRgain(), m_SliderRgain()},         {m_SpinBgain(), m_btnBgain()}, {m_btnDrc(), m_SliderDrc()},
        {m_SpinCompValue(), m_SliderCompValue()}, {m_btnNR2D(), m_SliderNR2D()}, {m_btnNR3D(), m_SliderNR3D()},
    };
    for (const auto& l : lists) selectValue(l.list, sliderValue(l.slider));
}

}  // namespace quarvel
