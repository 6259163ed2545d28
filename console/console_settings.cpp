/*
 * Reads and writes small values through a QSettings object that store() builds afresh for each
 * call, so the only state held here is the override path. Each remember function writes the keys
 * its reader looks up, so the key strings of such a pair must change together. The readers supply
 * the defaults, so a key that was never written still gives a usable answer.
 */
#include "console/console_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "remote/visca_server.h"
#include "stream/rtsp_server.h"

namespace quarvel::settings {

namespace {

// Returned by reference because useFile() assigns through it; the local static is built on first
// use.
QString& fileForTests() {
    static QString path;
    return path;
}

// QSettings cannot be copied. Each return builds the object directly in the caller, so both must
// stay plain temporaries.
QSettings store() {
    if (!fileForTests().isEmpty()) return QSettings(fileForTests(), QSettings::IniFormat);
    // The application's own settings file, as QSettings() names it for the
    // organization "quarvel" and the application "quarvel-console".
    return QSettings(QStringLiteral("quarvel"), QStringLiteral("quarvel-console"));
}

QString folderKey(Panel panel) {
    switch (panel) {
        case Panel::Save: return QStringLiteral("folders/save");
        case Panel::Open: return QStringLiteral("folders/open");
        // Leaves the switch for the shared return below, which also covers a value outside the
        // enumeration.
        case Panel::Profile: break;
    }
    return QStringLiteral("folders/profiles");
}

}  // namespace

Camera lastCamera() {
    QSettings s = store();
    return {s.value(QStringLiteral("camera/uniqueId")).toString(), s.value(QStringLiteral("camera/name")).toString()};
}

void rememberCamera(const Camera& camera) {
    QSettings s = store();
    s.setValue(QStringLiteral("camera/uniqueId"), camera.uniqueId);
    s.setValue(QStringLiteral("camera/name"), camera.name);
}

QString lastFolder(Panel panel) {
    const QString folder = store().value(folderKey(panel)).toString();
    // A folder that has gone since is no help to the panel.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void rememberFolder(Panel panel, const QString& path) {
    // An empty path leaves the folder remembered before untouched.
    if (path.isEmpty()) return;
    const QFileInfo info(path);
    // An existing folder is kept itself; anything else loses its last part, so "/a/b/shot.png"
    // gives "/a/b" even when that file does not exist yet.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    store().setValue(folderKey(panel), QDir::cleanPath(folder));
}

std::optional<QPoint> windowPosition() {
    const QVariant v = store().value(QStringLiteral("window/position"));
    // Without this check a missing key would read as the point (0, 0), which is also a position
    // that can be stored.
    if (!v.isValid()) return std::nullopt;
    return v.toPoint();
}

void rememberWindowPosition(const QPoint& position) { store().setValue(QStringLiteral("window/position"), position); }

Visca visca() {
    QSettings s = store();
    const QString defaultUdp = QStringLiteral("%1:%2").arg(QLatin1String(remote::kDefaultHost)).arg(remote::kDefaultUdpPort);
    const QString defaultTcp = QStringLiteral("%1:%2").arg(QLatin1String(remote::kDefaultHost)).arg(remote::kDefaultTcpPort);
    return {s.value(QStringLiteral("visca/on"), false).toBool(),
            s.value(QStringLiteral("visca/udp"), defaultUdp).toString(),
            s.value(QStringLiteral("visca/tcp"), defaultTcp).toString()};
}

void rememberVisca(const Visca& v) {
    QSettings s = store();
    s.setValue(QStringLiteral("visca/on"), v.on);
    s.setValue(QStringLiteral("visca/udp"), v.udp);
    s.setValue(QStringLiteral("visca/tcp"), v.tcp);
}

Rtsp rtsp() {
    QSettings s = store();
    const QString fallback = QStringLiteral("%1:%2").arg(QLatin1String(remote::kDefaultHost)).arg(stream::kDefaultRtspPort);
    return {s.value(QStringLiteral("rtsp/on"), false).toBool(), s.value(QStringLiteral("rtsp/address"), fallback).toString()};
}

void rememberRtsp(const Rtsp& r) {
    QSettings s = store();
    s.setValue(QStringLiteral("rtsp/on"), r.on);
    s.setValue(QStringLiteral("rtsp/address"), r.address);
}

bool gamepadOn() { return store().value(QStringLiteral("gamepad/on"), true).toBool(); }

void rememberGamepad(bool on) { store().setValue(QStringLiteral("gamepad/on"), on); }

// Takes effect at the next store() call; values already kept in the other file are not carried
// over.
void useFile(const QString& path) { fileForTests() = path; }

}  // namespace quarvel::settings
