/*
 * Writes text to standard error, marking each line with its priority when that descriptor is the
 * journal's stream. stderrIsJournal holds the device and inode of the open descriptor against
 * JOURNAL_STREAM, which namesStream parses, and keeps the answer for the whole process; logLines
 * asks for it on each call.
 */
#include "cli/journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace quarvel::cli {

namespace {

bool parseNumber(std::string_view s, unsigned long long& out) {
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // from_chars stops at the first character that is no digit, so "12x" is caught by the end
    // check; an overflow shows in `ec`.
    return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

bool namesStream(std::string_view journalStream, unsigned long long device, unsigned long long inode) {
    const size_t colon = journalStream.find(':');
    if (colon == std::string_view::npos) return false;
    unsigned long long d = 0, i = 0;
    // "8:1234" matches device 8 and inode 1234 only; a missing half or a second colon fails the
    // parse.
    return parseNumber(journalStream.substr(0, colon), d) && parseNumber(journalStream.substr(colon + 1), i) &&
           d == device && i == inode;
}

bool stderrIsJournal() {
    // systemd sets the variable for the service's own descriptors: a program
    // it runs with standard error elsewhere (a pipe, a file) inherits the
    // variable, but its descriptor is another file.
    static const bool journal = [] {
        const char* stream = getenv("JOURNAL_STREAM");
        struct stat st {};
        if (!stream || fstat(STDERR_FILENO, &st) != 0) return false;
        return namesStream(stream, static_cast<unsigned long long>(st.st_dev),
                           static_cast<unsigned long long>(st.st_ino));
    }();
    return journal;
}

void logLines(Priority p, std::string_view text) {
    // Only one newline is taken off, and an empty text still gives one line.
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    const bool journal = stderrIsJournal();
    const std::string prefix = journal ? "<" + std::to_string(static_cast<int>(p)) + ">" : "";
    std::string out;
    size_t at = 0;
    for (;;) {
        const size_t end = text.find('\n', at);
        // The prefix is repeated for each line: "a\nb" as an Error goes to the journal as
        // "<3>a\n<3>b\n".
        out += prefix;
        out.append(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        out += '\n';
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    fwrite(out.data(), 1, out.size(), stderr);
    fflush(stderr);
}

}  // namespace quarvel::cli
