// Small operations on the console's drawn buttons and value labels that
// several panels share.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include "console/frames.h"

class QLabel;

namespace quarvel {

class LLCustomBtn;

// Gives the button the named picture as both backgrounds (setImage) and
// redraws it. Does nothing for a null button.
void showButtonImage(LLCustomBtn* button, const char* imageName);

// A switch of the About tab: its position (state and picture) and its name
// for screen readers, "NAME: on" or "NAME: off". Nothing for a null button.
void showAboutSwitch(LLCustomBtn* button, bool on, const QString& name);
// The status line of a section of the About tab: grey, a problem in red.
void showSectionStatus(QLabel* label, const QString& text, bool problem);

// The same title and font in both looks, drawn in `normal` and, while the
// button is pressed or pointed at, in `pressed`. Does not redraw; does
// nothing for a null button.
void setButtonTitle(LLCustomBtn* button, const QString& title, const QFont& font, const QColor& normal,
                    const QColor& pressed);

// The value label of a slider (the picture sliders', the volume's): the
// value in the label's colour on a light rounded ground with a navy edge,
// so that it reads on the navy knob it overlaps and over the live picture
// alike.
void styleValueLabel(QLabel* label);
// Shows `value` in the label at `frame` (bottom-left, as setFrame takes
// it), widened about its middle where the digits need more room.
void showValueLabel(QLabel* label, const NSRect& frame, int value);

}  // namespace quarvel
