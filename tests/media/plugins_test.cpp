// What the console loads at run time: every plugin of its list is installed,
// comes from the Debian package the list names, and the console package
// depends on that package (or recommends it, for one of a choice); each
// pipeline the console builds is made of listed elements only; and a
// pipeline or still that lacks its plugin names it and its package.
#include "media/plugins.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "demo_session.h"
#include "media/capture_session.h"
#include "media/recording_recovery.h"

using namespace quarvel::media;

namespace {

std::set<std::string> packageList(const std::string& field) {
    std::set<std::string> out;
    std::istringstream in(field);
    std::string item;
    while (std::getline(in, item, ',')) {
        item = item.substr(item.find_first_not_of(' '));
        out.insert(item.substr(0, item.find_first_of(" (")));
    }
    return out;
}

// The Debian packages that hold `paths`, in one dpkg-query (merged /usr: a
// file under /lib is asked for as /usr/lib too).
std::map<std::string, std::string> owners(const std::set<std::string>& paths) {
    QStringList asked;
    for (const std::string& p : paths) {
        asked << QString::fromStdString(p);
        if (p.rfind("/lib/", 0) == 0) asked << QString::fromStdString("/usr" + p);
    }
    QProcess dpkg;
    dpkg.start("dpkg-query", QStringList{"-S"} + asked);
    dpkg.waitForFinished(60000);
    std::map<std::string, std::string> out;
    std::istringstream lines(dpkg.readAllStandardOutput().toStdString());
    std::string line;
    while (std::getline(lines, line)) {
        const auto sep = line.find(": /");
        if (sep == std::string::npos) continue;
        std::string path = line.substr(sep + 2);
        if (!paths.count(path) && path.rfind("/usr/lib/", 0) == 0) path = path.substr(4);
        out[path] = line.substr(0, line.find(':'));
    }
    return out;
}

// The file of a shared library this process has mapped, by its name's start.
std::string mappedLibrary(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const auto slash = line.find('/');
        if (slash != std::string::npos && line.find("/" + name, slash) != std::string::npos) return line.substr(slash);
    }
    return "";
}

// The file a plugin is loaded from.
std::string pluginFile(const Plugin& p) {
    if (p.kind == PluginKind::ImageWriter) {
        const QDir dir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/imageformats");
        for (const QString& f : dir.entryList(QDir::Files)) {
            const QJsonObject meta = QPluginLoader(dir.filePath(f)).metaData().value("MetaData").toObject();
            if (meta.value("Keys").toArray().contains(QString::fromUtf8(p.name)))
                return dir.filePath(f).toStdString();
        }
        return mappedLibrary("libQt6Gui.so");  // a format built into Qt's GUI library
    }
    GstPluginFeature* feature = gst_registry_lookup_feature(gst_registry_get(), p.name);
    if (!feature) return "";
    GstPlugin* plugin = gst_plugin_feature_get_plugin(feature);
    std::string file = plugin && gst_plugin_get_filename(plugin) ? gst_plugin_get_filename(plugin) : "";
    if (plugin) gst_object_unref(plugin);
    gst_object_unref(feature);
    return file;
}

const char* kindName(PluginKind k) {
    return k == PluginKind::Element ? "element" : k == PluginKind::DeviceProvider ? "device provider" : "image format";
}

// Takes GStreamer features out of the registry for as long as it lives, as if
// their plugin were not installed.
class Uninstalled {
public:
    explicit Uninstalled(const std::vector<const char*>& names) {
        for (const char* n : names) {
            GstPluginFeature* f = gst_registry_lookup_feature(gst_registry_get(), n);
            if (!f) continue;
            gst_registry_remove_feature(gst_registry_get(), f);
            taken_.push_back(f);
        }
    }
    ~Uninstalled() {
        for (GstPluginFeature* f : taken_) {
            gst_registry_add_feature(gst_registry_get(), f);
            gst_object_unref(f);
        }
    }

private:
    std::vector<GstPluginFeature*> taken_;
};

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
    const std::set<std::string> depends = packageList(QUARVEL_CONSOLE_DEPENDS);
    const std::set<std::string> recommends = packageList(QUARVEL_CONSOLE_RECOMMENDS);
    // What the console links comes with dpkg-shlibdeps' dependencies.
    std::set<std::string> libraries, files;
    for (const char* lib : {"libgstreamer-1.0.so", "libQt6Gui.so"}) {
        const std::string file = mappedLibrary(lib);
        ASSERT_FALSE(file.empty()) << lib << " is not loaded";
        libraries.insert(file);
    }
    for (const Plugin& p : consolePlugins()) files.insert(pluginFile(p));
    files.insert(libraries.begin(), libraries.end());
    std::map<std::string, std::string> owner = owners(files);
    std::set<std::string> linked;
    for (const std::string& lib : libraries) linked.insert(owner[lib]);
    std::map<std::string, std::string> packageOf;
    for (const Plugin& p : consolePlugins()) packageOf[p.name] = p.package;

    for (const Plugin& p : consolePlugins()) {
        SCOPED_TRACE(std::string(p.use) + " needs the " + kindName(p.kind) + " " + p.name);
        ASSERT_TRUE(isInstalled(p.kind, p.name)) << p.name << " is not installed (package " << p.package << ")";
        const std::string file = pluginFile(p);
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(owner[file], p.package) << file;
        auto named = [&](const std::string& pkg) { return depends.count(pkg) || linked.count(pkg); };
        if (!p.orElse) {
            EXPECT_TRUE(named(p.package)) << p.package << " is none of the console package's Depends";
        } else {
            EXPECT_TRUE(named(p.package) || recommends.count(p.package))
                << p.package << " is none of the console package's Depends or Recommends";
            EXPECT_TRUE(named(p.package) || named(packageOf[p.orElse]))
                << "neither " << p.package << " nor " << packageOf[p.orElse] << " is a Depends of the console";
        }
    }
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
