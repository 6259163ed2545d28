// Texts fitted to the room a control gives them.
#pragma once

#include <QFontMetricsF>
#include <QString>

namespace quarvel {

// `text` when it fits `width`; else cut after the last whole word that
// fits, with an ellipsis ("QUARVEL Pelo8 (demo)…"). A first word wider than
// the room is cut within it. Whoever shows a cut text gives the whole one
// too (a tooltip).
QString elidedAtWord(const QString& text, const QFontMetricsF& metrics, qreal width);

}  // namespace quarvel
