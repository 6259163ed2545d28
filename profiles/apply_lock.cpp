#include "profiles/apply_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "profiles/files.h"

namespace quarvel::profiles {

namespace fs = std::filesystem;

namespace {

constexpr off_t kApplyByte = 0;
constexpr off_t kMarkByte = 1;

// Opens (making it when missing) the camera's lock file, its folder private
// to the user. -1 with a sentence on failure.
int openLockFile(const std::string& key, std::string* error) {
    const fs::path dir = lockDir();
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        fs::create_directories(dir, ec);
        if (!ec) fs::permissions(dir, fs::perms::owner_all, ec);
        if (ec) {
            if (error) *error = "Cannot make the folder " + dir.string() + " for the cameras' locks: " + ec.message() + ".";
            return -1;
        }
    }
    const fs::path file = lockFileOf(key);
    // O_NOFOLLOW: a link planted in place of the lock file is never written through.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && error) *error = "Cannot open the camera's lock " + file.string() + ": " + std::strerror(errno) + ".";
    return fd;
}

struct flock byteLock(short type, off_t byte) {
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = byte;
    l.l_len = 1;
    return l;
}

// F_OFD_SETLK(W) on one byte, through signals; the errno of a failure, 0
// when taken.
int lockByte(int fd, short type, off_t byte, bool wait) {
    struct flock l = byteLock(type, byte);
    while (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &l) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

}  // namespace

fs::path lockDir() {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return fs::path(runtime) / "quarvel";
    return configDir();
}

fs::path lockFileOf(const std::string& cameraKey) {
    static const char* hex = "0123456789ABCDEF";
    std::string name;
    for (unsigned char c : cameraKey) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
            name += static_cast<char>(c);
        } else {
            name += '%';
            name += hex[c >> 4];
            name += hex[c & 15];
        }
    }
    // A file name has at most 255 bytes; a key that long (a serial number of
    // escapes) keeps its start and a digest of the whole.
    if (name.size() > 160) {
        uint64_t h = 1469598103934665603ull;  // FNV-1a
        for (unsigned char c : cameraKey) h = (h ^ c) * 1099511628211ull;
        char d[20];
        snprintf(d, sizeof d, "%016llx", static_cast<unsigned long long>(h));
        name = name.substr(0, 120) + "-" + d;
    }
    return lockDir() / ("camera-" + name + ".lock");
}

CameraLock::~CameraLock() { ::close(fd_); }  // closing drops its locks

namespace {

// The camera's lock file with one byte of it locked: its descriptor, or -1
// (*busy when another holds the byte, else with a sentence).
int lockedFile(const std::string& key, short type, off_t byte, bool wait, bool* busy, std::string* error) {
    *busy = false;
    const int fd = openLockFile(key, error);
    if (fd < 0) return -1;
    const int err = lockByte(fd, type, byte, wait);
    if (err == 0) return fd;
    ::close(fd);
    *busy = err == EAGAIN || err == EACCES;
    if (!*busy && error) *error = "Cannot lock " + lockFileOf(key).string() + ": " + std::strerror(err) + ".";
    return -1;
}

}  // namespace

std::unique_ptr<CameraLock> CameraLock::apply(const std::string& cameraKey, std::string* error,
                                              const std::function<void()>& waiting) {
    bool busy = false;
    if (auto held = tryApply(cameraKey, &busy, error)) return held;
    if (!busy) return nullptr;
    if (waiting) waiting();
    const int fd = lockedFile(cameraKey, F_WRLCK, kApplyByte, true, &busy, error);
    return fd < 0 ? nullptr : std::unique_ptr<CameraLock>(new CameraLock(fd));
}

std::unique_ptr<CameraLock> CameraLock::tryApply(const std::string& cameraKey, bool* busy, std::string* error) {
    const int fd = lockedFile(cameraKey, F_WRLCK, kApplyByte, false, busy, error);
    return fd < 0 ? nullptr : std::unique_ptr<CameraLock>(new CameraLock(fd));
}

std::unique_ptr<CameraLock> CameraLock::markConnected(const std::string& cameraKey, std::string* error) {
    // Read locks share: no one ever holds a write lock on the mark's byte,
    // so this never waits.
    bool busy = false;
    const int fd = lockedFile(cameraKey, F_RDLCK, kMarkByte, false, &busy, error);
    return fd < 0 ? nullptr : std::unique_ptr<CameraLock>(new CameraLock(fd));
}

bool consoleConnected(const std::string& cameraKey) {
    // Only looked at: F_OFD_GETLK takes nothing, so a console marking the
    // camera meanwhile is never refused.
    std::error_code ec;
    const fs::path file = lockFileOf(cameraKey);
    if (!fs::exists(file, ec)) return false;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct flock l = byteLock(F_WRLCK, kMarkByte);
    const bool marked = ::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
    ::close(fd);
    return marked;
}

}  // namespace quarvel::profiles
