// The live picture in the window: the session's frames drawn to fill the
// view (aspect kept, the overflow cut off evenly) over a dark grey background
// that shows while there is no picture, and a notice over that background
// when the picture cannot be shown (the camera is in use, and why).
//
// Each frame is scaled once, smoothly, on the window's thread, and each paint
// copies that picture as it is. The view is opaque whatever style sheet
// reaches it: a new frame repaints the view alone, nothing under it.
#pragma once

#include <QImage>
#include <QWidget>
#include <memory>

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
    ~PreviewView() override;

    QImage frame() const { return frame_; }
    // The notice shown (empty lines when none); its headline is also the
    // view's accessible name.
    QString noticeHeadline() const { return headline_; }
    QString noticeReason() const { return reason_; }
    // What shows where there is no picture (kPreviewBackground by default).
    void setBackground(const QColor& colour);
    QColor background() const { return background_; }

public slots:
    // Shows a frame (connect CaptureSession::frameReady here); a notice goes.
    void setFrame(const QImage& frame);
    // The grey background with a headline and, on a second line, the reason
    // (both plain text); no frame.
    void showNotice(const QString& headline, const QString& reason);
    // Back to the grey background: no frame, no notice.
    void clear();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    struct Scaler;

    QImage frame_;
    // The frame's part that fills the view, at the view's pixels: scaled once
    // per frame and size, then copied as it is by every paint.
    QImage scaled_;
    qint64 scaledFrame_ = 0;
    std::unique_ptr<Scaler> scaler_;
    QColor background_ = kPreviewBackground;
    QString headline_;
    QString reason_;
};

}  // namespace quarvel::media
