// The capture session on the demo camera: previews arrive, stills are the
// picture at the press and are written in the chosen name's format, and
// recordings end as complete, playable files however they end; a tap shares
// the pictures and sound beside them.
#include "media/capture_session.h"

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QImageReader>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <cmath>
#include <fstream>
#include <mutex>
#include <string>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "camera_sim/virtual_camera.h"
#include "demo_session.h"
#include "fake_device_provider.h"
#include "media/capture_devices.h"
#include "media/demo_sources.h"
#include "tests/support/played.h"

using namespace quarvel;
using namespace quarvel::media;
using quarvel::testing::discover;
using quarvel::testing::Played;

using DemoSession = quarvel::media::testing::DemoSession;

// The last suffix alone decides, in either case, and MP4 is the fallback: "/tmp/a.mkv.mov" ends in
// mov, and "/tmp/mkv" has no suffix at all, so both are MP4.
TEST(RecordingFormat, FollowsTheChosenName) {
    EXPECT_EQ(recordingFormatForName("/tmp/a.mkv"), RecordingFormat::Matroska);
    EXPECT_EQ(recordingFormatForName("/tmp/a.MKV"), RecordingFormat::Matroska);
    for (const char* n : {"/tmp/a.mp4", "/tmp/record", "/tmp/a.mkv.mov", "/tmp/mkv"})
        EXPECT_EQ(recordingFormatForName(n), RecordingFormat::Mp4) << n;
}

