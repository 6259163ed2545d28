// Draws the console window's pictures into resources/images/: the pad, the
// switches, the capture and audio buttons, the two logos and the window
// background. Each picture is drawn at the size of the control that shows it.
// Run by hand after changing a picture:
//   quarvel_draw_console_images <source>/resources/images
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>
#include <functional>

#include "resources/console_palette.h"

namespace {

using namespace quarvel::palette;
const QColor kGreyTrack(188, 194, 201);
const QColor kRecordRed(226, 48, 48);

using Draw = std::function<void(QPainter&, QSizeF)>;

// Runs one draw function on a fresh picture and writes it as PNG. The result is printed as well as
// returned, so a failed picture can be told by name.
bool save(const QString& dir, const QString& name, int w, int h, const Draw& draw) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; clearing it also leaves everything outside the drawn
    // shape transparent.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    draw(p, QSizeF(w, h));
    // The painter has to let go of the image before it is saved.
    p.end();
    // The directory must exist already: save() does not create it and just returns false.
    const bool ok = img.save(dir + "/" + name, "PNG");
    std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "FAILED", qPrintable(name), w, h);
    return ok;
}

// The gradient runs from the top to the bottom of r in the painter's coordinates, so r has to be
// the bounds of the shape being filled.
QBrush faceBrush(const QRectF& r, bool pressed) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, pressed ? kOrange : kNavyLight);
    g.setColorAt(1, pressed ? kOrangeDark : kNavy);
    return g;
}

// The pad is one ring (centre home button, four arrow segments). Each arrow
// picture is the ring's quarter in the button's rectangle; `origin` is that
// rectangle's top-left corner in the pad's own coordinates (y down, pad
// 160 x 160 with its centre at 80, 80).
constexpr double kPadOuter = 79.5, kPadInner = 45.0, kPadGap = 3.0;

// Everything is built in pad coordinates and shifted by the origin; what falls outside the picture
// is clipped. For the up arrow, origin (25, 1) puts the pad's centre at (55, 79), below its 45
// pixel high picture.
void drawPadSegment(QPainter& p, QPointF origin, double angleDeg, bool pressed) {
    p.translate(-origin);
    const QPointF c(80, 80);
    QPainterPath ring;
    ring.addEllipse(c, kPadOuter, kPadOuter);
    QPainterPath hole;
    hole.addEllipse(c, kPadInner, kPadInner);
    ring = ring.subtracted(hole);
    // the quarter around angleDeg (0 = right, counter-clockwise, y up)
    QPainterPath wedge;
    wedge.moveTo(c);
    // Qt counts these angles counter-clockwise from the right, so 90 sweeps from 45 to 135. The
    // wedge's radius of 100 exceeds the ring's 79.5, so only its straight sides cut the ring.
    wedge.arcTo(QRectF(c.x() - 100, c.y() - 100, 200, 200), angleDeg - 45, 90);
    wedge.closeSubpath();
    QPainterPath seg = ring.intersected(wedge);
    // gaps between the segments
    QPainterPathStroker gap;
    // The stroke is centred on the border between two quarters, so half its width of 6 falls in
    // each: a segment loses 3 and the visible gap is 6.
    gap.setWidth(kPadGap * 2);
    for (double a : {angleDeg - 45, angleDeg + 45}) {
        QPainterPath line;
        const double rad = a * M_PI / 180.0;
        line.moveTo(c);
        // The sine is negated because y grows downwards in the picture while the angles assume it
        // grows upwards.
        line.lineTo(c + QPointF(std::cos(rad), -std::sin(rad)) * 100);
        seg = seg.subtracted(gap.createStroke(line));
    }
    p.fillPath(seg, faceBrush(seg.boundingRect(), pressed));
    // chevron pointing outwards
    const double rad = angleDeg * M_PI / 180.0;
    const QPointF dir(std::cos(rad), -std::sin(rad));
    // A right angle to dir gives the two arms. For the up arrow dir is (0, -1) and side (1, 0), so
    // the line runs from (89, 24) over the tip (80, 10) to (71, 24) in pad coordinates.
    const QPointF side(-dir.y(), dir.x());
    const QPointF tip = c + dir * 70;
    const QPointF base = c + dir * 56;
    QPen pen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.drawPolyline(QPolygonF{base + side * 9, tip, base - side * 9});
}

