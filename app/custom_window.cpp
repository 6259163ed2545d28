#include "app/custom_window.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <climits>

#include "advanced_page/page_window.h"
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

// The least the window shrinks to when the user makes it smaller; room for
// a title bar the window manager has not reported yet.
constexpr QSize kLeastWindowSize(480, 320);
constexpr int kTitleBarReserve = 32;

}  // namespace

CustomWindow::CustomWindow(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {
    // The name taskbars, Alt+Tab and the window manager's title bar show.
    setWindowTitle(tr("QUARVEL Webcam Console"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("windowScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // The keys are the view's: the scroll area itself never takes the focus.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidgetResizable(false);
    // The scroll bars in the console's colours (on the bars alone: a style
    // sheet on the area would reach the view's own controls).
    const QString bars = QStringLiteral(
        "QScrollBar { background: rgb(227, 232, 238); border: none; margin: 0; }"
        "QScrollBar:vertical { width: 12px; } QScrollBar:horizontal { height: 12px; }"
        "QScrollBar::handle { background: rgb(9, 33, 57); border-radius: 4px; margin: 2px; }"
        "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: rgb(255, 127, 39); }"
        "QScrollBar::handle:vertical { min-height: 32px; } QScrollBar::handle:horizontal { min-width: 32px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }");
    scroll_->verticalScrollBar()->setStyleSheet(bars);
    scroll_->horizontalScrollBar()->setStyleSheet(bars);
    layout->addWidget(scroll_);
    // A control that takes the focus (Tab, a shortcut, a click half in
    // sight) is scrolled into sight.
    focusFollower_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (content_ && now && now != content_ && content_->isAncestorOf(now)) scroll_->ensureWidgetVisible(now, 8, 8);
    });
}

// The view's controls go with the widget's own end, moving the focus as
// they go: the window no longer follows it by then.
CustomWindow::~CustomWindow() { disconnect(focusFollower_); }

void CustomWindow::setContentView(QWidget* view) {
    if (content_ == view) return;
    if (content_) scroll_->takeWidget();
    content_ = view;
    if (!view) return;
    const QSize size = view->size();
    scroll_->setWidget(view);
    view->setFixedSize(size);
    // On a screen where the view scrolls, the wheel over a slider or list
    // the user has not picked scrolls it rather than retuning the camera.
    wheelScrollsArea(scroll_, true);
    setMaximumSize(size);
    setMinimumSize(size.boundedTo(kLeastWindowSize));
    resize(size);
    if (placed_) fitToScreen();
}

QRect CustomWindow::visibleContent() const {
    if (!content_) return {};
    const QRect view(content_->mapFrom(scroll_->viewport(), QPoint(0, 0)), scroll_->viewport()->size());
    return view.intersected(content_->rect());
}

QMargins CustomWindow::frameOrReserve() const {
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    // Once shown, a window without a frame has none (no window manager).
    if (!frame.isNull() || frameKnown_) return frame;
    return QMargins(0, kTitleBarReserve, 0, 0);
}

QSize CustomWindow::wantedSize(const QRect& available, const QMargins& frame) {
    if (!content_) return size();
    // Where the view scrolls one way, its scroll bar takes room the other
    // way: the window gets that room, where there is some, rather than a
    // second scroll bar.
    const QSize content = content_->size();
    const QSize room = available.size().shrunkBy(frame);
    const int bar = scroll_->verticalScrollBar()->sizeHint().width();
    QSize wanted = content;
    if (content.height() > room.height()) wanted.rwidth() += bar;
    if (content.width() > room.width()) wanted.rheight() += bar;
    setMaximumSize(wanted);
    return wanted;
}

void CustomWindow::placeAt(QScreen* screen, const QPoint& frameTopLeft) {
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    const QSize wanted = wantedSize(available, frameOrReserve());
    const QRect place = windowGeometryAt(wanted, minimumSize(), available, frameOrReserve(), frameTopLeft);
    if (place.size() != size()) resize(place.size());
    // The window's position is its frame's corner.
    const QPoint corner = place.topLeft() - QPoint(frameOrReserve().left(), frameOrReserve().top());
    if (corner != pos()) move(corner);
}

void CustomWindow::fitToScreen() {
    QScreen* on = screen();
    if (QScreen* at = QGuiApplication::screenAt(frameGeometry().center())) on = at;
    placeAt(on, frameGeometry().topLeft());
}

void CustomWindow::restorePosition() {
    const std::optional<QPoint> at = settings::windowPosition();
    if (!at) return;
    // A monitor unplugged since leaves the window on the nearest screen.
    QScreen* screen = QGuiApplication::screenAt(*at);
    if (!screen) {
        int nearest = INT_MAX;
        for (QScreen* s : QGuiApplication::screens()) {
            const QRect r = s->availableGeometry();
            const QPoint closest(std::clamp(at->x(), r.left(), r.right()), std::clamp(at->y(), r.top(), r.bottom()));
            const int d = (closest - *at).manhattanLength();
            if (d < nearest) {
                nearest = d;
                screen = s;
            }
        }
    }
    placeAt(screen, *at);
    positionKept_ = true;
}

void CustomWindow::savePosition() const { settings::rememberWindowPosition(pos()); }

void CustomWindow::setVisible(bool visible) {
    if (visible && !placed_ && isWindow()) {
        placed_ = true;
        if (positionKept_) {
            fitToScreen();
        } else {
            // The first start: in the middle of the screen's available area.
            QScreen* on = screen() ? screen() : QGuiApplication::primaryScreen();
            if (on) {
                const QMargins frame = frameOrReserve();
                const QSize wanted = wantedSize(on->availableGeometry(), frame);
                const QRect place =
                    pageWindowGeometry(wanted, minimumSize(), on->availableGeometry(), frame, QRect());
                resize(place.size());
                move(place.topLeft() - QPoint(frame.left(), frame.top()));
            }
        }
    }
    QWidget::setVisible(visible);
    if (visible && windowHandle()) {
        windowHandle()->removeEventFilter(this);
        windowHandle()->installEventFilter(this);
        watchScreen();
    }
}

void CustomWindow::watchScreen() {
    QWindow* handle = windowHandle();
    if (!handle) return;
    connect(handle, &QWindow::screenChanged, this, &CustomWindow::watchScreen, Qt::UniqueConnection);
    QScreen* now = handle->screen();
    if (now == watched_) return;
    if (watched_) disconnect(watched_, nullptr, this, nullptr);
    watched_ = now;
    if (!now) return;
    // A panel that grows, a resolution or scale changed: the window fits
    // again.
    connect(now, &QScreen::availableGeometryChanged, this, &CustomWindow::fitToScreen);
    if (placed_) fitToScreen();
}

bool CustomWindow::eventFilter(QObject* watched, QEvent* event) {
    // The first time the window is on the screen its frame is known: the
    // room left for it was a guess.
    if (watched == windowHandle() && event->type() == QEvent::Expose && !frameKnown_ && windowHandle()->isExposed()) {
        frameKnown_ = true;
        QTimer::singleShot(0, this, &CustomWindow::fitToScreen);
    }
    return QWidget::eventFilter(watched, event);
}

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
