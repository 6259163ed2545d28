/*
 * Draws the keyboard focus mark in two ways and decides when it shows. focusMarkAfter turns a
 * focus reason into the new shown state, which the caller stores and passes back next time.
 * drawFocusRing strokes two nested rounded rectangles. drawFocusOutline follows a picture's own
 * shape: outlineOf shrinks the picture's alpha twice with eroded, takes the differences as two
 * bands and colours them, and the resulting image is kept in a static map for later repaints.
 */
#include "controls/focus_mark.h"

#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <vector>

namespace quarvel {

namespace {

// The mark's widths, in the window's points.
constexpr qreal kOrangeWidth = 2.0;
constexpr qreal kInnerWidth = 1.0;
// The line inside the orange: the console's navy, which reads on the
// orange switches and the white panels where the orange alone would not.
const QColor kInnerLine(9, 33, 57);

// The shape's coverage shrunk by `r` pixels: each pixel the least coverage
// within that distance (outside the picture counts as empty).
std::vector<float> eroded(const std::vector<float>& a, int w, int h, int r) {
    // The result goes to a second buffer because every pixel must see its neighbours' original
    // coverage; shrinking in place would spread the zeros across the picture.
    std::vector<float> out(a.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float least = a[size_t(y * w + x)];
            for (int dy = -r; dy <= r && least > 0; ++dy) {
                for (int dx = -r; dx <= r; ++dx) {
                    // Limits the square window to a disc, so rounded corners keep their form. With
                    // r = 2 the offset (2, 0) counts, but (2, 1) does not, as 5 > 4.
                    if (dx * dx + dy * dy > r * r) continue;
                    const int nx = x + dx, ny = y + dy;
                    const float v = (nx < 0 || ny < 0 || nx >= w || ny >= h) ? 0.0f : a[size_t(ny * w + nx)];
                    least = std::min(least, v);
                }
            }
            out[size_t(y * w + x)] = least;
        }
    }
    return out;
}

// The outline of a picture's shape at `size` device pixels.
QImage outlineOf(const QPixmap& picture, const QSize& size, qreal scale) {
    // The picture is stretched without regard to its proportions because it is drawn to fill the
    // target in the same way. ARGB32 gives the four-byte pixels that the QRgb pointer below relies
    // on.
    const QImage shape = picture.toImage()
                             .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_ARGB32);
    const int w = shape.width(), h = shape.height();
    std::vector<float> alpha(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
        for (int x = 0; x < w; ++x) alpha[size_t(y * w + x)] = float(qAlpha(line[x])) / 255.0f;
    }
    // Both lines stay at least one device pixel wide. A scale of 1 gives 2 and 1 pixels, a scale
    // of 1.5 gives 3 and 2.
    const int orange = std::max(1, int(std::lround(kOrangeWidth * scale)));
    const int innerWidth = std::max(1, int(std::lround(kInnerWidth * scale)));
    const std::vector<float> inner = eroded(alpha, w, h, orange);
    const std::vector<float> innermost = eroded(alpha, w, h, orange + innerWidth);
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y * w + x);
            // What the first shrinking removed is the orange band, and what the second removed
            // beyond it is the navy one. At scale 1, along a straight opaque edge, the first two
            // pixels turn orange, the third navy, and the rest stay clear.
            const float o = std::clamp(alpha[i] - inner[i], 0.0f, 1.0f);
            const float wh = std::clamp(inner[i] - innermost[i], 0.0f, 1.0f);
            // Orange over the inner line, premultiplied.
            const float r = o * float(kFocusMarkColor.red()) + wh * float(kInnerLine.red());
            const float g = o * float(kFocusMarkColor.green()) + wh * float(kInnerLine.green());
            const float b = o * float(kFocusMarkColor.blue()) + wh * float(kInnerLine.blue());
            // The sum equals the coverage less the innermost one, so it stays within 1 and no
            // colour exceeds its alpha, as a premultiplied format requires.
            const float a = o + wh;
            line[x] = qRgba(int(std::min(255.0f, r)), int(std::min(255.0f, g)), int(std::min(255.0f, b)),
                            int(std::min(255.0f, a * 255.0f)));
        }
    }
    out.setDevicePixelRatio(scale);
    return out;
}

}  // namespace

bool focusMarkAfter(Qt::FocusReason reason, bool shown) {
    switch (reason) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            return true;
        case Qt::MouseFocusReason:
        case Qt::PopupFocusReason:
        // Focus that arrives through a popup or the menu bar clears the mark as a click does, even
        // when it was shown before.
        case Qt::MenuBarFocusReason:
            return false;
        default:
            return shown;
    }
}

void drawFocusRing(QPainter& painter, const QRectF& rect, qreal radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the path moves in by half the line: the orange covers 0 to
    // 2 points from the edge, and the navy, with its path at 2.5, covers 2 to 3.
    const qreal o = kOrangeWidth / 2;
    painter.setPen(QPen(kFocusMarkColor, kOrangeWidth));
    painter.drawRoundedRect(rect.adjusted(o, o, -o, -o), radius, radius);
    const qreal in = kOrangeWidth + kInnerWidth / 2;
    painter.setPen(QPen(kInnerLine, kInnerWidth));
    painter.drawRoundedRect(rect.adjusted(in, in, -in, -in), std::max<qreal>(0, radius - kOrangeWidth),
                            std::max<qreal>(0, radius - kOrangeWidth));
    painter.restore();
}

void drawFocusOutline(QPainter& painter, const QPixmap& picture, const QRectF& target) {
    if (picture.isNull() || target.isEmpty()) return;
    const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Worked out in device pixels, so that the lines are sharp on dense screens: a target of 40 by
    // 30 points at scale 2 gives an 80 by 60 image.
    const QSize size = (target.size() * scale).toSize();
    // Drawn often (every repaint of a focused button): made once a picture
    // and size.
    static QHash<QString, QImage> made;
    // The cache key identifies the pixmap's content, so an altered picture gets a new entry. The
    // map has no lock, so calls must come from one thread.
    const QString key = QStringLiteral("%1:%2x%3").arg(picture.cacheKey()).arg(size.width()).arg(size.height());
    auto it = made.find(key);
    if (it == made.end()) {
        // Empties the whole map once it holds 65 outlines, which bounds its memory; outlines still
        // in use are made again at their next repaint. The iterator is set anew by the insert,
        // since clearing invalidates the old one.
        if (made.size() > 64) made.clear();
        it = made.insert(key, outlineOf(picture, size, scale));
    }
    painter.drawImage(target, *it);
}

}  // namespace quarvel
