/*
 * Sleeps in one poll(2) over the wake-up eventfd, the hot-plug sources, the pads' nodes and the
 * callers' watches, then empties its own sources, calls the watches that are readable and reports
 * hot-plug and lost pads. wait() rebuilds the poll list from nodes_ and watches_ at each call, so
 * a node or watch added between waits counts from the next one. No lock guards these members:
 * wake() is the call for other threads. Descriptors in nodes_ are closed here, those in watches_
 * are left to their owner.
 */
#include "input/pad_wait.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace quarvel::input {

namespace {
constexpr const char* kInputFolder = "/dev/input";
constexpr uint32_t kNodeChanges = IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_TO | IN_MOVED_FROM;
}  // namespace

PadWait::PadWait() {
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Hot-plug: udev tells once a new pad's node is ready for its users (the
    // moment SDL's own monitor hears it too); inotify covers a system
    // without udev, where SDL watches the folder itself.
    if ((udev_ = udev_new())) {
        monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
        if (monitor_ && (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "input", nullptr) < 0 ||
                         udev_monitor_enable_receiving(monitor_) < 0)) {
            udev_monitor_unref(monitor_);
            monitor_ = nullptr;
        }
    }
    inotifyFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    watchInputFolder();
}

PadWait::~PadWait() {
    for (auto& [pad, fd] : nodes_) ::close(fd);
    if (monitor_) udev_monitor_unref(monitor_);
    if (udev_) udev_unref(udev_);
    if (inotifyFd_ >= 0) ::close(inotifyFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool PadWait::ready(std::string* why) const {
    if (wakeFd_ >= 0) return true;
    if (why) *why = std::string("No wake-up descriptor for the pad thread: ") + std::strerror(errno);
    return false;
}

void PadWait::wake() {
    // The eventfd adds this to a counter that stays readable until wait() reads it back to zero: a
    // wake before the wait is kept, and several together end one wait.
    const uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
}

void PadWait::watchInputFolder() {
    if (inotifyFd_ < 0) return;
    if (inputWatch_ >= 0 && !watchingDev_) return;
    const int w = inotify_add_watch(inotifyFd_, kInputFolder, kNodeChanges);
    if (w >= 0) {
        if (inputWatch_ >= 0) inotify_rm_watch(inotifyFd_, inputWatch_);
        inputWatch_ = w;
        watchingDev_ = false;
    } else if (inputWatch_ < 0) {
        // A box with no input device yet: /dev/input comes with the first.
        inputWatch_ = inotify_add_watch(inotifyFd_, "/dev", IN_CREATE | IN_MOVED_TO);
        watchingDev_ = inputWatch_ >= 0;
    }
}

void PadWait::addNode(SDL_JoystickID pad, int fd) {
    removeNode(pad);
    nodes_[pad] = fd;
}

void PadWait::removeNode(SDL_JoystickID pad) {
    if (auto it = nodes_.find(pad); it != nodes_.end()) {
        ::close(it->second);
        nodes_.erase(it);
    }
}

void PadWait::addWatch(int fd, std::function<bool()> onReadable) { watches_.emplace_back(fd, std::move(onReadable)); }

bool PadWait::drainHotplug() {
    bool any = false;
    if (monitor_) {
        while (struct udev_device* d = udev_monitor_receive_device(monitor_)) {
            udev_device_unref(d);
            any = true;
        }
    }
    if (inotifyFd_ >= 0) {
        alignas(struct inotify_event) char buf[4096];
        ssize_t n;
        while ((n = ::read(inotifyFd_, buf, sizeof buf)) > 0) any = true;
        // The new entry in /dev may be the input folder, so try to move the watch there.
        if (any && watchingDev_) watchInputFolder();
    }
    return any;
}

// The node's events are SDL's to read; ours are dropped. False when the node
// hung up (the pad is gone).
bool PadWait::drainNode(int fd) {
    char buf[1024];
    // Reads until the queue is empty, which shows as EAGAIN. The descriptor must be non-blocking,
    // or the last read would hold the thread.
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

PadWait::Woken PadWait::wait(std::optional<std::chrono::milliseconds> timeout) {
    std::vector<pollfd> fds;
    fds.push_back({wakeFd_, POLLIN, 0});
    const size_t hotplugAt = fds.size();
    if (monitor_) fds.push_back({udev_monitor_get_fd(monitor_), POLLIN, 0});
    if (inotifyFd_ >= 0) fds.push_back({inotifyFd_, POLLIN, 0});
    const size_t nodesAt = fds.size();
    std::vector<SDL_JoystickID> pads;
    for (const auto& [pad, fd] : nodes_) {
        fds.push_back({fd, POLLIN, 0});
        pads.push_back(pad);
    }
    const size_t watchesAt = fds.size();
    for (const auto& w : watches_) fds.push_back({w.first, POLLIN, 0});

    // poll() takes -1 as no limit, so a negative timeout is raised to 0: -5 ms becomes a look
    // without sleeping.
    const int ms = timeout ? static_cast<int>(std::max<int64_t>(0, timeout->count())) : -1;
    Woken woken;
    if (::poll(fds.data(), fds.size(), ms) <= 0) return woken;

    if (fds[0].revents) {
        uint64_t count;
        (void)!::read(wakeFd_, &count, sizeof count);
    }
    // The first call empties both sources, so a second one may find nothing; the "or" keeps the
    // first answer.
    for (size_t i = hotplugAt; i < nodesAt; ++i)
        if (fds[i].revents) woken.hotplug = drainHotplug() || woken.hotplug;
    for (size_t i = nodesAt; i < watchesAt; ++i) {
        const short ev = fds[i].revents;
        if (!ev) continue;
        if ((ev & (POLLERR | POLLHUP | POLLNVAL)) || !drainNode(fds[i].fd)) {
            // pads runs parallel to the node part of fds: with nodesAt 3, entry 5 is pads[2]. Both
            // are copies, so removeNode() can erase from nodes_ during the loop.
            woken.nodesGone.push_back(pads[i - nodesAt]);
            removeNode(pads[i - nodesAt]);
        }
    }
    std::vector<int> done;
    for (size_t i = watchesAt; i < fds.size(); ++i) {
        // Hang-ups and errors count too, so that the callback's own read meets the end of its
        // input.
        if (!fds[i].revents) continue;
        // A copy: the call may add a watch.
        const auto [fd, onReadable] = watches_[i - watchesAt];
        if (!onReadable()) done.push_back(fd);
    }
    // Erased after the loop, since erasing inside it would shift the entries that i - watchesAt
    // points at.
    for (int fd : done)
        std::erase_if(watches_, [fd](const auto& w) { return w.first == fd; });
    return woken;
}

}  // namespace quarvel::input
