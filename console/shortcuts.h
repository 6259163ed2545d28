// The console's keyboard shortcuts, besides the pad's keys (ptz_pad.h):
//
//   1 ... 9            recall a preset
//   Ctrl+1 ... Ctrl+9  store a preset
//   S                  take a still
//   R                  start or stop a recording
//   P                  switch the preview on or off
//   F11                the full-window preview on or off (Escape leaves it)
//
// They work in the console's window and in the advanced page it opens.
// While a text field has the focus (an address field, the advanced page's
// camera box) the digits, S, R and P are the field's, as are the pad's keys;
// Ctrl+digits and F11 always work.
#pragma once

#include <optional>
#include <span>

class QKeyEvent;
class QWidget;

namespace quarvel {

enum class ShortcutAction { RecallPreset, StorePreset, Still, Record, Preview, FullWindow, LeaveFullWindow };

struct Shortcut {
    ShortcutAction action;
    int preset = 0;  // 1 to 9 for the presets
};

// The shortcut a key press is; none for other keys, for releases and for the
// keyboard's auto-repeats. `typing`: a text field has the focus.
std::optional<Shortcut> ShortcutFromKey(const QKeyEvent& event, bool typing);

// A widget that takes typed text: a line edit or an editable text view, a
// spin box, an editable combo box (read-only ones are not).
bool IsTextField(const QWidget* widget);

// A control that moves with the arrow keys while it has the focus: a
// slider, a list or pop-up, the tabs, a spin box, a text view, a text the
// keys select in. The pad's arrows leave it the keys.
bool TakesArrowKeys(const QWidget* widget);
bool IsArrowKey(int key);

// The keys the About tab, the README and the man page list, the pad's
// included, in that order.
struct ShortcutDescription {
    const char* keys;
    const char* action;
};
std::span<const ShortcutDescription> shortcutDescriptions();

}  // namespace quarvel
