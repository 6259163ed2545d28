// The gamepad against the virtual camera (sim backend), a virtual pad with a
// pipe standing for its evdev node (no /dev/input node can be made without
// uinput): the time from an axis event (the pad's new state, and its node
// becoming readable) to the camera's relative pan/tilt request, at the
// median and the 99th percentile (goal: 2 ms plus one pass of the pad
// thread), and the CPU the process costs with the pad connected and
// untouched (goal: at most 0.1 % of a core). For comparison, what SDL's own
// event wait costs with the same pad open.
//
//   bench_gamepad [--samples N] [--seconds S]
#include <SDL2/SDL.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "camera_sim/sim_bus.h"
#include "camera_sim/virtual_camera.h"
#include "control_channel/uvc_camera_control.h"
#include "diagnostics/log.h"
#include "input/gamepad_service.h"
#include "input/virtual_pad.h"
#include "usb/platform.h"

namespace {

using namespace quarvel;
using Clock = std::chrono::steady_clock;

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * double(v.size() - 1) + 0.5))];
}

// SDL's own wait, as a program would use it: SDL_WaitEventTimeout with a
// virtual pad open, for `seconds`; the CPU share of one core.
double sdlWaitCost(double seconds) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_GAMECONTROLLER) != 0) return -1;
    input::VirtualPad pad("bench pad");
    pad.plug();
    SDL_GameController* gc = SDL_GameControllerOpen(0);
    const double before = cpuSeconds();
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    SDL_Event e;
    while (Clock::now() < until) SDL_WaitEventTimeout(&e, 100);
    const double cpu = cpuSeconds() - before;
    if (gc) SDL_GameControllerClose(gc);
    pad.unplug();
    SDL_Quit();
    return 100.0 * cpu / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    int samples = 2000;
    double idleSeconds = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--samples")) samples = std::max(10, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--seconds")) idleSeconds = std::max(1.0, std::atof(argv[i + 1]));
    }
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setLogSink([](const std::string&) {});

    auto cam = sim::makeDemoLikeCamera();
    cam->setRecording(false);
    auto bus = std::make_shared<sim::VirtualBus>();
    bus->add(cam);
    usb::setBus(bus);
    const auto ch = UVCCameraControl::initWithLocationID(cam->facts().locationId);
    const input::PadCameraLink link{ch, "id:bench"};
    auto source = [link] { return link; };

    // The time the camera takes each relative pan/tilt request.
    std::atomic<int64_t> requestAt{0};
    cam->setFaultHook([&](const usb::ControlRequest& r, uint64_t) -> std::optional<int32_t> {
        if ((r.wIndex >> 8) == 15 && (r.wValue >> 8) == 14 && r.bRequest == usb::UVC_SET_CUR) {
            requestAt.store(Clock::now().time_since_epoch().count());
            requestAt.notify_all();
        }
        return std::nullopt;
    });

    int node[2];
    if (pipe2(node, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
    input::GamepadOptions o;
    o.openNode = [&](const input::PadInfo&, const char*) { return node[0]; };
    const auto moves = input::makeGamepadMoves();
    input::GamepadService service(std::make_shared<input::CorePadLens>(source, moves),
                                  std::make_shared<input::CorePadPresets>(source, profiles::CameraStore("/dev/null"), moves),
                                  o);
    std::string why;
    if (!service.start(&why)) {
        std::fprintf(stderr, "bench_gamepad: %s\n", why.c_str());
        return 1;
    }
    input::VirtualPad pad("bench pad");
    service.run([&] { pad.plug(); });
    SDL_Joystick* joystick = nullptr;
    service.run([&] { joystick = SDL_JoystickFromInstanceID(pad.id()); });

    // Latency: the pad's new state (SDL's own lock guards it), then its node
    // readable, as the kernel makes it for an evdev event.
    std::vector<double> ms;
    ms.reserve(static_cast<size_t>(samples));
    const uint64_t passesBefore = service.passes();
    for (int i = 0; i < samples + 20; ++i) {
        const int64_t last = requestAt.load();
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, i % 2 ? 20000 : 32767);
        const auto t0 = Clock::now();
        if (write(node[1], "e", 1) != 1) return 1;
        requestAt.wait(last);
        const auto t1 = Clock::time_point(Clock::duration(requestAt.load()));
        if (i >= 20) ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    const uint64_t passes = service.passes() - passesBefore;
    std::printf("axis event to camera request: median %.3f ms, 99th percentile %.3f ms over %d events "
                "(%.2f passes of the pad thread each; goal: 2 ms plus one pass)\n",
                percentile(ms, 0.5), percentile(ms, 0.99), samples, double(passes) / (samples + 20));

    // Idle: the pad connected, its stick back at the centre, untouched.
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 0);
    if (write(node[1], "e", 1) != 1) return 1;
    service.run([] {});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const uint64_t idleBefore = service.passes();
    const double cpuBefore = cpuSeconds();
    const auto wallBefore = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
    const double cpu = cpuSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
    std::printf("idle with a pad connected: %.3f ms CPU over %.2f s = %.4f %% of one core, %llu wake-ups "
                "(goal: at most 0.1 %%)\n",
                cpu * 1000, wall, 100.0 * cpu / wall, static_cast<unsigned long long>(service.passes() - idleBefore));
    service.stop();
    ::close(node[1]);

    std::printf("for comparison, SDL_WaitEventTimeout with the pad open: %.3f %% of one core\n",
                sdlWaitCost(std::min(idleSeconds, 3.0)));
    usb::setBus(nullptr);
    return 0;
}
