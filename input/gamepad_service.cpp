/*
 * One thread owns SDL, the open pads and the steering, and other threads reach it through a task
 * queue guarded by m_. start() launches that thread and waits for SDL's verdict, while stop()
 * raises a flag, wakes the thread and joins it. Each pass of loop() sleeps until a descriptor, a
 * wake or a deadline is due, runs the queued tasks, drains SDL's events into the steering, ticks
 * it, and then releases the callers blocked in run(). The state lives from start() to stop(), so a
 * task may be queued only while the thread is running and not stopping.
 */
#include "input/gamepad_service.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <future>
#include <map>
#include <vector>

#include "diagnostics/thread_name.h"
#include "input/pad_wait.h"

namespace quarvel::input {

namespace {

using std::chrono::milliseconds;

// After a device came or went SDL may hear of it a moment later than we do
// (its own udev or inotify watch): it is pumped again a few times.
constexpr milliseconds kHotplugFollowUps[] = {milliseconds(50), milliseconds(250), milliseconds(1000),
                                              milliseconds(3000)};
// A pad with no node to wait on (not a virtual one) is pumped at this pace.
constexpr milliseconds kNodelessPace{10};

// Gives -1 for a virtual pad or a missing path, which the loop takes as nothing to wait on.
// O_NONBLOCK keeps the pad thread from stalling on the device.
int openNodeReadOnly(const PadInfo& pad, const char* path) {
    if (pad.isVirtual || !path || !*path) return -1;
    return ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace

struct GamepadService::State {
    State(PadLens& lens, PadPresets& presets, SteeringReports r) : steering(lens, presets, std::move(r)) {}
    PadWait wait;
    PadSteering steering;
    struct Open {
        SDL_GameController* controller;
        PadInfo info;
        // True for a real pad whose node could not be opened: nothing would wake the thread for
        // its input, so it is polled.
        bool nodeless;
    };
    std::map<PadId, Open> pads;
    // Times on steady_clock, not on opts_.clock, which a caller may replace.
    std::vector<std::chrono::steady_clock::time_point> followUps;
};

GamepadService::GamepadService(std::shared_ptr<PadLens> lens, std::shared_ptr<PadPresets> presets, GamepadOptions o)
    : lens_(std::move(lens)), presets_(std::move(presets)), opts_(std::move(o)) {
    if (!opts_.clock) opts_.clock = [] { return PadClock::now(); };
    if (!opts_.openNode) opts_.openNode = openNodeReadOnly;
}

GamepadService::~GamepadService() { stop(); }

bool GamepadService::start(std::string* why) {
    if (thread_.joinable()) return true;
    state_ = std::make_unique<State>(*lens_, *presets_, SteeringReports{opts_.onAction, opts_.onProblem});
    if (!state_->wait.ready(why)) return false;
    state_->steering.setDeadZone(opts_.deadZone);
    {
        std::lock_guard<std::mutex> lock(m_);
        // Cleared so that a service that was stopped can be started again.
        stopping_ = false;
    }
    // Shared, so the promise outlives this function even if the thread is still inside set_value
    // when get() returns.
    auto started = std::make_shared<std::promise<std::string>>();
    auto result = started->get_future();
    thread_ = std::thread([this, started] {
        // Signals are the program's: this thread takes none.
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        nameThisThread("Gamepad");
        padThread_ = std::this_thread::get_id();
        // The hints come before SDL_Init because the joystick layer reads them as it starts.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        if (SDL_Init(SDL_INIT_GAMECONTROLLER) != 0) {
            started->set_value(std::string("SDL could not start its game controllers: ") + SDL_GetError());
            return;
        }
        // Set before the promise, so a task posted right after start() returns is accepted.
        running_ = true;
        started->set_value("");
        loop();
    });
    const std::string failed = result.get();
    if (failed.empty()) return true;
    // The thread has already returned here; joining it leaves thread_ unjoinable, so a later
    // start() tries again.
    thread_.join();
    if (why) *why = failed;
    return false;
}

void GamepadService::stop() {
    {
        std::lock_guard<std::mutex> lock(m_);
        stopping_ = true;
    }
    if (state_) state_->wait.wake();
    if (thread_.joinable()) thread_.join();
    // Only after the join, since the loop uses the state up to its last line. Must not be called
    // on the pad thread, which cannot join itself.
    state_.reset();
}

// False means the task was dropped. The check and the wake share one lock with stop()'s flag, so
// state_ is still alive when it is woken.
bool GamepadService::post(std::function<void()> task, std::shared_ptr<bool> done) {
    std::lock_guard<std::mutex> lock(m_);
    if (!running_ || stopping_) return false;
    tasks_.push_back({std::move(task), std::move(done)});
    state_->wait.wake();
    return true;
}

void GamepadService::run(std::function<void()> task) {
    // Waiting here on the pad thread would deadlock, as only that thread ends the pass.
    if (padThread_.load() == std::this_thread::get_id()) {
        task();
        return;
    }
    auto done = std::make_shared<bool>(false);
    if (!post(std::move(task), done)) return;
    std::unique_lock<std::mutex> lock(m_);
    passDone_.wait(lock, [&] { return *done; });
}

void GamepadService::setDeadZone(double fraction) {
    post([this, fraction] { state_->steering.setDeadZone(fraction); });
}

void GamepadService::cameraChanged() {
    post([this] { state_->steering.cameraChanged(); });
}

void GamepadService::watch(int fd, std::function<bool()> onReadable) {
    post([this, fd, f = std::move(onReadable)]() mutable { state_->wait.addWatch(fd, std::move(f)); });
}

void GamepadService::loop() {
    State& s = *state_;
    PadSteering& steering = s.steering;

    // Takes SDL's device index, valid only for the added event; from then on the pad is known by
    // its instance id, which the other events carry.
    auto addPad = [&](int index) {
        SDL_GameController* gc = SDL_GameControllerOpen(index);
        if (!gc) return;
        const PadId id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc));
        if (s.pads.count(id)) {
            SDL_GameControllerClose(gc);  // opened twice: one reference is enough
            return;
        }
        PadInfo info;
        info.id = id;
        const char* name = SDL_GameControllerName(gc);
        info.name = name && *name ? name : "gamepad";
        info.isVirtual = SDL_JoystickIsVirtual(index);
        const int fd = opts_.openNode(info, SDL_GameControllerPath(gc));
        if (fd >= 0) s.wait.addNode(id, fd);
        // SDL reports axes only when they change, so the steering is given the starting positions
        // here.
        std::array<int16_t, SDL_CONTROLLER_AXIS_MAX> axes{};
        for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a)
            axes[a] = SDL_GameControllerGetAxis(gc, static_cast<SDL_GameControllerAxis>(a));
        s.pads[id] = {gc, info, fd < 0 && !info.isVirtual};
        steering.padAdded(id, axes);
        if (opts_.onPad) opts_.onPad(info, true);
    };
    auto removePad = [&](PadId id) {
        // May be the second call for this id, when the node hung up before SDL's removal event
        // came.
        steering.padGone(id);
        s.wait.removeNode(id);
        auto it = s.pads.find(id);
        if (it == s.pads.end()) return;
        const PadInfo info = it->second.info;
        SDL_GameControllerClose(it->second.controller);
        s.pads.erase(it);
        if (opts_.onPad) opts_.onPad(info, false);
    };
    auto handle = [&](const SDL_Event& e) {
        switch (e.type) {
            case SDL_CONTROLLERDEVICEADDED: addPad(e.cdevice.which); break;
            case SDL_CONTROLLERDEVICEREMOVED: removePad(e.cdevice.which); break;
            case SDL_JOYDEVICEADDED:
                // SDL raises this event for gamepads too; those are opened through their own
                // event.
                if (!SDL_IsGameController(e.jdevice.which) && opts_.onProblem) {
                    const char* name = SDL_JoystickNameForIndex(e.jdevice.which);
                    opts_.onProblem("The joystick \"" + std::string(name ? name : "?") +
                                    "\" has no gamepad layout SDL knows and is not used (SDL_GAMECONTROLLERCONFIG "
                                    "can give it one).");
                }
                break;
            case SDL_CONTROLLERAXISMOTION:
                steering.axis(e.caxis.which, static_cast<SDL_GameControllerAxis>(e.caxis.axis), e.caxis.value,
                              opts_.clock());
                break;
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP:
                steering.button(e.cbutton.which, static_cast<SDL_GameControllerButton>(e.cbutton.button),
                                e.type == SDL_CONTROLLERBUTTONDOWN, opts_.clock());
                break;
            default: break;
        }
    };
    auto pump = [&] {
        SDL_PumpEvents();
        SDL_Event events[32];
        int n;
        while ((n = SDL_PeepEvents(events, 32, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0)
            for (int i = 0; i < n; ++i) handle(events[i]);
    };
    // The timeout of the next wait: the steering's next deadline, a
    // follow-up pump after hot-plug, the pace of a pad without a node.
    auto nextTimeout = [&]() -> std::optional<milliseconds> {
        // Left empty, the wait has no time limit. Times round up: 0.3 ms left becomes 1 ms, where
        // rounding down would give 0 and spin until the deadline. A deadline already past becomes
        // 0.
        std::optional<milliseconds> t;
        auto sooner = [&](milliseconds d) {
            d = std::max(d, milliseconds(0));
            if (!t || d < *t) t = d;
        };
        if (auto due = steering.nextDeadline())
            sooner(std::chrono::ceil<milliseconds>(*due - opts_.clock()));
        const auto now = std::chrono::steady_clock::now();
        for (auto at : s.followUps) sooner(std::chrono::ceil<milliseconds>(at - now));
        for (const auto& [id, pad] : s.pads)
            if (pad.nodeless) sooner(kNodelessPace);
        return t;
    };

    pump();  // the pads plugged in already
    std::vector<Task> ran;
    for (;;) {
        const PadWait::Woken woken = s.wait.wait(nextTimeout());
        const auto now = std::chrono::steady_clock::now();
        std::erase_if(s.followUps, [&](auto at) { return at <= now; });
        if (woken.hotplug || !woken.nodesGone.empty())
            for (auto d : kHotplugFollowUps) s.followUps.push_back(now + d);
        // A node that hung up is a pad unplugged: its moves stop now, before
        // SDL has heard of it.
        for (PadId id : woken.nodesGone) steering.padGone(id);

        std::deque<Task> tasks;
        {
            std::lock_guard<std::mutex> lock(m_);
            if (stopping_) break;  // the tasks left are told done below
            // Swapped out so tasks run without the lock and may post more, which wait for the next
            // pass.
            tasks.swap(tasks_);
        }
        for (auto& t : tasks) {
            t.fn();
            ran.push_back(std::move(t));
        }
        pump();
        steering.tick(opts_.clock());
        ++passes_;
        {
            // Marked done only after the pump and the tick, and under m_, so a caller in run()
            // cannot miss the notification between its check and its sleep.
            std::lock_guard<std::mutex> lock(m_);
            for (auto& t : ran)
                if (t.done) *t.done = true;
        }
        ran.clear();
        passDone_.notify_all();
    }

    // The moves are stopped before the pads close; onPad is not called for pads closed here.
    steering.stopAll();
    for (auto& [id, pad] : s.pads) SDL_GameControllerClose(pad.controller);
    s.pads.clear();
    SDL_Quit();
    {
        std::lock_guard<std::mutex> lock(m_);
        // Cleared in the same lock as the queue, so no task can slip in afterwards. Tasks left
        // over never run, but are marked done so their callers return.
        running_ = false;
        for (auto& t : tasks_)
            if (t.done) *t.done = true;
        tasks_.clear();
    }
    passDone_.notify_all();
}

}  // namespace quarvel::input
