#include "profiles/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "maintenance/stale_temporaries.h"

namespace quarvel::profiles {

namespace fs = std::filesystem;

namespace {

std::string sentence(const std::string& what, const fs::path& path, int err) {
    return what + " " + path.string() + ": " + std::strerror(err) + ".";
}

// A name for the temporary beside the target that no other writer picks
// (the form isTemporaryName knows).
fs::path temporaryBeside(const fs::path& path) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    char suffix[24];
    snprintf(suffix, sizeof suffix, ".tmp%016llx", static_cast<unsigned long long>(rng()));
    fs::path t = path;
    t += suffix;
    return t;
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// What a file that is no regular one is, for a sentence.
const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "something other than a file";
}

// The file a write to `path` replaces: `path`, or the last file of the chain
// of symbolic links it starts (a relative link counts from its own folder),
// with its lstat(2) when it exists. False with a sentence for a link that
// leads nowhere or into a loop.
bool finalTarget(const fs::path& path, fs::path* target, bool* exists, struct stat* st, std::string* error) {
    constexpr int kMaxLinks = 40;  // the kernel's own limit on a path's links
    fs::path p = path;
    for (int links = 0;; ++links) {
        if (::lstat(p.c_str(), st) != 0) {
            const int err = errno;
            if (err != ENOENT) {
                if (error) *error = sentence("Cannot write", path, err);
                return false;
            }
            if (links > 0) {
                if (error)
                    *error = path.string() + " is a symbolic link to " + p.string() +
                             ", which does not exist: nothing was written.";
                return false;
            }
            *target = p;
            *exists = false;
            return true;
        }
        if (!S_ISLNK(st->st_mode)) {
            *target = p;
            *exists = true;
            return true;
        }
        std::error_code ec;
        const fs::path next = fs::read_symlink(p, ec);
        if (ec || links == kMaxLinks) {
            if (error) *error = sentence("Cannot write", path, ec ? ec.value() : ELOOP);
            return false;
        }
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
}

}  // namespace

fs::path configDir() {
    const char* xdg = getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return fs::path(xdg) / "quarvel";
    const char* home = getenv("HOME");
    return fs::path(home && *home ? home : "/") / ".config" / "quarvel";
}

bool writeFileAtomically(const fs::path& path, std::string_view contents, std::string* error, MissingFolder folder) {
    auto fail = [&](std::string sentenceText) {
        if (error) *error = std::move(sentenceText);
        return false;
    };
    fs::path target;
    struct stat st {};
    bool exists = false;
    if (!finalTarget(path, &target, &exists, &st, error)) return false;
    if (exists && !S_ISREG(st.st_mode))
        return fail("Cannot write " + path.string() + ": it is " + kindOf(st.st_mode) +
                    ", not a regular file. Nothing was written.");
    if (!exists) {
        const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
        std::error_code ec;
        if (!fs::exists(dir, ec) && !ec) {
            if (folder == MissingFolder::Refuse)
                return fail("The folder " + dir.string() + " does not exist: " + path.string() + " was not written.");
            fs::create_directories(dir, ec);
            if (ec) return fail("Cannot make the folder " + dir.string() + ": " + ec.message() + ".");
        }
    }
    // What a write that was killed left here goes first.
    removeStaleTemporaries(target.has_parent_path() ? target.parent_path().string() : ".");
    const fs::path tmp = temporaryBeside(target);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, exists ? 0600 : 0666);
    if (fd < 0) return fail(sentence("Cannot write", path, errno));
    holdTemporary(fd);
    // The file it replaces keeps its permission bits (fchmod is not bound
    // by the umask).
    bool ok = (!exists || ::fchmod(fd, st.st_mode & 0777) == 0) && writeAll(fd, contents) && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        return fail(sentence("Cannot write", path, err));
    }
    return true;
}

bool readSmallFile(const fs::path& path, size_t limit, std::string* contents, std::string* error, bool* missing,
                   bool* tooLarge) {
    if (missing) *missing = false;
    if (tooLarge) *tooLarge = false;
    auto refuseLarge = [&] {
        if (tooLarge) *tooLarge = true;
        if (error) *error = path.string() + " is larger than " + std::to_string(limit) + " bytes.";
        return false;
    };
    // Non-blocking: the open of a FIFO would wait for a writer, of a device
    // for the device. What is no regular file is refused before a read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (missing) *missing = errno == ENOENT;
        if (error) *error = sentence("Cannot read", path, errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        if (error) *error = sentence("Cannot read", path, err);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error) *error = path.string() + " is " + kindOf(st.st_mode) + ", not a regular file.";
        return false;
    }
    // A regular file reads as ever.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (static_cast<uint64_t>(st.st_size) > limit) {
        ::close(fd);
        return refuseLarge();
    }
    std::string data;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            if (error) *error = sentence("Cannot read", path, err);
            return false;
        }
        if (n == 0) break;
        data.append(buf, static_cast<size_t>(n));
        if (data.size() > limit) {  // the file grew while it was read
            ::close(fd);
            return refuseLarge();
        }
    }
    ::close(fd);
    *contents = std::move(data);
    return true;
}

}  // namespace quarvel::profiles
