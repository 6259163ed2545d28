// Recordings cut short: the claim a recording holds on its scratch file and
// the target noted beside it, and the recovery that remuxes what a crash left
// into complete files at their targets, never over a file already there.
#include "media/recording_recovery.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <map>
#include <optional>

#include "media/capture_devices.h"
#include "media/capture_session.h"
#include "media/demo_sources.h"
#include "media/recording_files.h"
#include "tests/support/played.h"

using namespace quarvel::media;
using quarvel::testing::discover;
using quarvel::testing::Played;

namespace {

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QString scratchName(const char* ext) {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('.') + QLatin1String(ext);
}

// Recordings of the demo camera as a crash leaves them: copied while they
// were still being written, 2.5 s in. Made once for all the cases.
class CutShort : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        made = new QTemporaryDir;
        CaptureDevices devices({.system = false, .demo = true});
        const auto camera = devices.deviceWithId(demoCameraUniqueId());
        ASSERT_TRUE(camera);
        CaptureSession session;
        QSignalSpy frames(&session, &CaptureSession::frameReady);
        ASSERT_TRUE(session.start(*camera, devices.audioDeviceFor(camera->displayName)));
        ASSERT_TRUE(frames.wait(5000));
        for (const char* ext : {"mp4", "mkv"}) {
            const QString live = made->filePath(QStringLiteral("live.") + ext);
            ASSERT_TRUE(session.startRecording(live, recordingFormatForName(live)));
            QTest::qWait(2500);
            ASSERT_TRUE(QFile::copy(live, made->filePath(QStringLiteral("cut.") + ext)));
            QSignalSpy finished(&session, &CaptureSession::recordingFinished);
            session.stopRecording();
            ASSERT_TRUE(finished.wait(8000));
        }
    }
    static void TearDownTestSuite() { delete made; }
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        scratch = dir.filePath(QStringLiteral("vidioDir"));
        videos = dir.filePath(QStringLiteral("Videos"));
        QDir().mkpath(scratch);
    }
    // A cut-short recording in the scratch folder, with its target noted
    // when there is one.
    QString leave(const char* ext, const QString& target = QString()) {
        const QString file = QDir(scratch).filePath(scratchName(ext));
        EXPECT_TRUE(QFile::copy(made->filePath(QStringLiteral("cut.") + ext), file));
        if (!target.isNull()) put(recordingTargetFile(file), target.toUtf8() + '\n');
        return file;
    }
    QStringList scratchLeft() const { return QDir(scratch).entryList(QDir::Files | QDir::Hidden); }

    static QTemporaryDir* made;
    QTemporaryDir dir;
    QString scratch, videos;
};
QTemporaryDir* CutShort::made = nullptr;

}  // namespace

TEST(RecordingFiles, NumberedNamesBesideWhatIsThere) {
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("record.mp4"));
    EXPECT_EQ(unusedNameBeside(a), a);
    put(a, "x");
    EXPECT_EQ(unusedNameBeside(a), dir.filePath(QStringLiteral("record (1).mp4")));
    put(dir.filePath(QStringLiteral("record (1).mp4")), "x");
    EXPECT_EQ(unusedNameBeside(a), dir.filePath(QStringLiteral("record (2).mp4")));
    const QString bare = dir.filePath(QStringLiteral("record"));
    put(bare, "x");
    EXPECT_EQ(unusedNameBeside(bare), dir.filePath(QStringLiteral("record (1)")));
}

