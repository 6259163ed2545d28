// The demo camera's picture and sound: the scene follows the lens, the
// sources deliver what they promise, and the tone follows the microphone
// volume.
#include "media/demo_sources.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <cmath>

#include "camera_sim/virtual_camera.h"

using namespace quarvel;
using namespace quarvel::media;

namespace {

QImage scene(const DemoView& v) {
    QImage img(kDemoWidth, kDemoHeight, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so it is cleared first. With the last argument of the
    // rendering fixed at 0.0, one view gives the same picture each time, which the exact
    // comparisons in the tests rely on.
    img.fill(Qt::black);
    renderDemoScene(img, v, 0.0);
    return img;
}

DemoView at(double panDeg, double tiltDeg, double zoom) {
    DemoView v;
    v.panDegrees = panDeg;
    v.tiltDegrees = tiltDeg;
    v.zoom = zoom;
    return v;
}

// The part of a frame below the live marker (which is never flipped).
QImage lowerHalf(const QImage& img) { return img.copy(0, img.height() / 2, img.width(), img.height() / 2); }

// Mean absolute difference per colour channel of two images of one size.
double meanDifference(const QImage& a, const QImage& b) {
    // Both images are read at the first one's coordinates, so the sizes must agree. Channels run
    // to 255; dividing by 3 x width x height makes a result of 2.0 mean two levels per channel.
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

// A pipeline of `source` into an appsink.
struct SourceRun {
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    explicit SourceRun(GstElement* source, const char* caps = nullptr) {
        gst_bin_add_many(GST_BIN(pipeline), source, sink, nullptr);
        if (caps) {
            GstCaps* c = gst_caps_from_string(caps);
            g_object_set(sink, "caps", c, nullptr);
            gst_caps_unref(c);
        }
        // Without sync the sink hands buffers over as they come instead of holding them to their
        // time on the clock.
        g_object_set(sink, "sync", FALSE, nullptr);
        EXPECT_TRUE(gst_element_link(source, sink));
        // A live source may answer with NO_PREROLL or ASYNC here, so just FAILURE counts as wrong.
        EXPECT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    }
    ~SourceRun() {
        // An element has to be in the NULL state before its last reference goes, and this also
        // ends the streaming threads.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
    // Gives null when the time runs out; a sample that is returned belongs to the caller, who must
    // unref it.
    GstSample* pull(int ms) { return gst_app_sink_try_pull_sample(GST_APP_SINK(sink), ms * GST_MSECOND); }
};

// Loudness of a buffer of 16-bit samples, two bytes each; SourceRun has to be given S16LE caps for
// this. Squares are summed as double, since one reaches 2^30 and two such would overflow an int.
// An empty buffer gives 0, and the sample stays the caller's.
double rms(GstSample* sample) {
    GstMapInfo map;
    GstBuffer* buf = gst_sample_get_buffer(sample);
    gst_buffer_map(buf, &map, GST_MAP_READ);
    const auto* s = reinterpret_cast<const int16_t*>(map.data);
    size_t n = map.size / 2;
    double sum = 0;
    for (size_t i = 0; i < n; ++i) sum += double(s[i]) * s[i];
    gst_buffer_unmap(buf, &map);
    return n ? std::sqrt(sum / n) : 0;
}

}  // namespace

TEST(DemoScene, FollowsPanTiltAndZoom) {
    const QImage home = lowerHalf(scene(at(0, 0, 0)));
    EXPECT_EQ(home, lowerHalf(scene(at(0, 0, 0))));
    for (DemoView v : {at(30, 0, 0), at(-30, 0, 0), at(0, 20, 0), at(0, -20, 0), at(0, 0, 0.5), at(0, 0, 1)})
        EXPECT_NE(lowerHalf(scene(v)), home) << v.panDegrees << " " << v.tiltDegrees << " " << v.zoom;
    // Beyond the panorama's edges the picture stays at the edge.
    EXPECT_EQ(scene(at(180, 37.5, 0)), scene(at(400, 90, -1)));
    // The limits are 180 and 37.5 degrees, and 0 to 1 for the zoom: 400, 90 and -1 above, and 7
    // here, give the picture at the limit.
    EXPECT_EQ(scene(at(0, 0, 1)), scene(at(0, 0, 7)));
}

// Each picture setting changes the picture the way its name says, by eye.
TEST(DemoScene, ThePictureSettingsShow) {
    const QImage plain = scene(at(10, 0, 0.2));
    auto mean = [](const QImage& img, int (*channel)(QRgb)) {
        double sum = 0;
        for (int y = 0; y < img.height(); y += 2)
            for (int x = 0; x < img.width(); x += 2) sum += channel(img.pixel(x, y));
        return sum / ((img.width() / 2) * (img.height() / 2));
    };
    auto luma = [](QRgb p) { return qGray(p); };
    // Mean distance of the grey values from their own mean, a measure of contrast that a plain
    // shift in brightness hardly changes.
    auto spread = [&](const QImage& img) {
        const double m = mean(img, qGray);
        double sum = 0;
        for (int y = 0; y < img.height(); y += 2)
            for (int x = 0; x < img.width(); x += 2) sum += std::abs(qGray(img.pixel(x, y)) - m);
        return sum / ((img.width() / 2) * (img.height() / 2));
    };
    // Mean gap between a pixel's strongest and weakest channel: 0 for grey, 170 for (200, 30, 60).
    auto colourfulness = [](const QImage& img) {
        double sum = 0;
        for (int y = 0; y < img.height(); y += 2)
            for (int x = 0; x < img.width(); x += 2) {
                const QRgb p = img.pixel(x, y);
                sum += std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)});
            }
        return sum / ((img.width() / 2) * (img.height() / 2));
    };
    // Keeps the view of the plain picture, so that a difference from it comes from the one setting
    // and not from the lens.
    auto tuned = [](auto set) {
        DemoView v = at(10, 0, 0.2);
        set(v.picture);
        return scene(v);
    };
    const double l = mean(plain, luma), r = mean(plain, qRed), g = mean(plain, qGreen), b = mean(plain, qBlue);
    EXPECT_GT(mean(tuned([](DemoPicture& p) { p.brightness = 0.25; }), luma), l + 30);
    EXPECT_LT(mean(tuned([](DemoPicture& p) { p.brightness = -0.25; }), luma), l - 30);
    EXPECT_GT(spread(tuned([](DemoPicture& p) { p.contrast = 1.6; })), spread(plain) * 1.3);
    EXPECT_LT(spread(tuned([](DemoPicture& p) { p.contrast = 0.4; })), spread(plain) * 0.6);
    EXPECT_GT(mean(tuned([](DemoPicture& p) { p.gamma = 1.6; }), luma), l + 15);
    EXPECT_LT(mean(tuned([](DemoPicture& p) { p.gamma = 0.6; }), luma), l - 15);
    const QImage redder = tuned([](DemoPicture& p) { p.redGain = 1.4; });
    EXPECT_GT(mean(redder, qRed), r + 20);
    EXPECT_NEAR(mean(redder, qGreen), g, 1.0);
    const QImage bluer = tuned([](DemoPicture& p) { p.blueGain = 1.4; });
    EXPECT_GT(mean(bluer, qBlue), b + 20);
    EXPECT_NEAR(mean(bluer, qRed), r, 1.0);
    EXPECT_LT(colourfulness(tuned([](DemoPicture& p) { p.saturation = 0.0; })), 2.0);  // grey
    EXPECT_GT(colourfulness(tuned([](DemoPicture& p) { p.saturation = 1.5; })), colourfulness(plain) * 1.3);
    // A turn of the hue moves the colours and keeps the light.
    const QImage turned = tuned([](DemoPicture& p) { p.hue = 120; });
    // Both checks are needed: the first alone would pass for a mere change in brightness, the
    // second for no change at all.
    EXPECT_GT(meanDifference(turned, plain), 20.0);
    EXPECT_NEAR(mean(turned, luma), l, 12.0);
    // The defaults leave the picture exactly as it is.
    EXPECT_EQ(tuned([](DemoPicture&) {}), plain);

