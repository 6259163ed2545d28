// The console without a mouse and with a screen reader: every control has a
// name (and a picture alone its tooltip), the switches say whether they are
// on, Tab goes through every control in reading order, and each shows the
// console's focus mark when the keyboard brings the focus there.
#include <QLineEdit>
#include <QScrollArea>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <algorithm>

#include "console/my_view_controller.h"
#include "console/ptz_presets.h"
#include "controls/ll_custom_btn.h"
#include "controls/my_popop_button.h"
#include "ui_my_view_controller.h"

namespace quarvel {

namespace {

// Two controls whose tops lie this close are on one row.
constexpr int kRowTolerance = 10;

struct ButtonName {
    LLCustomBtn* (MyViewController::*button)() const;
    const char* name;
    const char* tip;  // null: the control's label beside it says it
    bool checkable = false;
};

const ButtonName kButtonNames[] = {
    {&MyViewController::m_btnUp, QT_TRANSLATE_NOOP("quarvel::MyViewController", "Tilt up"),
     QT_TRANSLATE_NOOP("quarvel::MyViewController", "Tilt up (\u2191; hold to keep moving)")},
    {&MyViewController::m_btnLeft, QT_TRANSLATE_NOOP("quarvel::MyViewController", "Pan left"),
     QT_TRANSLATE_NOOP("quarvel::MyViewController", "Pan left (\u2190; hold to keep moving)")},
    {&MyViewController::m_btnHome, QT_TRANSLATE_NOOP("quarvel::MyViewController", "Home"),
     QT_TRANSLATE_NOOP("quarvel::MyViewController", "Centre the lens (Home)")},
    {&MyViewController::m_btnRight, QT_TRANSLATE_NOOP("quarvel::MyViewController", "Pan right"),
     QT_TRANSLATE_NOOP("quarvel::MyViewController", "Pan right (\u2192; hold to keep moving)")},
    {&MyViewController::m_btnDown, QT_TRANSLATE_NOOP("quarvel::MyViewController", "Tilt down"),
     QT_TRANSLATE_NOOP("quarvel::MyViewController", "Tilt down (\u2193; hold to keep moving)")},
    {&MyViewController::m_btnZoomIn, QT_TRANSLATE_NOOP("quarvel::MyViewController", "Zoom in"),
     QT_TRANSLATE_NOOP("quarvel::MyViewController", "Zoom in (+; hold to keep zooming)")},
    {&MyViewController::m_btnZoomOut, QT_TRANSLATE_NOOP("quarvel::MyViewController", "Zoom out"),
     QT_TRANSLATE_NOOP("quarvel::MyViewController", "Zoom out (\u2212; hold to keep zooming)")},
    {&MyViewController::m_FlipV, QT_TRANSLATE_NOOP("quarvel::MyViewController", "Vertical flip"), nullptr, true},
    {&MyViewController::m_FlipH, QT_TRANSLATE_NOOP("quarvel::MyViewController", "Horizontal flip"), nullptr, true},
    {&MyViewController::m_btnAntiFlick, QT_TRANSLATE_NOOP("quarvel::MyViewController", "Anti-flicker"), nullptr, true},
    {&MyViewController::m_btnAudioSwitch, QT_TRANSLATE_NOOP("quarvel::MyViewController", "Audio"), nullptr, true},
    {&MyViewController::m_btnAudioAlgoSwitch, QT_TRANSLATE_NOOP("quarvel::MyViewController", "Audio algorithm"),
     nullptr, true},
    {&MyViewController::m_btnViscaSwitch, QT_TRANSLATE_NOOP("quarvel::MyViewController", "VISCA over IP"), nullptr,
     true},
    {&MyViewController::m_btnGamepadSwitch, QT_TRANSLATE_NOOP("quarvel::MyViewController", "Gamepad"), nullptr, true},
    {&MyViewController::m_btnRtspSwitch, QT_TRANSLATE_NOOP("quarvel::MyViewController", "RTSP stream"), nullptr, true},
    {&MyViewController::m_btnPreview, QT_TRANSLATE_NOOP("quarvel::MyViewController", "Video preview"),
     QT_TRANSLATE_NOOP("quarvel::MyViewController", "Video preview on or off (P)"), true},
    {&MyViewController::m_btnMicOut, QT_TRANSLATE_NOOP("quarvel::MyViewController", "Speaker"),
     QT_TRANSLATE_NOOP("quarvel::MyViewController", "Speaker volume")},
    {&MyViewController::m_btnMicIn, QT_TRANSLATE_NOOP("quarvel::MyViewController", "Microphone"),
     QT_TRANSLATE_NOOP("quarvel::MyViewController", "Microphone volume")},
    {&MyViewController::m_btnSnap, QT_TRANSLATE_NOOP("quarvel::MyViewController", "Snapshot"),
     QT_TRANSLATE_NOOP("quarvel::MyViewController", "Take a still (S)")},
    {&MyViewController::m_btnRecord, QT_TRANSLATE_NOOP("quarvel::MyViewController", "Record"),
     QT_TRANSLATE_NOOP("quarvel::MyViewController", "Start or stop a recording (R)")},
};

// The controls Tab reaches inside `container`, in reading order: row by row
// from the top, each row from the left.
QList<QWidget*> readingOrder(QWidget* container) {
    if (!container) return {};
    struct Placed {
        QWidget* w;
        QPoint at;
    };
    std::vector<Placed> found;
    for (QWidget* w : container->findChildren<QWidget*>()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || w->isWindow()) continue;
        found.push_back({w, w->mapTo(container, QPoint(0, 0))});
    }
    std::stable_sort(found.begin(), found.end(), [](const Placed& a, const Placed& b) {
        if (std::abs(a.at.y() - b.at.y()) >= kRowTolerance) return a.at.y() < b.at.y();
        return a.at.x() < b.at.x();
    });
    QList<QWidget*> out;
    for (const Placed& p : found) out << p.w;
    return out;
}

}  // namespace

