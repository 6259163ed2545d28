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
#include <iterator>
#include <string_view>

#include "advanced_page/page_camera.h"
#include "advanced_page/page_controls.h"
#include "advanced_page/page_images.h"
#include "advanced_page/view_controller.h"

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

void ViewController::InitISPPage() {
    // Every read lands in this buffer, cleared once: a read that fails (or
    // is skipped for want of a channel) leaves what it held, zeros at first.
    // The tuning unit answers with up to this many bytes, whatever the
    // value's width.
    uint8_t reply[kControlReplySize] = {};
    const auto read = [&reply](std::string_view control) {
        return readPage(tableControl(control), reply, kControlReplySize);
    };

    const int32_t autoWhiteBalance = autoWhiteBalanceForGains();
    setGainRange(0, autoWhiteBalance);
    setGainRange(1, autoWhiteBalance);

    // The version text ends at its first zero byte or with the reply.
    const bool versionOk = read("device-info") == 0;
    const std::string_view text(reinterpret_cast<const char*>(reply), strnlen(reinterpret_cast<const char*>(reply),
                                                                              sizeof reply));
    setLabelText(m_lableVersion(), versionOk ? versionLabelText(text) : tr("Get device info failed!"));

    DisCheckAllStyle();
    read("style");
    QCheckBox* const styles[] = {m_btnStyleNormal(), m_btnStyleClarity(), m_btnBright(),     m_btnStylePC(),
                                 m_btnClarityLed(),  m_btnSytleFace(),    m_btnStyleDefault()};
    const int style = static_cast<int8_t>(reply[0]);
    if (style >= 0 && style < static_cast<int>(std::size(styles))) setButtonState(styles[style], 1);

    // Each value as the table has it: the signed ones as the page reads a
    // signed tuning byte (tuningByteValue). The list shows the camera's
    // value, also one the slider cannot reach.
    const struct {
        std::string_view control;
        QSlider* slider;
        QComboBox* list;
    } values[] = {
        {"nr2d", m_SliderNR2D(), m_btnNR2D()},         {"nr3d", m_SliderNR3D(), m_btnNR3D()},
        {"drc", m_SliderDrc(), m_btnDrc()},            {"red-gain", m_SliderRgain(), m_SpinRgain()},
        {"blue-gain", m_btnBgain(), m_SpinBgain()},    {"exposure-comp", m_SliderCompValue(), m_SpinCompValue()},
    };
    int shown[std::size(values)] = {};
    for (size_t i = 0; i < std::size(values); ++i) {
        read(values[i].control);
        shown[i] = tableControl(values[i].control).isSigned ? tuningByteValue(reply[0]) : reply[0];
        showSliderValue(values[i].slider, shown[i]);
    }

    // The camera's exposure compensation flag runs opposite to the switch:
    // 0 means compensation on.
    read("exposure-comp-switch");
    const bool compOn = reply[0] == 0;
    showSwitch(m_btnCompSwitch(), compOn);
    setControlEnabled(m_SliderCompValue(), compOn);
    setControlEnabled(m_SpinCompValue(), compOn);

    const struct {
        std::string_view control;
        QPushButton* sw;
    } switches[] = {
        {"h264", m_btnH264Switch()},  {"audio", m_btnAudioSwitch()}, {"audio-algo", m_btnAudioAlgoSwitch()},
        {"flip-h", m_btnFlipH()},     {"flip-v", m_btnFlipV()},
    };
    for (const auto& s : switches) {
        read(s.control);
        showSwitch(s.sw, reply[0] != 0);
    }

    // The lists follow: each shows the value read for its setting.
    for (size_t i = 0; i < std::size(values); ++i) selectValue(values[i].list, shown[i]);
}

}  // namespace quarvel