    // For a person to look at: plain, brighter, more contrast, redder, grey,
    // hue turned, gamma up.
    const QByteArray shots = qgetenv("QUARVEL_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        const QImage strip[] = {plain,
                                tuned([](DemoPicture& p) { p.brightness = 0.25; }),
                                tuned([](DemoPicture& p) { p.contrast = 1.6; }),
                                tuned([](DemoPicture& p) { p.redGain = 1.4; }),
                                tuned([](DemoPicture& p) { p.saturation = 0; }),
                                tuned([](DemoPicture& p) { p.hue = 120; }),
                                tuned([](DemoPicture& p) { p.gamma = 1.6; })};
        // Seven scenes at half size side by side, 2240 x 240; scene i starts at column i x 320.
        QImage sheet(kDemoWidth / 2 * 7, kDemoHeight / 2, QImage::Format_RGB32);
        QPainter painter(&sheet);
        for (int i = 0; i < 7; ++i) painter.drawImage(QRect(i * kDemoWidth / 2, 0, kDemoWidth / 2, kDemoHeight / 2), strip[i]);
        painter.end();
        QDir().mkpath(QString::fromUtf8(shots));
        EXPECT_TRUE(sheet.save(QDir(QString::fromUtf8(shots)).filePath("demo_picture_settings.png")));
    }
}

