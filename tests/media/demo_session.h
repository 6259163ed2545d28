// A capture session on the demo camera and its microphone, as the devices
// list them, with a scratch folder for its files.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <utility>

#include "camera_sim/virtual_camera.h"
#include "media/capture_devices.h"
#include "media/capture_session.h"
#include "media/demo_sources.h"

namespace quarvel::media::testing {

class DemoSession : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim::demoCamera()->attached());
        camera = *devices.deviceWithId(demoCameraUniqueId());
        microphone = devices.audioDeviceFor(camera.displayName);
        ASSERT_TRUE(microphone);
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override {
        session.stop();
        sim::demoCamera()->setCurrentValue(16, 25, 0);
    }
    // Starts the preview (a failure is reported with its error) and waits
    // for its first frame.
    bool startWithFrame() {
        QSignalSpy frames(&session, &CaptureSession::frameReady);
        QString error;
        if (!session.start(camera, microphone, &error)) {
            ADD_FAILURE() << error.toStdString();
            return false;
        }
        return frames.wait(5000);
    }
    // Waits for the still, spinning the event loop.
    std::pair<bool, QImage> still() {
        bool done = false, ok = false;
        QImage image;
        session.takeStill([&](bool o, const QImage& i) {
            done = true;
            ok = o;
            image = i;
        });
        for (int i = 0; i < 500 && !done; ++i) QTest::qWait(10);
        EXPECT_TRUE(done);
        return {ok, image};
    }

    CaptureDevices devices{{.system = false, .demo = true}};
    CaptureDevice camera;
    std::optional<CaptureDevice> microphone;
    CaptureSession session;
    QTemporaryDir dir;
};

}  // namespace quarvel::media::testing
