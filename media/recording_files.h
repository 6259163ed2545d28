// Where recordings are made and how they reach the user's file: a recording
// is written into a scratch file in the user's cache directory and moved to
// the chosen path once complete. While it is made, a file beside it names
// that path, so that a recording cut short by a crash can still reach it
// (recording_recovery.h).
#pragma once

#include <QString>
#include <memory>

#include "media/capture_session.h"

namespace quarvel::media {

// The scratch folder "vidioDir" in the user's cache directory
// ($XDG_CACHE_HOME, else ~/.cache), made with its parents when missing.
// Empty when it cannot be made.
QString recordingScratchFolder();

// A new scratch file in that folder, named by a fresh UUID in upper case,
// with the extension of the container (".mp4" or ".mkv"). Empty when the
// folder cannot be made.
QString newScratchRecordingPath(RecordingFormat format);

// Moves a finished recording to `target`, replacing a file already there: a
// rename, or across file systems a copy that replaces the target in one step
// followed by removal of the source. On failure the source is kept, the
// target is as before, and `error` says why.
bool moveRecording(const QString& source, const QString& target, QString* error = nullptr);

// The file beside a scratch recording that names where it goes:
// "<scratch>.target", holding the chosen path in UTF-8 and a newline.
QString recordingTargetFile(const QString& scratch);
// The path a target file names; empty when it cannot be read.
QString readRecordingTarget(const QString& targetFile);

// A scratch recording being made by this process: the (new, empty) scratch
// file is created and locked, and the target file written beside it. The
// recovery of another console leaves a claimed recording alone; the claim
// ends with this object or with the process, however it ends, and leaves
// both files where they are.
class RecordingClaim {
public:
    // None, with `error`, when the scratch file cannot be made. A target that
    // cannot be written is only logged: the recording can still be made.
    static std::unique_ptr<RecordingClaim> make(const QString& scratch, const QString& target, QString* error = nullptr);
    ~RecordingClaim();
    RecordingClaim(const RecordingClaim&) = delete;
    RecordingClaim& operator=(const RecordingClaim&) = delete;

    QString scratch() const { return scratch_; }
    // The recording reached its target: the target file goes.
    void delivered();
    // Nothing was recorded: the scratch file and the target file go.
    void abandon();

private:
    RecordingClaim(QString scratch, int fd) : scratch_(std::move(scratch)), fd_(fd) {}
    QString scratch_;
    int fd_ = -1;
};

// Whether a scratch file is claimed by a running recording (of any process).
bool recordingIsClaimed(const QString& scratch);

}  // namespace quarvel::media
