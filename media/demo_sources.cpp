#include "media/demo_sources.h"

#include <gst/gst.h>

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <atomic>
#include <cmath>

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

std::atomic<float> g_speakerVolume{0.6f};
std::atomic<float> g_microphoneVolume{0.8f};

float clampVolume(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

// Draws the scene over every frame of the test source while the demo camera
// is on the bus; drops the frames while it is away.
GstPadProbeReturn drawSceneProbe(GstPad*, GstPadProbeInfo* info, gpointer) {
    auto cam = sim::demoCamera();
    if (!cam->attached()) return GST_PAD_PROBE_DROP;
    GstBuffer* buf = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buf;
    GstMapInfo map;
    if (!gst_buffer_map(buf, &map, GST_MAP_WRITE)) return GST_PAD_PROBE_OK;
    if (map.size >= static_cast<gsize>(kDemoWidth) * kDemoHeight * 4) {
        QImage frame(map.data, kDemoWidth, kDemoHeight, kDemoWidth * 4, QImage::Format_RGB32);
        double seconds = GST_BUFFER_PTS_IS_VALID(buf) ? GST_BUFFER_PTS(buf) / double(GST_SECOND) : 0.0;
        renderDemoScene(frame, demoViewOf(*cam), seconds);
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

std::string demoCameraUniqueId() { return sim::demoCamera()->facts().uniqueId(); }
std::string demoDisplayName() { return sim::demoCamera()->facts().name; }

DemoView demoViewOf(const sim::VirtualCamera& cam) {
    DemoView v;
    v.position = cam.position();
    v.flipH = cam.currentValue(16, 25) != 0;
    v.flipV = cam.currentValue(16, 24) != 0;
    return v;
}

void renderDemoScene(QImage& target, const DemoView& view, double seconds) {
    const QImage& pano = panorama();
    const double zoom = std::clamp<double>(view.position.zoom, sim::kZoomMin, sim::kZoomMax);
    const double magnification =
        1.0 + (kMaxMagnification - 1.0) * (zoom - sim::kZoomMin) / double(sim::kZoomMax - sim::kZoomMin);
    const double hfov = kWideFovDeg / magnification;
    const double vfov = hfov * target.height() / std::max(1, target.width());
    const double pan = std::clamp<double>(view.position.pan, -sim::kPanLimit, sim::kPanLimit) / 3600.0;
    const double tilt = std::clamp<double>(view.position.tilt, -sim::kTiltLimit, sim::kTiltLimit) / 3600.0;
    QRectF source((pan - hfov / 2 + kPanoHalfWidthDeg) * kPixelsPerDegree,
                  (kPanoHalfHeightDeg - tilt - vfov / 2) * kPixelsPerDegree, hfov * kPixelsPerDegree,
                  vfov * kPixelsPerDegree);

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

float demoSpeakerVolume() { return g_speakerVolume.load(); }
void setDemoSpeakerVolume(float v) { g_speakerVolume.store(clampVolume(v)); }
float demoMicrophoneVolume() { return g_microphoneVolume.load(); }
void setDemoMicrophoneVolume(float v) { g_microphoneVolume.store(clampVolume(v)); }

GstElement* makeDemoVideoSource() {
    GstElement* src = gst_element_factory_make("videotestsrc", nullptr);
    GstElement* caps = gst_element_factory_make("capsfilter", nullptr);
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
    GstElement* src = gst_element_factory_make("audiotestsrc", nullptr);
    GstElement* volume = gst_element_factory_make("volume", nullptr);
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
