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
    if (!headline_.isEmpty() || !reason_.isEmpty()) {
        headline_.clear();
        reason_.clear();
        setAccessibleName(QString());
    }
    update();
}

void PreviewView::showNotice(const QString& headline, const QString& reason) {
    frame_ = QImage();
    headline_ = headline;
    reason_ = reason;
    setAccessibleName(headline);
    update();
}

void PreviewView::setBackground(const QColor& colour) {
    background_ = colour;
    update();
}

void PreviewView::clear() {
    frame_ = QImage();
    headline_.clear();
    reason_.clear();
    setAccessibleName(QString());
    update();
}

void PreviewView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), background_);
    if (!headline_.isEmpty() || !reason_.isEmpty()) {
        // The headline bold above the middle, the reason below it, both
        // wrapped to the view with a margin.
        const QRect area = rect().adjusted(16, 0, -16, 0);
        QFont bold = font();
        bold.setPixelSize(15);
        bold.setBold(true);
        QFont small = font();
        small.setPixelSize(13);
        const int flags = Qt::AlignHCenter | Qt::TextWordWrap;
        const QRect top = QFontMetrics(bold).boundingRect(area, flags, headline_);
        const QRect bottom = QFontMetrics(small).boundingRect(area, flags, reason_);
        const int gap = reason_.isEmpty() ? 0 : 6;
        int y = (height() - top.height() - gap - bottom.height()) / 2;
        p.setPen(QColor(200, 200, 200));
        p.setFont(bold);
        p.drawText(QRect(area.left(), y, area.width(), top.height()), flags, headline_);
        y += top.height() + gap;
        p.setPen(QColor(150, 150, 150));
        p.setFont(small);
        p.drawText(QRect(area.left(), y, area.width(), bottom.height()), flags, reason_);
        return;
    }
    QRect source = aspectFillSource(frame_.size(), size());
    if (source.isEmpty()) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(rect(), frame_, source);
}

}  // namespace quarvel::media