// The inset of 1 keeps the smoothed edge inside the picture. The pen is left off and the face
// brush set, so callers choose their own before drawing a glyph.
void drawRoundFace(QPainter& p, QSizeF s, bool pressed) {
    const QRectF r(1, 1, s.width() - 2, s.height() - 2);
    p.setPen(Qt::NoPen);
    p.setBrush(faceBrush(r, pressed));
    p.drawEllipse(r);
}

void drawHome(QPainter& p, QSizeF s, bool pressed) {
    drawRoundFace(p, s, pressed);
    // The house reaches 17 up but only 14 down from this point; moving it 2 lower brings it close
    // to the middle of the face.
    const QPointF c(s.width() / 2, s.height() / 2 + 2);
    QPen pen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF{c + QPointF(-17, -2), c + QPointF(0, -17), c + QPointF(17, -2)});
    // The walls start at y -7, where the roof line passes at x -11 and 11 (about -7.3), so the two
    // strokes meet.
    p.drawPolyline(QPolygonF{c + QPointF(-11, -7), c + QPointF(-11, 14), c + QPointF(11, 14), c + QPointF(11, -7)});
    p.drawLine(c + QPointF(0, 14), c + QPointF(0, 5));
}

// The glyph has fixed coordinates made for a 48 x 48 picture; only the face follows the size.
void drawZoom(QPainter& p, QSizeF s, bool in, bool pressed) {
    drawRoundFace(p, s, pressed);
    QPen pen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPointF lens(20.5, 20.5);
    p.drawEllipse(lens, 10, 10);
    // The handle starts about 10.6 from the lens centre, on the stroke of the radius 10 circle, so
    // no gap shows.
    p.drawLine(lens + QPointF(7.5, 7.5), QPointF(35, 35));
    p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(lens + QPointF(-5, 0), lens + QPointF(5, 0));
    // The upright bar turns the minus into a plus.
    if (in) p.drawLine(lens + QPointF(0, -5), lens + QPointF(0, 5));
}

void drawSwitch(QPainter& p, QSizeF s, bool on) {
    const QRectF r(0.5, 0.5, s.width() - 1, s.height() - 1);
    const double rad = r.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(on ? kOrange : kGreyTrack);
    p.drawRoundedRect(r, rad, rad);
    // The knob keeps 2 pixels of track around it. At 41 x 22 the track is 40 x 21 and the knob 17
    // wide, with its left edge at 2.5 when off and at 40.5 - 2 - 17 = 21.5 when on.
    const double d = r.height() - 4;
    const QRectF knob(on ? r.right() - 2 - d : r.left() + 2, r.top() + 2, d, d);
    // A faint shadow, 0.8 lower than the knob; it must be drawn first so that only its lower rim
    // shows.
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(knob.translated(0, 0.8));
    p.setBrush(Qt::white);
    p.drawEllipse(knob);
}

// The round buttons of the capture and audio row: a navy disc with a white
// glyph drawn in a 33 x 33 box.
void drawDisc(QPainter& p, QSizeF s, const QColor& color = kNavy) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(0.5, 0.5, s.width() - 1, s.height() - 1));
}

// Runs through (16.5, 16.5), the centre of the 33 x 33 box. Callers draw it last, so that it lies
// over the glyph.
void drawMuteSlash(QPainter& p) {
    p.setPen(QPen(kRecordRed, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 8), QPointF(25, 25));
}

void drawSpeaker(QPainter& p, QSizeF s, bool mute) {
    drawDisc(p, s, mute ? QColor(117, 122, 123) : kNavy);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF{{8, 13.5}, {12, 13.5}, {17, 9}, {17, 24}, {12, 19.5}, {8, 19.5}});
    // The slash takes the place of the sound waves, hence the early return.
    if (mute) {
        drawMuteSlash(p);
        return;
    }
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // drawArc() takes sixteenths of a degree: from -60 over 120 degrees is the right-hand side of
    // the ellipse. Both waves are centred on y 16.5, like the loudspeaker.
    p.drawArc(QRectF(14, 11.5, 7, 10), -60 * 16, 120 * 16);
    p.drawArc(QRectF(13, 8, 12, 17), -60 * 16, 120 * 16);
}

