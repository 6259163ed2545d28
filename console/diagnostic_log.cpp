/*
 * Appends time-stamped lines to a file of limited size and diverts standard output into it through
 * a pipe. Text arrives from the platform log's sink, from the capture's reader thread and from the
 * status echo, and write() takes the log's mutex so that their lines do not mix. The capture's
 * constructor redirects descriptor 1 before it starts the reader; its destructor restores the
 * descriptor, wakes the reader and joins it, in that order.
 */
#include "console/diagnostic_log.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <string>

#include "diagnostics/log.h"
#include "maintenance/status.h"

namespace quarvel {

namespace {

std::mutex g_installedMutex;
std::shared_ptr<DiagnosticLog> g_installed;

std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Creates the folder and the missing ones above it, for the user alone (as
// the XDG base directories ask).
void makeFolders(const QString& folder) {
    // The path is made absolute and freed of "." and ".." first, so that each prefix built below
    // names a real folder on the way.
    const QString absolute = QDir::cleanPath(QDir(folder).absolutePath());
    QString at;
    for (const QString& part : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        at += QLatin1Char('/') + part;
        const std::string p = localPath(at);
        // For "/home/u/x" this tries "/home", "/home/u" and "/home/u/x". A folder that exists is
        // passed over with its mode unchanged; another error ends the walk, and opening the file
        // then shows whether the log can be used.
        if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return;
    }
}

// write() may take only part of the bytes, so the loop goes on from where it stopped. A signal
// means another try; another failure drops the rest without a report.
void writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

}  // namespace

DiagnosticLog::DiagnosticLog(const QString& path, int64_t maxBytes, int kept)
    : path_(path), maxBytes_(maxBytes), kept_(kept < 0 ? 0 : kept) {
    std::lock_guard<std::mutex> lock(m_);
    makeFolders(QFileInfo(path_).absolutePath());
    openFile();
    // A file left at or over the limit by an earlier run is put aside before the first line.
    if (fd_ >= 0 && size_ >= maxBytes_) rotate();
}

DiagnosticLog::~DiagnosticLog() {
    if (fd_ >= 0) ::close(fd_);
}

bool DiagnosticLog::isOpen() const {
    std::lock_guard<std::mutex> lock(m_);
    return fd_ >= 0;
}

// Needs m_ held, as rotate() and writeLine() do. The size starts from the file's present length,
// so lines of earlier runs count towards the limit.
void DiagnosticLog::openFile() {
    const std::string p = localPath(path_);
    fd_ = ::open(p.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    struct stat st {};
    size_ = (fd_ >= 0 && ::fstat(fd_, &st) == 0) ? int64_t(st.st_size) : 0;
}

void DiagnosticLog::rotate() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    const std::string base = localPath(path_);
    if (kept_ == 0) {
        ::unlink(base.c_str());
    } else {
        // Highest number first, or a rename would overwrite a file not yet moved. With kept_ at 2,
        // ".1" replaces ".2" and then the current file becomes ".1". A missing number only makes
        // its rename fail, which is ignored.
        for (int i = kept_ - 1; i >= 1; --i) {
            const std::string from = base + "." + std::to_string(i);
            const std::string to = base + "." + std::to_string(i + 1);
            ::rename(from.c_str(), to.c_str());
        }
        ::rename(base.c_str(), (base + ".1").c_str());
    }
    openFile();
}

void DiagnosticLog::writeLine(std::string_view line) {
    // A line that ended in "\r\n" arrives here with its "\r" still on.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string out = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")).toStdString();
    out.append(line);
    out.push_back('\n');
    // With a limit of 100 and 90 bytes in the file, a 10-byte line still fits and an 11-byte line
    // rotates first. An empty file is not rotated, so a line longer than the limit is written
    // whole.
    if (size_ > 0 && size_ + int64_t(out.size()) > maxBytes_) rotate();
    // rotate() may have failed to open the new file.
    if (fd_ < 0) return;
    writeAll(fd_, out);
    size_ += int64_t(out.size());
}

void DiagnosticLog::write(std::string_view text) {
    std::lock_guard<std::mutex> lock(m_);
    if (fd_ < 0) return;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        writeLine(text.substr(0, nl));
        // The last piece had no newline and is already written. "a\nb" gives two lines and "a\n"
        // just one, since nothing remains after its newline.
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
}

QString defaultDiagnosticLogPath() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state)) state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/quarvel/quarvel-console.log");
}

