// The console's look with and without a connected camera.
#include <QSlider>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>

#include "advanced_page/page_controls.h"
#include "console/audio_devices.h"
#include "console/button_looks.h"
#include "console/console_fonts.h"
#include "controls/images.h"
#include "console/my_view_controller.h"
#include "controls/ll_custom_btn.h"

namespace quarvel {

namespace {

void setImageBothLooks(LLCustomBtn* b, const char* name) {
    if (!b) return;
    const QPixmap image = imageNamed(QString::fromLatin1(name));
    b->setImage2(image, image);
    b->update();
}

}  // namespace

void MyViewController::UIForConnected(int32_t connected) {
    showButtonImage(m_btnMicOut(), have_mic_out() ? "mic_out.png" : "mic_out_mute.png");
    showButtonImage(m_btnMicIn(), have_mic_in() ? "mic_in.png" : "mic_in_mute.png");

    for (QWidget* w : {static_cast<QWidget*>(m_btnPreview()), static_cast<QWidget*>(m_lablePreview())}) {
        if (w) w->setVisible(connected != 0);
    }

    // The four text buttons: orange when they can be used, grey otherwise.
    const QFont font = consoleFont(QStringLiteral("BrandonText-Regular"), 16);
    const QColor normal = connected ? QColor(255, 127, 39) : QColor(117, 122, 123);
    const QColor pressed = connected ? QColor(9, 33, 57) : QColor(117, 122, 123);
    const struct {
        LLCustomBtn* button;
        const char* title;
    } texts[] = {
        {m_btnAdvanced(), QT_TR_NOOP("Advanced settings")},
        {m_btnRestore(), QT_TR_NOOP("Restore to factory settings")},
        {m_btnUpgrade(), QT_TR_NOOP("Upgrade")},
        {m_btnGetUpgradeInfo(), QT_TR_NOOP("Get information")},
    };
    for (const auto& t : texts) setButtonTitle(t.button, tr(t.title), font, normal, pressed);
    for (LLCustomBtn* b : {m_btnAdvanced(), m_btnRestore()}) {
        if (b) b->update();
    }

    m_bUIEnabe = connected ? 1 : 0;
    // The presets and the VISCA bridge follow the camera connected now; a
    // profile still being applied for an earlier connection completes
    // nothing.
    if (!connected) {
        ++connection_;
        connectedMark_.reset();
    }
    setConnectedCamera(connected ? pendingCamera_ : ConnectedCamera());
    if (m_lableStatus()) m_lableStatus()->setText(connected ? tr("Camera connected") : tr("No Camera detected"));

    for (QSlider* s : {m_sliderBright2(), m_sliderContrast2(), m_sliderRedshift(), m_sliderBlueshift()}) {
        if (s && !connected) s->setValue(0);  // not a user's move: no handler runs
    }
    // The sliders are enabled while connected, unless the camera's upgrade runs.
    showUpgradeLock();
    setControlEnabled(ViewController::m_btnAudioSwitch(), connected != 0);
    setControlEnabled(ViewController::m_btnAudioAlgoSwitch(), connected != 0);

    if (connected) return;
    showButtonImage(m_btnRecord(), "video.png");
    showButtonImage(m_btnAudioSwitch(), "off.png");
    showButtonImage(m_btnAudioAlgoSwitch(), "off.png");
    for (LLCustomBtn* b : {m_FlipH(), m_FlipV(), m_btnAntiFlick()}) setImageBothLooks(b, "off.png");
    if (m_lableVersion2()) m_lableVersion2()->setText(QString());
    if (m_lableShowInfo()) m_lableShowInfo()->clear();
}

}  // namespace quarvel
