// The PTZ presets under the pad: nine small numbered buttons, one for each
// preset of the connected camera, drawn filled when the preset is set.
//
// A click recalls the preset; a press held for 800 ms, or a right click,
// stores where the lens points now (the console asks before it replaces a
// preset that is set). The keyboard does the same with 1 ... 9 and
// Ctrl+1 ... Ctrl+9 (shortcuts.h).
//
// The buttons are the console's drawn buttons: they report their presses to
// the console controller like every other (identifiers 31 to 39), which
// hands them to this row.
#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "console/frames.h"

class QWidget;

namespace quarvel {

class LLCustomBtn;

// The identifiers of the preset buttons: preset n is kBtnPresetFirst + n - 1.
inline constexpr int32_t kBtnPresetFirst = 31;
inline constexpr int32_t kBtnPresetLast = 39;
inline constexpr int kPresetButtons = 9;
// How long a press lasts before it stores the preset.
inline constexpr int kPresetLongPressMs = 800;

// The preset of a button identifier (1 to 9), or none for another button.
std::optional<int> presetOfButton(int32_t buttonId);

// Where the row sits on the Camera tab: under the pad and its zoom buttons,
// and how far the settings below it moved down to make room (the heading
// and the picture sliders by the first, the switches and the two text
// buttons by the second).
inline constexpr NSRect kPresetRowFrame{70, 330, 248, 22};
inline constexpr double kSlidersDrop = 36;
inline constexpr double kSwitchesDrop = 30;

class PresetRow : public QObject {
    Q_DECLARE_TR_FUNCTIONS(PresetRow)

public:
    struct Actions {
        std::function<void(int)> recall;
        std::function<void(int)> store;
    };
    // Creates the nine buttons in `container`, reporting to `target` (the
    // console controller, for the drawn buttons' press reports).
    PresetRow(QWidget* container, QObject* target, Actions actions);

    LLCustomBtn* button(int n) const;
    // The looks: filled for a preset that is set; all greyed while there is
    // no camera to steer.
    void showSet(const std::array<bool, 9>& set);
    void setEnabled(bool enabled);

    // A preset button's press and release as the console hands them on: a
    // release before kPresetLongPressMs recalls, a press held that long
    // stores.
    void pressed(int n);
    void released(int n);

private:
    void longPressed();

    std::array<LLCustomBtn*, kPresetButtons> buttons_{};
    Actions actions_;
    QTimer longPress_;
    int pressedPreset_ = 0;
};

}  // namespace quarvel