void MyViewController::setUpKeyboardAccess() {
    for (const ButtonName& n : kButtonNames) {
        LLCustomBtn* b = (this->*n.button)();
        if (!b) continue;
        b->setAccessibleName(tr(n.name));
        if (n.tip) b->setToolTip(tr(n.tip));
        b->setCheckable(n.checkable);
    }
    const struct {
        QWidget* control;
        const char* name;
    } named[] = {
        {m_sliderBright2(), QT_TR_NOOP("Brightness")},
        {m_sliderContrast2(), QT_TR_NOOP("Contrast")},
        {m_sliderRedshift(), QT_TR_NOOP("Red shift")},
        {m_sliderBlueshift(), QT_TR_NOOP("Blue shift")},
        {m_sliderMicout(), QT_TR_NOOP("Speaker volume")},
        {m_sliderMicin(), QT_TR_NOOP("Microphone volume")},
        {m_btnPop(), QT_TR_NOOP("Camera")},
        {m_lableShowInfo(), QT_TR_NOOP("Device information")},
        {consoleUi_ ? consoleUi_->viscaUdp : nullptr, QT_TR_NOOP("VISCA UDP address")},
        {consoleUi_ ? consoleUi_->viscaTcp : nullptr, QT_TR_NOOP("VISCA TCP address")},
        {consoleUi_ ? consoleUi_->rtspAddress : nullptr, QT_TR_NOOP("RTSP address")},
    };
    for (const auto& n : named) {
        if (!n.control) continue;
        n.control->setAccessibleName(tr(n.name));
        // Tab reaches them, a click gives them the focus; the wheel only
        // once they have it (it scrolls what is around them otherwise).
        n.control->setFocusPolicy(Qt::StrongFocus);
    }
    // The frame around the report is none of the controls; in the report
    // Tab goes on to the next control.
    if (m_scrollView()) m_scrollView()->setFocusPolicy(Qt::NoFocus);
    if (m_lableShowInfo()) m_lableShowInfo()->setTabChangesFocus(true);

    const QList<QWidget*> chain = tabChain();
    for (qsizetype i = 0; i + 1 < chain.size(); ++i) QWidget::setTabOrder(chain[i], chain[i + 1]);
    // Round again from the last to the first.
    if (chain.size() > 1) QWidget::setTabOrder(chain.back(), chain.front());
}

QList<QWidget*> MyViewController::tabChain() const {
    QList<QWidget*> chain;
    auto add = [&chain](QWidget* w) {
        if (w && !chain.contains(w)) chain << w;
    };
    if (m_tabs()) add(m_tabs()->tabBar());
    // The Camera tab: the pad as one group (up, the middle row, down, then
    // its zoom), the presets under it, the settings down the page.
    for (LLCustomBtn* b : {m_btnUp(), m_btnLeft(), m_btnHome(), m_btnRight(), m_btnDown(), m_btnZoomIn(), m_btnZoomOut()})
        add(b);
    if (presetRow_)
        for (int n = 1; n <= kPresetButtons; ++n) add(presetRow_->button(n));
    for (QWidget* w : {static_cast<QWidget*>(m_sliderBright2()), static_cast<QWidget*>(m_sliderContrast2()),
                       static_cast<QWidget*>(m_sliderRedshift()), static_cast<QWidget*>(m_sliderBlueshift())})
        add(w);
    for (LLCustomBtn* b : {m_FlipV(), m_FlipH(), m_btnAntiFlick(), m_btnAdvanced(), m_btnRestore()}) add(b);
    // The other tabs in reading order: what later joins them (another
    // switch on the About tab) takes its place by where it stands.
    for (int i = 1; m_tabs() && i < m_tabs()->count(); ++i)
        for (QWidget* w : readingOrder(tab(i))) add(w);
    // Under the picture, then the bottom bar.
    for (QWidget* w : {static_cast<QWidget*>(m_btnPreview()), static_cast<QWidget*>(m_btnMicOut()),
                       static_cast<QWidget*>(m_sliderMicout()), static_cast<QWidget*>(m_btnMicIn()),
                       static_cast<QWidget*>(m_sliderMicin()), static_cast<QWidget*>(m_btnSnap()),
                       static_cast<QWidget*>(m_btnRecord()), static_cast<QWidget*>(m_btnPop())})
        add(w);
    return chain;
}

}  // namespace quarvel