TEST(RecordingFiles, AClaimLocksTheScratchFileAndNotesItsTarget) {
    QTemporaryDir dir;
    const QString scratch = dir.filePath(QStringLiteral("A.mp4"));
    const QString target = QStringLiteral("/home/user/Vidéos/réunion\n2.mp4");  // any bytes a name may hold
    {
        auto claim = RecordingClaim::make(scratch, target);
        ASSERT_TRUE(claim);
        EXPECT_TRUE(QFileInfo::exists(scratch));
        EXPECT_EQ(contents(recordingTargetFile(scratch)), target.toUtf8() + '\n');
        EXPECT_EQ(readRecordingTarget(recordingTargetFile(scratch)), target);
        EXPECT_TRUE(recordingIsClaimed(scratch));
        claim->delivered();
        EXPECT_FALSE(QFileInfo::exists(recordingTargetFile(scratch)));
    }
    EXPECT_FALSE(recordingIsClaimed(scratch));  // the claim ends with its object (or its process)
    auto again = RecordingClaim::make(scratch, target);
    ASSERT_TRUE(again);
    again->abandon();
    EXPECT_FALSE(QFileInfo::exists(scratch));
    EXPECT_FALSE(QFileInfo::exists(recordingTargetFile(scratch)));
    QString error;
    EXPECT_FALSE(RecordingClaim::make(dir.filePath(QStringLiteral("missing/B.mp4")), target, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(CutShort, RemuxingGivesTheRealDurationWhereTheFragmentsMisleadPlayers) {
    for (const char* ext : {"mp4", "mkv"}) {
        SCOPED_TRACE(ext);
        const QString cut = made->filePath(QStringLiteral("cut.") + ext);
        const QString fixed = dir.filePath(QStringLiteral("fixed.") + ext);
        double seconds = 0;
        QString error;
        ASSERT_TRUE(remuxRecording(cut, fixed, &error, &seconds)) << error.toStdString();
        EXPECT_NEAR(seconds, 2.5, 0.5);
        const Played p = discover(fixed);
        EXPECT_TRUE(p.video && p.audio);
        EXPECT_NEAR(p.seconds, seconds, 0.2);
        // Never over a file already there.
        EXPECT_FALSE(remuxRecording(cut, fixed, &error));
        EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*part*")}, QDir::Files | QDir::Hidden).isEmpty());
    }
    // A torn last fragment (a power loss): what came before it is kept.
    const QString torn = dir.filePath(QStringLiteral("torn.mp4"));
    put(torn, contents(made->filePath(QStringLiteral("cut.mp4"))).chopped(20000));
    double seconds = 0;
    QString error;
    ASSERT_TRUE(remuxRecording(torn, dir.filePath(QStringLiteral("torn-fixed.mp4")), &error, &seconds))
        << error.toStdString();
    EXPECT_GT(seconds, 1.0);
}

TEST_F(CutShort, EachIsRecoveredToItsTargetOrTheVideosFolderAndOnlyThenRemoved) {
    const QString wanted = dir.filePath(QStringLiteral("mine/meeting.mp4"));
    QDir().mkpath(QFileInfo(wanted).absolutePath());
    const QString taken = dir.filePath(QStringLiteral("mine/taken.mkv"));
    put(taken, "an older file");
    leave("mp4", wanted);
    leave("mkv", taken);
    leave("mp4");                                           // no target noted
    leave("mp4", QStringLiteral("/proc/no/such/rec.mp4"));  // a target whose folder is gone
    leave("mkv", QStringLiteral("/proc/rec.mkv"));          // a folder that takes no file
    const QString plain = dir.filePath(QStringLiteral("plain"));
    put(plain, "a file where the folder was");
    leave("mp4", plain + QStringLiteral("/note.mp4"));  // a target "folder" that is a file
    const QString busy = leave("mp4", dir.filePath(QStringLiteral("mine/busy.mp4")));
    auto claim = RecordingClaim::make(busy, QStringLiteral("ignored"));  // a recording still being made
    put(QDir(scratch).filePath(scratchName("mp4")), QByteArray());         // nothing recorded
    const QString broken = QDir(scratch).filePath(scratchName("mp4"));
    put(broken, QByteArray(5000, 'x'));
    put(QDir(scratch).filePath(scratchName("mp4") + ".target"), "/tmp/gone.mp4\n");  // its recording is gone
    put(QDir(scratch).filePath(QStringLiteral("notes.txt")), "not a recording");

    const auto found = recoverCutShortRecordings(scratch, videos);
    ASSERT_EQ(found.size(), 7u);
    std::map<QString, RecoveredRecording> byTarget;
    std::optional<RecoveredRecording> bad;
    for (const auto& r : found) {
        if (r.placed.isEmpty()) bad = r;
        else byTarget[r.target] = r;
    }

    EXPECT_EQ(byTarget[wanted].placed, wanted);
    EXPECT_TRUE(byTarget[wanted].error.isEmpty());
    EXPECT_EQ(byTarget[taken].placed, dir.filePath(QStringLiteral("mine/taken (1).mkv")));
    EXPECT_EQ(contents(taken), "an older file");
    EXPECT_TRUE(byTarget[QString()].placed.startsWith(videos + QStringLiteral("/Recording ")));
    EXPECT_TRUE(byTarget[QString()].placed.endsWith(QStringLiteral(".mp4")));
    EXPECT_EQ(byTarget[QStringLiteral("/proc/no/such/rec.mp4")].placed, QDir(videos).filePath(QStringLiteral("rec.mp4")));
    EXPECT_FALSE(byTarget[QStringLiteral("/proc/no/such/rec.mp4")].error.isEmpty());
    EXPECT_EQ(byTarget[QStringLiteral("/proc/rec.mkv")].placed, QDir(videos).filePath(QStringLiteral("rec.mkv")));
    EXPECT_FALSE(byTarget[QStringLiteral("/proc/rec.mkv")].error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/no")));
    EXPECT_EQ(byTarget[plain + QStringLiteral("/note.mp4")].placed, QDir(videos).filePath(QStringLiteral("note.mp4")));
    EXPECT_EQ(byTarget[plain + QStringLiteral("/note.mp4")].error, plain + QStringLiteral(" is not a folder"));
    for (const QString& t : {wanted, QString(), QStringLiteral("/proc/no/such/rec.mp4")}) {
        const Played p = discover(byTarget[t].placed);
        EXPECT_TRUE(p.video && p.audio) << t.toStdString();
        EXPECT_NEAR(p.seconds, 2.5, 0.5) << t.toStdString();
        EXPECT_NEAR(byTarget[t].seconds, p.seconds, 0.2) << t.toStdString();
    }
    // The one that cannot be recovered is kept, out of the way of the next start.
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->scratch, broken + QStringLiteral(".unrecovered"));
    EXPECT_FALSE(bad->error.isEmpty());

    // Left: the recording still being made (and its target), the kept one,
    // the file that is no recording.
    QStringList left = scratchLeft();
    left.sort();
    QStringList expected{QFileInfo(busy).fileName(), QFileInfo(busy).fileName() + ".target",
                         QFileInfo(broken).fileName() + ".unrecovered", QStringLiteral("notes.txt")};
    expected.sort();
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(recoverCutShortRecordings(scratch, videos).empty());  // nothing is tried twice
}
