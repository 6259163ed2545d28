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

QRect pageWindowGeometry(const QSize& wanted, const QSize& minimum, const QRect& available, const QMargins& frame,
                         const QRect& over) {
    const QSize room = available.size().shrunkBy(frame).expandedTo(QSize(1, 1));
    const QSize size = wanted.expandedTo(minimum).boundedTo(room);
    QRect outer(QPoint(0, 0), size.grownBy(frame));
    outer.moveCenter(over.isValid() ? over.center() : available.center());
    if (outer.right() > available.right()) outer.moveRight(available.right());
    if (outer.bottom() > available.bottom()) outer.moveBottom(available.bottom());
    if (outer.left() < available.left()) outer.moveLeft(available.left());
    if (outer.top() < available.top()) outer.moveTop(available.top());
    return outer.marginsRemoved(frame);
}

}  // namespace quarvel
