// Scratch files for recordings and the move to the user's chosen path.
#include "media/recording_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

using namespace quarvel::media;

namespace {

// Returns void because ASSERT_TRUE needs that; a failed open ends only this helper, and the
// calling test runs on. An existing file is truncated, and the bytes are flushed when `f` closes
// on return.
void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that is missing or cannot be opened reads as empty, so a match with non-empty text also
// proves that the file exists.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(ScratchRecordings, FolderInTheUserCacheMadeOnceNamesFreshWithTheContainersExtension) {
    QTemporaryDir cache;
    // Null when the variable is unset, but merely empty when it is set to nothing; the restore at
    // the end relies on that difference.
    QByteArray saved = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    const QString folder = QDir(cache.path()).filePath("vidioDir");
    EXPECT_FALSE(QFileInfo::exists(folder));

    QSet<QString> names;
    for (int i = 0; i < 50; ++i) {
        QString mp4 = newScratchRecordingPath(RecordingFormat::Mp4);
        QString mkv = newScratchRecordingPath(RecordingFormat::Matroska);
        EXPECT_EQ(QFileInfo(mp4).absolutePath(), folder);
        EXPECT_TRUE(mp4.endsWith(".mp4"));
        EXPECT_TRUE(mkv.endsWith(".mkv"));
        QString base = QFileInfo(mp4).completeBaseName();
        EXPECT_EQ(base, base.toUpper());
        // A UUID without braces: 32 hex digits and 4 hyphens.
        EXPECT_EQ(base.size(), 36);
        names << mp4 << mkv;
    }
    // 50 rounds of two names each; a repeated name would collapse in the set and lower the count.
    EXPECT_EQ(names.size(), 100);
    EXPECT_TRUE(QFileInfo(folder).isDir());

    // A cache path that cannot hold a folder gives no scratch path.
    put(QDir(cache.path()).filePath("file"), "x");
    // The cache path is now a regular file, under which no folder can be made, whatever the user's
    // rights.
    qputenv("XDG_CACHE_HOME", QDir(cache.path()).filePath("file").toLocal8Bit());
    EXPECT_TRUE(newScratchRecordingPath(RecordingFormat::Mp4).isEmpty());
    if (saved.isNull()) qunsetenv("XDG_CACHE_HOME");
    else qputenv("XDG_CACHE_HOME", saved);
}

TEST(MoveRecording, RenamesOrCopiesAcrossFileSystemsReplacingTheTarget) {
    QTemporaryDir here;
    // /dev/shm is normally a tmpfs, so a plain rename from the temporary folder cannot reach it
    // and the bytes must be copied.
    QTemporaryDir elsewhere(QDir("/dev/shm").exists() ? "/dev/shm/quarvel-XXXXXX" : QDir::tempPath() + "/x-XXXXXX");
    // Each pass writes the scratch file anew, since a successful move takes it away.
    for (const QString& targetDir : {here.path(), elsewhere.path()}) {
        SCOPED_TRACE(targetDir.toStdString());
        QString scratch = QDir(here.path()).filePath("SCRATCH.mp4");
        QString target = QDir(targetDir).filePath("record.mp4");
        put(scratch, "new recording");
        put(target, "an older file");
        QString error;
        ASSERT_TRUE(moveRecording(scratch, target, &error)) << error.toStdString();
        EXPECT_EQ(contents(target), "new recording");
        EXPECT_FALSE(QFileInfo::exists(scratch));
        EXPECT_EQ(QDir(targetDir).entryList(QDir::Files), QStringList{"record.mp4"});  // no partial copy left
    }
}

TEST(MoveRecording, AFailedMoveKeepsTheScratchFile) {
    QTemporaryDir here;
    QString scratch = QDir(here.path()).filePath("SCRATCH.mkv");
    put(scratch, "the only copy");
    QString error;
    // The first target lacks its parent folder; the second has one, but /proc accepts no new
    // files, even from root.
    for (const QString& target : {QDir(here.path()).filePath("missing/record.mkv"), QString("/proc/record.mkv")}) {
        EXPECT_FALSE(moveRecording(scratch, target, &error)) << target.toStdString();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(contents(scratch), "the only copy");
    }
    // A missing source is a failure too.
    EXPECT_FALSE(moveRecording(QDir(here.path()).filePath("none.mp4"), QDir(here.path()).filePath("x.mp4"), &error));
}
