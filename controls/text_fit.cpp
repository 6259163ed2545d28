#include "controls/text_fit.h"

namespace quarvel {

QString elidedAtWord(const QString& text, const QFontMetricsF& metrics, qreal width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    const QString ellipsis(QChar(0x2026));
    for (qsizetype end = text.lastIndexOf(QLatin1Char(' ')); end > 0; end = text.lastIndexOf(QLatin1Char(' '), end - 1)) {
        const QString cut = text.left(end).trimmed() + ellipsis;
        if (!text.left(end).trimmed().isEmpty() && metrics.horizontalAdvance(cut) <= width) return cut;
    }
    return metrics.elidedText(text, Qt::ElideRight, width);
}

}  // namespace quarvel
