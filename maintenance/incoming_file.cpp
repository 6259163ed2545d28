#include "maintenance/incoming_file.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <utility>

#include "maintenance/stale_temporaries.h"

namespace quarvel {

namespace {

std::atomic<bool> g_forceNamed{false};

// --- names removed when SIGINT, SIGTERM or SIGHUP ends the process ---------

struct CleanupSlot {
    std::atomic<bool> used{false};
    char path[PATH_MAX] = {};
};

constexpr size_t kSlots = 8;
constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};

std::array<CleanupSlot, kSlots> g_slots;
std::mutex g_slotsMutex;
size_t g_slotsUsed = 0;
std::array<struct sigaction, kSignals.size()> g_previous;
std::array<bool, kSignals.size()> g_installed{};

size_t signalIndex(int sig) { return sig == SIGINT ? 0 : sig == SIGTERM ? 1 : 2; }

// Only async-signal-safe calls: unlink, sigaction, raise and the previous
// handler itself.
void removeTemporaries(int sig, siginfo_t* info, void* context) {
    for (auto& s : g_slots)
        if (s.used.load(std::memory_order_acquire)) unlink(s.path);
    const struct sigaction& previous = g_previous[signalIndex(sig)];
    if (previous.sa_flags & SA_SIGINFO) {
        previous.sa_sigaction(sig, info, context);
    } else if (previous.sa_handler == SIG_DFL) {
        // What the signal would have done: end the process, now, as it.
        sigaction(sig, &previous, nullptr);
        raise(sig);
    } else if (previous.sa_handler != SIG_IGN) {
        previous.sa_handler(sig);
    }
}

void installHandlers() {
    struct sigaction ours {};
    ours.sa_sigaction = removeTemporaries;
    ours.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&ours.sa_mask);
    for (size_t i = 0; i < kSignals.size(); ++i) {
        sigaction(kSignals[i], nullptr, &g_previous[i]);
        // An ignored signal ends nothing: it stays ignored.
        g_installed[i] = (g_previous[i].sa_flags & SA_SIGINFO) || g_previous[i].sa_handler != SIG_IGN;
        if (g_installed[i]) sigaction(kSignals[i], &ours, nullptr);
    }
}

void restoreHandlers() {
    for (size_t i = 0; i < kSignals.size(); ++i) {
        if (!g_installed[i]) continue;
        struct sigaction now {};
        sigaction(kSignals[i], nullptr, &now);
        // Someone who set a handler of their own meanwhile keeps it.
        if ((now.sa_flags & SA_SIGINFO) && now.sa_sigaction == removeTemporaries)
            sigaction(kSignals[i], &g_previous[i], nullptr);
        g_installed[i] = false;
    }
}

// The slot of a name to remove on a signal; -1 when it cannot be kept (too
// long, every slot taken: the file is then only removed as usual).
int rememberName(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    std::lock_guard<std::mutex> lock(g_slotsMutex);
    for (size_t i = 0; i < kSlots; ++i) {
        CleanupSlot& s = g_slots[i];
        if (s.used.load(std::memory_order_relaxed)) continue;
        std::memcpy(s.path, path.c_str(), path.size() + 1);
        s.used.store(true, std::memory_order_release);
        if (g_slotsUsed++ == 0) installHandlers();
        return static_cast<int>(i);
    }
    return -1;
}

void forgetName(int slot) {
    if (slot < 0) return;
    std::lock_guard<std::mutex> lock(g_slotsMutex);
    g_slots[static_cast<size_t>(slot)].used.store(false, std::memory_order_release);
    if (--g_slotsUsed == 0) restoreHandlers();
}

// --- names ------------------------------------------------------------------

// The target's name with a random suffix: "zrn_log.tar.gz.partXk3P9q".
std::string freshName(const std::string& target) {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random(std::random_device{}());
    std::string name = target + ".part";
    for (int i = 0; i < 6; ++i) name += kChars[random() % (sizeof kChars - 1)];
    return name;
}

std::string directoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

constexpr int kNameTries = 100;

// Links an unnamed file under a fresh name beside the target; the name, or
// empty when it cannot be linked.
std::string linkFresh(int fd, const std::string& target) {
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    for (int i = 0; i < kNameTries; ++i) {
        std::string name = freshName(target);
        // AT_EMPTY_PATH needs a privilege; the /proc link works for anyone.
        if (linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return name;
        if (errno != EEXIST && linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return name;
        if (errno != EEXIST) break;
    }
    return {};
}

}  // namespace

void forceNamedTemporaryFiles(bool on) { g_forceNamed = on; }

IncomingFile::IncomingFile(std::string target) : target_(std::move(target)) {
    // What a fetch that was killed left here goes first.
    removeStaleTemporaries(directoryOf(target_));
    if (!g_forceNamed) {
        fd_ = ::open(directoryOf(target_).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        // Held from the start: once linked under its name, it is a write
        // that runs.
        if (fd_ >= 0) holdTemporary(fd_);
        if (fd_ >= 0) return;
        error_ = errno;
        // A file system or kernel without unnamed files says so; any other
        // error (no such directory, no right to write there) is the answer.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return;
        error_ = 0;
    }
    for (int i = 0; i < kNameTries && fd_ < 0; ++i) {
        std::string name = freshName(target_);
        fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            holdTemporary(fd_);
            temp_ = std::move(name);
            slot_ = rememberName(temp_);
        } else if (errno != EEXIST) {
            error_ = errno;
            break;
        }
    }
}

IncomingFile::~IncomingFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) unlink(temp_.c_str());
    forgetName(slot_);
}

void IncomingFile::forget() {
    forgetName(slot_);
    slot_ = -1;
    temp_.clear();
}

IncomingFile::Placed IncomingFile::place() {
    if (fd_ < 0) return Placed::Failed;
    if (temp_.empty()) {
        temp_ = linkFresh(fd_, target_);
        if (temp_.empty()) {
            error_ = errno;
            return Placed::Failed;
        }
        slot_ = rememberName(temp_);
    }
    const int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0) {
        error_ = errno;
        return Placed::WriteFailed;
    }
    if (rename(temp_.c_str(), target_.c_str()) != 0) {
        error_ = errno;
        return Placed::Failed;
    }
    forget();
    return Placed::Ok;
}

}  // namespace quarvel
