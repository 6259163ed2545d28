// Recordings cut short by a crash or a power loss: the scratch files a
// console left behind when it was killed while recording. Each is remuxed
// into a complete file with its real duration (the fragmented scratch file
// plays, but players read its length wrongly) and put where it was to go.
#pragma once

#include <QString>
#include <vector>

namespace quarvel::media {

struct RecoveredRecording {
    QString scratch;     // the file the crash left
    QString target;      // where it was to go; empty when that is not known
    QString placed;      // where the recovered recording is now; empty when it could not be recovered
    QString error;       // why it could not be recovered, or why it is not at its target
    double seconds = 0;  // its length
};

// Finds the recordings cut short in `scratchFolder` ("<UUID>.mp4" and
// "<UUID>.mkv" that no running recording holds) and recovers each: remuxed
// to its target (never replacing a file already there: a numbered name
// beside it is used) or, without a target or when its folder cannot take
// it, into `fallbackFolder` (the user's videos folder). The scratch file and
// its target file are removed only after that succeeded; one that cannot be
// recovered is kept, renamed "<name>.unrecovered" so that it is not tried
// again. A scratch file with nothing recorded and a target file without its
// recording are removed and not listed. Blocks for as long as the remuxing
// takes: run it off the main thread.
std::vector<RecoveredRecording> recoverCutShortRecordings(const QString& scratchFolder, const QString& fallbackFolder);

// Remuxes a recording (MP4 in fragments, or Matroska) into `target`, a new
// file of the same container with its index and real duration. The file
// appears complete or not at all. `seconds` gets the length recorded
// (0 when the file holds no picture or sound).
bool remuxRecording(const QString& source, const QString& target, QString* error = nullptr, double* seconds = nullptr);

// `wanted` when nothing is there, else the first free "name (1).ext",
// "name (2).ext", ... beside it.
QString unusedNameBeside(const QString& wanted);

}  // namespace quarvel::media
