#include "cli/bridge_run.h"

#include <pthread.h>
#include <signal.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "profiles/camera_store.h"
#include "remote/preset_store.h"
#include "remote/visca_bridge.h"
#include "remote/visca_camera.h"

namespace quarvel::cli {

namespace {

// The seconds of --move-timeout: 0 (never) up to a day, as decimal digits
// with an optional fraction ("10", "1.5"); no sign, blank or exponent.
bool parseSeconds(const std::string& text, double& out) {
    const size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot), fraction = dot == std::string::npos ? "1" : text.substr(dot + 1);
    for (const std::string& digits : {whole, fraction})
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    char* end = nullptr;
    double v = strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v) || v < 0 || v > 86400) return false;
    out = v;
    return true;
}

// Whole milliseconds, rounded up: a positive timeout never becomes 0, which
// means never. (The small allowance keeps 0.3 s from becoming 301 ms through
// the binary fraction.)
std::chrono::milliseconds moveTimeoutMs(double seconds) {
    if (seconds <= 0) return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(std::max<long long>(1, static_cast<long long>(std::ceil(seconds * 1000 - 1e-6))));
}

std::mutex g_printMutex;
FILE* g_lines = stdout;

}  // namespace

void declareBridgeOptions(CLI::App& app, BridgeArgs& a) {
    app.add_option("--udp", a.udp)->allow_extra_args(false);
    app.add_option("--tcp", a.tcp)->allow_extra_args(false);
    app.add_option("--move-timeout", a.moveTimeoutText);
}

int checkBridgeArgs(const Command& self, BridgeArgs& a) {
    for (auto [list, t] : {std::pair{&a.udp, remote::Transport::Udp}, {&a.tcp, remote::Transport::Tcp}}) {
        for (const auto& v : *list) {
            std::string why;
            if (!remote::parseListenAddress(t, v, &why)) return usageError(self, "%s", why.c_str());
        }
    }
    if (!a.moveTimeoutText.empty() && !parseSeconds(a.moveTimeoutText, a.moveTimeout))
        return usageError(self, "--move-timeout takes seconds from 0 (never) to 86400.");
    if (a.udp.empty() && a.tcp.empty()) {
        a.udp.push_back(std::string(remote::kDefaultHost) + ":" + std::to_string(remote::kDefaultUdpPort));
        a.tcp.push_back(std::string(remote::kDefaultHost) + ":" + std::to_string(remote::kDefaultTcpPort));
    }
    return kOk;
}

std::shared_ptr<UVCCameraControl> openServedCamera(Context& ctx, Camera& cam, int* exitCode) {
    if (!ctx.chooseCamera(true, cam, exitCode)) return nullptr;
    return ctx.openChannel(cam, exitCode);
}

std::unique_ptr<remote::ViscaBridge> makeBridge(const Context& ctx, const Camera& cam,
                                                std::shared_ptr<UVCCameraControl> channel, const BridgeArgs& a) {
    remote::ViscaBridgeOptions o;
    o.udp = a.udp;
    o.tcp = a.tcp;
    o.moveTimeout = moveTimeoutMs(a.moveTimeout);
    o.onController = [](const remote::ControllerEvent& e) {
        printLine((e.connected ? "controller connected: " : "controller gone: ") + e.name);
    };
    if (ctx.opts.verbose) o.onCommand = [](const std::string& line) { printLine(line); };
    const remote::CameraLink link{std::move(channel), cam.vendorId, cam.productId};
    auto camera = std::make_shared<remote::CoreViscaCamera>([link] { return link; });
    // The presets the console and `preset` keep for this camera.
    const std::string key = profiles::cameraKeyAt(cam.locationId, cam.uniqueId);
    auto presets = std::make_shared<remote::CameraPresetStore>(
        profiles::CameraStore(), [key] { return key; }, [](const std::string& why) { error("%s", why.c_str()); });
    return std::make_unique<remote::ViscaBridge>(camera, presets, o);
}

void useLinesFor(const Context& ctx) {
    std::lock_guard<std::mutex> lock(g_printMutex);
    g_lines = ctx.opts.json ? stderr : stdout;
}

void printLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(g_printMutex);
    fprintf(g_lines, "%s\n", line.c_str());
    fflush(g_lines);
}

struct StopSignals::State {
    sigset_t waited, previous;
    pthread_t owner;
};

StopSignals::StopSignals() : state_(std::make_unique<State>()) {
    sigemptyset(&state_->waited);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) sigaddset(&state_->waited, sig);
    pthread_sigmask(SIG_BLOCK, &state_->waited, &state_->previous);
    state_->owner = pthread_self();
}

StopSignals::~StopSignals() { pthread_sigmask(SIG_SETMASK, &state_->previous, nullptr); }

int StopSignals::wait() {
    int sig = 0;
    while (sigwait(&state_->waited, &sig) != 0) {
    }
    return sig == SIGUSR1 ? 0 : sig;
}

void StopSignals::wake() { pthread_kill(state_->owner, SIGUSR1); }

}  // namespace quarvel::cli
