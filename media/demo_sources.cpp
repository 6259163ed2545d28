/*
 * Builds live GStreamer bins that play the part of a camera and a microphone, filling their
 * buffers inside pad probes. A video frame leaves videotestsrc black; the probe asks the installed
 * DemoCamera for its view, cuts the matching part out of a panorama painted once, tunes the
 * colours and may add the clock blocks, all before an encoder sees the frame. Sound works alike: a
 * probe can replace the tone with timed beeps and another sets the volume for each buffer. Probes
 * run on streaming threads, so the clock switch, like the mode list, sits behind a mutex.
 */
#include "media/demo_sources.h"

#include <gst/gst.h>

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "media/encoders.h"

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

// At 8 pixels a degree the image is 3360 by 960 with the horizon at y 480. Pan grows to the right
// and tilt upwards, so pan 0 is x 1680 and a higher tilt is a smaller y; renderDemoScene relies on
// the same mapping to cut out the lens's view.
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
        // Adding 360 keeps the remainder from going negative for panels left of centre. The hue
        // moves by 60 a panel, so colours repeat after 180 degrees: deg -210 and -30 both give
        // 300.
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
    // The first caller paints it while concurrent first callers wait; afterwards it is only read,
    // so streaming threads share it without a lock.
    static const QImage pano = makePanorama();
    return pano;
}

// Guards both g_demoClock and g_demoModes. Readers get copies, so it is not held while a frame is
// drawn.
std::mutex g_demoMutex;
bool g_demoClock = false;
std::vector<CaptureMode> g_demoModes = {
    {CaptureMode::Encoding::Raw, "BGRx", kDemoWidth, kDemoHeight, kDemoFps, 1},
    {CaptureMode::Encoding::H264, "", 640, 480, 15, 1},
    {CaptureMode::Encoding::H264, "", 1280, 720, 30, 1},
};

// The pipeline clock's time of a buffer (its element's base time plus its
// timestamp), in nanoseconds; 0 when it has none.
uint64_t clockTimeOf(GstPad* pad, GstBuffer* buf) {
    if (!GST_BUFFER_PTS_IS_VALID(buf)) return 0;
    // The parent comes with a reference of its own, released once the base time is read.
    GstElement* parent = gst_pad_get_parent_element(pad);
    if (!parent) return 0;
    const GstClockTime base = gst_element_get_base_time(parent);
    gst_object_unref(parent);
    return base + GST_BUFFER_PTS(buf);
}

// Draws the scene over every frame of the test source while the demo camera
// is on the bus; drops the frames while it is away. The user data is the
// frame's size (QSize).
GstPadProbeReturn drawSceneProbe(GstPad* pad, GstPadProbeInfo* info, gpointer size) {
    const std::shared_ptr<DemoCamera> cam = demoCamera();
    // Dropping here, ahead of any encoder, makes an absent camera send nothing instead of black
    // frames. The local shared_ptr keeps the camera alive until this frame is done, even if
    // another is installed meanwhile.
    if (!cam || !cam->attached()) return GST_PAD_PROBE_DROP;
    const int w = static_cast<const QSize*>(size)->width(), h = static_cast<const QSize*>(size)->height();
    // This may give up the old buffer and return a copy, so the result must go back into the probe
    // info; otherwise the pad would push a pointer it no longer owns.
    GstBuffer* buf = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buf;
    GstMapInfo map;
    if (!gst_buffer_map(buf, &map, GST_MAP_WRITE)) return GST_PAD_PROBE_OK;
    if (map.size >= static_cast<gsize>(w) * h * 4) {
        // Wraps the buffer's memory without copying, so drawing changes the frame itself. BGRx
        // bytes match Format_RGB32 on little-endian machines.
        QImage frame(map.data, w, h, w * 4, QImage::Format_RGB32);
        double seconds = GST_BUFFER_PTS_IS_VALID(buf) ? GST_BUFFER_PTS(buf) / double(GST_SECOND) : 0.0;
        renderDemoScene(frame, cam->view(), seconds);
        // The clock goes on last so that flips and picture tuning cannot alter its blocks.
        if (demoClock()) drawDemoClock(frame, clockTimeOf(pad, buf) / GST_MSECOND);
    }
    gst_buffer_unmap(buf, &map);
    return GST_PAD_PROBE_OK;
}

