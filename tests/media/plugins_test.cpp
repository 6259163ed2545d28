// What the console loads at run time: every plugin of its list is installed,
// comes from the Debian package the list names, and the console package
// depends on that package (or recommends it, for one of a choice); each
// pipeline the console builds is made of listed elements only; and a
// pipeline or still that lacks its plugin names it and its package.
#include "media/plugins.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <set>
#include <vector>

#include "demo_session.h"
#include "media/capture_session.h"
#include "media/recording_recovery.h"
#include "tests/media/plugin_packages.h"

using namespace quarvel::media;
using namespace quarvel::media::testing;

namespace {

// The demo camera's session, recording as the console does.
class Pipelines : public quarvel::media::testing::DemoSession {
protected:
    // Records a second into `name`; the error, empty when it was recorded.
    QString record(const QString& name) {
        QString error;
        QSignalSpy finished(&session, &CaptureSession::recordingFinished);
        const QString file = dir.filePath(name);
        if (!session.startRecording(file, recordingFormatForName(file), &error)) return error;
        QTest::qWait(1000);
        session.stopRecording();
        if (!finished.wait(8000)) return "the recording did not finish";
        return finished.at(0).at(1).toBool() ? QString() : finished.at(0).at(2).toString();
    }
};

}  // namespace

TEST(ConsolePlugins, InstalledFromThePackagesTheConsoleDependsOn) {
    expectInstalledFromItsPackages(consolePlugins(), "console", QUARVEL_CONSOLE_DEPENDS, QUARVEL_CONSOLE_RECOMMENDS,
                                   {"libgstreamer-1.0.so", "libQt6Gui.so"});
}

TEST_F(Pipelines, EachIsBuiltOfListedElementsOnly) {
    ASSERT_TRUE(startWithFrame());
    const auto [ok, picture] = still();
    ASSERT_TRUE(ok);
    QString error;
    for (const char* name : {"a.jpg", "a.png", "a.tif"})
        EXPECT_TRUE(saveStill(picture, dir.filePath(name), &error)) << name << ": " << error.toStdString();
    for (const char* name : {"a.mp4", "a.mkv"}) {
        const QString why = record(name);
        EXPECT_TRUE(why.isEmpty()) << name << ": " << why.toStdString();
        const QString whole = dir.filePath(QString("whole-") + name);
        EXPECT_TRUE(remuxRecording(dir.filePath(name), whole, &error)) << name << ": " << error.toStdString();
    }
    session.stop();

    std::set<std::string> listed;
    for (const Plugin& p : consolePlugins())
        if (p.kind == PluginKind::Element) listed.insert(p.name);
    const std::set<std::string> made = elementsMade();
    EXPECT_GT(made.size(), 10u);
    for (const std::string& factory : made)
        EXPECT_TRUE(listed.count(factory)) << "the element " << factory
                                           << " is made but missing from the console's plugins (media/plugins.cpp)";
}

TEST_F(Pipelines, AMissingElementIsNamedWithItsPackage) {
    QString error;
    {
        Uninstalled gone({"videoconvert"});
        EXPECT_FALSE(session.start(camera, microphone, &error));
        EXPECT_EQ(error.toStdString(),
                  "the GStreamer element videoconvert is not installed (package gstreamer1.0-plugins-base)");
        EXPECT_FALSE(session.isRunning());
    }
    ASSERT_TRUE(startWithFrame());
    const struct {
        std::vector<const char*> gone;
        const char* said;
    } cases[] = {
        {{"x264enc"}, "the GStreamer element x264enc is not installed (package gstreamer1.0-plugins-ugly)"},
        // One AAC encoder is enough; without both, both are named.
        {{"avenc_aac"}, nullptr},
        {{"avenc_aac", "voaacenc"},
         "the GStreamer element avenc_aac or voaacenc is not installed (package gstreamer1.0-libav or "
         "gstreamer1.0-plugins-bad)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gone.back());
        Uninstalled gone(c.gone);
        const QString why = record("r.mp4");
        if (c.said) EXPECT_EQ(why.toStdString(), c.said);
        else EXPECT_TRUE(why.isEmpty()) << why.toStdString();
        EXPECT_TRUE(session.isRunning());  // the preview goes on
    }
    ASSERT_TRUE(record("r.mp4").isEmpty());
    Uninstalled gone({"qtdemux"});
    EXPECT_FALSE(remuxRecording(dir.filePath("r.mp4"), dir.filePath("whole.mp4"), &error));
    EXPECT_EQ(error.toStdString(), "the GStreamer element qtdemux is not installed (package gstreamer1.0-plugins-good)");
    EXPECT_FALSE(QFile::exists(dir.filePath("whole.mp4")));
}

TEST(Stills, WithoutQtsImagePluginsTheMissingPackageIsNamed) {
    QTemporaryDir dir;
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    const QStringList paths = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({});
    QString error;
    const bool tiff = saveStill(img, dir.filePath("a.tif"), &error);
    const bool png = saveStill(img, dir.filePath("a.png"));  // built into Qt
    QCoreApplication::setLibraryPaths(paths);
    EXPECT_FALSE(tiff);
    EXPECT_EQ(error.toStdString(), "Qt's image format plugin for tiff is not installed (package qt6-image-formats-plugins)");
    EXPECT_FALSE(QFile::exists(dir.filePath("a.tif")));
    EXPECT_TRUE(png);
}
