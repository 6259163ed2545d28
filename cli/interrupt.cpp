#include "cli/interrupt.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace quarvel::cli::interrupt {

namespace {

std::atomic<int> received{0};
std::atomic<bool> deferring{false};
// The self-pipe: the handler writes a byte, waits poll its read end.
int wakeFds[2] = {-1, -1};
// The deferred notice, written by the handler; set before `deferring`.
char notice[512];
std::atomic<size_t> noticeLen{0};

void onSignal(int sig) {
    const int saved = errno;
    int none = 0;
    if (received.compare_exchange_strong(none, sig)) {
        if (wakeFds[1] >= 0) {
            const char b = 1;
            (void)!write(wakeFds[1], &b, 1);
        }
        if (deferring.load()) (void)!write(STDERR_FILENO, notice, noticeLen.load());
    } else if (!deferring.load()) {
        // Asked twice: the user wants out now.
        signal(sig, SIG_DFL);
        raise(sig);
    }
    errno = saved;
}

}  // namespace

void install() {
    static const bool once = [] {
        if (pipe2(wakeFds, O_CLOEXEC | O_NONBLOCK) != 0) wakeFds[0] = wakeFds[1] = -1;
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        // SIGHUP (the terminal closed, an SSH session dropped) ends a run as
        // SIGTERM does: the lens stopped first, deferred while the camera is
        // written.
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
        return true;
    }();
    (void)once;
    received.store(0);
    char drain[64];
    if (wakeFds[0] >= 0)
        while (read(wakeFds[0], drain, sizeof drain) > 0) {
        }
}

int pending() { return received.load(); }

int exitCode() {
    switch (received.load()) {
        case SIGINT: return 130;
        case SIGTERM: return 143;
        case SIGHUP: return 129;
        default: return 0;
    }
}

bool sleepFor(std::chrono::milliseconds d) {
    const auto deadline = std::chrono::steady_clock::now() + d;
    for (;;) {
        if (pending()) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{wakeFds[0], POLLIN, 0};
        poll(&p, wakeFds[0] >= 0 ? 1 : 0, static_cast<int>(left.count()) + 1);
    }
}

bool waitReadable(int fd) {
    for (;;) {
        if (pending()) return false;
        pollfd p[2] = {{fd, POLLIN, 0}, {wakeFds[0], POLLIN, 0}};
        if (poll(p, wakeFds[0] >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) return true;
        if (pending()) return false;
        if (p[0].revents) return true;
    }
}

Deferred::Deferred(const std::string& text) {
    std::string line = (isatty(STDERR_FILENO) == 1 ? "\r\033[K" : "") + text + "\n";
    if (line.size() > sizeof notice) line.resize(sizeof notice);
    std::memcpy(notice, line.data(), line.size());
    noticeLen.store(line.size());
    deferring.store(true);
}

Deferred::~Deferred() { deferring.store(false); }

}  // namespace quarvel::cli::interrupt
