// Small operations on the page's controls, in the terms the page's logic uses
// (a button's state, a slider's integer value, a list's items selected by
// text). Every one of them does nothing for a null control: a layout that
// lacks a control simply skips the steps that address it.
#pragma once

#include <QString>

class QAbstractButton;
class QComboBox;
class QLabel;
class QSlider;
class QWidget;

namespace quarvel {

// Button state: 0 off, 1 on, -1 mixed (a check box that allows it). Any other
// non-zero value counts as on.
void setButtonState(QAbstractButton* button, int state);
int buttonState(const QAbstractButton* button);  // 0 for a null button
// Lets a check box take the mixed state.
void setAllowsMixedState(QAbstractButton* button, bool allow);
// A switch without its bevel (only its picture shows).
void setBordered(QAbstractButton* button, bool bordered);

// Programmatic changes of a slider (value, limits, range) never run its
// action: only the user's moves do.
void setSliderValue(QSlider* slider, int value);
// Shows a value read from the camera. The limits stay as they are (the
// camera's): a value outside them puts the knob at the nearest end, so that
// a move of the user's writes only values inside.
void showSliderValue(QSlider* slider, int value);
// The same for a slider with a value label: the label shows the camera's
// number, also one the knob cannot reach.
void showSliderValue(QSlider* slider, QLabel* label, int value);
// New minimum and maximum, the tick marks as they were; ignored when
// minimum > maximum.
void setSliderLimits(QSlider* slider, int minimum, int maximum);
int sliderValue(const QSlider* slider);  // 0 for a null slider
// Minimum, maximum and the number of tick marks (one per step when the count
// covers the range).
void setSliderRange(QSlider* slider, int minimum, int maximum, int tickMarks);
int sliderTickMarks(const QSlider* slider);  // as last set by setSliderRange

void setControlEnabled(QWidget* control, bool enabled);

// A label's text; numbers are written as "%d" writes them.
void setLabelText(QLabel* label, const QString& text);
void setLabelNumber(QLabel* label, int value);

// Pop-up lists and combo boxes.
void removeAllItems(QComboBox* list);
void addItem(QComboBox* list, const QString& text);
int itemCount(const QComboBox* list);  // 0 for a null list
// Adds the decimal texts from `from` down to `to`, one item each.
void addDescendingValues(QComboBox* list, int from, int to);
// Selects the item whose text is `value` written with "%d"; with no such item
// nothing is selected and the list shows the value greyed (its placeholder).
void selectValue(QComboBox* list, int value);
void selectItemAt(QComboBox* list, int index);
// The leading decimal integer of a list text, 0 when there is none.
int leadingInteger(const QString& text);

}  // namespace quarvel
