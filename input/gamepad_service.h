// The gamepads: SDL2's game-controller layer on a thread of its own
// ("Gamepad"), with hot-plug and SDL's built-in mapping database, its events
// delivered while another window has the focus
// (SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS) and the program's signals left
// to the program (SDL_HINT_NO_SIGNAL_HANDLERS). The thread sleeps in
// PadWait and pumps SDL when a pad's node, the hot-plug watch or a task
// wakes it; PadSteering turns the events into lens moves. What the pads
// started stops when a pad goes, its node hangs up, the camera changes and
// when the service stops.
//
// SDL's HIDAPI drivers are left off: they read a PlayStation or Switch pad's
// raw reports, which stream all the time, where the kernel's driver for the
// same pad (evdev) reports only changes. SDL's mapping database covers both.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "input/pad_lens.h"
#include "input/pad_presets.h"
#include "input/pad_steering.h"

namespace quarvel::input {

struct PadInfo {
    PadId id = -1;
    std::string name;
    bool isVirtual = false;
};

struct GamepadOptions {
    double deadZone = kDefaultDeadZone;
    // The steering's time (steps, the 2 s hold); steady_clock when empty.
    std::function<PadTime()> clock;
    // On the pad thread: a pad connected (true) or gone.
    std::function<void(const PadInfo&, bool connected)> onPad;
    // On the pad thread: one line per request or action, and the sentences
    // the user must hear (SteeringReports), and a joystick SDL has no
    // gamepad layout for.
    std::function<void(const std::string&)> onAction;
    std::function<void(const std::string&)> onProblem;
    // The descriptor to wait on for a pad's input, or -1 for none. By
    // default its node (the evdev path SDL gives), opened read-only; a
    // virtual pad has none. (Tests hand in a pipe that stands for one.)
    std::function<int(const PadInfo&, const char* path)> openNode;
};

class GamepadService {
public:
    GamepadService(std::shared_ptr<PadLens> lens, std::shared_ptr<PadPresets> presets, GamepadOptions o = {});
    ~GamepadService();  // stop()
    GamepadService(const GamepadService&) = delete;
    GamepadService& operator=(const GamepadService&) = delete;

    // Starts SDL and the thread; the pads already plugged in connect at once.
    // False with SDL's reason. One service at a time in a process.
    bool start(std::string* why);
    // Stops what the pads started, closes SDL and ends the thread.
    void stop();
    bool running() const { return running_.load(); }

    // These take effect on the pad thread, in the order given; the caller
    // does not wait (a window's thread is never held up by a slow camera).
    void setDeadZone(double fraction);
    // The camera the lens commands go to changed: the moves on the old one
    // stop, and a stick held meanwhile moves the new one only after it has
    // come back to its centre.
    void cameraChanged();
    // Calls `onReadable` on the pad thread whenever `fd` can be read, until
    // it returns false (the demo pad's input).
    void watch(int fd, std::function<bool()> onReadable);
    // Runs `task` on the pad thread and returns once the pass it ran in has
    // handled SDL's events and the timers (how a virtual pad is driven: its
    // state is set in the task, and the same pass pumps it; run on the pad
    // thread itself, it runs at once). Nothing runs when the service is not
    // running.
    void run(std::function<void()> task);

    // Passes of the pad thread so far (each a wake-up): an untouched pad
    // makes none.
    uint64_t passes() const { return passes_.load(); }

private:
    struct State;
    void loop();
    // Queues `task` for the pad thread; `done`, when given, is set once its
    // pass has ended.
    bool post(std::function<void()> task, std::shared_ptr<bool> done = nullptr);

    std::shared_ptr<PadLens> lens_;
    std::shared_ptr<PadPresets> presets_;
    GamepadOptions opts_;
    std::unique_ptr<State> state_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<uint64_t> passes_{0};
    std::atomic<std::thread::id> padThread_{};

    std::mutex m_;
    std::condition_variable passDone_;
    struct Task {
        std::function<void()> fn;
        std::shared_ptr<bool> done;
    };
    std::deque<Task> tasks_;
    bool stopping_ = false;
};

}  // namespace quarvel::input
