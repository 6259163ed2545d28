#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/cli.h"
#include "control_channel/system_version.h"
#include "control_channel/unique_id.h"
#include "control_channel/uvc_camera_control.h"
#include "quarvel/version.h"
#include "usb/platform.h"

namespace quarvel::cli {

namespace {
std::vector<Command>& table() {
    static std::vector<Command> t;
    return t;
}

const char* kGlobalUsage =
    "usage: quarvel-cli [--device ID|NAME|INDEX] [--demo] [--backend libusb|v4l2|sim] [--json] [--trace] COMMAND "
    "[ARGS]";

void printUsage(FILE* f) {
    fprintf(f, "%s\n\ncommands:\n", kGlobalUsage);
    for (const auto& c : commands()) fprintf(f, "  %-10s %s\n", c.name.c_str(), c.usage.c_str());
    fprintf(f,
            "\noptions:\n"
            "  --device ID|NAME|INDEX  the camera: its unique ID, its name or its index in `list`\n"
            "  --demo                  the demo camera alone (no real camera is touched)\n"
            "  --backend B             v4l2 (default), libusb or sim; also QUARVEL_BACKEND\n"
            "  --json                  results as JSON on standard output\n"
            "  --trace                 every control request on standard error\n"
            "\n`quarvel-cli COMMAND --help` describes a command.\n");
}
}  // namespace

CommandRegistrar::CommandRegistrar(Command c) { table().push_back(std::move(c)); }

const std::vector<Command>& commands() { return table(); }

const Command* findCommand(const std::string& name) {
    for (const auto& c : commands())
        if (c.name == name) return &c;
    return nullptr;
}

void printCommandHelp(const Command& cmd) {
    printf("usage: quarvel-cli [OPTIONS] %s %s\n\n%s\n", cmd.name.c_str(), cmd.usage.c_str(), cmd.help.c_str());
}

namespace {
void verror(const char* fmt, va_list ap) {
    fputs("quarvel-cli: ", stderr);
    vfprintf(stderr, fmt, ap);
    fputc('\n', stderr);
}
}  // namespace

void error(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    verror(fmt, ap);
    va_end(ap);
}

int usageError(const Command& cmd, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    verror(fmt, ap);
    va_end(ap);
    fprintf(stderr, "usage: quarvel-cli [OPTIONS] %s %s\n", cmd.name.c_str(), cmd.usage.c_str());
    return kUsage;
}

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char b[8];
                    snprintf(b, sizeof b, "\\u%04x", c);
                    out += b;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

bool parseInt(const std::string& text, int64_t min, int64_t max, int64_t& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = strtoll(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || v < min || v > max) return false;
    out = v;
    return true;
}

std::vector<Camera> Context::cameras() {
    std::vector<Camera> out;
    auto bus = usb::currentBus();
    if (!bus) return out;
    for (auto& e : bus->enumerate()) {
        if (!e.device) continue;
        // Hubs, keyboards and the like are on the bus too: a camera is a
        // device with a video control interface (one that failed to open,
        // e.g. for want of permission, still counts).
        usb::InterfaceError err;
        if (!e.device->firstVideoControlInterface(err) && err.stage == usb::InterfaceError::None) continue;
        Camera c;
        c.index = static_cast<int>(out.size());
        c.locationId = e.device->locationId();
        c.vendorId = e.device->vendorId();
        c.productId = e.device->productId();
        c.uniqueId = MakeUniqueId(c.locationId, c.vendorId, c.productId);
        c.name = e.device->productName();
        if (c.name.empty()) {
            char n[40];
            snprintf(n, sizeof n, "USB camera %04x:%04x", c.vendorId, c.productId);
            c.name = n;
        }
        c.backend = bus->name();
        out.push_back(std::move(c));
    }
    return out;
}

bool Context::chooseCamera(bool writes, Camera& out, int* exitCode) {
    auto all = cameras();
    if (!opts.device.empty()) {
        for (const auto& c : all) {
            if (c.uniqueId == opts.device || c.name == opts.device || std::to_string(c.index) == opts.device) {
                out = c;
                return true;
            }
        }
        error("No camera matches \"%s\" (see quarvel-cli list).", opts.device.c_str());
        *exitCode = kFailed;
        return false;
    }
    if (all.empty()) {
        error("No camera found.");
        *exitCode = kFailed;
        return false;
    }
    if (all.size() > 1 && writes) {
        error("Several cameras are attached: choose one with --device.");
        *exitCode = kUsage;
        return false;
    }
    out = all.front();
    return true;
}

std::shared_ptr<UVCCameraControl> Context::openChannel(const Camera& cam, int* exitCode) {
    auto ch = UVCCameraControl::initWithLocationID(cam.locationId);
    if (!ch->hasInterface()) {
        error("The camera %s has no video control interface that can be opened.", cam.uniqueId.c_str());
        *exitCode = kFailed;
        return nullptr;
    }
    return ch;
}

int run(int argc, char** argv) {
    Options opts;
    std::vector<std::string> rest;
    bool help = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* what) -> bool {
            if (i + 1 >= argc) {
                error("%s needs a value.", what);
                return false;
            }
            return true;
        };
        if (a == "--device") {
            if (!value("--device")) return kUsage;
            opts.device = argv[++i];
        } else if (a == "--backend") {
            if (!value("--backend")) return kUsage;
            opts.backend = argv[++i];
        } else if (a == "--demo") {
            opts.demo = true;
        } else if (a == "--json") {
            opts.json = true;
        } else if (a == "--trace") {
            opts.trace = true;
        } else if (a == "--help" || a == "-h") {
            help = true;
        } else if (a == "--version") {
            printf("quarvel-cli %s\n", kVersion);
            return kOk;
        } else {
            rest.push_back(a);
        }
    }
    if (rest.empty()) {
        printUsage(help ? stdout : stderr);
        return help ? kOk : kUsage;
    }
    const Command* cmd = findCommand(rest.front());
    if (!cmd) {
        error("Unknown command \"%s\".", rest.front().c_str());
        printUsage(stderr);
        return kUsage;
    }
    if (help) {
        printCommandHelp(*cmd);
        return kOk;
    }
    if (opts.demo && !opts.backend.empty() && opts.backend != "sim") {
        error("--demo runs the sim backend alone; it cannot be combined with --backend %s.", opts.backend.c_str());
        return kUsage;
    }
    if (opts.demo) {
        usb::setBus(usb::makeBackend("sim"));
    } else if (!usb::selectBackend(opts.backend)) {
        error("Unknown backend \"%s\" (use v4l2, libusb or sim).",
              opts.backend.empty() ? getenv("QUARVEL_BACKEND") : opts.backend.c_str());
        return kUsage;
    }
    if (!usb::currentBus()) {
        error("The backend could not be started.");
        return kFailed;
    }
    usb::setTracing(opts.trace);
    g_nSysVerMajor = readSystemVersion().major;
    Context ctx(opts);
    std::vector<std::string> args(rest.begin() + 1, rest.end());
    int rc = cmd->run(ctx, args);
    fflush(stdout);
    return rc;
}

}  // namespace quarvel::cli

