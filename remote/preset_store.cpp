/*
 * Keeps camera presets, either in memory or in the cameras' settings file with a cached copy. In
 * the file-backed store a reader thread fills the cache, and a look takes it only if no change was
 * noticed since that read, or if the read began after the look asked for it. Two pairs of counters
 * under m_ decide this: asks against answers, and changes noticed against changes covered by the
 * read. Saving and clearing go straight to the file, and the cache learns of them as of any other
 * change.
 */
#include "remote/preset_store.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "diagnostics/thread_name.h"

namespace quarvel::remote {

namespace fs = std::filesystem;

bool MemoryPresetStore::isSet(int n) {
    std::lock_guard<std::mutex> lock(m_);
    // The range check comes first, as n - 1 would index outside the array for 0 or 10.
    return valid(n) && slots_[n - 1].has_value();
}

bool MemoryPresetStore::save(int n, const LensPosition& p) {
    std::lock_guard<std::mutex> lock(m_);
    if (!valid(n)) return false;
    slots_[n - 1] = p;
    return true;
}

std::optional<LensPosition> MemoryPresetStore::recall(int n) {
    std::lock_guard<std::mutex> lock(m_);
    return valid(n) ? slots_[n - 1] : std::nullopt;
}

bool MemoryPresetStore::clear(int n) {
    std::lock_guard<std::mutex> lock(m_);
    if (!valid(n)) return false;
    slots_[n - 1].reset();
    return true;
}

CameraPresetStore::CameraPresetStore(profiles::CameraStore store, std::function<std::string()> key,
                                     std::function<void(const std::string&)> onError)
    : store_(std::move(store)), key_(std::move(key)), onError_(std::move(onError)) {
    // If this fails, notices_ stays negative and watching_ false, so each look asks for a fresh
    // read.
    notices_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Without a way to wake it there is no reader: each look reads itself.
    if (wake_ >= 0) reader_ = std::thread([this] { readerLoop(); });
}

CameraPresetStore::~CameraPresetStore() {
    {
        std::lock_guard<std::mutex> lock(m_);
        stop_ = true;
    }
    // Looks wait on cv_ and the reader sleeps in poll, so both have to be woken. The descriptors
    // are closed only after the join, because the reader uses them until it ends.
    cv_.notify_all();
    wakeReader();
    if (reader_.joinable()) reader_.join();
    for (int fd : {notices_, wake_})
        if (fd >= 0) ::close(fd);
}

void CameraPresetStore::wakeReader() {
    if (wake_ < 0) return;
    const uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
}

// Takes m_ itself, so the reader calls it unlocked. Folders already watched are skipped, and one
// that could not be watched is tried again before the next read.
void CameraPresetStore::watch() {
    if (notices_ < 0) return;
    const fs::path file = store_.file();
    std::vector<fs::path> folders{file.parent_path()};
    std::set<std::string> names{file.filename().string()};
    // A link is written through to the file it leads to, in its own folder.
    std::error_code ec;
    const fs::path target = fs::weakly_canonical(file, ec);
    if (!ec && target != file) {
        folders.push_back(target.parent_path());
        names.insert(target.filename().string());
    }
    std::lock_guard<std::mutex> lock(m_);
    names_ = std::move(names);
    bool all = true;
    for (const fs::path& folder : folders) {
        if (watched_.count(folder.string())) continue;
        const int wd = ::inotify_add_watch(notices_, folder.c_str(),
                                           IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE |
                                               IN_ATTRIB | IN_ONLYDIR);
        if (wd < 0) all = false;
        else watched_[folder.string()] = wd;
    }
    watching_ = all;
}

void CameraPresetStore::takeNotices() {
    if (notices_ < 0) return;
    alignas(inotify_event) char buf[4096];
    for (;;) {
        const ssize_t n = ::read(notices_, buf, sizeof buf);
        if (n <= 0) return;  // none waiting
        for (const char* p = buf; p < buf + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            // The queue overflowed and notices were lost; one of them may have been for the file,
            // so it counts as a change.
            if (e->mask & IN_Q_OVERFLOW) ++changes_;
            if (e->mask & IN_IGNORED) {
                // The folder went: watched again when it is back.
                for (auto it = watched_.begin(); it != watched_.end();)
                    it = it->second == e->wd ? watched_.erase(it) : std::next(it);
                watching_ = false;
                ++changes_;
            } else if (e->len > 0 && names_.count(e->name)) {
                ++changes_;
            }
            // Records vary in length: each is followed by len bytes of name.
            p += sizeof(inotify_event) + e->len;
        }
    }
}

void CameraPresetStore::readerLoop() {
    nameThisThread("VISCA-presets");
    // The camera of the moment first, so that the first look finds it read.
    std::string key = key_();
    std::unique_lock<std::mutex> lock(m_);
    bool ask = true;
    while (!stop_) {
        uint64_t drained = 0;
        while (::read(wake_, &drained, sizeof drained) > 0) {
        }
        takeNotices();
        // Only the last ask's camera is read. A look for another camera wakes to a key that is not
        // its own and asks again.
        if (answered_ < asked_) {
            key = wanted_;
            ask = true;
        }
        // A change noticed is read at once, for the camera read last: the
        // next look finds it read.
        if (!ask && !(watching_ && keptWatched_ && kept_ && keptChanges_ != changes_)) {
            // An ask that comes between this unlock and the poll is not lost: its write leaves
            // wake_ readable, and the poll returns at once.
            lock.unlock();
            pollfd fds[2] = {{wake_, POLLIN, 0}, {notices_, POLLIN, 0}};
            (void)::poll(fds, notices_ >= 0 ? 2 : 1, -1);
            lock.lock();
            continue;
        }
        ask = false;
        // Taken before the read, so one read answers the asks made up to here and no later ones.
        // With asked_ at 6, asks 5 and 6 are both answered; ask 7, made during the read, leaves
        // answered_ below asked_ and causes another.
        const uint64_t after = asked_;
        lock.unlock();
        watch();  // before the read: a change after it is noticed
        lock.lock();
        takeNotices();
        // Also taken before the read: a change noticed while the file is being read leaves
        // changes_ ahead of keptChanges_, and the copy is not taken as current.
        const uint64_t changes = changes_;
        const bool watched = watching_;
        lock.unlock();
        Kept k{key, store_.read(key)};
        lock.lock();
        kept_ = std::move(k);
        keptAfter_ = after;
        keptChanges_ = changes;
        keptWatched_ = watched;
        answered_ = std::max(answered_, after);
        cv_.notify_all();
    }
}

std::optional<LensPosition> CameraPresetStore::recall(int n) {
    if (n < kFirstPreset || n > kLastPreset) return std::nullopt;
    const std::string key = key_();
    std::optional<Kept> read;
    {
        std::unique_lock<std::mutex> lock(m_);
        // Zero until this look has asked, so the first pass accepts only a copy known to be
        // unchanged. After an ask, a read that began later is enough, even where the folders
        // cannot be watched.
        uint64_t mine = 0;
        while (reader_.joinable() && !stop_) {
            takeNotices();
            // Unchanged since it was read, or read since this look began.
            const bool unchanged = keptWatched_ && watching_ && keptChanges_ == changes_;
            if (kept_ && kept_->key == key && (unchanged || (mine && keptAfter_ >= mine))) {
                read = kept_;
                break;
            }
            wanted_ = key;
            mine = ++asked_;
            wakeReader();
            // Waking does not mean the copy fits: the loop checks the key again, and a stop ends
            // it.
            cv_.wait(lock, [&] { return stop_ || answered_ >= mine; });
        }
    }
    // Without a reader, or when the store is stopping, the caller reads the file itself, outside
    // m_.
    if (!read) read = Kept{key, store_.read(key)};
    if (!read->read.ok) {
        if (onError_) onError_(read->read.error);
        return std::nullopt;
    }
    return read->read.settings.presets[static_cast<size_t>(n - 1)];
}

bool CameraPresetStore::isSet(int n) { return recall(n).has_value(); }

bool CameraPresetStore::change(int n, const std::optional<LensPosition>& p) {
    if (n < kFirstPreset || n > kLastPreset) return false;
    std::string error, note;
    // Replaces one slot in the settings that update passes in; an empty p clears it. A note is
    // reported even when the update succeeds.
    const bool ok = store_.update(key_(), [&](profiles::CameraSettings& s) { s.presets[static_cast<size_t>(n - 1)] = p; },
                                  &error, &note);
    if (onError_ && !note.empty()) onError_(note);
    if (onError_ && !ok) onError_(error);
    return ok;
}

bool CameraPresetStore::save(int n, const LensPosition& p) { return change(n, p); }
bool CameraPresetStore::clear(int n) { return change(n, std::nullopt); }

}  // namespace quarvel::remote
