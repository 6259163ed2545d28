#include "advanced_page/page_alert.h"

#include <QMessageBox>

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
    return box.exec() == QMessageBox::Ok ? 1 : 0;
}

}  // namespace

void setPageAlertHandler(PageAlertHandler h) { handler() = std::move(h); }

int32_t pageAlert(const QString& title, const QString& message, int32_t withCancel) {
    return handler() ? handler()(title, message, withCancel) : messageBox(title, message, withCancel);
}

}  // namespace quarvel
