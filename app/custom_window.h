// The console's window, "QUARVEL Webcam Console" to the window system; it
// moves when dragged by its background (any place that is not a control).
#pragma once

#include <QPoint>
#include <QWidget>

namespace quarvel {

class CustomWindow : public QWidget {
    Q_OBJECT
public:
    explicit CustomWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::Window);

    bool canBecomeKeyWindow() const { return true; }
    bool canBecomeMainWindow() const { return true; }
    bool isMovableByWindowBackground() const { return true; }

    // The window's one view; the window takes its size.
    void setContentView(QWidget* view);
    QWidget* contentView() const { return content_; }

    // The position kept from the last run, when it is on a screen now (the
    // window manager may still place the window elsewhere); and keeping
    // the current one for the next run.
    void restorePosition();
    void savePosition() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Hands the drag to the window manager; false where it cannot take it
    // (the window then follows the pointer itself).
    virtual bool beginSystemMove();

private:
    QWidget* content_ = nullptr;
    // A press on the background, not yet a drag: it becomes one once the
    // pointer has moved the platform's drag distance with the button held,
    // so that a tap (a touchpad's tap-to-click) never moves the window.
    bool pressed_ = false;
    bool dragging_ = false;
    QPoint pressAt_;
    QPoint dragOffset_;
};

}  // namespace quarvel
