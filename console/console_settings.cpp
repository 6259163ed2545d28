#include "console/console_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace quarvel::settings {

namespace {

QString& fileForTests() {
    static QString path;
    return path;
}

QSettings store() {
    if (!fileForTests().isEmpty()) return QSettings(fileForTests(), QSettings::IniFormat);
    // The application's own settings file, as QSettings() names it for the
    // organization "quarvel" and the application "quarvel-console".
    return QSettings(QStringLiteral("quarvel"), QStringLiteral("quarvel-console"));
}

QString folderKey(Panel panel) {
    return panel == Panel::Save ? QStringLiteral("folders/save") : QStringLiteral("folders/open");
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
    if (path.isEmpty()) return;
    const QFileInfo info(path);
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    store().setValue(folderKey(panel), QDir::cleanPath(folder));
}

std::optional<QPoint> windowPosition() {
    const QVariant v = store().value(QStringLiteral("window/position"));
    if (!v.isValid()) return std::nullopt;
    return v.toPoint();
}

void rememberWindowPosition(const QPoint& position) { store().setValue(QStringLiteral("window/position"), position); }

void useFile(const QString& path) { fileForTests() = path; }

}  // namespace quarvel::settings