void drawMicrophone(QPainter& p, QSizeF s, bool mute) {
    drawDisc(p, s, mute ? QColor(117, 122, 123) : kNavy);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(13, 7, 7, 13), 3.5, 3.5);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // From 180 over another 180 degrees is the lower half, a cradle under the capsule. It ends at
    // y 23, where the stem begins.
    p.drawArc(QRectF(10, 10, 13, 13), 180 * 16, 180 * 16);
    p.drawLine(QPointF(16.5, 23), QPointF(16.5, 26));
    p.drawLine(QPointF(13, 26), QPointF(20, 26));
    if (mute) drawMuteSlash(p);
}

void drawSnap(QPainter& p, QSizeF s) {
    drawDisc(p, s);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    QPainterPath body;
    body.addRoundedRect(QRectF(7.5, 11, 18, 13), 2.5, 2.5);
    body.addRoundedRect(QRectF(12.5, 8.5, 8, 4), 1.5, 1.5);
    QPainterPath lens;
    lens.addEllipse(QPointF(16.5, 17.5), 4, 4);
    // Cutting the lens out lets the disc's colour show through; the dot of radius 2 drawn next
    // leaves a ring of it 2 pixels wide.
    p.drawPath(body.united(QPainterPath()).subtracted(lens));
    p.drawEllipse(QPointF(16.5, 17.5), 2, 2);
}

void drawVideo(QPainter& p, QSizeF s, bool recording) {
    drawDisc(p, s, recording ? kRecordRed : kNavy);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    if (recording) {
        // stop square: a press ends the recording
        p.drawRoundedRect(QRectF(11.5, 11.5, 10, 10), 1.5, 1.5);
        return;
    }
    p.drawRoundedRect(QRectF(7, 11.5, 13, 10), 2, 2);
    // The triangle's point stops half a pixel short of the camera body, which ends at x 20.
    p.drawPolygon(QPolygonF{{20.5, 16.5}, {26.5, 12}, {26.5, 21}});
}

// The wordmark: a lens ring and the name.
void drawLogo(QPainter& p, QSizeF s, const QColor& text, const QColor& ring) {
    // All measures are fractions of the height, so one drawing serves both logo sizes. The ring
    // reaches 0.36 + 0.07 = 0.43 of the height from its centre, inside the 0.5 available.
    const double h = s.height();
    const QPointF c(h / 2, h / 2);
    p.setPen(QPen(ring, h * 0.14));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, h * 0.36, h * 0.36);
    p.setPen(Qt::NoPen);
    p.setBrush(kOrange);
    p.drawEllipse(c, h * 0.15, h * 0.15);
    // Without this font installed Qt substitutes another, and the width of the name changes with
    // it.
    QFont f("Liberation Sans");
    f.setBold(true);
    // Set in pixels so that the screen's resolution has no say: a height of 26 gives 20, and 20
    // gives 15.
    f.setPixelSize(int(h * 0.78));
    f.setLetterSpacing(QFont::AbsoluteSpacing, h * 0.08);
    p.setFont(f);
    p.setPen(text);
    p.drawText(QRectF(h * 1.1, 0, s.width() - h * 1.1, h), Qt::AlignVCenter | Qt::AlignLeft, "QUARVEL");
}

// The window background: a white header, a light body and a dark strip at the
// bottom for the camera pop-up and the version.
constexpr int kWindowW = 1140, kWindowH = 720, kHeaderH = 40, kStripH = 38;

void drawBackground(QPainter& p, QSizeF s) {
    const double w = s.width(), h = s.height();
    QLinearGradient body(0, 0, 0, h);
    body.setColorAt(0, QColor(241, 244, 247));
    body.setColorAt(1, QColor(228, 233, 238));
    // The body covers the whole picture and the later bands paint over it, so the order matters.
    // The header takes rows 0 to 39, the grey line row 40 and the orange line rows 41 and 42.
    p.fillRect(QRectF(0, 0, w, h), body);
    p.fillRect(QRectF(0, 0, w, kHeaderH), Qt::white);
    p.fillRect(QRectF(0, kHeaderH, w, 1), QColor(214, 220, 226));
    p.fillRect(QRectF(0, kHeaderH + 1, w, 2), kOrange);
    // Gradient points are positions in the picture: at a height of 720 this one runs from 682 to
    // 720, just the strip.
    QLinearGradient strip(0, h - kStripH, 0, h);
    strip.setColorAt(0, kNavyLight);
    strip.setColorAt(1, kNavy);
    p.fillRect(QRectF(0, h - kStripH, w, kStripH), strip);
}

}  // namespace

