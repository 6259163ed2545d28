// Runs the media tests inside a Qt application (the layer delivers its
// notifications through the event loop) with GStreamer initialised and the
// virtual camera installed as the demo camera, as --demo does.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "demo_link/demo_camera_link.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    gst_init(nullptr, nullptr);
    quarvel::installDemoCameraLink();
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    // The streaming threads of GStreamer's task pool end before the process
    // does: LeakSanitizer's check at exit stops every thread, and one that is
    // still ending then can crash it.
    gst_task_cleanup_all();
    return rc;
}
