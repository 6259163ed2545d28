#include "advanced_page/page_window.h"

#include <QSettings>
#include <QVariant>

namespace quarvel {

namespace {

constexpr char kSizeKey[] = "advancedPage/size";

// The console's settings file, shared with its other window state.
struct ConsoleSettings : QSettings {
    ConsoleSettings()
        : QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("quarvel"),
                    QStringLiteral("quarvel-console")) {}
};

}  // namespace

QSize savedPageSize() {
    const QSize size = ConsoleSettings().value(kSizeKey).toSize();
    return size.isValid() && !size.isEmpty() ? size : QSize();
}

void savePageSize(const QSize& size) {
    if (size.isValid() && !size.isEmpty()) ConsoleSettings().setValue(kSizeKey, size);
}

void clearSavedPageSize() { ConsoleSettings().remove(kSizeKey); }

namespace {

// The frame's rectangle at the size wanted within the area's room, with its
// top left corner at (0, 0).
QRect frameOfSize(const QSize& wanted, const QSize& minimum, const QRect& available, const QMargins& frame) {
    const QSize room = available.size().shrunkBy(frame).expandedTo(QSize(1, 1));
    const QSize size = wanted.expandedTo(minimum).boundedTo(room);
    return QRect(QPoint(0, 0), size.grownBy(frame));
}

QRect inside(QRect outer, const QRect& available, const QMargins& frame) {
    if (outer.right() > available.right()) outer.moveRight(available.right());
    if (outer.bottom() > available.bottom()) outer.moveBottom(available.bottom());
    if (outer.left() < available.left()) outer.moveLeft(available.left());
    if (outer.top() < available.top()) outer.moveTop(available.top());
    return outer.marginsRemoved(frame);
}

}  // namespace

QRect pageWindowGeometry(const QSize& wanted, const QSize& minimum, const QRect& available, const QMargins& frame,
                         const QRect& over) {
    QRect outer = frameOfSize(wanted, minimum, available, frame);
    outer.moveCenter(over.isValid() ? over.center() : available.center());
    return inside(outer, available, frame);
}

QRect windowGeometryAt(const QSize& wanted, const QSize& minimum, const QRect& available, const QMargins& frame,
                       const QPoint& frameTopLeft) {
    QRect outer = frameOfSize(wanted, minimum, available, frame);
    outer.moveTopLeft(frameTopLeft);
    return inside(outer, available, frame);
}

}  // namespace quarvel
