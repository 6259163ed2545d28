// Where recordings are made and how they reach the user's file: a recording
// is written into a scratch file in the user's cache directory and moved to
// the chosen path once complete.
#pragma once

#include <QString>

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

}  // namespace quarvel::media