TEST(DemoScene, FlipsMirrorThePicture) {
    const DemoView plain = at(10, 5, 0.2);
    const QImage ref = lowerHalf(scene(plain));
    DemoView h = plain;
    h.flipH = true;
    DemoView v = plain;
    v.flipV = true;
    // Sampling may differ by a fraction of a pixel; a wrong flip differs by much more.
    const double mirroredBack = meanDifference(lowerHalf(scene(h)).mirrored(true, false), ref);
    EXPECT_LT(mirroredBack, 2.0);
    // The limit scales with the small error of the sampling: an unmirrored picture has to be over
    // three times as far off as the mirrored one.
    EXPECT_GT(meanDifference(lowerHalf(scene(h)), ref), 3 * mirroredBack);
    // Upside down, the lower half shows the upper half's picture, turned over.
    QImage upper = scene(plain).copy(0, kDemoHeight / 2, kDemoWidth, kDemoHeight / 2);
    // Flipped row 0 is plain row 479 and flipped row 239 is plain row 240. Turning the top half
    // over puts row 239 first, so it lines up with the lower half of the plain picture. Just the
    // left 320 columns are compared.
    QImage turned = scene(v).copy(0, 0, kDemoWidth / 2, kDemoHeight / 2).mirrored(false, true);
    EXPECT_LT(meanDifference(turned, upper.copy(0, 0, kDemoWidth / 2, kDemoHeight / 2)), 2.0);
}

TEST(DemoSources, VideoDeliversTheSceneAndNothingWhileTheCameraIsAway) {
    SourceRun run(makeDemoVideoSource());
    GstSample* s = run.pull(3000);
    ASSERT_TRUE(s);
    GstStructure* st = gst_caps_get_structure(gst_sample_get_caps(s), 0);
    int w = 0, h = 0;
    gst_structure_get_int(st, "width", &w);
    gst_structure_get_int(st, "height", &h);
    EXPECT_EQ(w, kDemoWidth);
    EXPECT_EQ(h, kDemoHeight);
    EXPECT_STREQ(gst_structure_get_string(st, "format"), "BGRx");
    // The frame is the scene, not the test source's black.
    GstMapInfo map;
    gst_buffer_map(gst_sample_get_buffer(s), &map, GST_MAP_READ);
    // This QImage wraps the mapped memory without copying it, so it is used before the unmap. BGRx
    // bytes are what Format_RGB32 holds on a little-endian machine.
    QImage frame(map.data, kDemoWidth, kDemoHeight, kDemoWidth * 4, QImage::Format_RGB32);
    EXPECT_EQ(lowerHalf(frame), lowerHalf(scene(demoCamera()->view())));
    gst_buffer_unmap(gst_sample_get_buffer(s), &map);
    gst_sample_unref(s);

    // The drain below ends at the first 200 ms without a frame, three frame times at 15 fps; the
    // silence after it is then the camera's absence and not a gap between frames.
    sim::demoCamera()->setAttached(false);
    while (GstSample* queued = run.pull(200)) gst_sample_unref(queued);  // frames already on their way
    EXPECT_FALSE(run.pull(500));
    // The running pipeline must pick up again by itself. The shared camera also has to be present
    // for the tests that follow.
    sim::demoCamera()->setAttached(true);
    GstSample* again = run.pull(3000);
    EXPECT_TRUE(again);
    if (again) gst_sample_unref(again);
}

TEST(DemoSources, ToneFollowsTheMicrophoneVolume) {
    // The volume is one value for the process, so it is kept and put back for the other tests.
    const float saved = demoMicrophoneVolume();
    SourceRun run(makeDemoAudioSource(), "audio/x-raw,format=S16LE,channels=1");
    setDemoMicrophoneVolume(0.0f);
    double quiet = 1e9;
    for (int i = 0; i < 10; ++i) {  // buffers made before the change may still come
        GstSample* s = run.pull(2000);
        ASSERT_TRUE(s);
        // Buffers with the old volume may come first, so the quietest of ten counts; for the loud
        // case it is the loudest.
        quiet = std::min(quiet, rms(s));
        gst_sample_unref(s);
    }
    setDemoMicrophoneVolume(1.0f);
    double loud = 0;
    for (int i = 0; i < 10; ++i) {
        GstSample* s = run.pull(2000);
        ASSERT_TRUE(s);
        loud = std::max(loud, rms(s));
        gst_sample_unref(s);
    }
    setDemoMicrophoneVolume(saved);
    EXPECT_EQ(quiet, 0.0);
    EXPECT_GT(loud, 1000.0);
}

