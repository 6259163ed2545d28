// The RTSP server in this process on the demo camera's picture (raw, so that
// the media encodes) and sound, read by GStreamer's RTSP client and by RTSP
// sessions of the tests' own, on loopback and a port of the system's choice.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/demo_camera_link.h"
#include "camera_sim/virtual_camera.h"
#include "media/capture_devices.h"
#include "media/demo_sources.h"
#include "rtsp_clients.h"
#include "stream/rtsp_server.h"
#include "stream/stream_capture.h"

namespace quarvel::stream {
namespace {

using namespace std::chrono_literals;
using testing::RtspSession;
using testing::Viewer;
using Over = RtspSession::Over;

class Served : public ::testing::Test {
protected:
    void SetUp() override {
        installDemoCameraLink();
        ASSERT_TRUE(sim::demoCamera()->attached());
        media::CaptureDevices::Options listing;
        listing.system = false;
        listing.demo = true;
        media::CaptureDevices devices(listing);
        const auto camera = devices.deviceWithId(media::demoCameraUniqueId());
        ASSERT_TRUE(camera);
        const auto microphone = devices.audioDeviceFor(camera->displayName);
        ASSERT_TRUE(microphone);
        const media::CaptureMode mode{media::CaptureMode::Encoding::Raw, "BGRx", 320, 240, 15, 1};
        feed_ = std::make_shared<StreamFeed>(feedFormatFor(mode, true));
        capture_ = std::make_unique<StreamCapture>(feed_);
        std::string why;
        ASSERT_TRUE(capture_->start(*camera, mode, microphone, &why)) << why;
    }
    void TearDown() override {
        if (server_) server_->stop();
        if (capture_) capture_->stop();
    }
    // The server on 127.0.0.1 at a free port, at /camera.
    void serve(std::function<void(bool)> onStream = {}) {
        RtspServerOptions o;
        o.port = 0;
        o.paths = {"/camera"};
        o.onStream = std::move(onStream);
        server_ = std::make_unique<RtspServer>(feed_, o);
        std::string why;
        ASSERT_TRUE(server_->start(&why)) << why;
    }
    std::string url() const { return server_->urls().at(0); }

    std::shared_ptr<StreamFeed> feed_;
    std::unique_ptr<StreamCapture> capture_;
    std::unique_ptr<RtspServer> server_;
};

// The capture hands its buffers over from its own threads, whatever the
// media is doing: one that comes while the media is still being made (its
// pipeline not yet playing) is timed as the ones after it, and the client has
// its picture. Here a picture and a sound come at that very moment.
TEST_F(Served, ABufferHandedOverWhileTheMediaIsMadeIsTimedWithTheOthers) {
    const FeedFormat& f = feed_->format();
    serve([&](bool started) {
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
    });
    Viewer viewer(url());
    ASSERT_TRUE(viewer.frame());
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(viewer.frame(2s)) << i;
}

// Two players starting at once interleave their requests: the picture of
// one over TCP, of the other over UDP, the first one's sound, its PLAY, the
// second one's sound and PLAY. The server adds each one's sinks to the
// playing media as they come; both keep their picture and their sound. Each
// round is a new media (its two clients end their sessions).
TEST_F(Served, PlayersJoiningTogetherBothKeepPictureAndSound) {
    serve();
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
        std::string why;
        EXPECT_TRUE(a.receives(10, 10s, &why)) << "over TCP: " << why;
        EXPECT_TRUE(b.receives(10, 10s, &why)) << "over UDP: " << why;
    }
}

// A server stopped the moment it has started (an interrupt that comes
// with the first line) ends: its thread's loop may not be running yet.
TEST(RtspServerLife, StoppedAtOnceAfterItStartedItEnds) {
    auto feed = std::make_shared<StreamFeed>(feedFormatFor({media::CaptureMode::Encoding::Raw, "BGRx", 320, 240, 15, 1}, true));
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

}  // namespace
}  // namespace quarvel::stream
