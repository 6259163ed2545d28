// What the commands that run the VISCA bridge in the foreground share (visca,
// and serve beside its RTSP server): the bridge's options, the bridge on the
// chosen camera with the presets the console keeps, the running lines, and
// the wait for the interrupt that ends them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace quarvel::remote {
class ViscaBridge;
}

namespace quarvel::cli {

struct BridgeArgs {
    std::vector<std::string> udp, tcp;
    std::string moveTimeoutText;
    double moveTimeout = 10;
};

// --udp, --tcp and --move-timeout on a command's parser.
void declareBridgeOptions(CLI::App& app, BridgeArgs& a);
// The addresses and the timeout checked (a usage error of `self` told);
// without any address both defaults, on this machine only.
int checkBridgeArgs(const Command& self, BridgeArgs& a);

// The camera the command serves (--device, or the only one) and its
// channel; null with *exitCode set (the reason told) when there is none.
std::shared_ptr<UVCCameraControl> openServedCamera(Context& ctx, Camera& cam, int* exitCode);

// The bridge for `cam` over its channel (not started). Prints one line per
// controller seen and gone, and with --verbose one per command.
std::unique_ptr<remote::ViscaBridge> makeBridge(const Context& ctx, const Camera& cam,
                                                std::shared_ptr<UVCCameraControl> channel, const BridgeArgs& a);

// A running line: on standard output, on standard error under --json (whose
// standard output is the one document). Thread-safe.
void useLinesFor(const Context& ctx);
void printLine(const std::string& line);

// SIGINT, SIGTERM and SIGHUP wait for wait() from the moment one is made:
// the threads started after it never see them. wake() (from any thread)
// ends a wait too, as when a server fails.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    // The signal that came; 0 when woken.
    int wait();
    void wake();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace quarvel::cli