// With the demo clock on, the tone (S16LE mono) becomes silence with a beep
// at the start of every beep period of the pipeline clock.
GstPadProbeReturn beepProbe(GstPad* pad, GstPadProbeInfo* info, gpointer) {
    if (!demoClock()) return GST_PAD_PROBE_OK;
    GstBuffer* buf = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buf;
    const uint64_t start = clockTimeOf(pad, buf);
    GstMapInfo map;
    // Without a clock time no beep can be placed, so the buffer keeps its tone.
    if (!start || !gst_buffer_map(buf, &map, GST_MAP_WRITE)) return GST_PAD_PROBE_OK;
    constexpr int kRate = 48000;
    auto* samples = reinterpret_cast<int16_t*>(map.data);
    for (size_t i = 0; i < map.size / 2; ++i) {
        // Each time is worked out from the buffer's start, so rounding does not add up: sample 1
        // lies 20833 ns on, sample 48000 exactly one second.
        const uint64_t t = start + i * GST_SECOND / kRate;
        const bool beep = (t / GST_MSECOND) % kDemoBeepPeriodMs < static_cast<uint64_t>(kDemoBeepMs);
        // Taking the phase within the second keeps the sine's argument small and precise. 1000 Hz
        // fits a whole number of cycles into a second, so the wrap makes no jump.
        samples[i] = beep ? static_cast<int16_t>(16000 * std::sin(2 * M_PI * 1000.0 * double(t % GST_SECOND) / GST_SECOND))
                          : int16_t(0);
    }
    gst_buffer_unmap(buf, &map);
    return GST_PAD_PROBE_OK;
}

// Keeps the tone's loudness at the simulated microphone volume.
GstPadProbeReturn toneVolumeProbe(GstPad*, GstPadProbeInfo*, gpointer volume) {
    // The probe sits just upstream of the volume element, so a change applies from the very buffer
    // that is passing.
    g_object_set(volume, "volume", static_cast<double>(demoMicrophoneVolume()), nullptr);
    return GST_PAD_PROBE_OK;
}

// Releases the elements that could be made; returns null.
GstElement* dropAll(std::initializer_list<GstElement*> elements) {
    // New elements have floating references: ref_sink claims the reference and unref then releases
    // it. Null entries are skipped, so callers can pass whatever they managed to make.
    for (GstElement* e : elements)
        if (e) gst_object_unref(gst_object_ref_sink(e));
    return nullptr;
}

