// The preview's mode from a camera's caps: tables as real cameras list them
// (MJPG and YUYV at several sizes and rates, 16:9 and 4:3, raw only, MJPG
// only, a scaling driver's ranges).
#include "media/capture_mode.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <string>

using namespace quarvel::media;

namespace {

// One caps structure per mode, as v4l2src reports a camera.
std::string yuyv(int w, int h, const char* rate) {
    // The closing semicolon ends one caps structure, so results joined with + parse as one table
    // of modes. The rate stays a text such as "30000/1001" so that the fraction reaches the parser
    // unrounded.
    return "video/x-raw,format=YUY2,width=" + std::to_string(w) + ",height=" + std::to_string(h) +
           ",framerate=" + rate + ";";
}
std::string mjpg(int w, int h, const char* rate) {
    return "image/jpeg,width=" + std::to_string(w) + ",height=" + std::to_string(h) + ",framerate=" + rate + ";";
}

std::string h264(int w, int h, const char* rate) {
    return "video/x-h264,stream-format=byte-stream,alignment=au,width=" + std::to_string(w) +
           ",height=" + std::to_string(h) + ",framerate=" + rate + ";";
}

// gst_caps_from_string gives null for text it cannot parse; the expectation then shows the text,
// which tells a mistyped row from a wrong choice. The reference is owned here and given back once
// the modes are read.
std::vector<CaptureMode> modesOf(const std::string& capsText) {
    GstCaps* caps = gst_caps_from_string(capsText.c_str());
    EXPECT_TRUE(caps) << capsText;
    auto modes = captureModesOf(caps);
    if (caps) gst_caps_unref(caps);
    return modes;
}

// Puts the caps through chooseCaptureMode, the console's rule, where modesOf stops at the list so
// that the stream's rule can be tried on it.
std::optional<CaptureMode> choose(const std::string& capsText) {
    GstCaps* caps = gst_caps_from_string(capsText.c_str());
    EXPECT_TRUE(caps) << capsText;
    auto mode = chooseCaptureMode(captureModesOf(caps));
    if (caps) gst_caps_unref(caps);
    return mode;
}

std::string text(const std::optional<CaptureMode>& m) { return m ? describe(*m) : "none"; }

}  // namespace

// A row gives a camera's caps and the description of the mode to be chosen. In the 4:3 row the
// largest mode, 1600x1200, sets the aspect, so 1280x720 drops out; of the 4:3 modes at 30 fps,
// 1280x960 is taken. 1024x768 is passed over although it has more than 720 lines: with 786432
// pixels against the 921600 of 1280x720 it is the smaller picture, so height alone does not
// decide.
TEST(CaptureModeChoice, FollowsTheRuleOnCameraTables) {
    struct Case {
        const char* what;
        std::string caps;
        const char* chosen;
    } cases[] = {
        {"MJPG at 30 beats YUYV at 5 at one size", mjpg(1920, 1080, "30/1") + yuyv(1920, 1080, "5/1"),
         "MJPG 1920x1080 at 30 fps"},
        {"a 16:9 webcam: the smallest smooth size of at least 720p",
         yuyv(640, 480, "30/1") + yuyv(1280, 720, "10/1") + yuyv(1920, 1080, "5/1") + mjpg(640, 480, "30/1") +
             mjpg(1280, 720, "30/1") + mjpg(1920, 1080, "30/1"),
         "MJPG 1280x720 at 30 fps"},
        {"a 4:3 camera stays 4:3",
         yuyv(640, 480, "30/1") + yuyv(1024, 768, "30/1") + yuyv(1280, 960, "15/1") + mjpg(1280, 720, "30/1") +
             mjpg(1280, 960, "30/1") + mjpg(1600, 1200, "30/1"),
         "MJPG 1280x960 at 30 fps"},
        {"raw only: smooth before large", yuyv(640, 480, "30/1") + yuyv(1280, 720, "10/1"), "YUY2 640x480 at 30 fps"},
        {"raw only and all slow: the fastest", yuyv(1280, 720, "10/1") + yuyv(1920, 1080, "5/1"),
         "YUY2 1280x720 at 10 fps"},
        {"MJPG only, below 720p: the largest", mjpg(320, 240, "30/1") + mjpg(640, 480, "30/1"),
         "MJPG 640x480 at 30 fps"},
        {"MJPG only, the largest's aspect", mjpg(640, 480, "30/1") + mjpg(1280, 720, "30/1") + mjpg(1920, 1080, "30/1"),
         "MJPG 1280x720 at 30 fps"},
        {"raw wins at equal size and rate", mjpg(1280, 720, "30/1") + yuyv(1280, 720, "30/1"),
         "YUY2 1280x720 at 30 fps"},
        {"raw wins at 29.97 against 30", mjpg(1280, 720, "30/1") + yuyv(1280, 720, "30000/1001"),
         "YUY2 1280x720 at 29.97 fps"},
        {"MJPG at a higher rate beats raw", yuyv(1280, 720, "30/1") + mjpg(1280, 720, "60/1"),
         "MJPG 1280x720 at 60 fps"},
        {"no smooth mode of the largest's aspect: the smooth ones", yuyv(640, 480, "30/1") + yuyv(1920, 1080, "5/1"),
         "YUY2 640x480 at 30 fps"},
        {"rates as drivers give them",
         "video/x-raw,format=YUY2,width=1280,height=720,framerate={ (fraction)10000000/333333, (fraction)15/1 };" +
             yuyv(1920, 1080, "5/1"),
         "YUY2 1280x720 at 30 fps"},
        {"a scaling driver's ranges",
         std::string("video/x-raw,format=YUY2,width=[ 48, 1920 ],height=[ 32, 1080 ],framerate=[ 1/1, 60/1 ]"),
         "YUY2 1280x720 at 30 fps"},
        {"H.264 alone is not chosen", std::string("video/x-h264,width=1920,height=1080,framerate=30/1"), "none"},
        {"no caps", std::string("EMPTY"), "none"},
    };
    for (const auto& c : cases) EXPECT_EQ(text(choose(c.caps)), c.chosen) << c.what;
    EXPECT_EQ(text(chooseCaptureMode({})), "none");
    // ANY caps accept everything but hold no structure to read a size or rate from, so no mode may
    // come of them.
    GstCaps* any = gst_caps_new_any();
    EXPECT_TRUE(captureModesOf(any).empty());
    gst_caps_unref(any);
}

