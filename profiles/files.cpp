#include "profiles/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

namespace quarvel::profiles {

namespace fs = std::filesystem;

namespace {

std::string sentence(const std::string& what, const fs::path& path, int err) {
    return what + " " + path.string() + ": " + std::strerror(err) + ".";
}

// A name for the temporary beside the target that no other writer picks.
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

}  // namespace

fs::path configDir() {
    const char* xdg = getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return fs::path(xdg) / "quarvel";
    const char* home = getenv("HOME");
    return fs::path(home && *home ? home : "/") / ".config" / "quarvel";
}

bool writeFileAtomically(const fs::path& path, std::string_view contents, std::string* error) {
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    if (ec) {
        if (error) *error = "Cannot make the folder " + path.parent_path().string() + ": " + ec.message() + ".";
        return false;
    }
    const fs::path tmp = temporaryBeside(path);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (error) *error = sentence("Cannot write", tmp, errno);
        return false;
    }
    bool ok = writeAll(fd, contents) && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        if (error) *error = sentence("Cannot write", path, err);
    }
    return ok;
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
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (missing) *missing = errno == ENOENT;
        if (error) *error = sentence("Cannot read", path, errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error) *error = path.string() + " is not a regular file.";
        return false;
    }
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
