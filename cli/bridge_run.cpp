/*
 * Turns command-line options and a service's configuration file into a checked BridgeArgs and
 * builds a VISCA bridge from it. Addresses, allow entries and the timeout are first held as text,
 * so takeBridgeConfig can see which keys the command line left empty and fill just those from the
 * file. That merge has to run before checkBridgeArgs, which puts in the default addresses and
 * parses the allow list and timeout that makeBridge reads. Refusals are told where they are found
 * and come back as an exit code.
 */
#include "cli/bridge_run.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>

#include "cli/foreground.h"
#include "cli/parse.h"
#include "profiles/camera_store.h"
#include "remote/camera_finder.h"
#include "remote/preset_store.h"
#include "remote/visca_bridge.h"
#include "remote/visca_camera.h"

namespace quarvel::cli {

namespace {

// The seconds of --move-timeout: 0 (never) up to a day.
bool parseSeconds(const std::string& text, double& out) { return parseDecimal(text, 86400, out); }

// Whole milliseconds, rounded up: a positive timeout never becomes 0, which
// means never. (The small allowance keeps 0.3 s from becoming 301 ms through
// the binary fraction.)
std::chrono::milliseconds moveTimeoutMs(double seconds) {
    // Only positive values reach the rounding: 0.0004 s gives ceil(0.399999) = 1 ms. The max
    // catches a value the allowance swallows, such as 0.0000000001 s, which would otherwise round
    // to 0.
    if (seconds <= 0) return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(std::max<long long>(1, static_cast<long long>(std::ceil(seconds * 1000 - 1e-6))));
}

}  // namespace

void declareBridgeOptions(CLI::App& app, BridgeArgs& a) {
    // A vector option in CLI11 goes on taking the words after it; with extra arguments off, each
    // --udp takes one value and is repeated for more.
    app.add_option("--udp", a.udp)->type_name("ADDR:PORT")->allow_extra_args(false);
    app.add_option("--tcp", a.tcp)->type_name("ADDR:PORT")->allow_extra_args(false);
    app.add_option("--allow", a.allowText)->type_name("ADDR[/PREFIX]")->allow_extra_args(false);
    app.add_option("--move-timeout", a.moveTimeoutText)->type_name("S");
}

int checkBridgeArgs(const Command& self, BridgeArgs& a) {
    for (auto [list, t] : {std::pair{&a.udp, remote::Transport::Udp}, {&a.tcp, remote::Transport::Tcp}}) {
        for (const auto& v : *list) {
            std::string why;
            if (!remote::parseListenAddress(t, v, &why)) return usageError(self, untranslated(why));
        }
    }
    for (const auto& v : a.allowText) {
        std::string why;
        if (!a.allow.add(v, &why)) return usageError(self, untranslated("--allow: " + why));
    }
    // Without the option or a file value the text is empty and moveTimeout keeps its initial 10
    // seconds.
    if (!a.moveTimeoutText.empty() && !parseSeconds(a.moveTimeoutText, a.moveTimeout))
        return usageError(self, "--move-timeout takes seconds from 0 (never) to 86400.");
    // The defaults come in only when both lists are empty: --udp alone means no TCP listener.
    if (a.udp.empty() && a.tcp.empty()) {
        a.udp.push_back(std::string(remote::kDefaultHost) + ":" + std::to_string(remote::kDefaultUdpPort));
        a.tcp.push_back(std::string(remote::kDefaultHost) + ":" + std::to_string(remote::kDefaultTcpPort));
    }
    return kOk;
}

int readServiceConfig(const std::string& file, BridgeConfig* out) {
    std::vector<ConfigEntry> entries;
    Message refusal;
    bool bad = false;
    if (!readConfigFile(file, &entries, &refusal, &bad)) {
        error(refusal);
        return bad ? kUsage : kFailed;
    }
    if (!bridgeConfigOf(file, entries, out, &refusal)) {
        error(refusal);
        return kUsage;
    }
    return kOk;
}

// The file's values are checked even where the command line overrides them, so a bad line is
// refused although its value would not be used.
int takeBridgeConfig(const std::string& file, const BridgeConfig& c, BridgeArgs& a) {
    std::string why;
    for (auto [list, t] : {std::pair{&c.udp, remote::Transport::Udp}, {&c.tcp, remote::Transport::Tcp}}) {
        for (const auto& e : *list) {
            if (!remote::parseListenAddress(t, e.value, &why)) {
                error(untranslated(placeOf(file, e) + why));
                return kUsage;
            }
        }
    }
    // A scratch list, filled only to check the entries; a.allow is filled later, when
    // checkBridgeArgs parses the merged allowText.
    remote::AddressAllowList check;
    for (const auto& e : c.allow) {
        if (!check.add(e.value, &why)) {
            error(untranslated(placeOf(file, e) + "allow: " + why));
            return kUsage;
        }
    }
    double seconds = 0;
    for (const auto& e : c.moveTimeout) {
        if (!parseSeconds(e.value, seconds)) {
            Message m = untranslated(placeOf(file, e));
            m += message("move-timeout takes seconds from 0 (never) to 86400.");
            error(m);
            return kUsage;
        }
    }
    const auto values = [](const std::vector<ConfigEntry>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries) out.push_back(e.value);
        return out;
    };
    // The merge goes key by key: --udp on the command line with tcp in the file gives both
    // listeners, the first from the option and the second from the file. Lists are replaced whole,
    // not joined.
    if (a.udp.empty()) a.udp = values(c.udp);
    if (a.tcp.empty()) a.tcp = values(c.tcp);
    if (a.allowText.empty()) a.allowText = values(c.allow);
    if (a.moveTimeoutText.empty() && !c.moveTimeout.empty()) a.moveTimeoutText = c.moveTimeout.front().value;
    return kOk;
}

