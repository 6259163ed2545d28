// Draws the application icon for the hicolor theme: the scalable SVG and the
// PNGs 16 to 512, all from one list of shapes. The mark is a conference
// camera in the console's colours: a navy tile, the white head with the lens
// (navy ring, orange pupil) on its stand, and orange arcs for the pan.
//
//   quarvel_draw_icon OUTPUT_DIR ICON_NAME
//
// writes OUTPUT_DIR/hicolor/scalable/apps/ICON_NAME.svg and
// OUTPUT_DIR/hicolor/NxN/apps/ICON_NAME.png.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "resources/console_palette.h"

namespace {

using namespace quarvel::palette;
const QColor kWhite(255, 255, 255);
const QColor kPaleGrey(214, 222, 230);

constexpr double kCanvas = 128;  // the shapes' coordinate space, y down

struct Shape {
    enum Kind { RoundRect, Circle, Arc } kind;
    // RoundRect: x, y, w, h, r. Circle: centre x, y and radius r.
    // Arc: centre x, y, radius r, from `from` degrees (0 = right,
    // counter-clockwise) over `span` degrees, stroked `w` wide.
    double x, y, w, h, r;
    QColor top, bottom;  // a vertical gradient over the shape (top == bottom: flat)
    double from = 0, span = 0;
    int minSize = 0;  // left out of smaller PNGs, where it would only blur
};

std::vector<Shape> mark() {
    const double cx = 64, cy = 56;  // the centre of the camera's head
    return {
        {Shape::RoundRect, 6, 6, 116, 116, 26, kNavyLight, kNavy},
        {Shape::Arc, cx, cy, 6, 0, 45, kOrange, kOrange, 148, 64, 32},
        {Shape::Arc, cx, cy, 6, 0, 45, kOrange, kOrange, -32, 64, 32},
        {Shape::RoundRect, 56, 80, 16, 18, 3, kPaleGrey, kPaleGrey},
        {Shape::RoundRect, 34, 94, 60, 13, 6.5, kWhite, kPaleGrey},
        {Shape::Circle, cx, cy, 0, 0, 31, kWhite, kPaleGrey},
        {Shape::Circle, cx, cy, 0, 0, 20, kNavy, kNavy},
        {Shape::Circle, cx, cy, 0, 0, 14, kNavyLight, kNavy},
        {Shape::Circle, cx, cy, 0, 0, 6.5, kOrange, kOrangeDark},
        {Shape::Circle, cx - 6, cy - 6, 0, 0, 3, kWhite, kWhite, 0, 0, 32},
    };
}

QPointF arcPoint(const Shape& s, double deg) {
    const double rad = deg * M_PI / 180.0;
    return {s.x + s.r * std::cos(rad), s.y - s.r * std::sin(rad)};
}

QRectF bounds(const Shape& s) {
    if (s.kind == Shape::RoundRect) return {s.x, s.y, s.w, s.h};
    return {s.x - s.r, s.y - s.r, 2 * s.r, 2 * s.r};
}

// ---- SVG ------------------------------------------------------------------

std::string num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.4g", std::abs(v) < 1e-9 ? 0.0 : v);
    return b;
}

std::string hex(const QColor& c) { return c.name(QColor::HexRgb).toStdString(); }

std::string svg(const std::vector<Shape>& shapes) {
    std::string defs, body;
    int gradients = 0;
    for (const Shape& s : shapes) {
        std::string paint = hex(s.top);
        if (s.top != s.bottom) {
            const std::string id = "g" + std::to_string(++gradients);
            defs += "    <linearGradient id=\"" + id + "\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">\n"
                    "      <stop offset=\"0\" stop-color=\"" + hex(s.top) + "\"/>\n"
                    "      <stop offset=\"1\" stop-color=\"" + hex(s.bottom) + "\"/>\n"
                    "    </linearGradient>\n";
            paint = "url(#" + id + ")";
        }
        switch (s.kind) {
            case Shape::RoundRect:
                body += "  <rect x=\"" + num(s.x) + "\" y=\"" + num(s.y) + "\" width=\"" + num(s.w) + "\" height=\"" +
                        num(s.h) + "\" rx=\"" + num(s.r) + "\" fill=\"" + paint + "\"/>\n";
                break;
            case Shape::Circle:
                body += "  <circle cx=\"" + num(s.x) + "\" cy=\"" + num(s.y) + "\" r=\"" + num(s.r) + "\" fill=\"" +
                        paint + "\"/>\n";
                break;
            case Shape::Arc: {
                // Counter-clockwise on the screen is SVG's negative sweep.
                const QPointF a = arcPoint(s, s.from), b = arcPoint(s, s.from + s.span);
                body += "  <path d=\"M " + num(a.x()) + " " + num(a.y()) + " A " + num(s.r) + " " + num(s.r) + " 0 " +
                        (s.span > 180 ? "1" : "0") + " 0 " + num(b.x()) + " " + num(b.y()) +
                        "\" fill=\"none\" stroke=\"" + paint + "\" stroke-width=\"" + num(s.w) +
                        "\" stroke-linecap=\"round\"/>\n";
                break;
            }
        }
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"128\" height=\"128\" viewBox=\"0 0 128 128\">\n"
           "  <defs>\n" +
           defs + "  </defs>\n" + body + "</svg>\n";
}

// ---- PNG ------------------------------------------------------------------

QImage png(const std::vector<Shape>& shapes, int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / kCanvas, size / kCanvas);
    for (const Shape& s : shapes) {
        if (size < s.minSize) continue;
        const QRectF r = bounds(s);
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, s.top);
        g.setColorAt(1, s.bottom);
        switch (s.kind) {
            case Shape::RoundRect:
                p.setPen(Qt::NoPen);
                p.setBrush(g);
                p.drawRoundedRect(r, s.r, s.r);
                break;
            case Shape::Circle:
                p.setPen(Qt::NoPen);
                p.setBrush(g);
                p.drawEllipse(r);
                break;
            case Shape::Arc: {
                QPainterPath path(arcPoint(s, s.from));
                path.arcTo(r, s.from, s.span);
                p.setBrush(Qt::NoBrush);
                p.setPen(QPen(QBrush(g), s.w, Qt::SolidLine, Qt::RoundCap));
                p.drawPath(path);
                break;
            }
        }
    }
    p.end();
    return img;
}

bool writeFile(const QString& path, const std::string& text) {
    FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR ICON_NAME\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]) + "/hicolor/";
    const QString name = QString::fromLocal8Bit(argv[2]);
    const std::vector<Shape> shapes = mark();

    bool ok = true;
    auto report = [&](const QString& path, bool written) {
        if (!written) std::fprintf(stderr, "quarvel_draw_icon: cannot write %s\n", qPrintable(path));
        ok = ok && written;
    };
    const QString scalable = root + "scalable/apps";
    QDir().mkpath(scalable);
    report(scalable + "/" + name + ".svg", writeFile(scalable + "/" + name + ".svg", svg(shapes)));
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString dir = root + QString("%1x%1/apps").arg(size);
        QDir().mkpath(dir);
        const QString path = dir + "/" + name + ".png";
        report(path, png(shapes, size).save(path, "PNG"));
    }
    return ok ? 0 : 1;
}
