// The RTSP server in this process on the demo camera's picture (raw, MJPG,
// or its own H.264) and sound, read by GStreamer's RTSP client and by RTSP
// sessions of the tests' own, on loopback and a port of the system's choice;
// and what the serve program loads at run time: the plugins of its list,
// their packages, and the one named when it is missing.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <atomic>

#include <memory>
#include <string>

#include "demo_link/demo_camera_link.h"
#include "camera_sim/virtual_camera.h"
#include "media/capture_devices.h"
#include "media/demo_sources.h"
#include "media/plugins.h"
#include "tests/media/plugin_packages.h"
#include "tests/stream/rtsp_clients.h"
#include "stream/rtsp_server.h"
#include "stream/stream_capture.h"
#include "stream/stream_plugins.h"

namespace quarvel::stream {
namespace {

using namespace std::chrono_literals;
using media::testing::Uninstalled;
using testing::RtspSession;
using testing::Viewer;
using Over = RtspSession::Over;

const media::CaptureMode kRaw{media::CaptureMode::Encoding::Raw, "BGRx", 320, 240, 15, 1};
const media::CaptureMode kMjpeg{media::CaptureMode::Encoding::Mjpeg, "", 320, 240, 15, 1};
const media::CaptureMode kH264{media::CaptureMode::Encoding::H264, "", 320, 240, 15, 1};

// The demo camera and its microphone as the devices list them, captured in
// a mode of its and served at /camera on 127.0.0.1 at a free port.
class Served : public ::testing::Test {
protected:
    void SetUp() override {
        installDemoCameraLink();
        media::setDemoVideoModes({kRaw, kMjpeg, kH264});
        ASSERT_TRUE(sim::demoCamera()->attached());
        media::CaptureDevices::Options listing;
        listing.system = false;
        listing.demo = true;
        media::CaptureDevices devices(listing);
        camera_ = devices.deviceWithId(media::demoCameraUniqueId());
        ASSERT_TRUE(camera_);
        microphone_ = devices.audioDeviceFor(camera_->displayName);
        ASSERT_TRUE(microphone_);
    }
    void TearDown() override { end(); }
    void end() {
        server_.reset();  // stops
        capture_.reset();
    }
    // False with the reason when the capture or the server cannot start.
    bool serve(const media::CaptureMode& mode, std::string* why, std::function<void(bool)> onStream = {}) {
        feed_ = std::make_shared<StreamFeed>(feedFormatFor(mode, true));
        capture_ = std::make_unique<StreamCapture>(feed_);
        if (!capture_->start(*camera_, mode, microphone_, why)) return false;
        RtspServerOptions o;
        o.port = 0;
        o.paths = {"/camera"};
        o.onStream = std::move(onStream);
        server_ = std::make_unique<RtspServer>(feed_, o);
        return server_->start(why);
    }
    std::string url() const { return server_->urls().at(0); }

