#include "media/recording_files.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>
#include <filesystem>
#include <system_error>

namespace quarvel::media {

namespace fs = std::filesystem;

QString recordingScratchFolder() {
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty()) return QString();
    QString folder = QDir(cache).filePath("vidioDir");
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) return QString();
    return folder;
}

QString newScratchRecordingPath(RecordingFormat format) {
    QString folder = recordingScratchFolder();
    if (folder.isEmpty()) return QString();
    QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                   (format == RecordingFormat::Matroska ? ".mkv" : ".mp4");
    return QDir(folder).filePath(name);
}

bool moveRecording(const QString& source, const QString& target, QString* error) {
    auto fail = [&](const std::error_code& ec) {
        if (error) *error = QString::fromStdString(ec.message());
        return false;
    };
    const fs::path from = source.toStdString(), to = target.toStdString();
    std::error_code ec;
    if (!fs::is_regular_file(from, ec)) return fail(ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory));
    fs::rename(from, to, ec);
    if (!ec) return true;
    if (ec != std::errc::cross_device_link) return fail(ec);
    // Another file system: copy beside the target, then put it in place.
    fs::path partial = to;
    partial += ".part-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    if (!fs::copy_file(from, partial, fs::copy_options::overwrite_existing, ec)) {
        fs::remove(partial);
        return fail(ec ? ec : std::make_error_code(std::errc::io_error));
    }
    fs::rename(partial, to, ec);
    if (ec) {
        fs::remove(partial);
        return fail(ec);
    }
    fs::remove(from, ec);  // the recording is safe at the target either way
    return true;
}

}  // namespace quarvel::media
