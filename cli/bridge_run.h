// What the commands that run the VISCA bridge in the foreground share (visca,
// and serve beside its RTSP server): the bridge's options, the bridge on the
// chosen camera with the presets the console keeps, the running lines, and
// the wait for the interrupt that ends them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/service_config.h"
#include "remote/address_allow_list.h"

namespace quarvel::remote {
class ViscaBridge;
}

namespace quarvel::cli {

struct BridgeArgs {
    std::vector<std::string> udp, tcp, allowText;
    std::string moveTimeoutText;
    double moveTimeout = 10;
    remote::AddressAllowList allow;  // --allow, as checked
};

// --udp, --tcp, --allow and --move-timeout on a command's parser.
void declareBridgeOptions(CLI::App& app, BridgeArgs& a);
// The addresses, the allow list and the timeout checked (a usage error of
// `self` told); without any address both defaults, on this machine only.
int checkBridgeArgs(const Command& self, BridgeArgs& a);
// --config FILE: the file's entries (kOk), or the refusal told (kUsage for a
// file that is none of these, kFailed for one that cannot be read).
int readServiceConfig(const std::string& file, BridgeConfig* out);
// The bridge's keys of a service's configuration file where the command line
// gives none (a key given there replaces the file's), each value checked with
// its file and line as the options are. kOk, or kUsage with the sentence told.
int takeBridgeConfig(const std::string& file, const BridgeConfig& c, BridgeArgs& a);
// Beyond this machine without --allow: the warning that any host on that
// network can steer the camera.
void warnWhenOpen(const BridgeArgs& a);

// The camera the command serves (--device, or the only one) and its
// channel; null with *exitCode set (the reason told) when there is none.
std::shared_ptr<UVCCameraControl> openServedCamera(Context& ctx, Camera& cam, int* exitCode);

// The bridge for `cam` over its channel (not started). The camera is kept by
// its serial number (else its unique ID): unplugged and plugged back,
// anywhere, it is served again. Prints one line per controller seen and gone
// and per notice, and with --verbose one per command.
std::unique_ptr<remote::ViscaBridge> makeBridge(const Context& ctx, const Camera& cam,
                                                std::shared_ptr<UVCCameraControl> channel, const BridgeArgs& a);

}  // namespace quarvel::cli