void installDiagnosticLog(std::shared_ptr<DiagnosticLog> log, bool verbose) {
    {
        std::lock_guard<std::mutex> lock(g_installedMutex);
        g_installed = log;
    }
    // The sink shares ownership of the log, so the log lives as long as the sink does; g_installed
    // only serves diagnosticLogPath().
    setLogSink([log, verbose](const std::string& line) {
        if (log) log->write(line);
        if (verbose) std::fprintf(stderr, "%s\n", line.c_str());
    });
}

StandardOutputCapture::StandardOutputCapture(std::shared_ptr<DiagnosticLog> log, bool passThrough)
    : log_(std::move(log)), passThrough_(passThrough) {
    int fds[2];
    // On this and the later failures original_ stays or returns to -1, which makes active() false
    // and the destructor do nothing.
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    if (::pipe2(wake_, O_CLOEXEC) != 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        wake_[0] = wake_[1] = -1;
        return;
    }
    // Text buffered before the capture still belongs to the original output.
    std::fflush(stdout);
    // A copy numbered 3 or above cannot land on a standard descriptor that happens to be closed.
    original_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (original_ < 0 || ::dup2(fds[1], STDOUT_FILENO) < 0) {
        if (original_ >= 0) ::close(original_);
        original_ = -1;
        for (int fd : {fds[0], fds[1], wake_[0], wake_[1]}) ::close(fd);
        wake_[0] = wake_[1] = -1;
        return;
    }
    ::close(fds[1]);
    pipe_ = fds[0];
    // A pipe would make standard output fully buffered: lines would reach
    // the log only in blocks, or not at all when the program is killed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The reader uses pipe_, wake_ and original_ without a lock, so they must be set before it
    // starts.
    reader_ = std::thread([this] { read(); });
    setStatusEcho([this](const std::string& text) { echo(text); });
}

// Bypasses the pipe, where text without a newline would wait in the reader's partial line.
void StandardOutputCapture::echo(const std::string& text) {
    if (log_) log_->write(text);
    if (passThrough_) writeAll(original_, text);
}

StandardOutputCapture::~StandardOutputCapture() {
    if (original_ < 0) return;
    // The echo callback holds this object, so it goes first.
    setStatusEcho(nullptr);
    // Flushed while descriptor 1 is still the pipe, so the buffered text reaches the reader.
    std::fflush(stdout);
    ::dup2(original_, STDOUT_FILENO);  // the pipe's last writer here goes
    // The byte wakes poll() even if a child process keeps the pipe open; waiting for end of file
    // alone could block the join forever.
    const char stop = 1;
    while (::write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    reader_.join();
    // Closed only after the join, since the reader uses these descriptors until it returns.
    for (int fd : {original_, pipe_, wake_[0], wake_[1]}) ::close(fd);
}

void StandardOutputCapture::read() {
    std::string partial;
    char buf[4096];
    bool stopping = false;
    for (;;) {
        pollfd fds[2] = {{pipe_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // Once stopping is set the pipe no longer blocks, so poll() is skipped and the reads run
        // until the pipe is empty.
        if (!stopping && ::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (!stopping && (fds[1].revents & POLLIN)) {
            // Ending: what is in the pipe now is read, then no more (a child
            // process may still hold a writing end).
            stopping = true;
            ::fcntl(pipe_, F_SETFL, ::fcntl(pipe_, F_GETFL) | O_NONBLOCK);
        }
        const ssize_t n = ::read(pipe_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // Zero means that no writer is left; an error here is also how the final draining ends,
        // when the non-blocking pipe has nothing more.
        if (n <= 0) break;
        if (passThrough_) writeAll(original_, std::string(buf, size_t(n)));
        partial.append(buf, size_t(n));
        // Only whole lines go on: "ab\ncd" logs "ab" and keeps "cd" for the next read.
        const size_t lastNewline = partial.rfind('\n');
        if (lastNewline != std::string::npos) {
            if (log_) log_->write(std::string_view(partial).substr(0, lastNewline));
            partial.erase(0, lastNewline + 1);
        } else if (partial.size() >= sizeof buf) {
            // Text that never ends its line is still kept, in pieces.
            if (log_) log_->write(partial);
            partial.clear();
        }
    }
    // The last text may have come without a newline.
    if (!partial.empty() && log_) log_->write(partial);
}

QString diagnosticLogPath() {
    std::lock_guard<std::mutex> lock(g_installedMutex);
    return g_installed && g_installed->isOpen() ? g_installed->path() : QString();
}

}  // namespace quarvel
