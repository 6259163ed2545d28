#include "media/demo_sources.h"

#include <gst/gst.h>

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>

#include "media/plugins.h"

namespace quarvel::media {

namespace {

// The panorama the lens looks at: pan -210..210 degrees across, tilt
// -60..60 degrees up and down, kPixelsPerDegree each.
constexpr int kPixelsPerDegree = 8;
constexpr int kPanoHalfWidthDeg = 210;
constexpr int kPanoHalfHeightDeg = 60;
// Horizontal field of view at the widest zoom step, and how many times
// narrower it is at the longest.
constexpr double kWideFovDeg = 60.0;
constexpr double kMaxMagnification = 5.0;

QImage makePanorama() {
    const int w = 2 * kPanoHalfWidthDeg * kPixelsPerDegree;
    const int h = 2 * kPanoHalfHeightDeg * kPixelsPerDegree;
    const int horizon = h / 2;
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    auto xAt = [](double panDeg) { return (panDeg + kPanoHalfWidthDeg) * kPixelsPerDegree; };

    QLinearGradient wall(0, 0, 0, horizon);
    wall.setColorAt(0, QColor(40, 70, 110));
    wall.setColorAt(1, QColor(150, 170, 190));
    p.fillRect(0, 0, w, horizon, wall);
    QLinearGradient floor(0, horizon, 0, h);
    floor.setColorAt(0, QColor(120, 95, 70));
    floor.setColorAt(1, QColor(60, 45, 30));
    p.fillRect(0, horizon, w, h - horizon, floor);

    // A panel every 30 degrees, each its own colour, with a disc and a bar
    // below it so that both pan and tilt show.
    for (int deg = -210; deg < 210; deg += 30) {
        QColor c = QColor::fromHsv(((deg + 360) * 2) % 360, 170, 230);
        double x = xAt(deg + 4);
        QRectF panel(x, horizon - 28.0 * kPixelsPerDegree, 22.0 * kPixelsPerDegree, 20.0 * kPixelsPerDegree);
        p.fillRect(panel, c.darker(160));
        p.setBrush(c);
        p.setPen(QPen(Qt::white, 3));
        p.drawEllipse(panel.center(), 7.0 * kPixelsPerDegree, 7.0 * kPixelsPerDegree);
        p.fillRect(QRectF(x, horizon + 6.0 * kPixelsPerDegree, 22.0 * kPixelsPerDegree, 4.0 * kPixelsPerDegree), c);
    }
    // Degree ticks along the horizon: long every 10 degrees.
    p.setPen(QPen(Qt::white, 2));
    for (int deg = -210; deg <= 210; deg += 2) {
        double len = (deg % 10 == 0) ? 3.0 : 1.0;
        p.drawLine(QPointF(xAt(deg), horizon - len * kPixelsPerDegree), QPointF(xAt(deg), horizon));
    }
    // Tilt marks on the centre line: every 10 degrees up and down.
    for (int deg = -50; deg <= 50; deg += 10) {
        double y = (kPanoHalfHeightDeg - deg) * kPixelsPerDegree;
        p.drawLine(QPointF(xAt(-3), y), QPointF(xAt(3), y));
    }
    // The straight-ahead mark: a cross at pan 0, tilt 0.
    p.setPen(QPen(QColor(255, 60, 60), 4));
    p.drawLine(QPointF(xAt(-2), horizon), QPointF(xAt(2), horizon));
    p.drawLine(QPointF(xAt(0), horizon - 2.0 * kPixelsPerDegree), QPointF(xAt(0), horizon + 2.0 * kPixelsPerDegree));
    return img;
}

const QImage& panorama() {
    static const QImage pano = makePanorama();
    return pano;
}

// Draws the scene over every frame of the test source while the demo camera
// is on the bus; drops the frames while it is away.
GstPadProbeReturn drawSceneProbe(GstPad*, GstPadProbeInfo* info, gpointer) {
    const std::shared_ptr<DemoCamera> cam = demoCamera();
    if (!cam || !cam->attached()) return GST_PAD_PROBE_DROP;
    GstBuffer* buf = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buf;
    GstMapInfo map;
    if (!gst_buffer_map(buf, &map, GST_MAP_WRITE)) return GST_PAD_PROBE_OK;
    if (map.size >= static_cast<gsize>(kDemoWidth) * kDemoHeight * 4) {
        QImage frame(map.data, kDemoWidth, kDemoHeight, kDemoWidth * 4, QImage::Format_RGB32);
        double seconds = GST_BUFFER_PTS_IS_VALID(buf) ? GST_BUFFER_PTS(buf) / double(GST_SECOND) : 0.0;
        renderDemoScene(frame, cam->view(), seconds);
    }
    gst_buffer_unmap(buf, &map);
    return GST_PAD_PROBE_OK;
}

// Keeps the tone's loudness at the simulated microphone volume.
GstPadProbeReturn toneVolumeProbe(GstPad*, GstPadProbeInfo*, gpointer volume) {
    g_object_set(volume, "volume", static_cast<double>(demoMicrophoneVolume()), nullptr);
    return GST_PAD_PROBE_OK;
}

// Releases the elements that could be made; returns null.
GstElement* dropAll(std::initializer_list<GstElement*> elements) {
    for (GstElement* e : elements)
        if (e) gst_object_unref(gst_object_ref_sink(e));
    return nullptr;
}

// A bin of `elements` linked in order, with the last one's src pad as its own.
GstElement* chainInBin(const char* name, std::initializer_list<GstElement*> elements) {
    GstElement* bin = gst_bin_new(name);
    GstElement* last = nullptr;
    for (GstElement* e : elements) {
        gst_bin_add(GST_BIN(bin), e);
        if (last && !gst_element_link(last, e)) {
            gst_object_unref(bin);
            return nullptr;
        }
        last = e;
    }
    GstPad* src = gst_element_get_static_pad(last, "src");
    gst_element_add_pad(bin, gst_ghost_pad_new("src", src));
    gst_object_unref(src);
    return bin;
}

}  // namespace

std::string demoCameraUniqueId() {
    const auto cam = demoCamera();
    return cam ? cam->uniqueId() : std::string();
}

std::string demoDisplayName() {
    const auto cam = demoCamera();
    return cam ? cam->displayName() : std::string();
}

void renderDemoScene(QImage& target, const DemoView& view, double seconds) {
    const QImage& pano = panorama();
    const double magnification = 1.0 + (kMaxMagnification - 1.0) * std::clamp(view.zoom, 0.0, 1.0);
    const double hfov = kWideFovDeg / magnification;
    const double vfov = hfov * target.height() / std::max(1, target.width());
    // The lens never looks past the panorama's edges.
    const double panRoom = std::max(0.0, kPanoHalfWidthDeg - hfov / 2);
    const double tiltRoom = std::max(0.0, kPanoHalfHeightDeg - vfov / 2);
    const double pan = std::clamp(std::isnan(view.panDegrees) ? 0.0 : view.panDegrees, -panRoom, panRoom);
    const double tilt = std::clamp(std::isnan(view.tiltDegrees) ? 0.0 : view.tiltDegrees, -tiltRoom, tiltRoom);
    QRectF source((pan - hfov / 2 + kPanoHalfWidthDeg) * kPixelsPerDegree,
                  (kPanoHalfHeightDeg - tilt - vfov / 2) * kPixelsPerDegree, hfov * kPixelsPerDegree,
                  vfov * kPixelsPerDegree);

    {
        QPainter p(&target);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF full(0, 0, target.width(), target.height());
        if (view.flipH || view.flipV) {
            p.translate(view.flipH ? target.width() : 0, view.flipV ? target.height() : 0);
            p.scale(view.flipH ? -1 : 1, view.flipV ? -1 : 1);
        }
        p.drawImage(full, pano, source);
        p.resetTransform();

        // The live marker: a hand that turns once every four seconds.
        p.setRenderHint(QPainter::Antialiasing);
        const double r = target.height() / 16.0;
        const QPointF c(target.width() - 1.5 * r, 1.5 * r);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(QColor(0, 0, 0, 120));
        p.drawEllipse(c, r, r);
        const double a = seconds * M_PI / 2;
        p.drawLine(c, c + QPointF(std::sin(a) * r, -std::cos(a) * r));
    }
    applyDemoPicture(target, view.picture);
}

void applyDemoPicture(QImage& image, const DemoPicture& pic) {
    if (pic == DemoPicture{} || image.isNull() || image.format() != QImage::Format_RGB32) return;
    auto finite = [](double v, double fallback) { return std::isfinite(v) ? v : fallback; };
    const double contrast = std::max(0.0, finite(pic.contrast, 1.0));
    const double brightness = finite(pic.brightness, 0.0);
    // Contrast, brightness and the colour gains: one table per channel.
    auto level = [&](int i, double gain) {
        const double v = ((i / 255.0 - 0.5) * contrast + 0.5 + brightness) * std::max(0.0, finite(gain, 1.0));
        return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
    };
    std::array<int, 256> red{}, green{}, blue{}, gamma{};
    const double g = std::max(0.05, finite(pic.gamma, 1.0));
    for (int i = 0; i < 256; ++i) {
        red[i] = level(i, pic.redGain);
        green[i] = level(i, 1.0);
        blue[i] = level(i, pic.blueGain);
        gamma[i] = static_cast<int>(std::lround(std::pow(i / 255.0, 1.0 / g) * 255.0));
    }
    // Saturation and hue: one colour matrix that keeps the luminance (Rec. 709
    // weights), in 1/1024 steps.
    const double s = std::max(0.0, finite(pic.saturation, 1.0));
    const double a = finite(pic.hue, 0.0) * M_PI / 180.0, ca = std::cos(a), sa = std::sin(a);
    constexpr double lr = 0.2126, lg = 0.7152, lb = 0.0722;
    const double hue[3][3] = {{lr + ca * (1 - lr) - sa * lr, lg - ca * lg - sa * lg, lb - ca * lb + sa * (1 - lb)},
                              {lr - ca * lr + sa * 0.143, lg + ca * (1 - lg) + sa * 0.140, lb - ca * lb - sa * 0.283},
                              {lr - ca * lr - sa * (1 - lr), lg - ca * lg + sa * lg, lb + ca * (1 - lb) + sa * lb}};
    const double sat[3][3] = {{lr * (1 - s) + s, lg * (1 - s), lb * (1 - s)},
                              {lr * (1 - s), lg * (1 - s) + s, lb * (1 - s)},
                              {lr * (1 - s), lg * (1 - s), lb * (1 - s) + s}};
    int m[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double v = 0;
            for (int k = 0; k < 3; ++k) v += sat[r][k] * hue[k][c];
            m[r][c] = static_cast<int>(std::lround(v * 1024));
        }
    const bool mix = s != 1.0 || a != 0.0;
    const bool curve = g != 1.0;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            int r = red[qRed(line[x])], gr = green[qGreen(line[x])], b = blue[qBlue(line[x])];
            if (mix) {
                const int r2 = (m[0][0] * r + m[0][1] * gr + m[0][2] * b) >> 10;
                const int g2 = (m[1][0] * r + m[1][1] * gr + m[1][2] * b) >> 10;
                const int b2 = (m[2][0] * r + m[2][1] * gr + m[2][2] * b) >> 10;
                r = std::clamp(r2, 0, 255);
                gr = std::clamp(g2, 0, 255);
                b = std::clamp(b2, 0, 255);
            }
            if (curve) {
                r = gamma[r];
                gr = gamma[gr];
                b = gamma[b];
            }
            line[x] = qRgb(r, gr, b);
        }
    }
}

