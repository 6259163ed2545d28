// The live picture in the window: the session's frames drawn to fill the
// view (aspect kept, the overflow cut off evenly) over a dark grey background
// that shows while there is no picture.
#pragma once

#include <QImage>
#include <QWidget>

namespace quarvel::media {

// The background of the preview area, red, green and blue 20 of 255.
inline const QColor kPreviewBackground(20, 20, 20);

// The part of a frame of `frame` size that fills a view of `view` size: the
// largest centred rectangle of the view's aspect. Empty for empty sizes.
QRect aspectFillSource(const QSize& frame, const QSize& view);

class PreviewView : public QWidget {
    Q_OBJECT
public:
    explicit PreviewView(QWidget* parent = nullptr);

    QImage frame() const { return frame_; }
    // What shows where there is no picture (kPreviewBackground by default).
    void setBackground(const QColor& colour);
    QColor background() const { return background_; }

public slots:
    // Shows a frame (connect CaptureSession::frameReady here).
    void setFrame(const QImage& frame);
    // Back to the grey background.
    void clear();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage frame_;
    QColor background_ = kPreviewBackground;
};

}  // namespace quarvel::media
