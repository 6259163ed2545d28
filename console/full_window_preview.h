// The full-window preview: the live picture over the whole console window
// (F11), with the recording clock and the passing notices above it, until
// F11 or Escape gives the window back.
#pragma once

#include <QObject>
#include <QRect>

namespace quarvel {

class MyViewController;

class FullWindowPreview : public QObject {
public:
    explicit FullWindowPreview(MyViewController& console);

    bool isOn() const { return on_; }
    void toggle();
    void enter();
    void leave();

protected:
    // The picture follows the preview area's size.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MyViewController& console_;
    QRect normal_;
    bool on_ = false;
};

}  // namespace quarvel
