#include "app/custom_window.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QStyleHints>
#include <QVBoxLayout>
#include <QWindow>

#include "console/console_settings.h"

namespace quarvel {

namespace {

// The background: the window's own views, pages, frames and labels. Anything
// else (buttons, sliders, lists, text views) is a control, even while it is
// disabled and lets the press through.
bool isBackground(const QWidget* w) {
    static const char* const kBackgroundKinds[] = {"QWidget", "QLabel", "QFrame", "QStackedWidget", "QTabWidget"};
    const char* kind = w->metaObject()->className();
    for (const char* k : kBackgroundKinds) {
        if (qstrcmp(kind, k) == 0) return true;
    }
    return false;
}

}  // namespace

CustomWindow::CustomWindow(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {
    // The name taskbars, Alt+Tab and the window manager's title bar show.
    setWindowTitle(QStringLiteral("QUARVEL Webcam Console"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void CustomWindow::setContentView(QWidget* view) {
    if (content_ == view) return;
    if (content_) layout()->removeWidget(content_);
    content_ = view;
    if (!view) return;
    layout()->addWidget(view);
    setFixedSize(view->size());
}

void CustomWindow::restorePosition() {
    const std::optional<QPoint> at = settings::windowPosition();
    if (!at) return;
    // At least the title bar's corner must be on a screen, or the window
    // could not be reached (a monitor that was unplugged since).
    const QRect corner(*at, QSize(100, 40));
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().contains(corner)) {
            move(*at);
            return;
        }
    }
}

void CustomWindow::savePosition() const { settings::rememberWindowPosition(pos()); }

// Presses that no control took arrive here: they drag the window once the
// pointer moves. The window manager moves it when it can; otherwise the
// window follows the pointer.
void CustomWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const QWidget* under = childAt(event->position().toPoint());
    if (under && !isBackground(under)) return QWidget::mousePressEvent(event);
    pressed_ = true;
    dragging_ = false;
    pressAt_ = event->globalPosition().toPoint();
    dragOffset_ = pressAt_ - frameGeometry().topLeft();
    event->accept();
}

bool CustomWindow::beginSystemMove() {
    QWindow* handle = windowHandle();
    return handle && handle->startSystemMove();
}

void CustomWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_ && !dragging_) return QWidget::mouseMoveEvent(event);
    const QPoint at = event->globalPosition().toPoint();
    if (pressed_) {
        // A window manager handed a drag after the button is up (a tap)
        // would keep the window on the pointer until the next click.
        if (!(event->buttons() & Qt::LeftButton)) {
            pressed_ = false;
            return QWidget::mouseMoveEvent(event);
        }
        if ((at - pressAt_).manhattanLength() < QGuiApplication::styleHints()->startDragDistance()) {
            event->accept();
            return;
        }
        pressed_ = false;
        if (beginSystemMove()) {
            event->accept();
            return;
        }
        dragging_ = true;
    }
    move(at - dragOffset_);
    event->accept();
}

void CustomWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_ && !dragging_) return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    dragging_ = false;
    event->accept();
}

}  // namespace quarvel