void warnWhenOpen(const BridgeArgs& a) {
    // Reads the parsed list, not allowText, so it has to run after checkBridgeArgs.
    if (!a.allow.empty()) return;
    std::string list;
    for (auto [addrs, t] : {std::pair{&a.udp, remote::Transport::Udp}, {&a.tcp, remote::Transport::Tcp}})
        for (const auto& v : *addrs)
            if (auto addr = remote::parseListenAddress(t, v, nullptr); addr && !remote::isLoopbackHost(addr->host))
                list += (list.empty() ? "" : ", ") + remote::describe(*addr);
    if (!list.empty())
        warning("the VISCA bridge listens on %s: any host on that network can steer the camera (limit it with "
                "--allow ADDR[/PREFIX]).",
                list.c_str());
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
    o.allow = a.allow;
    o.moveTimeout = moveTimeoutMs(a.moveTimeout);
    o.onController = [](const remote::ControllerEvent& e) {
        printRunningLine((e.connected ? "controller connected: " : "controller gone: ") + e.name);
    };
    o.onNotice = [](const std::string& line) { printRunningLine(line); };
    if (ctx.opts.verbose) o.onCommand = [](const std::string& line) { printRunningDetail(line); };
    // The finder and the preset store share this one key, so the presets stay with the camera that
    // is being served.
    const std::string key = profiles::cameraKeyAt(cam.locationId, cam.uniqueId);
    // The finder takes over this reference to the channel; the bridge's camera asks the finder for
    // the current link instead of holding the channel itself.
    auto finder = std::make_shared<remote::CameraFinder>(key, remote::CameraLink{std::move(channel), cam.vendorId,
                                                                                 cam.productId});
    // The finder lives as long as the camera that asks it.
    auto camera = std::make_shared<remote::CoreViscaCamera>([finder] { return finder->current(); });
    // The presets the console and `preset` keep for this camera.
    auto presets = std::make_shared<remote::CameraPresetStore>(
        profiles::CameraStore(), [key] { return key; }, [](const std::string& why) { error(untranslated(why)); });
    return std::make_unique<remote::ViscaBridge>(camera, presets, o);
}

}  // namespace quarvel::cli
