// Draws the application's pictures into PNG files. The PNGs are committed;
// run this by hand after changing a picture:
//   quarvel_draw_images <source>/resources/images
// One style for all of them: light strokes and fills on the window's dark
// blue, soft anti-aliased edges, no text.
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const QColor kTrackFill(28, 52, 78);
const QColor kTrackEdge(120, 150, 180);
const QColor kScaleMark(170, 190, 210);
const QColor kArrow(235, 240, 245);

struct Picture {
    const char* name;
    int width;
    int height;
    std::function<void(QPainter&, const QRectF&)> draw;
};

// The horizontal slider track: a rounded groove, drawn scaled to the bar.
void drawSliderTrack(QPainter& p, const QRectF& r) {
    const QRectF groove = r.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(kTrackEdge, 1));
    p.setBrush(kTrackFill);
    p.drawRoundedRect(groove, groove.height() / 2, groove.height() / 2);
}

// The scale strip under a horizontal track: eleven ticks, the middle and the
// ends longer.
void drawSliderScale(QPainter& p, const QRectF& r) {
    constexpr int kTicks = 11;
    const double left = 7.5;
    const double right = r.width() - 7.5;
    for (int i = 0; i < kTicks; ++i) {
        const double x = left + (right - left) * i / (kTicks - 1);
        const bool major = i == 0 || i == kTicks / 2 || i == kTicks - 1;
        p.setPen(QPen(kScaleMark, 1));
        p.drawLine(QPointF(x, 0.5), QPointF(x, major ? r.height() - 1 : r.height() / 2));
    }
}

// The camera pop-up's drop-down arrow: a rounded downward chevron.
void drawDropDownArrow(QPainter& p, const QRectF& r) {
    QPainterPath path;
    path.moveTo(r.left() + 1.5, r.top() + 2);
    path.lineTo(r.center().x(), r.bottom() - 2);
    path.lineTo(r.right() - 1.5, r.top() + 2);
    p.setPen(QPen(kArrow, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

const std::vector<Picture>& pictures() {
    static const std::vector<Picture> all = {
        {"slider.png", 216, 7, drawSliderTrack},
        {"slider_text.png", 213, 10, drawSliderScale},
        {"cbxdown.png", 12, 8, drawDropDownArrow},
    };
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.exists()) {
        std::fprintf(stderr, "no such directory: %s\n", argv[1]);
        return 1;
    }
    int failures = 0;
    for (const Picture& picture : pictures()) {
        QImage image(picture.width, picture.height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        picture.draw(painter, QRectF(0, 0, picture.width, picture.height));
        painter.end();
        const QString path = dir.filePath(QString::fromLatin1(picture.name));
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
