// The console's focus mark: where the keyboard's focus is, drawn by the
// console's own controls in its colours (an orange line with a navy one
// inside it, readable on the white panels, the navy buttons and the orange
// switches alike).
//
// As on the web's :focus-visible, a control shows it when the keyboard
// brought the focus there (Tab, Shift+Tab, a shortcut) or is used on it,
// not when a click did.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace quarvel {

inline const QColor kFocusMarkColor(255, 127, 39);

// Whether a control shows its mark once it takes the focus for `reason`;
// activating the window again (or the program moving the focus) keeps what
// it showed before, `shown`.
bool focusMarkAfter(Qt::FocusReason reason, bool shown);

// A ring just inside `rect`, its corners rounded by `radius`.
void drawFocusRing(QPainter& painter, const QRectF& rect, qreal radius);

// The same line along the edge of a picture's shape (a pad segment, a round
// button, a switch), the picture drawn at `target`.
void drawFocusOutline(QPainter& painter, const QPixmap& picture, const QRectF& target);

}  // namespace quarvel
