#include "maintenance/stale_temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <ctime>
#include <memory>

namespace quarvel {

namespace {

// A name that ends in `marker` and `length` characters each `ok`, after a
// target's name of at least one character.
template <class Ok>
bool endsAsTemporary(const std::string& name, const std::string& marker, size_t length, Ok ok) {
    if (name.size() < 1 + marker.size() + length) return false;
    const size_t at = name.size() - length - marker.size();
    if (name.compare(at, marker.size(), marker) != 0) return false;
    for (size_t i = name.size() - length; i < name.size(); ++i)
        if (!ok(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

}  // namespace

bool isTemporaryName(const std::string& name) {
    return endsAsTemporary(name, ".tmp", 16, [](unsigned char c) { return std::isdigit(c) || (c >= 'a' && c <= 'f'); }) ||
           endsAsTemporary(name, ".part", 6, [](unsigned char c) { return std::isalnum(c) != 0; });
}

bool holdTemporary(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

void removeStaleTemporaries(const std::string& folder, std::chrono::seconds age) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
    if (!dir) return;
    const int dfd = ::dirfd(dir.get());
    const time_t before = ::time(nullptr) - static_cast<time_t>(age.count());
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string name = e->d_name;
        if (!isTemporaryName(name)) continue;
        // Never a link, never an open that could wait.
        const int fd = ::openat(dfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        const bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                           st.st_mtime < before && holdTemporary(fd);
        struct stat now {};
        // Still the same file under that name (its writer may have just
        // renamed it over its target).
        if (stale && ::fstatat(dfd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_ino == st.st_ino &&
            now.st_dev == st.st_dev)
            ::unlinkat(dfd, name.c_str(), 0);
        ::close(fd);
    }
}

}  // namespace quarvel