// A bin of `elements` linked in order, with the last one's src pad as its own.
GstElement* chainInBin(const char* name, std::initializer_list<GstElement*> elements) {
    GstElement* bin = gst_bin_new(name);
    GstElement* last = nullptr;
    for (GstElement* e : elements) {
        // The bin takes over the floating reference here. The callers have checked for null
        // beforehand, and the list must not be empty because the last element supplies the bin's
        // pad.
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
    // Zoom 0 gives 60 degrees across, 0.5 gives 3 times and 20 degrees, 1 gives 5 times and 12
    // degrees.
    const double magnification = 1.0 + (kMaxMagnification - 1.0) * std::clamp(view.zoom, 0.0, 1.0);
    const double hfov = kWideFovDeg / magnification;
    const double vfov = hfov * target.height() / std::max(1, target.width());
    // The lens never looks past the panorama's edges.
    const double panRoom = std::max(0.0, kPanoHalfWidthDeg - hfov / 2);
    // At 640x480 and the widest zoom the view is 60 by 45 degrees, leaving pan -180..180 and tilt
    // -37.5..37.5. A very tall target can see more than the panorama's height; the room is then 0,
    // which keeps the clamp's bounds in order.
    const double tiltRoom = std::max(0.0, kPanoHalfHeightDeg - vfov / 2);
    // std::clamp would let a NaN through, so it is replaced by straight ahead first.
    const double pan = std::clamp(std::isnan(view.panDegrees) ? 0.0 : view.panDegrees, -panRoom, panRoom);
    const double tilt = std::clamp(std::isnan(view.tiltDegrees) ? 0.0 : view.tiltDegrees, -tiltRoom, tiltRoom);
    // At pan 0, tilt 0 and the widest zoom, a 640x480 target reads x 1440, y 300, 480 by 360
    // pixels.
    QRectF source((pan - hfov / 2 + kPanoHalfWidthDeg) * kPixelsPerDegree,
                  (kPanoHalfHeightDeg - tilt - vfov / 2) * kPixelsPerDegree, hfov * kPixelsPerDegree,
                  vfov * kPixelsPerDegree);

    {
        // The painter has its own block so that it has finished with the target before
        // applyDemoPicture writes to the scan lines.
        QPainter p(&target);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF full(0, 0, target.width(), target.height());
        if (view.flipH || view.flipV) {
            // Mirroring about the origin would put the picture outside the target, so it is also
            // shifted by the full size: with flipH on 640 pixels, x 0 lands at 640 and x 640 at 0.
            // The transform is reset below so that the marker stays unmirrored.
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
        // A quarter turn a second, clockwise from the top: y grows downwards, so minus the cosine
        // points up at 0 s, and at 1 s the hand points right.
        const double a = seconds * M_PI / 2;
        p.drawLine(c, c + QPointF(std::sin(a) * r, -std::cos(a) * r));
    }
    applyDemoPicture(target, view.picture);
}

void applyDemoPicture(QImage& image, const DemoPicture& pic) {
    // Default tuning would change nothing, so the pass over the pixels is skipped. Other formats
    // are left alone because the loop below treats each pixel as a QRgb.
    if (pic == DemoPicture{} || image.isNull() || image.format() != QImage::Format_RGB32) return;
    auto finite = [](double v, double fallback) { return std::isfinite(v) ? v : fallback; };
    const double contrast = std::max(0.0, finite(pic.contrast, 1.0));
    const double brightness = finite(pic.brightness, 0.0);
    // Contrast, brightness and the colour gains: one table per channel.
    auto level = [&](int i, double gain) {
        // With contrast 0.5, a value of 51 is 0.2, moves to 0.35 and becomes 89; adding brightness
        // 0.2 makes it 0.55, or 140. Clamping keeps the result a valid index for the gamma table.
        const double v = ((i / 255.0 - 0.5) * contrast + 0.5 + brightness) * std::max(0.0, finite(gain, 1.0));
        return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
    };
    std::array<int, 256> red{}, green{}, blue{}, gamma{};
    // The floor keeps 1 / g finite. A gamma of 2 takes 64 to 128, while 0 and 255 stay put for
    // every gamma.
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
    // At hue 0 this is the identity. Each row sums to 1 at every angle, so greys stay grey.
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
            // The product applies the hue first, then the saturation. With saturation 0 and hue 0
            // every row holds the luminance weights, about 218, 732 and 74 of 1024, so pure red
            // becomes 54 in all three channels.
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
                // All three results are computed from the old r, gr and b before any is
                // overwritten. Strong settings can leave 0-255 in either direction, and the clamp
                // must come before the gamma lookup.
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

std::vector<CaptureMode> demoVideoModes() {
    std::lock_guard<std::mutex> lock(g_demoMutex);
    return g_demoModes;
}

void setDemoVideoModes(std::vector<CaptureMode> modes) {
    std::lock_guard<std::mutex> lock(g_demoMutex);
    g_demoModes = std::move(modes);
}

bool parseDemoVideoModes(const std::string& text, std::vector<CaptureMode>& out, std::string* why) {
    std::vector<CaptureMode> modes;
    size_t at = 0;
    while (at <= text.size()) {
        // The last item has no comma, so npos is cut to the text's length and the loop then ends.
        // Empty text or a trailing comma yields an empty item, which is refused.
        const size_t end = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, end - at);
        char kind[8] = {};
        int w = 0, h = 0, fps = 0, used = 0;
        CaptureMode m;
        // The width limit of 7 leaves room for the terminator in kind. %n is not counted among the
        // 4 conversions; comparing it with the length refuses trailing text such as
        // "raw:640x480@15fps".
        const bool read = std::sscanf(item.c_str(), "%7[a-z0-9]:%dx%d@%d%n", kind, &w, &h, &fps, &used) == 4 &&
                          used == static_cast<int>(item.size());
        const std::string k = kind;
        if (!read || w < 16 || h < 16 || w > 3840 || h > 2160 || w % 2 || h % 2 || fps < 1 || fps > 60 ||
            (k != "raw" && k != "mjpg" && k != "h264")) {
            if (why) *why = "\"" + item + "\" is no demo mode (raw|mjpg|h264:WIDTHxHEIGHT@FPS, even sizes up to 3840x2160, 1 to 60 fps)";
            return false;
        }
        m.encoding = k == "raw" ? CaptureMode::Encoding::Raw : k == "mjpg" ? CaptureMode::Encoding::Mjpeg : CaptureMode::Encoding::H264;
        m.rawFormat = k == "raw" ? "BGRx" : "";
        m.width = w;
        m.height = h;
        m.rateNum = fps;
        m.rateDen = 1;
        modes.push_back(m);
        at = end + 1;
    }
    // Written only once every item has passed, so a refused list leaves the caller's modes as they
    // were.
    out = std::move(modes);
    return true;
}

void setDemoClock(bool on) {
    std::lock_guard<std::mutex> lock(g_demoMutex);
    g_demoClock = on;
}

bool demoClock() {
    std::lock_guard<std::mutex> lock(g_demoMutex);
    return g_demoClock;
}

namespace {

// The clock's 32 blocks: 24 bits of milliseconds, then a check byte.
constexpr int kClockColumns = 16, kClockRows = 2;

uint32_t clockWord(uint32_t ms) {
    ms &= kDemoClockMask;
    // For 1000 ms, 0x0003E8, the check byte is 0x4E and the word 0x4E0003E8. An all-black area
    // reads as 0 and an all-white one as 0xFFFFFFFF; neither matches its check byte, so neither
    // passes for a time.
    const uint32_t check = ((ms & 0xFF) ^ ((ms >> 8) & 0xFF) ^ (ms >> 16) ^ 0xA5) & 0xFF;
    return ms | check << 24;
}

QRect clockBlock(int width, int height, int bit) {
    // Writer and reader share this layout. At 640x480 a block is 40 by 40, and bit 17 lies at x
    // 40, y 40.
    const int bw = width / kClockColumns, bh = height / 12;
    return QRect((bit % kClockColumns) * bw, (bit / kClockColumns) * bh, bw, bh);
}

}  // namespace

void drawDemoClock(QImage& image, uint64_t ms) {
    // The time wraps after 16777216 ms, a little over 4 hours 39 minutes, so a difference between
    // two readings must be taken modulo the mask's range.
    const uint32_t word = clockWord(static_cast<uint32_t>(ms & kDemoClockMask));
    QPainter p(&image);
    for (int bit = 0; bit < kClockColumns * kClockRows; ++bit)
        p.fillRect(clockBlock(image.width(), image.height(), bit), (word >> bit) & 1 ? Qt::white : Qt::black);
}

std::optional<uint32_t> readDemoClock(const uint8_t* grey, int width, int height, int stride) {
    // The smallest size still leaves blocks of 4 by 2 pixels, enough for the loops below to sample
    // at least one pixel.
    if (!grey || width < kClockColumns * 4 || height < 24) return std::nullopt;
    uint32_t word = 0;
    for (int bit = 0; bit < kClockColumns * kClockRows; ++bit) {
        const QRect r = clockBlock(width, height, bit);
        // The block's middle half: its edges blur in a coded picture.
        int sum = 0, n = 0;
        for (int y = r.top() + r.height() / 4; y < r.bottom() - r.height() / 4; ++y)
            for (int x = r.left() + r.width() / 4; x < r.right() - r.width() / 4; ++x, ++n) sum += grey[y * stride + x];
        if (n && sum / n >= 128) word |= 1u << bit;
    }
    const uint32_t ms = word & kDemoClockMask;
    if (clockWord(ms) != word) return std::nullopt;
    return ms;
}

GstElement* makeDemoVideoSource() {
    return makeDemoVideoSource({CaptureMode::Encoding::Raw, "BGRx", kDemoWidth, kDemoHeight, kDemoFps, 1});
}

GstElement* makeDemoVideoSource(const CaptureMode& mode) {
    GstElement* src = makeElement("videotestsrc");
    GstElement* caps = makeElement("capsfilter");
    if (!src || !caps) return dropAll({src, caps});
    g_object_set(src, "is-live", TRUE, "pattern", 2 /* black */, nullptr);
    GstCaps* c = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT, mode.width,
                                     "height", G_TYPE_INT, mode.height, "framerate", GST_TYPE_FRACTION, mode.rateNum,
                                     mode.rateDen, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
    g_object_set(caps, "caps", c, nullptr);
    gst_caps_unref(c);
    GstPad* pad = gst_element_get_static_pad(caps, "src");
    // The filter's src pad is where the size is settled, so the QSize matches the frames. The
    // probe owns it and frees it when the probe goes.
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, drawSceneProbe, new QSize(mode.width, mode.height),
                      [](gpointer size) { delete static_cast<QSize*>(size); });
    gst_object_unref(pad);
    if (mode.encoding == CaptureMode::Encoding::Raw) return chainInBin("demo-video", {src, caps});

    // The camera's own encoder.
    GstElement* convert = makeElement("videoconvert");
    GstElement* out = makeElement("capsfilter");
    if (mode.encoding == CaptureMode::Encoding::Mjpeg) {
        GstElement* jpeg = makeElement("jpegenc");
        if (!convert || !jpeg || !out) return dropAll({src, caps, convert, jpeg, out});
        GstCaps* j = gst_caps_from_string("image/jpeg");
        g_object_set(out, "caps", j, nullptr);
        gst_caps_unref(j);
        return chainInBin("demo-video", {src, caps, convert, jpeg, out});
    }
    GstElement* i420 = makeElement("capsfilter");
    GstElement* x264 = makeElement("x264enc");
    GstElement* parse = makeElement("h264parse");
    if (!convert || !i420 || !x264 || !parse || !out) return dropAll({src, caps, convert, i420, x264, parse, out});
    // x264enc also accepts other chroma layouts; fixing I420 keeps the stream in the 4:2:0 form
    // that decoders commonly expect.
    GstCaps* yuv = gst_caps_from_string("video/x-raw,format=I420");
    g_object_set(i420, "caps", yuv, nullptr);
    gst_caps_unref(yuv);
    // Two seconds of frames: 30 at 15 fps, 60 at 30.
    const int gop = std::max(1, static_cast<int>(std::lround(2 * mode.fps())));
    setLiveH264(x264, gop, 4000);
    GstCaps* h264 = gst_caps_from_string("video/x-h264,stream-format=byte-stream,alignment=au");
    g_object_set(out, "caps", h264, nullptr);
    gst_caps_unref(h264);
    return chainInBin("demo-video", {src, caps, convert, i420, x264, parse, out});
}

GstElement* makeDemoAudioSource() {
    GstElement* src = makeElement("audiotestsrc");
    GstElement* caps = makeElement("capsfilter");
    GstElement* volume = makeElement("volume");
    if (!src || !caps || !volume) return dropAll({src, caps, volume});
    // 20 ms buffers at 48 kHz.
    g_object_set(src, "is-live", TRUE, "wave", 0 /* sine */, "freq", 440.0, "volume", 0.4, "samplesperbuffer", 960,
                 nullptr);
    GstCaps* c = gst_caps_from_string("audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved");
    g_object_set(caps, "caps", c, nullptr);
    gst_caps_unref(c);
    GstPad* pad = gst_element_get_static_pad(caps, "src");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, beepProbe, nullptr, nullptr);
    // Both probes run before the volume element, so the beep follows the microphone volume too. It
    // overwrites the samples, however, so the source's own 0.4 does not scale it.
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, toneVolumeProbe, volume, nullptr);
    gst_object_unref(pad);
    return chainInBin("demo-audio", {src, caps, volume});
}

}  // namespace quarvel::media
