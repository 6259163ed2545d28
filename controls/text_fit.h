// Texts fitted to the room a control gives them.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>

class QLabel;
class QWidget;

namespace quarvel {

// `text` when it fits `width`; else cut after the last whole word that
// fits, with an ellipsis ("QUARVEL Pelo8 (demo)…"). A first word wider than
// the room is cut within it. Whoever shows a cut text gives the whole one
// too (a tooltip).
QString elidedAtWord(const QString& text, const QFontMetricsF& metrics, qreal width);

// A control's text in a fixed frame (a label, a drawn button's title): the
// text as it fits `width` in `font`, and while it is cut, the whole text is
// the control's tooltip (a tooltip of the control's own is kept while the
// text fits, and comes back when it fits again).
QString fittedText(QWidget* control, const QString& text, const QFont& font, qreal width);

// Shows `text` in a one-line label as it fits the label's width, again
// whenever the label's size or font changes; a word-wrapped label shows it
// whole.
void setFittedText(QLabel* label, const QString& text);

}  // namespace quarvel
