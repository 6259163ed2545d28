// The console's window, "QUARVEL Webcam Console" to the window system; it
// moves when dragged by its background (any place that is not a control).
//
// Its one view keeps its size (the console's layout is 1140 x 720). The
// window is as large as the view where the screen's available area has the
// room, and smaller where it has not (a netbook's 1024 x 600, a 4K screen
// at 200 %): the view then scrolls, and the control that takes the focus is
// scrolled into sight. The window always lies inside the available area of
// its screen, also when it comes back at a place kept from a larger screen.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

class QScreen;
class QScrollArea;

namespace quarvel {

class CustomWindow : public QWidget {
    Q_OBJECT
public:
    explicit CustomWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::Window);
    ~CustomWindow() override;

    bool canBecomeKeyWindow() const { return true; }
    bool canBecomeMainWindow() const { return true; }
    bool isMovableByWindowBackground() const { return true; }

    // The window's one view: it keeps its size, the window takes it (or
    // what the screen has room for, scrolling the view).
    void setContentView(QWidget* view);
    QWidget* contentView() const { return content_; }
    // The part of the view in sight, in the view's coordinates.
    QRect visibleContent() const;
    // What scrolls the view.
    QScrollArea* scrollArea() const { return scroll_; }

    // The position kept from the last run, moved inside the available area
    // of the screen it is on (the nearest one, when that screen is gone);
    // and keeping the current one for the next run.
    void restorePosition();
    void savePosition() const;

    // Sizes the window for its screen's available area and moves it inside,
    // its frame's corner staying where it is as far as the area allows.
    void fitToScreen();

    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Hands the drag to the window manager; false where it cannot take it
    // (the window then follows the pointer itself).
    virtual bool beginSystemMove();

private:
    // Sizes the window and puts its frame's corner at `frameTopLeft`, on
    // `screen`'s available area.
    void placeAt(QScreen* screen, const QPoint& frameTopLeft);
    // The size the window asks for on that area (its view's, and a scroll
    // bar's more where the view scrolls the other way); also its largest.
    QSize wantedSize(const QRect& available, const QMargins& frame);
    // The frame the window system gives the window; before it has told,
    // room for a title bar.
    QMargins frameOrReserve() const;
    // Follows the screen the window is on and that screen's available area.
    void watchScreen();

    QWidget* content_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    bool placed_ = false;        // the first show has placed the window
    bool positionKept_ = false;  // restorePosition placed it
    bool frameKnown_ = false;    // the window system has shown it once
    QPointer<QScreen> watched_;
    QMetaObject::Connection focusFollower_;

    // A press on the background, not yet a drag: it becomes one once the
    // pointer has moved the platform's drag distance with the button held,
    // so that a tap (a touchpad's tap-to-click) never moves the window.
    bool pressed_ = false;
    bool dragging_ = false;
    QPoint pressAt_;
    QPoint dragOffset_;
};

}  // namespace quarvel
