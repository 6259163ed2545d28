/*
 * Maps key presses to the console's actions and carries them out. ShortcutFromKey looks only at
 * the event and at whether the user is typing, and changes nothing; runShortcut acts on its result
 * and tells whether the key was used. IsTextField and TakesArrowKeys tell which widgets need keys
 * for themselves. The list of descriptions is separate from the mapping and also names the arrows,
 * zoom and Home, for which ShortcutFromKey returns nothing, so a changed shortcut has to be
 * changed in both.
 */
#include "console/shortcuts.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextEdit>

#include "console/full_window_preview.h"
#include "console/my_view_controller.h"

namespace quarvel {

namespace {

// QT_TRANSLATE_NOOP only marks a text for translation: the table holds the source text, to be
// translated under the context quarvel::Shortcuts when shown.
constexpr ShortcutDescription kDescriptions[] = {
    {"\u2190 \u2192 \u2191 \u2193", QT_TRANSLATE_NOOP("quarvel::Shortcuts", "Pan and tilt; hold to keep moving")},
    {"+  \u2212", QT_TRANSLATE_NOOP("quarvel::Shortcuts", "Zoom in and out")},
    {QT_TRANSLATE_NOOP("quarvel::Shortcuts", "Home"), QT_TRANSLATE_NOOP("quarvel::Shortcuts", "Centre the lens")},
    {"1 \u2026 9", QT_TRANSLATE_NOOP("quarvel::Shortcuts", "Go to a preset")},
    {QT_TRANSLATE_NOOP("quarvel::Shortcuts", "Ctrl+1 \u2026 Ctrl+9"),
     QT_TRANSLATE_NOOP("quarvel::Shortcuts", "Store the lens position as a preset")},
    {"S", QT_TRANSLATE_NOOP("quarvel::Shortcuts", "Take a still")},
    {"R", QT_TRANSLATE_NOOP("quarvel::Shortcuts", "Start or stop a recording")},
    {"P", QT_TRANSLATE_NOOP("quarvel::Shortcuts", "Switch the preview on or off")},
    {"F11", QT_TRANSLATE_NOOP("quarvel::Shortcuts", "Full-window preview; Esc leaves it")},
};

// Qt numbers its digit keys in sequence, so Key_7 - Key_0 gives 7. Key_0 is left out because
// presets start at 1.
std::optional<int> digitOf(int key) {
    if (key >= Qt::Key_1 && key <= Qt::Key_9) return key - Qt::Key_0;
    return std::nullopt;
}

}  // namespace

std::span<const ShortcutDescription> shortcutDescriptions() { return kDescriptions; }

std::optional<Shortcut> ShortcutFromKey(const QKeyEvent& event, bool typing) {
    // Without the auto-repeat test, holding R would start and stop recordings over and over.
    if (event.type() != QEvent::KeyPress || event.isAutoRepeat()) return std::nullopt;
    // The keypad's digits are digits.
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    const int key = event.key();
    const bool other = mods & (Qt::AltModifier | Qt::MetaModifier);
    if (other) return std::nullopt;

    // These two come before the test of `typing`, so they work from a text field too. F11 allows
    // Shift, while Escape must come without modifiers.
    if (key == Qt::Key_F11 && !(mods & Qt::ControlModifier)) return Shortcut{ShortcutAction::FullWindow};
    if (key == Qt::Key_Escape && mods == Qt::NoModifier) return Shortcut{ShortcutAction::LeaveFullWindow};
    const std::optional<int> digit = digitOf(key);
    // Layouts that type their digits with Shift (French, Belgian) report
    // Shift+1 as 1; elsewhere Shift makes the digit another key ("!").
    const Qt::KeyboardModifiers digitMods = mods & ~Qt::ShiftModifier;
    // Also ahead of the test of `typing`: Ctrl+3 in a text field stores preset 3, while a plain 3
    // there is left to the field.
    if (digit && digitMods == Qt::ControlModifier) return Shortcut{ShortcutAction::StorePreset, *digit};
    // From here on Ctrl rules a key out, so Ctrl+S does not take a still.
    if (typing || (mods & Qt::ControlModifier)) return std::nullopt;
    if (digit && digitMods == Qt::NoModifier) return Shortcut{ShortcutAction::RecallPreset, *digit};
    // The letters with or without Shift (Caps Lock gives either).
    switch (key) {
        case Qt::Key_S: return Shortcut{ShortcutAction::Still};
        case Qt::Key_R: return Shortcut{ShortcutAction::Record};
        case Qt::Key_P: return Shortcut{ShortcutAction::Preview};
        default: return std::nullopt;
    }
}

// A read-only field does not count, since letters and digits type nothing there. Spin boxes and
// key sequence fields count without that test.
bool IsTextField(const QWidget* w) {
    if (!w) return false;
    if (auto* line = qobject_cast<const QLineEdit*>(w)) return !line->isReadOnly();
    if (auto* text = qobject_cast<const QTextEdit*>(w)) return !text->isReadOnly();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->isReadOnly();
    if (auto* box = qobject_cast<const QComboBox*>(w)) return box->isEditable();
    return qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QKeySequenceEdit*>(w);
}

// Wider than IsTextField: read-only texts and combo boxes that cannot be edited count too, because
// the arrows still move a cursor or a choice in them.
bool TakesArrowKeys(const QWidget* w) {
    if (!w) return false;
    // A text the keys select in (the address players open): the arrows move
    // its cursor, with Shift its selection.
    if (auto* label = qobject_cast<const QLabel*>(w))
        return label->textInteractionFlags() & Qt::TextSelectableByKeyboard;
    return qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QTabBar*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w);
}

bool IsArrowKey(int key) {
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

// False means the key was not used, as with Escape while the full-window preview is off.
bool MyViewController::runShortcut(const Shortcut& s) {
    switch (s.action) {
        case ShortcutAction::RecallPreset: recallPreset(s.preset); return true;
        case ShortcutAction::StorePreset: storePreset(s.preset); return true;
        case ShortcutAction::Still: OnSnap(m_btnSnap()); return true;
        case ShortcutAction::Record: OnRecord(m_btnRecord()); return true;
        case ShortcutAction::Preview:
            // As the switch does, where it can be pressed: while a camera
            // is connected.
            if (m_btnPreview() && m_btnPreview()->isVisible()) OnPreview(m_btnPreview());
            return true;
        case ShortcutAction::FullWindow: fullWindowPreview().toggle(); return true;
        case ShortcutAction::LeaveFullWindow:
            if (!fullWindowPreview().isOn()) return false;
            fullWindowPreview().leave();
            return true;
    }
    return false;
}

}  // namespace quarvel
