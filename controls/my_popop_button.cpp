#include "controls/my_popop_button.h"

#include <QFontMetricsF>
#include <QListView>
#include <QStandardItemModel>
#include <QPainter>

#include "controls/images.h"
#include "usb/log.h"

namespace quarvel {

namespace {

const QColor kFieldColor(9, 33, 57, 128);
// The arrow's distance from the right edge, the title's from the left, and the
// title's lift above the vertical centre.
constexpr double kArrowInset = 4;
constexpr double kTitleX = 10;
constexpr double kTitleLift = 3;
constexpr int kTitlePixelSize = 12;

}  // namespace

MyPopopButton::MyPopopButton(QWidget* parent) : QComboBox(parent) {
    QAbstractItemModel* items = model();
    connect(items, &QAbstractItemModel::rowsInserted, this, &MyPopopButton::hideTitleItem);
    connect(items, &QAbstractItemModel::rowsRemoved, this, &MyPopopButton::hideTitleItem);
    connect(items, &QAbstractItemModel::rowsMoved, this, &MyPopopButton::hideTitleItem);
    connect(items, &QAbstractItemModel::modelReset, this, &MyPopopButton::hideTitleItem);
}

void MyPopopButton::hideTitleItem() {
    auto* items = qobject_cast<QStandardItemModel*>(model());
    auto* list = qobject_cast<QListView*>(view());
    for (int row = 0; row < count(); ++row) {
        const bool title = row == 0;
        if (list)
            list->setRowHidden(row, title);
        if (QStandardItem* item = items ? items->item(row) : nullptr) {
            const Qt::ItemFlags choice = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            item->setFlags(title ? item->flags() & ~choice : item->flags() | choice);
        }
    }
}

QString MyPopopButton::shownTitle(int index, const QString& title) {
    // Item 0 is a placeholder; an entry such as "No camera selected" is no
    // camera; with no item chosen there is nothing to call connected.
    if (index > 0 && !title.contains(QLatin1String("select")))
        return title + QLatin1String(" connected");
    return title;
}

QString MyPopopButton::shownTitle() const {
    const int index = currentIndex();
    return shownTitle(index, index >= 0 ? itemText(index) : QString());
}

void MyPopopButton::paintEvent(QPaintEvent*) {
    // Laid out on the whole field, whatever part of it is repainted.
    const QRectF bounds(rect());
    QPainter painter(this);
    painter.fillRect(bounds, kFieldColor);

    const QPixmap arrow = imageNamed("cbxdown.png");
    double arrowLeft = bounds.x() + bounds.width();
    if (!arrow.isNull()) {
        const QSizeF size = arrow.deviceIndependentSize();
        arrowLeft -= size.width() + kArrowInset;
        painter.drawPixmap(QPointF(arrowLeft, bounds.y() + (bounds.height() - size.height()) / 2), arrow);
    }

    const int index = currentIndex();
    const QString title = index >= 0 ? itemText(index) : QString();
    platformLog("title:%s", title.toUtf8().constData());
    const QString shown = shownTitle(index, title);

    const double t = QFontMetricsF(font()).height();
    QFont titleFont(QStringLiteral("BrandonText-Regular"));
    titleFont.setPixelSize(kTitlePixelSize);
    painter.setFont(titleFont);
    painter.setPen(Qt::white);
    // A name too long for the field ends in an ellipsis before the arrow
    // instead of running under it.
    const double room = arrowLeft - kTitleX - kArrowInset;
    const QString fitted = QFontMetricsF(titleFont).elidedText(shown, Qt::ElideRight, room);
    painter.drawText(QRectF(kTitleX, bounds.y() + (bounds.height() - t) / 2 - kTitleLift, bounds.width(), t),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, fitted);
}

}  // namespace quarvel
