/*
 * Keeps a recording in a scratch file until it reaches its target, with a lock and a note that
 * outlive no more than they must. A claim creates and locks the scratch file and writes the
 * target's path beside it; moveRecording then carries the file over, and delivered or abandon
 * clears up. The lock lasts as long as the claim's descriptor, so the kernel drops it even after a
 * crash, while the note stays on disk for readRecordingTarget.
 */
#include "media/recording_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "diagnostics/log.h"

namespace quarvel::media {

namespace fs = std::filesystem;

// Creates the folder on first use; an empty string means there is no cache location or the folder
// cannot be made.
QString recordingScratchFolder() {
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty()) return QString();
    QString folder = QDir(cache).filePath("vidioDir");
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) return QString();
    return folder;
}

// Only composes a fresh name; the file itself first appears when RecordingClaim::make opens it.
QString newScratchRecordingPath(RecordingFormat format) {
    QString folder = recordingScratchFolder();
    if (folder.isEmpty()) return QString();
    QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                   (format == RecordingFormat::Matroska ? ".mkv" : ".mp4");
    return QDir(folder).filePath(name);
}

// A rename replaces a file already at the target. Only a cross-device failure leads to the copy;
// any other error returns with the source still in place.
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
    // In the target's own folder, so the final rename stays on one file system: /v/a.mp4 is filled
    // as /v/a.mp4.part- plus a UUID, and a half-made copy never bears the target's name.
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

QString recordingTargetFile(const QString& scratch) { return scratch + QStringLiteral(".target"); }

QString readRecordingTarget(const QString& targetFile) {
    QFile f(targetFile);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    QByteArray bytes = f.read(64 * 1024);
    // Drops just the newline that make added, so a path that itself ends in one survives.
    if (bytes.endsWith('\n')) bytes.chop(1);
    return QString::fromUtf8(bytes);
}

std::unique_ptr<RecordingClaim> RecordingClaim::make(const QString& scratch, const QString& target, QString* error) {
    const QByteArray path = QFile::encodeName(scratch);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    // Still the file at that path: a recovery starting in another console
    // between the open and the lock may have removed it as empty.
    struct stat held {}, named {};
    // Inode numbers are unique only within a device, so both must match.
    if (::fstat(fd, &held) != 0 || ::stat(path.constData(), &named) != 0 || held.st_ino != named.st_ino ||
        held.st_dev != named.st_dev) {
        if (error) *error = QStringLiteral("the scratch file was taken away");
        ::close(fd);
        return nullptr;
    }
    // Written in one step: a crash leaves the whole path or none.
    QSaveFile file(recordingTargetFile(scratch));
    // A failed note is logged and the claim still stands.
    if (!file.open(QIODevice::WriteOnly) || file.write(target.toUtf8() + '\n') < 0 || !file.commit())
        platformLog("the recording's target could not be noted beside %s: %s", path.constData(),
                    file.errorString().toUtf8().constData());
    return std::unique_ptr<RecordingClaim>(new RecordingClaim(scratch, fd));
}

RecordingClaim::~RecordingClaim() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock
}

void RecordingClaim::delivered() { QFile::remove(recordingTargetFile(scratch_)); }

// The claim's lock is still held here; it goes with the destructor.
void RecordingClaim::abandon() {
    QFile::remove(scratch_);
    QFile::remove(recordingTargetFile(scratch_));
}

bool recordingIsClaimed(const QString& scratch) {
    const int fd = ::open(QFile::encodeName(scratch).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // flock conflicts between separate opens even within one process, so this also sees a claim
    // held by the caller's own process.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

}  // namespace quarvel::media
