#include "controls/my_popop_button.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QToolTip>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QListView>
#include <QStandardItemModel>
#include <QPainter>

#include "controls/focus_mark.h"
#include "controls/images.h"
#include "controls/text_fit.h"
#include "diagnostics/log.h"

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

namespace {

// What screen readers learn of the pop-up: its name ("Camera"), that it is
// a pop-up list, and the camera it shows as its value; its action opens
// the list (the list itself is Qt's own).
class PopupAccessible : public QAccessibleWidget {
public:
    explicit PopupAccessible(MyPopopButton* p) : QAccessibleWidget(p, QAccessible::ComboBox) {}
    MyPopopButton* popup() const { return static_cast<MyPopopButton*>(object()); }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return popup()->shownTitle();
        if (t == QAccessible::Name && !widget()->accessibleName().isEmpty()) return widget()->accessibleName();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override {
        return QStringList{showMenuAction()} << QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == showMenuAction() || action == pressAction())
            popup()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* popupAccessible(const QString&, QObject* object) {
    if (auto* p = qobject_cast<MyPopopButton*>(object)) return new PopupAccessible(p);
    return nullptr;
}

}  // namespace

MyPopopButton::MyPopopButton(QWidget* parent) : QComboBox(parent) {
    static const bool factory = (QAccessible::installFactory(popupAccessible), true);
    (void)factory;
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
    if (index > 0 && !title.contains(QLatin1String("select")) && title != tr("No camera selected"))
        return tr("%1 connected").arg(title);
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
    platformLog("title:%s", (index >= 0 ? itemText(index) : QString()).toUtf8().constData());
    const QString fitted = fittedTitle();
    painter.setFont(titleFont());
    painter.setPen(Qt::white);
    // Centred on the field, lifted: a line taller than the font's own (a
    // Chinese name, drawn in a fallback font) stays inside the field.
    painter.drawText(QRectF(kTitleX, bounds.y() - kTitleLift, bounds.width(), bounds.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, fitted);
    if (showsFocusMark()) drawFocusRing(painter, bounds, 4);
}

QFont MyPopopButton::titleFont() {
    QFont f(QStringLiteral("BrandonText-Regular"));
    f.setPixelSize(kTitlePixelSize);
    return f;
}

QString MyPopopButton::fittedTitle() const {
    const QPixmap arrow = imageNamed("cbxdown.png");
    const double arrowLeft = width() - (arrow.isNull() ? 0 : arrow.deviceIndependentSize().width() + kArrowInset);
    // A name too long for the field ends in an ellipsis before the arrow
    // instead of running under it, after its last whole word.
    return elidedAtWord(shownTitle(), QFontMetricsF(titleFont()), arrowLeft - kTitleX - kArrowInset);
}

bool MyPopopButton::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // The whole title, where the field shows it cut.
        const QString whole = shownTitle();
        if (fittedTitle() != whole) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), whole, this);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QComboBox::event(event);
}

void MyPopopButton::focusInEvent(QFocusEvent* event) {
    focusMark_ = focusMarkAfter(event->reason(), focusMark_);
    QComboBox::focusInEvent(event);
    update();
}

void MyPopopButton::keyPressEvent(QKeyEvent* event) {
    if (!focusMark_) {
        focusMark_ = true;
        update();
    }
    QComboBox::keyPressEvent(event);
}

}  // namespace quarvel