float demoSpeakerVolume() {
    const auto cam = demoCamera();
    return cam ? cam->speakerVolume() : 0.0f;
}
void setDemoSpeakerVolume(float v) {
    if (const auto cam = demoCamera()) cam->setSpeakerVolume(v);
}
float demoMicrophoneVolume() {
    const auto cam = demoCamera();
    return cam ? cam->microphoneVolume() : 0.0f;
}
void setDemoMicrophoneVolume(float v) {
    if (const auto cam = demoCamera()) cam->setMicrophoneVolume(v);
}

GstElement* makeDemoVideoSource() {
    GstElement* src = makeElement("videotestsrc");
    GstElement* caps = makeElement("capsfilter");
    if (!src || !caps) return dropAll({src, caps});
    g_object_set(src, "is-live", TRUE, "pattern", 2 /* black */, nullptr);
    GstCaps* c = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT, kDemoWidth,
                                     "height", G_TYPE_INT, kDemoHeight, "framerate", GST_TYPE_FRACTION, kDemoFps, 1,
                                     "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
    g_object_set(caps, "caps", c, nullptr);
    gst_caps_unref(c);
    GstPad* pad = gst_element_get_static_pad(caps, "src");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, drawSceneProbe, nullptr, nullptr);
    gst_object_unref(pad);
    return chainInBin("demo-video", {src, caps});
}

GstElement* makeDemoAudioSource() {
    GstElement* src = makeElement("audiotestsrc");
    GstElement* volume = makeElement("volume");
    if (!src || !volume) return dropAll({src, volume});
    // 20 ms buffers at 48 kHz.
    g_object_set(src, "is-live", TRUE, "wave", 0 /* sine */, "freq", 440.0, "volume", 0.4, "samplesperbuffer", 960,
                 nullptr);
    GstPad* pad = gst_element_get_static_pad(src, "src");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, toneVolumeProbe, volume, nullptr);
    gst_object_unref(pad);
    return chainInBin("demo-audio", {src, volume});
}

}  // namespace quarvel::media
