// Standard error under systemd. When it is the journal's stream (systemd
// names it in JOURNAL_STREAM as "DEVICE:INODE"), every line starts with its
// priority, "<3>" for an error up to "<7>" for detail, as sd-daemon(3) has it,
// and the journal files each line at its level; on a terminal, a file or a
// pipe the lines stay plain.
#pragma once

#include <string_view>

namespace quarvel::cli {

enum class Priority { Error = 3, Warning = 4, Notice = 5, Info = 6, Debug = 7 };

// Whether standard error is the journal's stream: looked at once.
bool stderrIsJournal();
// Whether `journalStream` (JOURNAL_STREAM's value) names the file with
// this device and inode.
bool namesStream(std::string_view journalStream, unsigned long long device, unsigned long long inode);

// `text` on standard error, each of its lines (a trailing newline is not
// doubled) with the priority's prefix when standard error is the journal;
// so a line break inside a camera's text never starts a line of another
// priority. One write per call.
void logLines(Priority p, std::string_view text);

}  // namespace quarvel::cli
