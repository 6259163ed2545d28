#include "media/preview_view.h"

#include <QPainter>

namespace quarvel::media {

QRect aspectFillSource(const QSize& frame, const QSize& view) {
    if (frame.isEmpty() || view.isEmpty()) return QRect();
    // Compare frame.w / frame.h with view.w / view.h without rounding.
    const qint64 fw = frame.width(), fh = frame.height(), vw = view.width(), vh = view.height();
    if (fw * vh > vw * fh) {  // the frame is wider: cut its sides
        const int w = static_cast<int>(fh * vw / vh);
        return QRect(static_cast<int>((fw - w) / 2), 0, w, frame.height());
    }
    const int h = static_cast<int>(fw * vh / vw);  // taller or equal: cut top and bottom
    return QRect(0, static_cast<int>((fh - h) / 2), frame.width(), h);
}

PreviewView::PreviewView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PreviewView::setFrame(const QImage& frame) {
    frame_ = frame;
    update();
}

void PreviewView::setBackground(const QColor& colour) {
    background_ = colour;
    update();
}

void PreviewView::clear() {
    frame_ = QImage();
    update();
}

void PreviewView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), background_);
    QRect source = aspectFillSource(frame_.size(), size());
    if (source.isEmpty()) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(rect(), frame_, source);
}

}  // namespace quarvel::media