// A name without a known picture suffix still gets a file, written as TIFF; "e.bmp" thus keeps its
// name but holds TIFF data.
TEST(Stills, WrittenInTheFormatOfTheChosenName) {
    QTemporaryDir dir;
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(QColor(200, 30, 60));
    struct Case {
        const char* name;
        const char* format;
    } cases[] = {{"a.jpg", "jpeg"}, {"b.JPEG", "jpeg"}, {"c.png", "png"}, {"d.tiff", "tiff"}, {"e.bmp", "tiff"},
                 {"capture", "tiff"}};
    for (const auto& c : cases) {
        QString path = dir.filePath(c.name);
        QString error;
        ASSERT_TRUE(saveStill(img, path, &error)) << c.name << ": " << error.toStdString();
        QImageReader reader(path);
        // Without this the reader may go by the suffix, and "e.bmp" would be tried as a BMP file
        // instead of showing what was written.
        reader.setDecideFormatFromContent(true);
        EXPECT_EQ(reader.format().toStdString(), c.format) << c.name;
        QImage back = reader.read();
        EXPECT_EQ(back.size(), img.size()) << c.name;
    }
    // Nothing, and no partial file, when it cannot be written.
    QString error;
    EXPECT_FALSE(saveStill(img, dir.filePath("missing/x.png"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(saveStill(QImage(), dir.filePath("null.png")));
    EXPECT_FALSE(QFile::exists(dir.filePath("null.png")));
}

TEST_F(DemoSession, PreviewFramesArriveInTheCamerasMode) {
    ASSERT_TRUE(startWithFrame());
    EXPECT_TRUE(session.isRunning());
    EXPECT_TRUE(session.hasMicrophone());
    ASSERT_TRUE(session.mode());
    EXPECT_EQ(describe(*session.mode()), "BGRx 640x480 at 15 fps");
    EXPECT_EQ(session.lastFrame().size(), QSize(kDemoWidth, kDemoHeight));
    EXPECT_EQ(session.cameraId(), demoCameraUniqueId());
}

TEST_F(DemoSession, AStillIsThePictureAtThePress) {
    ASSERT_TRUE(startWithFrame());
    auto [ok1, before] = still();
    ASSERT_TRUE(ok1);
    // Control 25 of unit 16 flips the picture sideways. The demo camera is shared by the tests in
    // this process, so the fixture's TearDown sets it back to 0.
    sim::demoCamera()->setCurrentValue(16, 25, 1);  // mirror the picture
    // At 15 fps a frame lasts about 67 ms, so some four frames pass in this wait.
    QTest::qWait(300);  // frames already on their way were taken before it
    auto [ok2, after] = still();
    ASSERT_TRUE(ok2);
    // The second still shows the mirrored picture (the marker corner aside).
    QImage lower1 = before.copy(0, 240, 640, 240), lower2 = after.copy(0, 240, 640, 240);
    // Mean grey difference over every fourth pixel both ways: for 640x240 that is 160 x 60 = 9600
    // samples, which is also what the divisor comes to, worked left to right.
    auto diff = [](const QImage& a, const QImage& b) {
        double s = 0;
        for (int y = 0; y < a.height(); y += 4)
            for (int x = 0; x < a.width(); x += 4) s += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
        return s / (a.width() / 4 * a.height() / 4);
    };
    // Flipped back, the second still must lie at least twice as near the first as it does
    // unflipped. A ratio is used because a fixed limit would depend on how much contrast the scene
    // has.
    EXPECT_LT(diff(lower2.mirrored(true, false), lower1), diff(lower2, lower1) / 2);
}

// The callback has to come on failure too: still() waits up to five seconds (500 times 10 ms) and
// fails the test if it was not called.
TEST_F(DemoSession, AStillFailsWithoutARunningPreview) {
    auto [ok, image] = still();
    EXPECT_FALSE(ok);
    EXPECT_TRUE(image.isNull());
}

// Each way of ending must close the file properly and give exactly one recordingFinished, carrying
// the path, success and an error text. The session is kept from row to row, so a row also starts
// from the state the last one left.
TEST_F(DemoSession, RecordingsAreCompleteHoweverTheyEnd) {
    enum class End { Stop, PreviewOff, Switch, Unplug };
    struct Case {
        const char* name;
        End end;
    } cases[] = {{"stopped.mp4", End::Stop}, {"stopped.mkv", End::Stop}, {"preview-off.mp4", End::PreviewOff},
                 {"switched.mp4", End::Switch}, {"unplugged.mkv", End::Unplug}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // After a stop or a switch the preview is still up and is used as it is; after preview-off
        // it is started again.
        ASSERT_TRUE(session.isRunning() || startWithFrame());
        QSignalSpy finished(&session, &CaptureSession::recordingFinished);
        QString file = dir.filePath(c.name), error;
        ASSERT_TRUE(session.startRecording(file, recordingFormatForName(file), &error)) << error.toStdString();
        EXPECT_TRUE(session.isRecording());
        QTest::qWait(2000);
        if (c.end == End::Stop) session.stopRecording();
        if (c.end == End::PreviewOff) session.stop();
        if (c.end == End::Switch) {
            // start() on a running session is a switch, even with the same camera. It has to end
            // the old recording before it returns, hence the count without any wait.
            ASSERT_TRUE(session.start(camera, microphone));  // the next camera's preview
            EXPECT_EQ(finished.count(), 1);                    // finished before it began
        }
        if (c.end == End::Unplug) sim::demoCamera()->resetAndReturn(std::chrono::milliseconds(300));
        // wait() sees just the signals that come after it is called, so one that already came
        // during stop() or start() is checked by the count first.
        ASSERT_TRUE(finished.count() == 1 || finished.wait(8000));
        EXPECT_EQ(finished.at(0).at(0).toString(), file);
        EXPECT_TRUE(finished.at(0).at(1).toBool()) << finished.at(0).at(2).toString().toStdString();
        EXPECT_FALSE(session.isRecording());
        Played p = discover(file);
        EXPECT_TRUE(p.video);
        EXPECT_TRUE(p.audio);
        EXPECT_NEAR(p.seconds, 2.0, 0.8);
        if (c.end == End::Unplug) {
            EXPECT_FALSE(session.isRunning());
            // Waits up to three seconds for the shared camera to come back, because the next SetUp
            // asserts that it is attached.
            for (int i = 0; i < 300 && !sim::demoCamera()->attached(); ++i) QTest::qWait(10);
        }
    }
}

#if defined(__GLIBC__)
// The process's resident memory of its own (no file's pages), in megabytes.
double anonymousResidentMb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long kb = 0;
    while (status >> key) {
        if (key == "RssAnon:" && status >> kb) return kb / 1024.0;
        status.ignore(1 << 20, '\n');
    }
    return 0;
}

// What the recordings' streaming threads freed is given back to the system
// when each recording ends: the allocator holds no more of it (what a trim
// would still release is a frame or two of the running preview).
TEST_F(DemoSession, ARecordingsMemoryIsGivenBackWhenItEnds) {
    ASSERT_TRUE(startWithFrame());
    for (int i = 0; i < 3; ++i) {
        QSignalSpy finished(&session, &CaptureSession::recordingFinished);
        QString file = dir.filePath(QStringLiteral("r%1.mp4").arg(i)), error;
        ASSERT_TRUE(session.startRecording(file, RecordingFormat::Mp4, &error)) << error.toStdString();
        QTest::qWait(1000);
        session.stopRecording();
        ASSERT_TRUE(finished.wait(8000));
    }
    // Read before the trim: malloc_trim hands the free memory of the heaps back to the system, so
    // the drop between the two readings is what the allocator was still holding. A 640x480 BGRx
    // frame is 1228800 bytes, about 1.2 MB, so the limit of 4 leaves room for three of them.
    const double held = anonymousResidentMb();
    malloc_trim(0);
    EXPECT_LT(held - anonymousResidentMb(), 4.0) << "MB free in the allocator's heaps, still resident";
}
#endif

// Three refusals: no preview running, a file that cannot be created, and a recording already under
// way. None of them may disturb what is running.
TEST_F(DemoSession, RecordingRefusedWhenItCannotStart) {
    QString error;
    EXPECT_FALSE(session.startRecording(dir.filePath("a.mp4"), RecordingFormat::Mp4, &error));
    ASSERT_TRUE(startWithFrame());
    QSignalSpy started(&session, &CaptureSession::recordingStarted);
    EXPECT_FALSE(session.startRecording(dir.filePath("missing/a.mp4"), RecordingFormat::Mp4, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(session.isRecording());
    EXPECT_EQ(started.count(), 0);
    // The preview goes on, and a good file records after a bad one.
    ASSERT_TRUE(session.startRecording(dir.filePath("b.mp4"), RecordingFormat::Mp4, &error)) << error.toStdString();
    EXPECT_FALSE(session.startRecording(dir.filePath("c.mp4"), RecordingFormat::Mp4, &error));
    session.stopRecording();
}

// The loss has to be reported through failed() and must leave the session stopped yet usable,
// since the same object is started again at the end.
TEST_F(DemoSession, TheCameraGoingAwayStopsThePreview) {
    ASSERT_TRUE(startWithFrame());
    QSignalSpy failed(&session, &CaptureSession::failed);
    sim::demoCamera()->resetAndReturn(std::chrono::milliseconds(200));
    ASSERT_TRUE(failed.wait(3000));
    EXPECT_FALSE(session.isRunning());
    // The camera returns after 200 ms; starting before that would find no camera.
    for (int i = 0; i < 300 && !sim::demoCamera()->attached(); ++i) QTest::qWait(10);
    EXPECT_TRUE(startWithFrame());
}

// A plain MP4 gets its index when it is closed, so a copy taken midway opens only if the recording
// writes what a player needs as it goes. It is the copy that is examined; the original is ended in
// the ordinary way first.
TEST_F(DemoSession, ARecordingCutShortStaysPlayable) {
    // The file as a crash would leave it: copied while still being written.
    for (const char* name : {"cut.mp4", "cut.mkv"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(session.isRunning() || startWithFrame());
        QString file = dir.filePath(name), copy = dir.filePath(QString("copy-") + name), error;
        ASSERT_TRUE(session.startRecording(file, recordingFormatForName(file), &error)) << error.toStdString();
        QTest::qWait(3000);
        ASSERT_TRUE(QFile::copy(file, copy));
        QSignalSpy finished(&session, &CaptureSession::recordingFinished);
        session.stopRecording();
        ASSERT_TRUE(finished.wait(8000));
        Played p = discover(copy);
        EXPECT_TRUE(p.video);
        EXPECT_TRUE(p.audio);
        EXPECT_GT(p.seconds, 0.5);  // of the three recorded, less what the encoders still hold under load
    }
}

// A platform camera through the device's own source: its mode chosen from
// what it offers (MJPG decoded), stills at the mode's size and recordings at
// it up to 1280x720; a camera in use does not start.
TEST(SystemCameraSession, ThePreviewStillsAndRecordingsFollowTheCamerasMode) {
    namespace t = quarvel::media::testing;
    struct Case {
        const char* what;
        std::string modes;  // empty: the test source's own ranges
        bool inUse;
        // Looked for as a part of the description, because the scaling source may settle on any
        // raw format: its row names just size and rate.
        const char* mode;
        QSize recorded;
    } cases[] = {
        {"a scaling source", "", false, "1280x720 at 30 fps", {1280, 720}},
        {"MJPG only, 16:9",
         "image/jpeg,width=1920,height=1080,framerate=30/1;image/jpeg,width=1280,height=720,framerate=30/1;"
         "image/jpeg,width=640,height=480,framerate=30/1",
         false, "MJPG 1280x720 at 30 fps", {1280, 720}},
        {"raw only, 4:3 beyond 720p", "video/x-raw,format=YUY2,width=1600,height=1200,framerate=25/1", false,
         "YUY2 1600x1200 at 25 fps", {960, 720}},
        {"in use", "", true, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CaptureDevice cam;
        cam.uniqueId = "v4l2:/dev/video7";
        cam.displayName = "Test Camera";
        cam.hasVideo = true;
        GstDevice* dev = t::makeFakeCamera(cam.displayName, "", c.inUse, c.modes);  // no node: the device's own source
        // The reference taken by gst_object_ref_sink belongs to the shared pointer, whose deleter
        // gives it back.
        cam.gstDevice.reset(GST_DEVICE(gst_object_ref_sink(dev)), [](GstDevice* d) { gst_object_unref(d); });
        CaptureSession session;
        QSignalSpy frames(&session, &CaptureSession::frameReady);
        QString error;
        bool started = session.start(cam, std::nullopt, &error);
        EXPECT_EQ(started, !c.inUse);
        EXPECT_EQ(session.isRunning(), !c.inUse);
        if (c.inUse) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        ASSERT_TRUE(session.mode());
        const std::string mode = describe(*session.mode());
        EXPECT_TRUE(mode.find(c.mode) != std::string::npos) << mode;
        const QSize modeSize(session.mode()->width, session.mode()->height);
        ASSERT_TRUE(frames.wait(5000));
        // Preview frames and stills keep the mode's full size; for 1600x1200 only the recording is
        // reduced, to 960x720.
        EXPECT_EQ(session.lastFrame().size(), modeSize);
        bool done = false;
        QImage still;
        // The callback writes to locals by reference, so the loop below waits for it while they
        // exist, for up to five seconds, and runs the event loop meanwhile.
        session.takeStill([&](bool, const QImage& i) {
            done = true;
            still = i;
        });
        for (int i = 0; i < 500 && !done; ++i) QTest::qWait(10);
        EXPECT_EQ(still.size(), modeSize);
        EXPECT_FALSE(session.hasMicrophone());
        QString file = QDir::temp().filePath("quarvel-silent-" + QString::number(::getpid()) + ".mp4");
        QSignalSpy finished(&session, &CaptureSession::recordingFinished);
        ASSERT_TRUE(session.startRecording(file, RecordingFormat::Mp4, &error)) << error.toStdString();
        QTest::qWait(1000);
        session.stop();  // finishes the recording before it returns
        ASSERT_EQ(finished.count(), 1);
        Played p = discover(file);
        EXPECT_TRUE(p.video);
        EXPECT_FALSE(p.audio);  // no microphone: a picture without sound
        EXPECT_EQ(QSize(p.width, p.height), c.recorded);
        QFile::remove(file);
    }
}

// A tap (the network stream's share) gets the pictures converted and the
// sound, timed on the system clock, beside the preview; one at a time; none
// after its stop.
TEST_F(DemoSession, ATapSharesThePicturesAndSoundBesideThePreview) {
    EXPECT_FALSE(session.pictureMode());
    ASSERT_TRUE(startWithFrame());
    const std::optional<CaptureMode> picture = session.pictureMode();
    ASSERT_TRUE(picture);
    EXPECT_EQ(describe(*picture), "BGRx 640x480 at 15 fps");

    // Filled by the sinks, which may run on streaming threads, and read by the test's thread; the
    // mutex covers all the fields.
    struct Seen {
        std::mutex mutex;
        int video = 0, audio = 0;
        bool inOrder = true, nearNow = true;
        uint64_t lastVideo = 0;
    };
    // Shared with the sinks, so it lives as long as any of them does, even if the test returns
    // early.
    auto seen = std::make_shared<Seen>();
    // A function and not a value because two sets are needed: one for the tap and one for the
    // attempt that is refused.
    auto sinks = [seen] {
        CaptureSession::TapSinks s;
        s.video = [seen](GstBuffer* b, uint64_t at) {
            GstClock* clock = gst_system_clock_obtain();
            const uint64_t now = gst_clock_get_time(clock);
            gst_object_unref(clock);
            std::lock_guard<std::mutex> lock(seen->mutex);
            seen->video++;
            seen->inOrder = seen->inOrder && at > seen->lastVideo;
            // A time on the system clock lies just behind now; one counted from the pipeline's
            // start would normally be far off and miss the one-second window.
            seen->nearNow = seen->nearNow && at <= now && now - at < GST_SECOND;
            seen->lastVideo = at;
            GstMapInfo map;
            if (gst_buffer_map(b, &map, GST_MAP_READ)) {
                // I420 takes one and a half bytes a pixel, 460800 here, where BGRx takes 1228800;
                // the size thus shows that the picture was converted. A wrong size clears inOrder
                // as well.
                seen->inOrder = seen->inOrder && map.size == 640 * 480 * 3 / 2;  // I420
                gst_buffer_unmap(b, &map);
            }
        };
        s.audio = [seen](GstBuffer*, uint64_t) {
            std::lock_guard<std::mutex> lock(seen->mutex);
            seen->audio++;
        };
        return s;
    };
    const std::string i420 = "video/x-raw,format=I420,width=640,height=480,framerate=15/1";
    const std::string sound = "audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=2";
    QString error;
    ASSERT_TRUE(session.startTap(i420, sound, sinks(), &error)) << error.toStdString();
    EXPECT_TRUE(session.isTapped());
    EXPECT_FALSE(session.startTap(i420, sound, sinks(), &error));
    auto count = [&] {
        std::lock_guard<std::mutex> lock(seen->mutex);
        return std::pair{seen->video, seen->audio};
    };
    for (int i = 0; i < 500 && (count().first < 10 || count().second < 10); ++i) QTest::qWait(10);
    EXPECT_GE(count().first, 10);
    EXPECT_GE(count().second, 10);
    {
        std::lock_guard<std::mutex> lock(seen->mutex);
        EXPECT_TRUE(seen->inOrder);
        EXPECT_TRUE(seen->nearNow);
    }
    session.stopTap();
    EXPECT_FALSE(session.isTapped());
    // Taken after stopTap() has returned: from then on no sink may be called. A further preview
    // frame then shows that the camera still delivers while the counts stand still.
    const auto stopped = count();
    QSignalSpy frames(&session, &CaptureSession::frameReady);
    ASSERT_TRUE(frames.wait(5000));
    EXPECT_EQ(count(), stopped);
}
