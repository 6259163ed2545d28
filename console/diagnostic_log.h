// The console's diagnostic log: the platform log's lines and what the console
// prints on standard output (the device report, the maintenance messages),
// kept in a small file that is rotated when it grows, under
// $XDG_STATE_HOME/quarvel/ (~/.local/state/quarvel/ by default). On the
// terminal only with --verbose. (The control request trace of --trace stays
// on standard error, whatever the log does.)
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

namespace quarvel {

class DiagnosticLog {
public:
    // The file is rotated before it would grow past this many bytes: it
    // becomes "<name>.1" (the one before that "<name>.2"), and the oldest
    // goes.
    static constexpr int64_t kMaxBytes = 512 * 1024;
    static constexpr int kKept = 2;

    // Opens (creates) the file at `path` for appending, and its folder (for
    // the user alone). isOpen() is false when that fails; writes then go
    // nowhere.
    explicit DiagnosticLog(const QString& path, int64_t maxBytes = kMaxBytes, int kept = kKept);
    ~DiagnosticLog();
    DiagnosticLog(const DiagnosticLog&) = delete;
    DiagnosticLog& operator=(const DiagnosticLog&) = delete;

    bool isOpen() const;
    QString path() const { return path_; }

    // One line per line of `text` (a text without a newline is a line too),
    // each with the local time before it. Callable from any thread.
    void write(std::string_view text);

private:
    void openFile();
    void rotate();
    void writeLine(std::string_view line);

    QString path_;
    int64_t maxBytes_;
    int kept_;
    mutable std::mutex m_;
    int fd_ = -1;
    int64_t size_ = 0;
};

// $XDG_STATE_HOME/quarvel/quarvel-console.log; XDG_STATE_HOME unset or not an
// absolute path counts as ~/.local/state.
QString defaultDiagnosticLogPath();

// Makes `log` the target of the platform log; with `verbose` the lines also
// go to standard error as before.
void installDiagnosticLog(std::shared_ptr<DiagnosticLog> log, bool verbose);

// While it lives, what the process writes on standard output (the device
// report, the panels' lines) goes to `log`, one line each, and on to the
// terminal only with `passThrough`. Standard output becomes a pipe that a
// thread of its own reads; the original comes back when the capture ends,
// and what was written until then is in the log. The maintenance messages'
// echo (progress lines have no newline) goes the same ways, one line for
// each message.
class StandardOutputCapture {
public:
    StandardOutputCapture(std::shared_ptr<DiagnosticLog> log, bool passThrough);
    ~StandardOutputCapture();
    StandardOutputCapture(const StandardOutputCapture&) = delete;
    StandardOutputCapture& operator=(const StandardOutputCapture&) = delete;

    // False when standard output could not be taken (it is left as it was).
    bool active() const { return original_ >= 0; }

private:
    void read();
    void echo(const std::string& text);

    std::shared_ptr<DiagnosticLog> log_;
    bool passThrough_;
    int original_ = -1;  // the terminal's standard output, kept aside
    int pipe_ = -1;      // the reading end
    int wake_[2] = {-1, -1};
    std::thread reader_;
};

// The file of the installed log, empty when none is kept (not installed, or
// the file could not be opened).
QString diagnosticLogPath();

}  // namespace quarvel
