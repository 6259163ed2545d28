// What the pad thread sleeps on between SDL's passes: poll(2) on a wake-up
// descriptor (eventfd), the pads' input nodes and the input devices'
// hot-plug (udev's monitor, and inotify on /dev/input for systems without
// udev), with a timeout only while something is timed. SDL's own event wait
// polls every millisecond while a joystick is open; a pad's evdev node is
// readable only when the pad reports a change, so an untouched pad costs
// nothing.
//
// Each of our descriptors on a node gets its own copy of the pad's events:
// they are read and dropped here, SDL reads its own.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <SDL2/SDL_joystick.h>

struct udev;
struct udev_monitor;

namespace quarvel::input {

class PadWait {
public:
    PadWait();
    ~PadWait();
    PadWait(const PadWait&) = delete;
    PadWait& operator=(const PadWait&) = delete;

    // False with the reason when the wake-up descriptor could not be made.
    bool ready(std::string* why) const;
    // Ends the current or the next wait (any thread).
    void wake();

    // Waits on a pad's node (the descriptor is ours from now on: closed when
    // the pad is removed or its node hangs up).
    void addNode(SDL_JoystickID pad, int fd);
    void removeNode(SDL_JoystickID pad);
    // Calls `onReadable` on the waiting thread when `fd` can be read (the
    // descriptor stays the caller's); it returns false to be watched no more.
    void addWatch(int fd, std::function<bool()> onReadable);

    struct Woken {
        bool hotplug = false;                   // an input device came or went
        std::vector<SDL_JoystickID> nodesGone;  // pads whose node hung up: they are unplugged
    };
    // Until something is readable or `timeout` has passed (none: no limit).
    Woken wait(std::optional<std::chrono::milliseconds> timeout);

private:
    void watchInputFolder();
    bool drainHotplug();
    static bool drainNode(int fd);

    int wakeFd_ = -1;
    int inotifyFd_ = -1;
    int inputWatch_ = -1;  // /dev/input, or /dev until /dev/input exists
    bool watchingDev_ = false;
    struct udev* udev_ = nullptr;
    struct udev_monitor* monitor_ = nullptr;
    std::map<SDL_JoystickID, int> nodes_;
    std::vector<std::pair<int, std::function<bool()>>> watches_;
};

}  // namespace quarvel::input