// The clock blocks survive a lossy coding and a scaled picture; a picture
// without them, or with one block wrong, reads as none.
TEST(DemoClock, BlocksReadBackAfterCodingAndNothingElseReadsAsAClock) {
    for (const QSize size : {QSize(640, 480), QSize(1280, 720), QSize(320, 240)}) {
        for (uint64_t ms : {uint64_t(0), uint64_t(123456789), uint64_t(kDemoClockMask)}) {
            QImage img = scene(at(20, 5, 0.3)).scaled(size);
            // Drawn after the scaling, with blocks that follow the picture: a sixteenth of its
            // width by a twelfth of its height, 40 x 40 at 640x480 and 80 x 60 at 1280x720.
            drawDemoClock(img, ms);
            QByteArray jpeg;
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            // Quality 20 of 100 blurs and shifts the greys heavily, so the reader cannot count on
            // pure black and white.
            ASSERT_TRUE(img.save(&buffer, "JPG", 20));
            const QImage grey = QImage::fromData(jpeg, "JPG").convertToFormat(QImage::Format_Grayscale8);
            // Rows of a QImage are padded to four bytes, so the reader needs the row length beside
            // the width.
            const auto read = readDemoClock(grey.constBits(), grey.width(), grey.height(), grey.bytesPerLine());
            ASSERT_TRUE(read) << size.width() << " " << ms;
            EXPECT_EQ(*read, ms & kDemoClockMask);
        }
    }
    const QImage plain = scene(at(0, 0, 0)).convertToFormat(QImage::Format_Grayscale8);
    EXPECT_FALSE(readDemoClock(plain.constBits(), plain.width(), plain.height(), plain.bytesPerLine()));
    QImage marked = scene(at(0, 0, 0));
    drawDemoClock(marked, 4242);
    QPainter(&marked).fillRect(QRect(0, 0, marked.width() / 16, marked.height() / 12), Qt::gray);
    const QImage damaged = marked.convertToFormat(QImage::Format_Grayscale8);
    // The first block holds bit 0. Set to white it would turn 4242 into 4243; the reader has to
    // reject that and not return the wrong time.
    for (int flip : {0, 255}) {
        QImage one = damaged.copy();
        QPainter(&one).fillRect(QRect(0, 0, one.width() / 16, one.height() / 12), QColor(flip, flip, flip));
        const auto read = readDemoClock(one.constBits(), one.width(), one.height(), one.bytesPerLine());
        // 4242 is even: bit 0 black reads right, white is a wrong block.
        EXPECT_EQ(read.has_value(), flip == 0);
    }
}

TEST(DemoModes, AListAsTheEnvironmentGivesIt) {
    std::vector<CaptureMode> modes;
    ASSERT_TRUE(parseDemoVideoModes("raw:1280x720@30,h264:640x480@15,mjpg:320x240@10", modes, nullptr));
    ASSERT_EQ(modes.size(), 3u);
    EXPECT_EQ(describe(modes[0]), "BGRx 1280x720 at 30 fps");
    EXPECT_EQ(describe(modes[1]), "H.264 640x480 at 15 fps");
    EXPECT_EQ(describe(modes[2]), "MJPG 320x240 at 10 fps");
    // In order: empty, no rate, an unknown kind, an odd width, a rate of 0, a comma with nothing
    // after it, text after the rate, and a width too large.
    for (const char* bad : {"", "raw:1280x720", "yuv:640x480@15", "raw:641x480@15", "raw:640x480@0", "raw:640x480@15,",
                            "raw:640x480@15x", "h264:9000x480@15"}) {
        std::string why;
        EXPECT_FALSE(parseDemoVideoModes(bad, modes, &why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
    EXPECT_EQ(modes.size(), 3u);  // a bad list leaves the modes as they were
}

// Each mode's source delivers that mode: the camera's own H.264 and MJPG
// as a camera sends them.
TEST(DemoSources, EachModeDeliversItsEncodingAndSize) {
    for (const char* text : {"h264:320x240@15", "mjpg:320x240@15", "raw:320x240@15"}) {
        std::vector<CaptureMode> modes;
        ASSERT_TRUE(parseDemoVideoModes(text, modes, nullptr));
        // The text from capsTextOf lives until the constructor is done, which is long enough since
        // the caps are parsed there. The sink then accepts this mode alone.
        SourceRun run(makeDemoVideoSource(modes[0]), capsTextOf(modes[0]).c_str());
        GstSample* s = run.pull(5000);
        ASSERT_TRUE(s) << text;
        const auto got = captureModesOf(gst_sample_get_caps(s));
        ASSERT_EQ(got.size(), 1u) << text;
        EXPECT_EQ(got[0].encoding, modes[0].encoding) << text;
        EXPECT_EQ(got[0].width, 320);
        EXPECT_EQ(got[0].height, 240);
        gst_sample_unref(s);
    }
}
