/*
 * Sets pictures, titles, colours and geometry on widgets that the callers own; nothing is kept
 * here between calls. Each function returns at once for a null widget. A picture change goes
 * through showButtonImage, which also asks for the redraw, while a title change leaves that to the
 * caller.
 */
#include "console/button_looks.h"

#include <QCoreApplication>
#include <QLabel>
#include <algorithm>

#include "controls/images.h"
#include "controls/ll_custom_btn.h"

namespace quarvel {

void showButtonImage(LLCustomBtn* b, const char* imageName) {
    if (!b) return;
    b->setImage(imageNamed(QString::fromLatin1(imageName)));
    b->update();
}

void showAboutSwitch(LLCustomBtn* b, bool on, const QString& name) {
    if (!b) return;
    b->setState(on ? 1 : 0);
    showButtonImage(b, on ? "on.png" : "off.png");
    // The name is filled in after the translation, so a language may place %1 where its grammar
    // wants it.
    b->setAccessibleName((on ? QCoreApplication::translate("quarvel::Switch", "%1: on")
                             : QCoreApplication::translate("quarvel::Switch", "%1: off"))
                             .arg(name));
}

void showSectionStatus(QLabel* label, const QString& text, bool problem) {
    if (!label) return;
    label->setText(text);
    label->setStyleSheet(problem ? QStringLiteral("color: rgb(214, 60, 40);") : QStringLiteral("color: rgb(90, 102, 115);"));
}

void setButtonTitle(LLCustomBtn* b, const QString& title, const QFont& font, const QColor& normal,
                    const QColor& pressed) {
    if (!b) return;
    b->setDefaultTitle(title);
    b->setSelectedTitle(title);
    b->setDefaultFont(font);
    b->setSelectedFont(font);
    b->setDefaultTitleColor(normal);
    b->setSelectedTitleColor(pressed);
}

void styleValueLabel(QLabel* label) {
    if (!label) return;
    // Read before the style sheet below fixes the text colour: a palette colour set later would
    // not show.
    const QColor text = label->palette().color(QPalette::WindowText);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(255, 255, 255, 240); "
                                        "border: 1px solid rgb(9, 33, 57); border-radius: 6px; }")
                             .arg(text.name()));
}

void showValueLabel(QLabel* label, const NSRect& frame, int value) {
    if (!label) return;
    const QString digits = QString::number(value);
    label->setText(digits);
    // Room for the digits inside the label's edge.
    const double wide = std::max(frame.width, double(label->fontMetrics().horizontalAdvance(digits) + 4));
    // Half the extra width goes to each side: x 100, width 20 and a needed 30 give x 95, so the
    // middle stays at 110.
    setFrame(label, {frame.x - (wide - frame.width) / 2, frame.y, wide, frame.height});
    label->show();
    label->raise();  // over the slider it overlaps
}

}  // namespace quarvel