    std::optional<media::CaptureDevice> camera_, microphone_;
    std::shared_ptr<StreamFeed> feed_;
    std::unique_ptr<StreamCapture> capture_;
    std::unique_ptr<RtspServer> server_;
};

// The capture hands its buffers over from its own threads, whatever the
// media is doing: one that comes while the media is still being made (its
// pipeline not yet playing) is timed as the ones after it, and the client has
// its picture. Here a picture and a sound come at that very moment.
TEST_F(Served, ABufferHandedOverWhileTheMediaIsMadeIsTimedWithTheOthers) {
    std::string why;
    ASSERT_TRUE(serve(kRaw, &why, [&](bool started) {
        const FeedFormat& f = feed_->format();
        if (!started) return;
        GstClock* clock = gst_system_clock_obtain();
        const GstClockTime now = gst_clock_get_time(clock);
        gst_object_unref(clock);
        GstBuffer* picture = gst_buffer_new_allocate(nullptr, static_cast<gsize>(f.width) * f.height * 4, nullptr);
        gst_buffer_memset(picture, 0, 0, gst_buffer_get_size(picture));
        feed_->pushVideo(picture, now);
        gst_buffer_unref(picture);
        GstBuffer* sound = gst_buffer_new_allocate(nullptr, 960 * 4, nullptr);  // 20 ms of stereo S16
        gst_buffer_memset(sound, 0, 0, gst_buffer_get_size(sound));
        feed_->pushAudio(sound, now);
        gst_buffer_unref(sound);
    })) << why;
    Viewer viewer(url());
    ASSERT_TRUE(viewer.frame());
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(viewer.frame()) << i;
}

// Two players starting at once interleave their requests: the picture of
// one over TCP, of the other over UDP, the first one's sound, its PLAY, the
// second one's sound and PLAY. The server adds each one's sinks to the
// playing media as they come; both keep their picture and their sound. Each
// round is a new media (its two clients end their sessions).
TEST_F(Served, PlayersJoiningTogetherBothKeepPictureAndSound) {
    std::string why;
    ASSERT_TRUE(serve(kRaw, &why)) << why;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        RtspSession a(url()), b(url());
        ASSERT_TRUE(a.ok() && b.ok());
        ASSERT_TRUE(a.setup(0, Over::Tcp));
        ASSERT_TRUE(b.setup(0, Over::Udp));
        ASSERT_TRUE(a.setup(1, Over::Tcp));
        ASSERT_TRUE(a.play());
        ASSERT_TRUE(b.setup(1, Over::Udp));
        ASSERT_TRUE(b.play());
        EXPECT_TRUE(a.receives(10, 10s, &why)) << "over TCP: " << why;
        EXPECT_TRUE(b.receives(10, 10s, &why)) << "over UDP: " << why;
    }
}

// Over RTSP/TCP nothing is lost: every packet of every picture reaches the
// client, in order, whether a picture's NAL units each fit a packet (x264's
// slices of the small raw picture) or are cut into fragments (the camera's
// own H.264 at its rate). A key frame's parameter sets come once, before its
// first slice: between its slices (as before each of them) they end the
// picture for ffmpeg's decoder, which OBS and VLC use, and every key frame
// showed one slice of the picture and smeared the rest.
TEST_F(Served, OverTcpEveryPacketOfEveryPictureArrives) {
    for (const auto& mode : {kRaw, kH264}) {
        SCOPED_TRACE(media::describe(mode));
        std::string why;
        ASSERT_TRUE(serve(mode, &why)) << why;
        RtspSession client(url());
        ASSERT_TRUE(client.ok() && client.setup(0, Over::Tcp) && client.setup(1, Over::Tcp) && client.play());
        EXPECT_TRUE(client.receives(60, 20s, &why)) << why;
        EXPECT_EQ(client.skipped(), 0);
        EXPECT_GT(client.keySlices(), 1);
        EXPECT_EQ(client.parameterSetsAfterASlice(), 0);
        end();
    }
}

// A camera whose own H.264 keeps long picture groups, and a key frame asked
// for when the media was made that never reached it (on a loaded machine:
// taken before the media existed, or handed over before its source ran).
// The media sees a picture that is no key frame come first and asks again;
// the client has its picture without waiting for the camera's next group.
TEST(ServedKeyFrames, AMediaThatStartsWithoutAKeyFrameAsksForOne) {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    auto feed = std::make_shared<StreamFeed>(feedFormatFor(kH264, false));
    GstElement* camera = gst_parse_launch(
        "videotestsrc is-live=true ! video/x-raw,width=320,height=240,framerate=15/1 ! x264enc tune=zerolatency "
        "speed-preset=ultrafast key-int-max=100000 ! h264parse ! video/x-h264,stream-format=byte-stream,alignment=au ! "
        "appsink name=out sync=false",
        nullptr);
    ASSERT_TRUE(camera);
    GstElement* out = gst_bin_get_by_name(GST_BIN(camera), "out");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink* sink, gpointer data) {
        GstSample* sample = gst_app_sink_pull_sample(sink);
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        // On the clock, as the capture hands it over (x264 adds 1000 hours
        // to its times and says so in its segment).
        const GstClockTime running =
            gst_segment_to_running_time(gst_sample_get_segment(sample), GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
        static_cast<StreamFeed*>(data)->pushVideo(buffer, gst_element_get_base_time(GST_ELEMENT(sink)) + running);
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(out), &callbacks, feed.get(), nullptr);
    GstClock* clock = gst_system_clock_obtain();
    gst_pipeline_use_clock(GST_PIPELINE(camera), clock);
    gst_object_unref(clock);
    // The first request is lost; the camera answers the ones after it.
    std::atomic<int> asked{0};
    feed->setKeyFrameHandler([&] {
        if (asked++ == 0) return;
        GstPad* pad = gst_element_get_static_pad(out, "sink");
        gst_pad_push_event(pad, gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
        gst_object_unref(pad);
    });
    gst_element_set_state(camera, GST_STATE_PLAYING);
    {
        RtspServerOptions o;
        o.port = 0;
        o.paths = {"/camera"};
        RtspServer server(feed, o);
        std::string why;
        ASSERT_TRUE(server.start(&why)) << why;
        Viewer viewer(server.urls().at(0));
        EXPECT_TRUE(viewer.frame(20s));
        EXPECT_GE(asked.load(), 2);
    }
    feed->setKeyFrameHandler(nullptr);
    gst_element_set_state(camera, GST_STATE_NULL);
    gst_object_unref(out);
    gst_object_unref(camera);
}

// A server stopped the moment it has started (an interrupt that comes
// with the first line) ends: its thread's loop may not be running yet.
TEST(RtspServerLife, StoppedAtOnceAfterItStartedItEnds) {
    auto feed = std::make_shared<StreamFeed>(feedFormatFor(kRaw, true));
    RtspServerOptions o;
    o.port = 0;
    o.paths = {"/camera"};
    RtspServer server(feed, o);
    for (int i = 0; i < 50; ++i) {
        std::string why;
        ASSERT_TRUE(server.start(&why)) << why;
        server.stop();
    }
}

// Every plugin of the serve program's list is installed, from the package
// the list names, and the quarvel-serve package depends on it (or
// recommends it, for one of a choice).
TEST(ServePlugins, InstalledFromThePackagesTheServePackageDependsOn) {
    media::testing::expectInstalledFromItsPackages(servePlugins(), "quarvel-serve", QUARVEL_SERVE_DEPENDS,
                                                   QUARVEL_SERVE_RECOMMENDS, {"libgstreamer-1.0.so"});
}

// The capture and the media of each of the camera's kinds of picture, with
// a client watching, are made of listed elements only.
TEST_F(Served, EachPipelineIsBuiltOfListedElementsOnly) {
    for (const auto& mode : {kRaw, kMjpeg, kH264}) {
        SCOPED_TRACE(media::describe(mode));
        std::string why;
        ASSERT_TRUE(serve(mode, &why)) << why;
        Viewer viewer(url());
        EXPECT_TRUE(viewer.frame());
        end();
    }
    std::set<std::string> listed;
    for (const media::Plugin& p : servePlugins())
        if (p.kind == media::PluginKind::Element) listed.insert(p.name);
    const std::set<std::string> made = media::elementsMade();
    for (const char* expected : {"jpegdec", "x264enc", "h264parse", "rtph264pay", "rtpmp4gpay", "appsink"})
        EXPECT_TRUE(made.count(expected)) << expected;
    for (const std::string& factory : made)
        EXPECT_TRUE(listed.count(factory)) << "the element " << factory
                                           << " is made but missing from the serve program's plugins "
                                              "(stream/stream_plugins.cpp)";
}

// A plugin that is not installed is named with its package before anything
// is built: by the capture for the camera's side, by the server for the
// media's. One AAC encoder is enough; without both, both are named.
TEST_F(Served, AMissingElementIsNamedWithItsPackage) {
    const struct {
        std::vector<const char*> gone;
        media::CaptureMode mode;
        const char* said;  // null: it serves
    } cases[] = {
        {{"x264enc"}, kRaw,
         "Cannot serve RTSP: the GStreamer element x264enc is not installed (package gstreamer1.0-plugins-ugly)."},
        {{"jpegdec"}, kMjpeg,
         "Cannot serve RTSP: the GStreamer element jpegdec is not installed (package gstreamer1.0-plugins-good)."},
        {{"h264parse"}, kH264, "the GStreamer element h264parse is not installed (package gstreamer1.0-plugins-bad)"},
        {{"h264parse"}, kRaw,
         "Cannot serve RTSP: the GStreamer element h264parse is not installed (package gstreamer1.0-plugins-bad)."},
        {{"rtpbin"}, kH264,
         "Cannot serve RTSP: the GStreamer element rtpbin is not installed (package gstreamer1.0-plugins-good)."},
        {{"avenc_aac"}, kRaw, nullptr},
        {{"avenc_aac", "voaacenc"}, kRaw,
         "Cannot serve RTSP: the GStreamer element avenc_aac or voaacenc is not installed (package "
         "gstreamer1.0-libav or gstreamer1.0-plugins-bad)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gone.back());
        Uninstalled gone(c.gone);
        std::string why;
        const bool served = serve(c.mode, &why);
        if (c.said) {
            EXPECT_FALSE(served);
            EXPECT_EQ(why, c.said);
        } else {
            EXPECT_TRUE(served) << why;
        }
        end();
    }
}

}  // namespace
}  // namespace quarvel::stream
