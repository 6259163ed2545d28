// Small operations on the console's drawn buttons that several panels share.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

namespace quarvel {

class LLCustomBtn;

// Gives the button the named picture as both backgrounds (setImage) and
// redraws it. Does nothing for a null button.
void showButtonImage(LLCustomBtn* button, const char* imageName);

// The same title and font in both looks, drawn in `normal` and, while the
// button is pressed or pointed at, in `pressed`. Does not redraw; does
// nothing for a null button.
void setButtonTitle(LLCustomBtn* button, const QString& title, const QFont& font, const QColor& normal,
                    const QColor& pressed);

}  // namespace quarvel
