#include "media/preview_view.h"

#include <gst/gst.h>
#include <gst/video/video.h>

#include <QEvent>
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

// Scales a part of a frame to a picture of another size: GStreamer's video
// converter, bilinear as videoscale scales, in the calling thread alone. (A
// smooth QPainter draw of a large picture is handed out in strips to Qt's
// thread pool, which costs more than the scaling itself at the frame rate.)
// Both pictures are QImage::Format_RGB32.
struct PreviewView::Scaler {
    GstVideoConverter* converter = nullptr;
    // What the converter was made for.
    QSize in, out;
    qsizetype inStride = 0;
    QRect part;

    ~Scaler() {
        if (converter) gst_video_converter_free(converter);
    }

    static GstVideoFormat rgb32() {
        return Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? GST_VIDEO_FORMAT_BGRx : GST_VIDEO_FORMAT_xRGB;
    }
    static GstVideoInfo infoOf(const QImage& image) {
        GstVideoInfo info;
        gst_video_info_set_format(&info, rgb32(), guint(image.width()), guint(image.height()));
        info.stride[0] = gint(image.bytesPerLine());
        info.size = gsize(image.sizeInBytes());
        return info;
    }

    // False when the converter cannot be made.
    bool scale(const QImage& frame, const QRect& source, QImage& picture) {
        const GstVideoInfo inInfo = infoOf(frame), outInfo = infoOf(picture);
        if (!converter || in != frame.size() || inStride != frame.bytesPerLine() || part != source ||
            out != picture.size()) {
            if (converter) gst_video_converter_free(converter);
            GstStructure* config = gst_structure_new(
                "config", GST_VIDEO_CONVERTER_OPT_SRC_X, G_TYPE_INT, source.x(), GST_VIDEO_CONVERTER_OPT_SRC_Y,
                G_TYPE_INT, source.y(), GST_VIDEO_CONVERTER_OPT_SRC_WIDTH, G_TYPE_INT, source.width(),
                GST_VIDEO_CONVERTER_OPT_SRC_HEIGHT, G_TYPE_INT, source.height(), GST_VIDEO_CONVERTER_OPT_RESAMPLER_METHOD,
                GST_TYPE_VIDEO_RESAMPLER_METHOD, GST_VIDEO_RESAMPLER_METHOD_LINEAR,
                GST_VIDEO_CONVERTER_OPT_DITHER_METHOD, GST_TYPE_VIDEO_DITHER_METHOD, GST_VIDEO_DITHER_NONE,
                GST_VIDEO_CONVERTER_OPT_THREADS, G_TYPE_UINT, 1u, nullptr);
            converter = gst_video_converter_new(const_cast<GstVideoInfo*>(&inInfo), const_cast<GstVideoInfo*>(&outInfo),
                                                config);  // takes the config
            in = frame.size();
            inStride = frame.bytesPerLine();
            part = source;
            out = picture.size();
        }
        if (!converter) return false;
        // The pictures' own memory, borrowed for the conversion.
        GstBuffer* inBuf = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, const_cast<uchar*>(frame.constBits()),
                                                       inInfo.size, 0, inInfo.size, nullptr, nullptr);
        GstBuffer* outBuf =
            gst_buffer_new_wrapped_full(GstMemoryFlags(0), picture.bits(), outInfo.size, 0, outInfo.size, nullptr, nullptr);
        GstVideoFrame inFrame, outFrame;
        bool ok = false;
        if (gst_video_frame_map(&inFrame, const_cast<GstVideoInfo*>(&inInfo), inBuf, GST_MAP_READ)) {
            if (gst_video_frame_map(&outFrame, const_cast<GstVideoInfo*>(&outInfo), outBuf, GST_MAP_WRITE)) {
                gst_video_converter_frame(converter, &inFrame, &outFrame);
                gst_video_frame_unmap(&outFrame);
                ok = true;
            }
            gst_video_frame_unmap(&inFrame);
        }
        gst_buffer_unref(inBuf);
        gst_buffer_unref(outBuf);
        return ok;
    }
};

PreviewView::PreviewView(QWidget* parent) : QWidget(parent), scaler_(std::make_unique<Scaler>()) {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

PreviewView::~PreviewView() = default;

// The view paints every pixel of itself, so a repaint of it never needs what
// lies beneath. A style sheet of a widget it sits in (one without a selector
// reaches every child) would have the style draw a background under it and
// clear its opacity at polish: then every frame repaints the widgets under the
// preview too. The view keeps itself opaque whatever reaches it.
bool PreviewView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange) {
        setAttribute(Qt::WA_StyledBackground, false);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    return handled;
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
    scaled_ = QImage();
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
    scaled_ = QImage();
    headline_.clear();
    reason_.clear();
    setAccessibleName(QString());
    update();
}

void PreviewView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!frame_.isNull() && headline_.isEmpty() && reason_.isEmpty()) {
        // The picture covers the whole view: nothing to fill under it.
        const qreal ratio = devicePixelRatioF();
        const QSize pixels = (QSizeF(size()) * ratio).toSize();
        if (scaled_.size() != pixels || scaledFrame_ != frame_.cacheKey() || scaled_.devicePixelRatio() != ratio) {
            const QRect source = aspectFillSource(frame_.size(), pixels);
            if (source.isEmpty()) return;
            const QImage frame =
                frame_.format() == QImage::Format_RGB32 ? frame_ : frame_.convertToFormat(QImage::Format_RGB32);
            if (scaled_.size() != pixels) scaled_ = QImage(pixels, QImage::Format_RGB32);
            scaled_.setDevicePixelRatio(1);
            if (!scaler_->scale(frame, source, scaled_)) {
                // No converter for this picture: Qt's own smooth scaling.
                QPainter into(&scaled_);
                into.setRenderHint(QPainter::SmoothPixmapTransform);
                into.drawImage(scaled_.rect(), frame, source);
            }
            scaled_.setDevicePixelRatio(ratio);
            scaledFrame_ = frame_.cacheKey();
        }
        p.drawImage(QPoint(0, 0), scaled_);
        return;
    }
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
    }
}

}  // namespace quarvel::media
