// What a program loads at run time, checked against the Debian packages that
// ship it: each plugin of the program's list is installed, from the package
// the list names, and the program's package depends on that package (or a
// library it links brings it, or, for one of a choice, it recommends it and
// depends on the other's). And plugins taken out of GStreamer's registry for
// a test, as if their package were not installed.
#pragma once

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "media/plugins.h"

namespace quarvel::media::testing {

inline std::set<std::string> packageList(const std::string& field) {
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
// file under /lib is asked for as /usr/lib too). The paths are the
// registry's and the loader's, quoted for the shell.
inline std::map<std::string, std::string> owners(const std::set<std::string>& paths) {
    std::string cmd = "dpkg-query -S";
    for (const std::string& p : paths) {
        cmd += " '" + p + "'";
        if (p.rfind("/lib/", 0) == 0) cmd += " '/usr" + p + "'";
    }
    std::string output;
    if (FILE* f = popen((cmd + " 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) output.append(buf, n);
        pclose(f);
    }
    std::map<std::string, std::string> out;
    std::istringstream lines(output);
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
inline std::string mappedLibrary(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const auto slash = line.find('/');
        if (slash != std::string::npos && line.find("/" + name, slash) != std::string::npos) return line.substr(slash);
    }
    return "";
}

// The file a plugin is loaded from.
inline std::string pluginFile(const Plugin& p) {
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

inline const char* kindName(PluginKind k) {
    return k == PluginKind::Element ? "element" : k == PluginKind::DeviceProvider ? "device provider" : "image format";
}

// `program`'s plugins against its package's Depends and Recommends (as the
// package's control fields write them); `libraries` are the shared libraries
// it links, loaded in this process, whose packages dpkg-shlibdeps names.
inline void expectInstalledFromItsPackages(const std::vector<Plugin>& plugins, const std::string& program,
                                           const std::string& dependsField, const std::string& recommendsField,
                                           std::initializer_list<const char*> linkedLibraries) {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    const std::set<std::string> depends = packageList(dependsField);
    const std::set<std::string> recommends = packageList(recommendsField);
    std::set<std::string> libraries, files;
    for (const char* lib : linkedLibraries) {
        const std::string file = mappedLibrary(lib);
        ASSERT_FALSE(file.empty()) << lib << " is not loaded";
        libraries.insert(file);
    }
    for (const Plugin& p : plugins) files.insert(pluginFile(p));
    files.insert(libraries.begin(), libraries.end());
    std::map<std::string, std::string> owner = owners(files);
    std::set<std::string> linked;
    for (const std::string& lib : libraries) linked.insert(owner[lib]);
    std::map<std::string, std::string> packageOf;
    for (const Plugin& p : plugins) packageOf[p.name] = p.package;

    for (const Plugin& p : plugins) {
        SCOPED_TRACE(std::string(p.use) + " needs the " + kindName(p.kind) + " " + p.name);
        ASSERT_TRUE(isInstalled(p.kind, p.name)) << p.name << " is not installed (package " << p.package << ")";
        const std::string file = pluginFile(p);
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(owner[file], p.package) << file;
        auto named = [&](const std::string& pkg) { return depends.count(pkg) || linked.count(pkg); };
        if (!p.orElse) {
            EXPECT_TRUE(named(p.package)) << p.package << " is none of the " << program << " package's Depends";
        } else {
            EXPECT_TRUE(named(p.package) || recommends.count(p.package))
                << p.package << " is none of the " << program << " package's Depends or Recommends";
            EXPECT_TRUE(named(p.package) || named(packageOf[p.orElse]))
                << "neither " << p.package << " nor " << packageOf[p.orElse] << " is a Depends of the " << program;
        }
    }
}

// Takes GStreamer features out of the registry for as long as it lives, as if
// their plugin were not installed. Each one's plugin is loaded first: a
// plugin that loads later (for another of its features) registers all of
// its features again.
class Uninstalled {
public:
    explicit Uninstalled(const std::vector<const char*>& names) {
        for (const char* n : names) {
            GstPluginFeature* f = gst_registry_lookup_feature(gst_registry_get(), n);
            if (!f) continue;
            if (GstPluginFeature* loaded = gst_plugin_feature_load(f)) {
                gst_object_unref(f);
                f = loaded;
            }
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

}  // namespace quarvel::media::testing