// The stream's mode: the camera's own H.264 first (no second encoding), else
// the console's choice; a size and rate asked for keep only their modes.
TEST(StreamModeChoice, TheCamerasH264FirstElseTheConsolesMode) {
    const std::string webcam = yuyv(640, 480, "30/1") + mjpg(1280, 720, "30/1") + mjpg(1920, 1080, "30/1");
    const std::string withH264 = webcam + h264(640, 480, "30/1") + h264(1280, 720, "30/1") + h264(1920, 1080, "30/1");
    struct Case {
        const char* what;
        std::string caps;
        // A zero in the request leaves that part open: {1920, 1080, 0} takes any rate and {0, 0,
        // 60} any size. A rate matches loosely, since 30 accepts 30000/1001, about 29.97; a size
        // or rate that fits no mode gives none instead of the nearest one.
        StreamModeRequest request;
        const char* chosen;
    } cases[] = {
        {"H.264 offered: by the rule among its H.264 modes", withH264, {}, "H.264 1280x720 at 30 fps"},
        {"no H.264: the console's mode", webcam, {}, "MJPG 1280x720 at 30 fps"},
        {"a size with H.264", withH264, {1920, 1080, 0}, "H.264 1920x1080 at 30 fps"},
        {"a size without H.264: encoded from the console's kind", webcam + h264(1280, 720, "30/1"), {640, 480, 0},
         "YUY2 640x480 at 30 fps"},
        {"a rate as cameras round it", webcam + h264(1280, 720, "30000/1001"), {1280, 720, 30}, "H.264 1280x720 at 29.97 fps"},
        {"a rate the camera lacks", withH264, {0, 0, 60}, "none"},
        {"a size the camera lacks", withH264, {800, 600, 0}, "none"},
        {"H.264 only", h264(1280, 720, "30/1"), {}, "H.264 1280x720 at 30 fps"},
    };
    for (const auto& c : cases) {
        const auto mode = chooseStreamMode(modesOf(c.caps), c.request);
        EXPECT_EQ(text(mode), c.chosen) << c.what;
    }
}

// Takes a mode to caps text, parses that and reads the modes again; the same single mode must come
// back, or a source set up from the text could run in another one.
TEST(CaptureModeChoice, TheChosenModesCapsFixItOnTheSource) {
    for (const std::string& caps : {mjpg(1280, 720, "30/1"), yuyv(640, 480, "10000000/333333"), h264(1280, 720, "30/1")}) {
        const auto mode = chooseStreamMode(modesOf(caps));
        ASSERT_TRUE(mode);
        GstCaps* fixed = gst_caps_from_string(capsTextOf(*mode).c_str());
        ASSERT_TRUE(fixed);
        // Fixed caps have one structure with no range or list, so nothing is left for the source
        // to negotiate.
        EXPECT_TRUE(gst_caps_is_fixed(fixed)) << capsTextOf(*mode);
        const auto again = captureModesOf(fixed);
        ASSERT_EQ(again.size(), 1u);
        // Compared as modes and not by description, since describe rounds: 10000000/333333 reads
        // as 30 fps there.
        EXPECT_EQ(again[0], *mode);
        gst_caps_unref(fixed);
    }
}

// The frame is shrunk to fit 1280x720 with its aspect kept; a smaller one is not enlarged. For
// 1600x1200 the factors are 1280/1600 = 0.8 and 720/1200 = 0.6, and the smaller gives 960x720. For
// 2560x1080 the width binds: 0.5 gives 1280x540. An empty frame stays empty.
TEST(RecordingSize, TheModesSizeUpTo720p) {
    struct Case {
        QSize frame, recorded;
    } cases[] = {
        {{640, 480}, {640, 480}},     {{1280, 720}, {1280, 720}}, {{1920, 1080}, {1280, 720}},
        {{1600, 1200}, {960, 720}},   {{1280, 960}, {960, 720}},  {{2560, 1080}, {1280, 540}},
        {{3840, 2160}, {1280, 720}},  {{0, 0}, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recordingSizeFor(c.frame), c.recorded) << c.frame.width() << "x" << c.frame.height();
}
