// serve: the camera as a network camera, its picture and sound over RTSP
// with the VISCA bridge beside it, in the foreground until interrupted. The
// command of the helper program quarvel-cli-serve (package quarvel-serve):
// quarvel-cli runs it for `serve`.
#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/bridge_run.h"
#include "cli/cli.h"
#include "cli/foreground.h"
#include "cli/helpers.h"
#include "demo_link/demo_camera_link.h"
#include "media/capture_devices.h"
#include "media/demo_sources.h"
#include "remote/address_allow_list.h"
#include "remote/visca_bridge.h"
#include "remote/visca_server.h"
#include "stream/rtsp_server.h"
#include "stream/stream_capture.h"

namespace quarvel::cli {

namespace {

struct ServeArgs {
    BridgeArgs bridge;
    std::string rtsp;
    std::string size, rate;
    std::string config;              // --config FILE
    std::vector<std::string> words;  // none are taken
};

// The RTSP clients' user and password, from the configuration file alone.
struct ServeSecrets {
    std::string user, password;
};

// "1280x720"; "30" or "29.97".
bool parseSize(const std::string& text, int& w, int& h) {
    const auto x = text.find('x');
    if (x == std::string::npos) return false;
    int64_t a = 0, b = 0;
    if (!parseInt(text.substr(0, x), 1, 16384, a) || !parseInt(text.substr(x + 1), 1, 16384, b)) return false;
    w = static_cast<int>(a);
    h = static_cast<int>(b);
    return true;
}

bool parseRate(const std::string& text, double& fps) {
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos ||
        std::count(text.begin(), text.end(), '.') > 1 || text.front() == '.' || text.back() == '.')
        return false;
    fps = std::strtod(text.c_str(), nullptr);
    return fps > 0 && fps <= 1000;
}

std::string modeList(const std::vector<media::CaptureMode>& modes) {
    std::string out;
    for (const auto& m : modes) out += (out.empty() ? "" : ", ") + media::describe(m);
    return out.empty() ? "none" : out;
}

// The sentences on a size or rate that is none, for the option or the key
// `name`.
Message sizeRefused(const char* name, const std::string& text) {
    return message("%s takes WIDTHxHEIGHT, e.g. 1280x720 (not \"%s\").", name, text.c_str());
}
Message rateRefused(const char* name, const std::string& text) {
    return message("%s takes frames a second, e.g. 30 or 29.97 (not \"%s\").", name, text.c_str());
}

// --config FILE, the camera's service configuration (the bridge's keys and
// serve's own): a key the command line gives replaces the file's, and each
// value is checked with its file and line. The RTSP password comes from this
// file alone, and a file that holds it must be its owner's alone, as ssh
// asks of a key: it is never shown, not even in a refusal.
int readServeConfig(ServeArgs& a, ServeSecrets& secrets) {
    BridgeConfig c;
    if (int rc = readServiceConfig(a.config, &c); rc != kOk) return rc;
    if (int rc = takeBridgeConfig(a.config, c, a.bridge); rc != kOk) return rc;
    const auto refuse = [&](const ConfigEntry& e, const Message& m) {
        Message out = untranslated(placeOf(a.config, e));
        out += m;
        error(out);
        return kUsage;
    };
    for (const auto& e : c.rtsp) {
        std::string why;
        if (!remote::parseListenAddress(remote::Transport::Tcp, e.value, &why)) return refuse(e, untranslated("rtsp: " + why));
        if (a.rtsp.empty()) a.rtsp = e.value;
    }
    for (const auto& e : c.size) {
        int w = 0, h = 0;
        if (!parseSize(e.value, w, h)) return refuse(e, sizeRefused("size", e.value));
        if (a.size.empty()) a.size = e.value;
    }
    for (const auto& e : c.rate) {
        double fps = 0;
        if (!parseRate(e.value, fps)) return refuse(e, rateRefused("rate", e.value));
        if (a.rate.empty()) a.rate = e.value;
    }
    if (c.rtspUser.empty() != c.rtspPassword.empty()) {
        error("%s gives %s without %s: give both or neither.", a.config.c_str(),
              c.rtspUser.empty() ? "rtsp-password" : "rtsp-user", c.rtspUser.empty() ? "rtsp-user" : "rtsp-password");
        return kUsage;
    }
    if (c.rtspPassword.empty()) return kOk;
    struct stat st {};
    if (stat(a.config.c_str(), &st) != 0 || (st.st_mode & 077)) {
        error("%s holds the RTSP password and others may read it: make it yours alone (chmod 600 %s).",
              a.config.c_str(), a.config.c_str());
        return kFailed;
    }
    secrets.user = c.rtspUser.front().value;
    secrets.password = c.rtspPassword.front().value;
    return kOk;
}

// Beyond this machine without --allow: the warning that any host on that
// network can watch the camera (that has the user and password, when the
// configuration gives them), as the bridge's says who can steer it.
void warnWhenWatchable(const stream::RtspServerOptions& server, int port) {
    if (!server.allow.empty() || remote::isLoopbackHost(server.host)) return;
    const std::string host = server.host.find(':') != std::string::npos ? "[" + server.host + "]" : server.host;
    if (server.password.empty())
        warning("the RTSP server listens on %s:%d: any host on that network can watch the camera (limit it with "
                "--allow ADDR[/PREFIX]).",
                host.c_str(), port);
    else
        warning("the RTSP server listens on %s:%d: any host on that network that has the RTSP user and password "
                "can watch the camera (limit it with --allow ADDR[/PREFIX]).",
                host.c_str(), port);
}

// With --demo: the virtual camera as the media layer's demo camera, its
// modes and its clock from the environment.
int startDemoPicture(const Command& self) {
    installDemoCameraLink();
    if (const char* modes = getenv("QUARVEL_DEMO_MODES"); modes && *modes) {
        std::vector<media::CaptureMode> list;
        std::string why;
        if (!media::parseDemoVideoModes(modes, list, &why))
            return usageError(self, untranslated("QUARVEL_DEMO_MODES: " + why + "."));
        media::setDemoVideoModes(std::move(list));
    }
    if (const char* clock = getenv("QUARVEL_DEMO_CLOCK"); clock && std::strcmp(clock, "1") == 0) media::setDemoClock(true);
    return kOk;
}

int cmdServe(Context& ctx, ServeArgs a) {
    const Command& self = *findCommand("serve");
    if (!a.words.empty()) return usageError(self, "serve takes no arguments, only options (\"%s\").", a.words[0].c_str());
    ServeSecrets secrets;
    if (!a.config.empty())
        if (int rc = readServeConfig(a, secrets); rc != kOk) return rc;
    if (int rc = checkBridgeArgs(self, a.bridge); rc != kOk) return rc;
    stream::RtspServerOptions server;
    {
        std::string why;
        const std::string text =
            a.rtsp.empty() ? std::string(remote::kDefaultHost) + ":" + std::to_string(stream::kDefaultRtspPort) : a.rtsp;
        const auto where = remote::parseListenAddress(remote::Transport::Tcp, text, &why);
        if (!where) return usageError(self, untranslated("--rtsp: " + why));
        server.host = where->host;
        server.port = where->port;
    }
    // One list for both servers: who may steer is who may watch.
    server.allow = a.bridge.allow;
    media::StreamModeRequest request;
    if (!a.size.empty() && !parseSize(a.size, request.width, request.height))
        return usageError(self, sizeRefused("--size", a.size));
    if (!a.rate.empty() && !parseRate(a.rate, request.fps))
        return usageError(self, rateRefused("--rate", a.rate));
    if (ctx.opts.demo)
        if (int rc = startDemoPicture(self); rc != kOk) return rc;
    runningLinesTo(ctx.opts.json);

    Camera cam;
    int rc = kOk;
    auto ch = openServedCamera(ctx, cam, &rc);
    if (!ch) return rc;
    server.user = std::move(secrets.user);
    server.password = std::move(secrets.password);

    // The camera's picture and sound as the media layer lists them.
    media::CaptureDevices::Options listing;
    listing.system = !ctx.opts.demo;
    listing.demo = ctx.opts.demo;
    std::optional<media::CaptureDevice> video, microphone;
    {
        media::CaptureDevices devices(listing);
        video = devices.deviceWithId(cam.uniqueId);
        if (video) microphone = devices.audioDeviceFor(video->displayName);
    }
    if (!video) {
        error("The camera %s has no picture to serve (no video device of it is listed).", cam.uniqueId.c_str());
        return kFailed;
    }
    const std::vector<media::CaptureMode> modes = video->videoModes();
    const auto mode = media::chooseStreamMode(modes, request);
    if (!mode) {
        if (modes.empty()) {
            error("The camera's picture cannot be opened (another program may use it).");
            return kFailed;
        }
        return usageError(self, "The camera has no such mode; it offers %s.", modeList(modes).c_str());
    }

    server.paths = {"/" + stream::pathSegment(cam.serial.empty() ? cam.uniqueId : cam.serial), "/camera"};
    server.onClient = [](const std::string& line) { printRunningLine(line); };
    const bool encodes = mode->encoding != media::CaptureMode::Encoding::H264;
    if (ctx.opts.verbose)
        server.onStream = [encodes](bool started) {
            printRunningLine(started ? std::string("stream started") + (encodes ? " (the encoder runs)" : "")
                              : std::string("stream ended: its last client is gone") + (encodes ? ", the encoder stopped" : ""));
        };
    auto feed = std::make_shared<stream::StreamFeed>(stream::feedFormatFor(*mode, microphone.has_value()));
    // Interrupts wait for the end below; the threads made after this never
    // see them.
    StopSignals stops;
    std::string failure;
    std::mutex failureMutex;
    stream::StreamCapture capture(feed);
    capture.setFailureHandler([&](const std::string& why) {
        {
            std::lock_guard<std::mutex> lock(failureMutex);
            failure = why;
        }
        stops.wake();
    });
    std::string why;
    if (!capture.start(*video, *mode, microphone, &why)) {
        error("The camera's picture cannot be served: %s.", why.c_str());
        return kFailed;
    }
    stream::RtspServer rtsp(feed, server);
    if (!rtsp.start(&why)) {
        error(untranslated(why));
        return kFailed;
    }
    auto bridge = makeBridge(ctx, cam, ch, a.bridge);
    if (!bridge->start(&why)) {
        error(untranslated(why));
        return kFailed;
    }
    warnWhenOpen(a.bridge);
    warnWhenWatchable(server, rtsp.port());

    const bool encoded = mode->encoding != media::CaptureMode::Encoding::H264;
    std::string urls;
    for (const auto& u : rtsp.urls()) urls += (urls.empty() ? "" : ", ") + u;
    std::string where;
    for (const auto& addr : bridge->addresses()) where += (where.empty() ? "" : ", ") + addr;
    ctx.result["rtsp"] = rtsp.urls();
    ctx.result["mode"] = media::describe(*mode);
    ctx.result["encoded"] = encoded;
    ctx.result["audio"] = microphone.has_value();
    ctx.result["addresses"] = bridge->addresses();
    printRunningLine("RTSP for " + cam.name + " (" + cam.uniqueId + ") at " + urls + ": " +
              (encoded ? "H.264 encoded from " : "the camera's own ") + media::describe(*mode) +
              (microphone ? ", with its sound" : ", without sound (no microphone of it is listed)") +
              (server.password.empty() ? "" : ", for its user and password") + ".");
    printRunningLine("VISCA over IP on " + where + "; Ctrl+C ends.");

    stops.wait();
    bridge->stop();  // the lens stops first
    rtsp.stop();
    capture.stop();
    std::lock_guard<std::mutex> lock(failureMutex);
    if (!failure.empty()) {
        error("The camera's picture stopped: %s.", failure.c_str());
        return kFailed;
    }
    printRunningLine("Serving stopped.");
    return kOk;
}

const HelperCommand& serveText() { return *findHelperCommand("serve"); }

const CommandRegistrar kServe({"serve", serveText().usage, serveText().help, nullptr, serveText().summary,
                               [](CLI::App& app) -> Runner {
                                   auto a = std::make_shared<ServeArgs>();
                                   declareBridgeOptions(app, a->bridge);
                                   app.add_option("--rtsp", a->rtsp)->type_name("ADDR:PORT");
                                   app.add_option("--size", a->size)->type_name("WxH");
                                   app.add_option("--rate", a->rate)->type_name("FPS");
                                   app.add_option("--config", a->config)->type_name("FILE");
                                   app.add_option("ARGS", a->words);
                                   return [a](Context& ctx) { return cmdServe(ctx, *a); };
                               }});

}  // namespace

}  // namespace quarvel::cli
