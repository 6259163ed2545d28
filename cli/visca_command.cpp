// visca: the camera as a VISCA over IP camera for studio controllers, in the
// foreground until interrupted.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/bridge_run.h"
#include "cli/cli.h"
#include "cli/foreground.h"
#include "cli/journal.h"
#include "cli/parse.h"
#include "cli/service_config.h"
#include "remote/address_allow_list.h"
#include "remote/visca_bridge.h"

namespace quarvel::cli {

namespace {

// The options as typed; checked by checkArgs.
struct ViscaArgs {
    BridgeArgs bridge;
    std::string config;  // --config FILE
    std::vector<std::string> words;  // none are taken
};

int checkArgs(const Command& self, ViscaArgs& a) {
    if (!a.words.empty()) return usageError(self, "visca takes no arguments, only options (\"%s\").", a.words[0].c_str());
    return checkBridgeArgs(self, a.bridge);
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
// given there replaces the file's). kOk with `serve` set when the file hands
// the camera to serve.
int readConfig(const Command& self, ViscaArgs& a, bool* serve) {
    BridgeConfig c;
    if (int rc = readServiceConfig(a.config, &c); rc != kOk) return rc;
    *serve = c.mode == "serve";
    if (*serve) {
        if (!a.bridge.udp.empty() || !a.bridge.tcp.empty() || !a.bridge.allowText.empty() || !a.bridge.moveTimeoutText.empty())
            return usageError(self, "%s hands the camera to serve (mode=serve): give its addresses there.",
                              a.config.c_str());
        return kOk;
    }
    return takeBridgeConfig(a.config, c, a.bridge);
}

int cmdVisca(Context& ctx, ViscaArgs a) {
    const Command& self = *findCommand("visca");
    if (!a.config.empty()) {
        bool serve = false;
        if (int rc = readConfig(self, a, &serve); rc != kOk) return rc;
        if (serve) return handOverToServe(ctx, a.config);
    }
    if (int rc = checkArgs(self, a); rc != kOk) return rc;
    runningLinesTo(ctx.opts.json);

    Camera cam;
    int rc = kOk;
    auto ch = openServedCamera(ctx, cam, &rc);
    if (!ch) return rc;

    // The interrupt is waited for here; the bridge's threads, made after
    // this, never see it.
    StopSignals signals;
    auto bridge = makeBridge(ctx, cam, ch, a.bridge);
    std::string why;
    if (!bridge->start(&why)) {
        error(untranslated(why));
        return kFailed;
    }
    warnWhenOpen(a.bridge);
    std::string where;
    for (const auto& addr : bridge->addresses()) where += (where.empty() ? "" : ", ") + addr;
    ctx.result["addresses"] = bridge->addresses();
    printRunningLine("VISCA over IP for " + cam.name + " (" + cam.uniqueId + ") on " + where +
                     (stderrIsJournal() ? "." : "; Ctrl+C ends."));

    signals.wait();
    bridge->stop();  // the lens stops before the command returns
    printRunningLine("VISCA over IP stopped.");
    return kOk;
}

const CommandRegistrar kVisca(
    {"visca", "[--udp ADDR:PORT]... [--tcp ADDR:PORT]... [--allow ADDR[/PREFIX]]... [--move-timeout S] [--config FILE]",
     N_("Makes the camera a VISCA over IP camera for studio controllers (Companion, OBS, vMix, joysticks) until "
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
     "quarvel-visca@CAMERA reads $XDG_CONFIG_HOME/quarvel/visca/CAMERA.conf."),
     nullptr, N_("Steers the camera from VISCA over IP controllers."), [](CLI::App& app) -> Runner {
         auto a = std::make_shared<ViscaArgs>();
         declareBridgeOptions(app, a->bridge);
         app.add_option("--config", a->config)->type_name("FILE");
         app.add_option("ARGS", a->words);
         return [a](Context& ctx) { return cmdVisca(ctx, *a); };
     }});

}  // namespace

}  // namespace quarvel::cli
