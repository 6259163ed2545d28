/*
 * Works out where a window goes on the screen, keeps its size between runs, and passes wheel turns
 * from controls without the focus to their scroll area. Both geometry functions take the same
 * path: frameOfSize settles the size with the frame, the caller positions that rectangle, and
 * inside pushes it into the area and strips the frame again. The two event filters are children of
 * the widget they serve, so Qt deletes them with it.
 */
#include "advanced_page/page_window.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QWindow>
#include <QVariant>
#include <QWheelEvent>
#include <cstdlib>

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
    // The minimum is applied before the room, so a small area wins over it. An area of 1920x1040
    // with margins of 1, 30, 1 and 1 (left, top, right, bottom) leaves 1918x1009: wanted 2000x600
    // with minimum 800x700 becomes 1918x700, and 1920x731 with its frame.
    const QSize size = wanted.expandedTo(minimum).boundedTo(room);
    return QRect(QPoint(0, 0), size.grownBy(frame));
}

QRect inside(QRect outer, const QRect& available, const QMargins& frame) {
    // Left and top are corrected last, so a frame larger than the area keeps its top left corner
    // inside. In an area 1920 wide from 0, a frame 800 wide at x 1500 has its right edge at 2299;
    // moved back to 1919, it starts at 1120.
    if (outer.right() > available.right()) outer.moveRight(available.right());
    if (outer.bottom() > available.bottom()) outer.moveBottom(available.bottom());
    if (outer.left() < available.left()) outer.moveLeft(available.left());
    if (outer.top() < available.top()) outer.moveTop(available.top());
    return outer.marginsRemoved(frame);
}

}  // namespace

namespace {

class WheelScrollsArea : public QObject {
public:
    WheelScrollsArea(QScrollArea* area, bool onlyWhileItScrolls)
        : QObject(area), area_(area), onlyWhileItScrolls_(onlyWhileItScrolls) {
        const QList<QWidget*> inside = area->widget()->findChildren<QWidget*>();
        for (QWidget* w : inside) {
            if (!qobject_cast<QAbstractSlider*>(w) && !qobject_cast<QComboBox*>(w) &&
                !qobject_cast<QAbstractSpinBox*>(w))
                continue;
            // A scroll bar inside (a page of its own that scrolls, the About
            // tab's) is its page's: the wheel over that page scrolls it.
            if (qobject_cast<QScrollBar*>(w)) continue;
            // Wheel focus would give the control the focus before it is asked.
            if (w->focusPolicy() == Qt::WheelFocus) w->setFocusPolicy(Qt::StrongFocus);
            w->installEventFilter(this);
        }
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel) return false;
        auto* w = static_cast<QWidget*>(watched);
        if (w->hasFocus()) return false;
        auto* wheel = static_cast<QWheelEvent*>(event);
        const bool sideways = std::abs(wheel->angleDelta().x()) > std::abs(wheel->angleDelta().y());
        QScrollBar* bar = sideways ? area_->horizontalScrollBar() : area_->verticalScrollBar();
        if (onlyWhileItScrolls_ && bar->maximum() == bar->minimum()) return false;
        // The constructor leaves scroll bars unfiltered, so this does not come back here;
        // returning true then keeps the turn from the control.
        QCoreApplication::sendEvent(bar, event);
        return true;
    }

private:
    QScrollArea* area_;
    bool onlyWhileItScrolls_;
};

}  // namespace

namespace {

class FrameOnScreen : public QObject {
public:
    FrameOnScreen(QWidget* window, QWindow* handle) : QObject(window), window_(window) {
        handle->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* handle = qobject_cast<QWindow*>(watched);
        // Hiding a window can send an expose event too, hence the isExposed check. The filter then
        // goes, so the fit is tried once.
        if (event->type() != QEvent::Expose || !handle || !handle->isExposed()) return false;
        handle->removeEventFilter(this);
        // Runs from the event loop, after this event is handled; with `this` as context the call
        // is dropped if the window is gone by then.
        QTimer::singleShot(0, this, [this] { fit(); });
        return false;
    }

private:
    void fit() {
        QScreen* screen = window_->screen();
        QWindow* handle = window_->windowHandle();
        if (!screen || !handle) return;
        const QRect available = screen->availableGeometry();
        if (available.contains(window_->frameGeometry())) return;
        const QMargins frame = handle->frameMargins();
        const QRect place = windowGeometryAt(window_->size(), window_->minimumSize(), available, frame,
                                             window_->frameGeometry().topLeft());
        window_->resize(place.size());
        // resize() takes the size without the frame but move() the frame's corner: a place at (1,
        // 30) with margins 1 and 30 moves to (0, 0).
        window_->move(place.topLeft() - QPoint(frame.left(), frame.top()));
    }
    QWidget* window_;
};

}  // namespace

void keepFrameOnScreen(QWidget* window) {
    // The native window must exist already; without a handle nothing is installed.
    if (window && window->windowHandle()) new FrameOnScreen(window, window->windowHandle());
}

void wheelScrollsArea(QScrollArea* area, bool onlyWhileItScrolls) {
    if (area && area->widget()) new WheelScrollsArea(area, onlyWhileItScrolls);
}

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
