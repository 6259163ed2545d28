// The console's two workers (the pad and the upgrade queue; each owns its
// thread) and the pad's inputs: the drawn buttons' reports and the keys.
#include <QApplication>
#include <QKeyEvent>

#include "console/my_view_controller.h"
#include "console/preview_recording.h"
#include "console/ptz_presets.h"
#include "console/shortcuts.h"

namespace quarvel {

void MyViewController::stopWorkers() {
    if (m_upgrades) m_upgrades->Stop();
    if (m_pad) m_pad->Stop();
}

PtzPad::Hooks MyViewController::padHooks() {
    PtzPad::Hooks hooks;
    hooks.captureSessionRunning = [] { return g_pCaptureSession && g_pCaptureSession->isRunning(); };
    hooks.buttonHandler = [this](int32_t id) {
        if (ButtonHandler handler = handlerForButton(id)) (this->*handler)(buttonWithId(id));
    };
    return hooks;
}

// Every drawn button reports here; the pad records the press for its worker
// and runs the handler of a button outside the pad at once. The preset
// buttons' presses are the preset row's: a click recalls, a long press
// stores (ptz_presets.h).
void MyViewController::BtnDown(int32_t buttonId) {
    if (const std::optional<int> preset = presetOfButton(buttonId)) {
        if (presetRow_) presetRow_->pressed(*preset);
        return;
    }
    if (refusedDuringUpgrade(buttonId)) return;
    m_pad->BtnDown(buttonId);
}
void MyViewController::BtnUp(int32_t buttonId) {
    if (const std::optional<int> preset = presetOfButton(buttonId)) {
        if (presetRow_) presetRow_->released(*preset);
        return;
    }
    m_pad->BtnUp(buttonId);
}

void MyViewController::OnHome(QObject*) { PtzPad::OnHome(); }

namespace {

// The window can no longer see the release of a key held on the pad: another
// window took the focus, a modal dialog opened over it, it was hidden or
// minimised.
bool windowLosesTheKeys(const QWidget* window, const QEvent* event) {
    switch (event->type()) {
        case QEvent::WindowDeactivate:
        case QEvent::WindowBlocked:
        case QEvent::Hide:
            return true;
        case QEvent::WindowStateChange:
            return window->isMinimized();
        default:
            return false;
    }
}

}  // namespace

bool MyViewController::takesShortcutsFrom(const QWidget* w) const {
    if (!w || !w->isActiveWindow()) return false;
    if (w == window()) return true;
    // The advanced page this console opened, in its own window.
    return w->parent() == this && qobject_cast<const ViewController*>(w);
}

bool MyViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window() && windowLosesTheKeys(window(), event)) {
        m_pad->EndKeyHold();
        return ViewController::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return ViewController::eventFilter(watched, event);
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target || !takesShortcutsFrom(target->window())) return ViewController::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool ownWindow = target->window() == window();
    // Repeats go to the pad too, flagged or not: its pairing tells a repeat
    // from a new press. The flag alone cannot: after a key's release went to
    // another window, X flags the key's next real press as a repeat.
    const PadKeyPress pad = PadKeyOf(*key);
    // The key the pad holds is the pad's under whatever name the modifiers
    // give it now (Shift let go before "+", NumLock toggled on the keypad):
    // neither a shortcut nor typing, and its release ends the hold.
    if (ownWindow && m_pad->HoldsKey(pad)) {
        m_pad->KeyEvent(pad);
        return true;
    }
    // Typing in a text field keeps its keys: the digits, S, R, P and the
    // pad's keys are the field's then.
    QWidget* focus = QApplication::focusWidget();
    const bool typing = IsTextField(focus);
    if (const std::optional<Shortcut> shortcut = ShortcutFromKey(*key, typing)) {
        if (runShortcut(*shortcut)) return true;
    }
    if (!ownWindow || typing || pad.buttonId == kBtnNone) return ViewController::eventFilter(watched, event);
    // A focused control that moves with the arrows (a slider, the camera
    // pop-up, the tabs) keeps them; Home and the zoom keys stay the pad's.
    if (IsArrowKey(key->key()) && TakesArrowKeys(focus)) return ViewController::eventFilter(watched, event);
    // The pad's keys belong to the pad wherever else the focus is in the
    // window.
    if (pad.down && (key->isAutoRepeat() ? upgradeHoldsCamera() : refusedDuringUpgrade(pad.buttonId))) return true;
    m_pad->KeyEvent(pad);
    return true;
}

}  // namespace quarvel
