#include "advanced_page/page_alert.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

namespace quarvel {

namespace {

PageAlertHandler& handler() {
    static PageAlertHandler h;
    return h;
}

int32_t messageBox(const QString& title, const QString& message, int32_t withCancel) {
    QMessageBox box(QMessageBox::NoIcon, title, message,
                    withCancel == 1 ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    fitAlertToText(box);
    return box.exec() == QMessageBox::Ok ? 1 : 0;
}

}  // namespace

void fitAlertToText(QMessageBox& box) {
    // The widest a label may grow: two thirds of the screen, and never so
    // wide that a line is hard to read.
    const QScreen* screen = box.screen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 1024;
    const int cap = std::min(screenWidth * 2 / 3, 600);
    for (QLabel* label : box.findChildren<QLabel*>()) {
        const QString text = label->text();
        if (text.isEmpty()) continue;
        int natural = 0;
        if (label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(text)) {
            const QFontMetrics fm(label->font());
            for (const QString& line : text.split(QLatin1Char('\n'))) natural = std::max(natural, fm.horizontalAdvance(line));
        } else {
            QTextDocument doc;
            doc.setDefaultFont(label->font());
            doc.setDocumentMargin(0);
            doc.setHtml(text);
            natural = static_cast<int>(std::ceil(doc.idealWidth()));
        }
        // One pixel more than the text: a label exactly as wide may still
        // break its last word.
        label->setMinimumWidth(std::min(natural + 1, cap));
    }
}

void setPageAlertHandler(PageAlertHandler h) { handler() = std::move(h); }

int32_t pageAlert(const QString& title, const QString& message, int32_t withCancel) {
    return handler() ? handler()(title, message, withCancel) : messageBox(title, message, withCancel);
}

}  // namespace quarvel
