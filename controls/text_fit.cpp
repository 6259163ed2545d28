#include "controls/text_fit.h"

#include <QEvent>
#include <QLabel>
#include <QVariant>

namespace quarvel {

namespace {

// The tooltip the control had before a cut text took it over.
constexpr char kOwnTip[] = "quarvelOwnToolTip";
// The whole text of a fitted label, and the text it was given to show.
constexpr char kWholeText[] = "quarvelWholeText";
constexpr char kShownText[] = "quarvelShownText";

void fitLabel(QLabel* label) {
    const QString whole = label->property(kWholeText).toString();
    const QString shown =
        label->wordWrap() ? whole : fittedText(label, whole, label->font(), label->contentsRect().width());
    label->setProperty(kShownText, shown);
    label->setText(shown);
}

// Fits the label again when its room or its font changes.
class LabelFit : public QObject {
public:
    explicit LabelFit(QLabel* label) : QObject(label) {
        setObjectName(QStringLiteral("quarvelLabelFit"));
        label->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Resize && event->type() != QEvent::FontChange) return false;
        // None while the label is being destroyed (a QWidget by then).
        auto* label = qobject_cast<QLabel*>(watched);
        if (!label) return false;
        // A text the label was given since (a value) is not this one's.
        if (label->property(kShownText).toString() == label->text()) fitLabel(label);
        return false;
    }
};

}  // namespace

QString elidedAtWord(const QString& text, const QFontMetricsF& metrics, qreal width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    const QString ellipsis(QChar(0x2026));
    for (qsizetype end = text.lastIndexOf(QLatin1Char(' ')); end > 0; end = text.lastIndexOf(QLatin1Char(' '), end - 1)) {
        const QString cut = text.left(end).trimmed() + ellipsis;
        if (!text.left(end).trimmed().isEmpty() && metrics.horizontalAdvance(cut) <= width) return cut;
    }
    return metrics.elidedText(text, Qt::ElideRight, width);
}

QString fittedText(QWidget* control, const QString& text, const QFont& font, qreal width) {
    const QString shown = elidedAtWord(text, QFontMetricsF(font), width);
    const bool cut = shown != text;
    const QVariant own = control->property(kOwnTip);
    if (cut) {
        if (!own.isValid()) control->setProperty(kOwnTip, control->toolTip());
        if (control->toolTip() != text) control->setToolTip(text);
    } else if (own.isValid()) {
        control->setToolTip(own.toString());
        control->setProperty(kOwnTip, QVariant());
    }
    return shown;
}

void setFittedText(QLabel* label, const QString& text) {
    if (!label) return;
    label->setProperty(kWholeText, text);
    if (!label->findChild<LabelFit*>(QStringLiteral("quarvelLabelFit"), Qt::FindDirectChildrenOnly))
        new LabelFit(label);
    fitLabel(label);
}

}  // namespace quarvel
