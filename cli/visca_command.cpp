// visca: the camera as a VISCA over IP camera for studio controllers, in the
// foreground until interrupted.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/foreground.h"
#include "cli/journal.h"
#include "cli/parse.h"
#include "cli/service_config.h"
#include "control_channel/uvc_camera_control.h"
#include "profiles/camera_store.h"
#include "remote/address_allow_list.h"
#include "remote/camera_finder.h"
#include "remote/preset_store.h"
#include "remote/visca_bridge.h"
#include "remote/visca_camera.h"

namespace quarvel::cli {

namespace {

// The options as typed; checked by checkArgs.
struct ViscaArgs {
    std::vector<std::string> udp, tcp, allow;
    std::string moveTimeoutText;
    std::string config;  // --config FILE
    std::vector<std::string> words;  // none are taken
    double moveTimeout = 10;
};

// The seconds of --move-timeout: 0 (never) up to a day.
bool parseSeconds(const std::string& text, double& out) { return parseDecimal(text, 86400, out); }

// Whole milliseconds, rounded up: a positive timeout never becomes 0, which
// means never. (The small allowance keeps 0.3 s from becoming 301 ms through
// the binary fraction.)
std::chrono::milliseconds moveTimeoutMs(double seconds) {
    if (seconds <= 0) return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(std::max<long long>(1, static_cast<long long>(std::ceil(seconds * 1000 - 1e-6))));
}

int checkArgs(const Command& self, ViscaArgs& a, remote::AddressAllowList& allow) {
    if (!a.words.empty()) return usageError(self, "visca takes no arguments, only options (\"%s\").", a.words[0].c_str());
    for (auto [list, t] : {std::pair{&a.udp, remote::Transport::Udp}, {&a.tcp, remote::Transport::Tcp}}) {
        for (const auto& v : *list) {
            std::string why;
            if (!remote::parseListenAddress(t, v, &why)) return usageError(self, "%s", why.c_str());
        }
    }
    for (const auto& v : a.allow) {
        std::string why;
        if (!allow.add(v, &why)) return usageError(self, "--allow: %s", why.c_str());
    }
    if (!a.moveTimeoutText.empty() && !parseSeconds(a.moveTimeoutText, a.moveTimeout))
        return usageError(self, "--move-timeout takes seconds from 0 (never) to 86400.");
    // Without any address: both defaults, on this machine only.
    if (a.udp.empty() && a.tcp.empty()) {
        a.udp.push_back(std::string(remote::kDefaultHost) + ":" + std::to_string(remote::kDefaultUdpPort));
        a.tcp.push_back(std::string(remote::kDefaultHost) + ":" + std::to_string(remote::kDefaultTcpPort));
    }
    return kOk;
}

// The addresses that let other hosts in (0.0.0.0, a network's address).
std::vector<std::string> beyondLoopback(const ViscaArgs& a) {
    std::vector<std::string> out;
    for (auto [list, t] : {std::pair{&a.udp, remote::Transport::Udp}, {&a.tcp, remote::Transport::Tcp}})
        for (const auto& v : *list)
            if (auto addr = remote::parseListenAddress(t, v, nullptr); addr && !remote::isLoopbackHost(addr->host))
                out.push_back(remote::describe(*addr));
    return out;
}

// Hands the camera to `serve`, this program run anew with its options: the
// configuration file asks for the camera's picture and sound besides the
// bridge. Returns only when that cannot be done.
int handOverToServe(Context& ctx, const std::string& file) {
    const std::vector<std::string> args = serveHandOver(ctx.opts, file);
    std::vector<char*> argv;
    for (const auto& w : args) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    fflush(stdout);
    execv("/proc/self/exe", argv.data());
    error("Cannot run quarvel-cli serve for %s: %s.", file.c_str(), strerror(errno));
    return kFailed;
}

// --config FILE: the file's keys where the command line gives none (a key
// given there replaces the file's). Each value is checked here, with its
// line, as the options are. kOk with `serve` set when the file hands the
// camera to serve.
int readConfig(const Command& self, ViscaArgs& a, bool* serve) {
    std::vector<ConfigEntry> entries;
    std::string why;
    bool bad = false;
    if (!readConfigFile(a.config, &entries, &why, &bad)) {
        error("%s", why.c_str());
        return bad ? kUsage : kFailed;
    }
    BridgeConfig c;
    if (!bridgeConfigOf(a.config, entries, &c, &why)) {
        error("%s", why.c_str());
        return kUsage;
    }
    *serve = c.mode == "serve";
    if (*serve) {
        if (!a.udp.empty() || !a.tcp.empty() || !a.allow.empty() || !a.moveTimeoutText.empty())
            return usageError(self, "%s hands the camera to serve (mode=serve): give its addresses there.",
                              a.config.c_str());
        return kOk;
    }
    for (auto [list, t] : {std::pair{&c.udp, remote::Transport::Udp}, {&c.tcp, remote::Transport::Tcp}}) {
        for (const auto& e : *list) {
            if (!remote::parseListenAddress(t, e.value, &why)) {
                error("%s%s", placeOf(a.config, e).c_str(), why.c_str());
                return kUsage;
            }
        }
    }
    remote::AddressAllowList check;
    for (const auto& e : c.allow) {
        if (!check.add(e.value, &why)) {
            error("%sallow: %s", placeOf(a.config, e).c_str(), why.c_str());
            return kUsage;
        }
    }
    double seconds = 0;
    for (const auto& e : c.moveTimeout) {
        if (!parseSeconds(e.value, seconds)) {
            error("%smove-timeout takes seconds from 0 (never) to 86400.", placeOf(a.config, e).c_str());
            return kUsage;
        }
    }
    const auto values = [](const std::vector<ConfigEntry>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries) out.push_back(e.value);
        return out;
    };
    if (a.udp.empty()) a.udp = values(c.udp);
    if (a.tcp.empty()) a.tcp = values(c.tcp);
    if (a.allow.empty()) a.allow = values(c.allow);
    if (a.moveTimeoutText.empty() && !c.moveTimeout.empty()) a.moveTimeoutText = c.moveTimeout.front().value;
    return kOk;
}

int cmdVisca(Context& ctx, ViscaArgs a) {
    const Command& self = *findCommand("visca");
    if (!a.config.empty()) {
        bool serve = false;
        if (int rc = readConfig(self, a, &serve); rc != kOk) return rc;
        if (serve) return handOverToServe(ctx, a.config);
    }
    remote::AddressAllowList allow;
    if (int rc = checkArgs(self, a, allow); rc != kOk) return rc;
    runningLinesTo(ctx.opts.json);

    Camera cam;
    int rc = kOk;
    if (!ctx.chooseCamera(true, cam, &rc)) return rc;
    auto ch = ctx.openChannel(cam, &rc);
    if (!ch) return rc;

    // The interrupt is waited for here; the bridge's threads, made after
    // this, never see it.
    StopSignals stopSignals;

    remote::ViscaBridgeOptions o;
    o.udp = a.udp;
    o.tcp = a.tcp;
    o.allow = allow;
    o.moveTimeout = moveTimeoutMs(a.moveTimeout);
    o.onController = [](const remote::ControllerEvent& e) {
        printRunningLine((e.connected ? "controller connected: " : "controller gone: ") + e.name);
    };
    o.onNotice = [](const std::string& line) { printRunningLine(line); };
    if (ctx.opts.verbose) o.onCommand = [](const std::string& line) { printRunningDetail(line); };
    // The camera by its serial number (else its unique ID): unplugged and
    // plugged back, anywhere, it is served again. Its presets are the ones
    // the console and `preset` keep for it.
    const std::string key = profiles::cameraKeyAt(cam.locationId, cam.uniqueId);
    remote::CameraFinder finder(key, remote::CameraLink{ch, cam.vendorId, cam.productId});
    auto camera = std::make_shared<remote::CoreViscaCamera>(finder.source());
    auto presets = std::make_shared<remote::CameraPresetStore>(
        profiles::CameraStore(), [key] { return key; }, [](const std::string& why) { error("%s", why.c_str()); });
    remote::ViscaBridge bridge(camera, presets, o);
    std::string why;
    if (!bridge.start(&why)) {
        error("%s", why.c_str());
        return kFailed;
    }
    if (const auto open = beyondLoopback(a); !open.empty() && allow.empty()) {
        std::string list;
        for (const auto& addr : open) list += (list.empty() ? "" : ", ") + addr;
        warning("the VISCA bridge listens on %s: any host on that network can steer the camera (limit it with "
                "--allow ADDR[/PREFIX]).",
                list.c_str());
    }
    std::string where;
    for (const auto& addr : bridge.addresses()) where += (where.empty() ? "" : ", ") + addr;
    ctx.result["addresses"] = bridge.addresses();
    printRunningLine("VISCA over IP for " + cam.name + " (" + cam.uniqueId + ") on " + where +
                     (stderrIsJournal() ? "." : "; Ctrl+C ends."));

    stopSignals.wait();
    bridge.stop();  // the lens stops before the command returns
    printRunningLine("VISCA over IP stopped.");
    return kOk;
}

const CommandRegistrar kVisca(
    {"visca", "[--udp ADDR:PORT]... [--tcp ADDR:PORT]... [--allow ADDR[/PREFIX]]... [--move-timeout S] [--config FILE]",
     "Makes the camera a VISCA over IP camera for studio controllers (Companion, OBS, vMix, joysticks) until "
     "interrupted, answering as Sony's and PTZOptics-style cameras do: Sony's VISCA over IP with its header on UDP "
     "(default 127.0.0.1:52381), raw VISCA on UDP too, and raw VISCA over TCP (default 127.0.0.1:5678). Without an "
     "address both defaults are used; any other address only when given. --allow (IPv4 or IPv6, repeatable) "
     "answers only those hosts or networks; others get nothing and one line each. Listening beyond this machine "
     "without --allow warns that any host on that network can steer the camera. A move stops after --move-timeout "
     "seconds (default 10, 0 never) without a packet from its controller. One bridge serves one camera (--device; "
     "several cameras: one bridge each, on their own ports); unplugged and plugged back, the camera is found again "
     "by its serial number. Prints one line per controller seen and gone, and with --verbose one per command. "
     "Memory set and recall use the presets the console and `preset` keep for the camera. The lens is stopped at "
     "the end. --config FILE reads KEY=VALUE lines (# comments): udp, tcp and allow (each repeatable) and "
     "move-timeout as the options (an option given replaces its key), and mode=visca (the default) or serve, "
     "which hands the camera to quarvel-cli serve with the same file; the bridge's service "
     "quarvel-visca@CAMERA reads $XDG_CONFIG_HOME/quarvel/visca/CAMERA.conf.",
     nullptr, "Steers the camera from VISCA over IP controllers.", [](CLI::App& app) -> Runner {
         auto a = std::make_shared<ViscaArgs>();
         app.add_option("--udp", a->udp)->allow_extra_args(false);
         app.add_option("--tcp", a->tcp)->allow_extra_args(false);
         app.add_option("--allow", a->allow)->allow_extra_args(false);
         app.add_option("--move-timeout", a->moveTimeoutText);
         app.add_option("--config", a->config);
         app.add_option("ARGS", a->words);
         return [a](Context& ctx) { return cmdVisca(ctx, *a); };
     }});

}  // namespace

}  // namespace quarvel::cli