int main(int argc, char** argv) {
    // Needed before any text is drawn, as Qt's fonts depend on it. It also removes Qt's own
    // options from argc and argv, so the count checked next covers only what is left.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    struct Picture {
        const char* name;
        int w, h;
        Draw draw;
    };
    // Pad pieces: rectangles of the buttons relative to the pad's top-left
    // corner (the pad spans 70..230 by 356..516 in its tab, y up).
    auto seg = [](double x, double yTop, double angle, bool pressed) {
        // Captures by value, since the returned function is called after seg() has ended. The size
        // goes unused because the origin already places the piece.
        return [=](QPainter& p, QSizeF) { drawPadSegment(p, QPointF(x, yTop), angle, pressed); };
    };
    // Width and height must match the geometry of the drawing: the right arrow's origin is 160 -
    // 45 = 115, the pad's width less its own.
    const Picture pictures[] = {
        {"up.png", 110, 45, seg(25, 1, 90, false)},
        {"up2.png", 110, 45, seg(25, 1, 90, true)},
        {"down.png", 110, 45, seg(25, 115, 270, false)},
        {"down2.png", 110, 45, seg(25, 115, 270, true)},
        {"left.png", 45, 110, seg(0, 26, 180, false)},
        {"left2.png", 45, 110, seg(0, 26, 180, true)},
        {"right.png", 45, 110, seg(115, 26, 0, false)},
        {"right2.png", 45, 110, seg(115, 26, 0, true)},
        {"home.png", 84, 85, [](QPainter& p, QSizeF s) { drawHome(p, s, false); }},
        {"home2.png", 84, 85, [](QPainter& p, QSizeF s) { drawHome(p, s, true); }},
        {"zoomin.png", 48, 48, [](QPainter& p, QSizeF s) { drawZoom(p, s, true, false); }},
        {"zoomin2.png", 48, 48, [](QPainter& p, QSizeF s) { drawZoom(p, s, true, true); }},
        {"zoomout.png", 48, 48, [](QPainter& p, QSizeF s) { drawZoom(p, s, false, false); }},
        {"zoomout2.png", 48, 48, [](QPainter& p, QSizeF s) { drawZoom(p, s, false, true); }},
        {"off.png", 41, 22, [](QPainter& p, QSizeF s) { drawSwitch(p, s, false); }},
        {"on.png", 41, 22, [](QPainter& p, QSizeF s) { drawSwitch(p, s, true); }},
        {"button_off.png", 41, 22, [](QPainter& p, QSizeF s) { drawSwitch(p, s, false); }},
        {"button_on.png", 41, 22, [](QPainter& p, QSizeF s) { drawSwitch(p, s, true); }},
        {"mic_out.png", 33, 33, [](QPainter& p, QSizeF s) { drawSpeaker(p, s, false); }},
        {"mic_out_mute.png", 33, 33, [](QPainter& p, QSizeF s) { drawSpeaker(p, s, true); }},
        {"mic_in.png", 33, 33, [](QPainter& p, QSizeF s) { drawMicrophone(p, s, false); }},
        {"mic_in_mute.png", 33, 33, [](QPainter& p, QSizeF s) { drawMicrophone(p, s, true); }},
        {"snap.png", 33, 33, [](QPainter& p, QSizeF s) { drawSnap(p, s); }},
        {"video.png", 33, 33, [](QPainter& p, QSizeF s) { drawVideo(p, s, false); }},
        {"videoing.png", 33, 33, [](QPainter& p, QSizeF s) { drawVideo(p, s, true); }},
        {"brevian1.png", 150, 26, [](QPainter& p, QSizeF s) { drawLogo(p, s, kNavy, kNavy); }},
        {"brevian2.png", 115, 20, [](QPainter& p, QSizeF s) { drawLogo(p, s, Qt::white, Qt::white); }},
        {"2-0.png", kWindowW, kWindowH, drawBackground},
    };
    bool ok = true;
    // save() stands before && so that it runs for every picture even after one has failed; the
    // other way round, the first failure would skip the rest.
    for (const Picture& pic : pictures) ok = save(dir, pic.name, pic.w, pic.h, pic.draw) && ok;
    return ok ? 0 : 1;
}
