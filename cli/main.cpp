// The program's edge: the options, the command table, the backend (and the
// demo camera's wiring), the quiet platform log and the one --json document.
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>

#include "camera_sim/demo_faults.h"
#include "camera_sim/sim_bus.h"
#include "cli/cli.h"
#include "cli/helpers.h"
#include "cli/i18n.h"
#include "cli/interrupt.h"
#include "cli/journal.h"
#include "cli/output.h"
#include "cli/parse.h"
#include "cli/suggest.h"
#include "control_channel/system_version.h"
#include "control_channel/unique_id.h"
#include "control_channel/uvc_camera_control.h"
#include "diagnostics/log.h"
#include "usb/platform.h"

#ifndef QUARVEL_VERSION
#error "QUARVEL_VERSION comes from the project's version"
#endif

namespace quarvel::cli {

namespace {

std::vector<Command>& table() {
    static std::vector<Command> t;
    return t;
}

// The usage line of a synopsis ("quarvel-cli [OPTIONS] COMMAND [ARGS]").
std::string usageOf(const std::string& synopsis) { return message("usage: %s", synopsis.c_str()).shown; }

std::string usageLine() { return usageOf("quarvel-cli [OPTIONS] COMMAND [ARGS]"); }

const char* const kOptionsHelp = N_(
    "options:\n"
    "  -d, --device CAMERA         the camera: its node (/dev/video0, a /dev/v4l link),\n"
    "                              unique ID, index in `list`, serial number or name\n"
    "      --demo                  the demo camera alone (no real camera is reached)\n"
    "      --backend v4l2|libusb|sim\n"
    "                              how cameras are reached (default v4l2, or QUARVEL_BACKEND)\n"
    "  -j, --json                  one JSON document on standard output, whatever happens\n"
    "  -v, --verbose               the platform log and the protocol's lines on standard error\n"
    "      --trace                 every control request on standard error\n"
    "  -h, --help                  this help (`quarvel-cli help COMMAND` describes a command)\n"
    "      --version               the program's name and version\n"
    "      --                      ends the options: what follows is arguments\n");

std::string exitHelp() {
    return message(
               "exit status:\n"
               "  0    done\n"
               "  1    no camera, or the camera or a file failed\n"
               "  2    usage, a bad value or a bad profile file\n"
               "  3    refused by the camera's protocol (its result %d: a wrong file type, another\n"
               "       model's file, a bad serial number)\n"
               "  129  hung up (SIGHUP: the terminal closed, the session dropped), ended as\n"
               "       SIGTERM ends a run\n"
               "  130  interrupted (SIGINT); 143: terminated (SIGTERM)\n"
               "       (visca, serve and gamepad end with 0 on any of these: an interrupt is\n"
               "       their normal end)\n",
               static_cast<int>(kMaintRejected))
        .shown;
}

std::string topHelp() {
    std::string s = usageLine() + "\n\n" +
                    wrap(_("The camera work of the QUARVEL Webcam Console for scripts: controls, pan, tilt and zoom, "
                           "profiles and presets, the device report and the firmware."),
                         79) +
                    "\n" + _("commands:") + "\n";
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& c : commands()) rows.emplace_back(c.name, summaryOf(c));
    for (const auto& h : helperCommands())
        if (!findCommand(h.name)) rows.emplace_back(h.name, _(h.summary.c_str()));
    rows.emplace_back("help", _("Describes a command: quarvel-cli help COMMAND."));
    for (const auto& [name, line] : rows) {
        char head[32];
        snprintf(head, sizeof head, "  %-10s ", name.c_str());
        s += head + wrap(line, 79, std::string(13, ' ')).substr(13);
    }
    s += std::string("\n") + _(kOptionsHelp) + "\n" + exitHelp() + "\n" +
         wrap(message("environment: QUARVEL_BACKEND; with --demo also QUARVEL_DEMO_QUICK=1 (quick timing, for tests) "
                      "and QUARVEL_DEMO_FAULTS: a comma list of %s (the demo camera's misbehaviours).",
                      sim::demoFaultTokens().c_str())
                  .shown,
              79);
    return s;
}

std::string usageLine(const Command& cmd) {
    return usageOf("quarvel-cli [OPTIONS] " + cmd.name + (cmd.usage.empty() ? "" : " " + cmd.usage));
}

std::string commandHelp(const Command& cmd) { return usageLine(cmd) + "\n\n" + wrap(_(cmd.help.c_str()), 79); }

// A helper's help, from the table (its program need not be installed).
std::string helperHelp(const HelperCommand& h) {
    return usageLine(Command{h.name, h.usage, "", nullptr}) + "\n\n" +
           wrap(std::string(_(h.help.c_str())) + " " + message("(From the package %s.)", h.package.c_str()).shown, 79);
}

// One sentence of the program on standard error, after the prefix and
// `kind` ("" for an error or a notice, "warning: ").
void say(Priority p, const char* kind, const Message& m) {
    logLines(p, std::string("quarvel-cli: ") + kind + m.shown);
}

// The errors held back now (HeldErrors), when any are.
HeldErrors* g_heldErrors = nullptr;

// Whether the arguments ask for JSON: read before parsing, so that a run
// whose options cannot be parsed still prints its document.
bool asksForJson(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") break;
        if (a == "--json") return true;
        if (a.size() > 1 && a[0] == '-' && a[1] != '-' && a.find_first_not_of("jvh", 1) == std::string::npos &&
            a.find('j') != std::string::npos)
            return true;
    }
    return false;
}

// Words after `--`: the command's own positional arguments (a command that
// reads its arguments itself sees the `--` too).
void appendArguments(CLI::App& sub, const std::vector<std::string>& trailing) {
    // A prefix command's runner hands them on as given.
    if (trailing.empty() || sub.get_prefix_command()) return;
    for (CLI::Option* opt : sub.get_options([](const CLI::Option* o) { return o->get_positional(); })) {
        for (const auto& w : trailing) opt->add_result(w);
        opt->run_callback();
        return;
    }
}

// A parse error as one sentence (CLI11's own, which has no translation, as
// it stands).
Message sentenceOf(const CLI::ParseError& e) {
    std::string what = e.what();
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
        const auto colon = what.find(':');
        const std::string name = what.substr(0, colon);
        // An option of one value given more than once ("--ms: At Most 1
        // required but received 2").
        if (const auto at = what.find(" required but received "); at != std::string::npos &&
                                                                    what.find(": At Most ") == colon) {
            const std::string times = what.substr(at + 23);
            return times == "2" ? message("%s was given twice.", name.c_str())
                                : message("%s was given %s times.", name.c_str(), times.c_str());
        }
        return message("%s needs a value.", name.c_str());
    }
    if (!what.empty() && what.back() != '.') what += '.';
    return untranslated(what);
}

// The demo: the sim backend with the virtual camera alone, so that a demo
// can never reach a real camera; its timing and misbehaviours from the
// environment.
int startDemo(const Options& o) {
    if (!o.backend.empty() && o.backend != "sim") {
        error("--demo runs the sim backend alone; it cannot be combined with --backend %s.", o.backend.c_str());
        return kUsage;
    }
    usb::setBus(usb::makeBackend("sim"));
    // QUARVEL_DEMO_QUICK=1: the demo camera resets at once and the host
    // skips its fixed waits (for tests).
    if (const char* quick = getenv("QUARVEL_DEMO_QUICK"); quick && strcmp(quick, "1") == 0) sim::useQuickDemoTiming();
    // QUARVEL_DEMO_FAULTS: the demo camera's misbehaviours, to try the error
    // paths from outside.
    if (const char* faults = getenv("QUARVEL_DEMO_FAULTS"); faults && *faults) {
        std::string why;
        if (!sim::applyDemoFaults(faults, &why)) {
            error(untranslated("QUARVEL_DEMO_FAULTS: " + why));
            return kUsage;
        }
    }
    return kOk;
}

// The bus the command works on, the platform log's level and the trace.
int startBackend(const Options& o) {
    sim::provideDemoBus();
    // Quiet by default: the platform log only with --verbose. The trace is
    // its own switch.
    setLogSink(o.verbose ? LogSink([](const std::string& line) { logLines(Priority::Debug, line); })
                         : LogSink([](const std::string&) {}));
    if (o.demo) {
        if (int rc = startDemo(o); rc != kOk) return rc;
    } else if (!usb::selectBackend(o.backend)) {
        const char* env = getenv("QUARVEL_BACKEND");
        error("Unknown backend \"%s\" (use v4l2, libusb or sim).", !o.backend.empty() ? o.backend.c_str() : env ? env : "");
        return kUsage;
    }
    if (!usb::currentBus()) {
        error("The backend could not be started.");
        return kFailed;
    }
    usb::setTracing(o.trace);
    if (stderrIsJournal()) usb::setTraceSink([](const std::string& line) { logLines(Priority::Debug, line); });
    g_nSysVerMajor = readSystemVersion().major;
    return kOk;
}

// Standard output flushed and checked at the end, as the shell's tools do:
// a result that did not reach its file (a full disk, a closed descriptor)
// is a failure, said on standard error. `earlier`: the errno of a write that
// failed before, 0 when unknown.
int finishOutput(int rc, int earlier) {
    errno = 0;
    const bool flushFailed = fflush(stdout) != 0;
    const int err = flushFailed ? errno : earlier;
    if (!flushFailed && !ferror(stdout)) return rc;
    logLines(Priority::Error, std::string("quarvel-cli: write error") + (err ? std::string(": ") + strerror(err) : ""));
    return rc == kOk ? static_cast<int>(kFailed) : rc;
}

}  // namespace

CommandRegistrar::CommandRegistrar(Command c) { table().push_back(std::move(c)); }

const std::vector<Command>& commands() { return table(); }

const Command* findCommand(const std::string& name) {
    for (const auto& c : commands())
        if (c.name == name) return &c;
    return nullptr;
}

std::string summaryOf(const Command& cmd) {
    if (!cmd.summary.empty()) return _(cmd.summary.c_str());
    const std::string help = _(cmd.help.c_str());
    const auto end = help.find(". ");
    return end == std::string::npos ? help : help.substr(0, end + 1);
}

void printCommandHelp(const Command& cmd, FILE* f) { fputs(commandHelp(cmd).c_str(), f); }

void error(const Message& m) {
    if (g_heldErrors) g_heldErrors->hold(m.shown);
    else {
        say(Priority::Error, "", m);
        // The document's "error" is the sentence as written.
        recordError(m.source);
    }
}

void warning(const Message& m) { say(Priority::Warning, _("warning: "), m); }
void notice(const Message& m) { say(Priority::Info, "", m); }

void error(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    error(vmessage(fmt, ap));
    va_end(ap);
}

void warning(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    warning(vmessage(fmt, ap));
    va_end(ap);
}

void notice(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    notice(vmessage(fmt, ap));
    va_end(ap);
}

HeldErrors::HeldErrors() : previous_(g_heldErrors) { g_heldErrors = this; }
HeldErrors::~HeldErrors() { g_heldErrors = previous_; }
void HeldErrors::hold(const std::string& sentence) { text_ += (text_.empty() ? "" : " ") + sentence; }

int usageError(const Command& cmd, const Message& m) {
    say(Priority::Error, "", m);
    recordError(m.source);
    logLines(Priority::Error, usageLine(cmd));
    return kUsage;
}

int usageError(const Command& cmd, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const Message m = vmessage(fmt, ap);
    va_end(ap);
    return usageError(cmd, m);
}

std::function<Runner(CLI::App&)> wordArguments(std::function<int(Context&, const std::vector<std::string>&)> run) {
    return [run = std::move(run)](CLI::App& app) -> Runner {
        auto words = std::make_shared<std::vector<std::string>>();
        app.add_option("ARGS", *words);
        return [words, run](Context& ctx) { return run(ctx, *words); };
    };
}

std::string jsonString(const std::string& s) { return nlohmann::ordered_json(jsonText(s)).dump(); }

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
        auto iface = e.device->firstVideoControlInterface(err);
        if (!iface && err.stage == usb::InterfaceError::None) continue;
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
        c.serial = e.device->serialNumber();
        c.nodes = e.device->nodes();
        c.node = iface ? iface->node() : err.node;
        if (c.node.empty() && !c.nodes.empty()) c.node = c.nodes.front();
        c.accessDenied = err.permissionDenied;
        out.push_back(std::move(c));
    }
    return out;
}

namespace {

// The path its symbolic links lead to, followed one by one (at most 40, as
// the kernel does) and put together as text: "/dev/v4l/by-id/usb-..." gives
// "/dev/video0". Not realpath: umockdev's wrapper of it (the tests' and the
// package check's emulated cameras) corrupts the heap when a node leads out
// of its testbed.
std::string followLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        char target[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0) break;
        const std::string to(target, static_cast<size_t>(n));
        path = to[0] == '/' ? to : path.substr(0, path.rfind('/') + 1) + to;
    }
    // "." and ".." taken out.
    std::vector<std::string> parts;
    for (size_t at = 0; at <= path.size();) {
        const size_t end = std::min(path.find('/', at), path.size());
        const std::string part = path.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string out;
    for (const auto& part : parts) out += "/" + part;
    return out.empty() ? "/" : out;
}

// Whether `path` names the node `typed` names: the same path once links are
// followed, or the same device (a node by its device number).
bool sameNode(const std::string& typed, const struct stat& st, const std::string& path) {
    if (followLinks(typed) == followLinks(path)) return true;
    struct stat other {};
    if (stat(path.c_str(), &other) != 0) return false;
    if (S_ISCHR(st.st_mode) && S_ISCHR(other.st_mode)) return st.st_rdev == other.st_rdev;
    return st.st_dev == other.st_dev && st.st_ino == other.st_ino;
}

// The cameras with a node that `typed` (stat as `st`) names, each with that node.
std::vector<std::pair<const Camera*, std::string>> camerasAtNode(const std::vector<Camera>& all,
                                                                 const std::string& typed, const struct stat& st) {
    std::vector<std::pair<const Camera*, std::string>> found;
    for (const auto& c : all)
        for (const auto& n : c.nodes)
            if (sameNode(typed, st, n)) {
                found.emplace_back(&c, n);
                break;
            }
    return found;
}

bool sameHexText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// How `text` names the camera, as --device tries it ("" when it does not).
// (How, as the candidates of an ambiguous --device say it: "by its name".)
std::string howNamed(const Camera& c, const std::string& text) {
    if (sameHexText(c.uniqueId, text)) return N_("by its unique ID");
    if (std::to_string(c.index) == text) return N_("by its index");
    if (!c.serial.empty() && c.serial == text) return N_("by its serial number");
    if (c.name == text) return N_("by its name");
    return "";
}

// One camera as a candidate of an ambiguous --device, in the user's
// language (composed()).
std::string candidate(const Camera& c, const std::string& how) {
    std::string s = std::to_string(c.index) + " (" + c.uniqueId;
    if (!c.node.empty()) s += ", " + c.node;
    if (!c.serial.empty()) s += ", " + message("serial %s", cameraText(c.serial, stderr).c_str()).shown;
    // A node's way is "by its node NODE".
    const std::string way = how[0] != '/' ? tr(how.c_str())
                                                                 : message("by its node %s", how.c_str()).shown;
    return s + ", " + cameraText(c.name, stderr) + ", " + way + ")";
}

}  // namespace

bool Context::chooseCamera(bool writes, Camera& out, int* exitCode) {
    listed_ = cameras();
    const auto& all = listed_;
    auto fail = [exitCode] {
        *exitCode = kFailed;
        return false;
    };
    if (!opts.device.empty()) {
        const std::string& text = opts.device;
        std::vector<std::pair<const Camera*, std::string>> found;
        if (text[0] == '/') {
            // A node, or a link to one (/dev/v4l/by-id/..., by-path/...).
            struct stat st {};
            if (stat(text.c_str(), &st) != 0) {
                error("No camera at %s: %s (see quarvel-cli list).", text.c_str(), strerror(errno));
                return fail();
            }
            found = camerasAtNode(all, text, st);
            if (found.empty()) {
                error("%s is no node of a camera of the %s backend (see quarvel-cli list).", text.c_str(),
                      all.empty() ? usb::currentBus()->name().c_str() : all.front().backend.c_str());
                return fail();
            }
        } else {
            for (const auto& c : all)
                if (std::string how = howNamed(c, text); !how.empty()) found.emplace_back(&c, how);
            // A number that names no camera, as v4l2-ctl -d reads it: /dev/videoN.
            const bool number = text.size() <= 4 && std::all_of(text.begin(), text.end(), [](char ch) {
                return std::isdigit(static_cast<unsigned char>(ch));
            });
            struct stat st {};
            if (const std::string node = "/dev/video" + text; found.empty() && number && stat(node.c_str(), &st) == 0)
                found = camerasAtNode(all, node, st);
        }
        if (found.size() == 1) {
            out = *found.front().first;
            return true;
        }
        if (found.empty()) {
            error("No camera matches \"%s\" (see quarvel-cli list).", text.c_str());
            return fail();
        }
        error(composed([&] {
            std::string list;
            for (size_t i = 0; i < found.size(); ++i)
                list += (i == 0 ? "" : i + 1 == found.size() ? _(" and ") : ", ") +
                        candidate(*found[i].first, found[i].second);
            return pluralMessage(found.size(), "\"%s\" names %zu camera: %s; choose one by its node or index.",
                                 "\"%s\" names %zu cameras: %s; choose one by its node or index.", text.c_str(),
                                 found.size(), list.c_str())
                .shown;
        }));
        return fail();
    }
    if (all.empty()) {
        error("No camera found.");
        return fail();
    }
    if (all.size() > 1 && writes) {
        error("Several cameras are attached: choose one with --device (see quarvel-cli list).");
        return fail();
    }
    out = all.front();
    return true;
}

std::shared_ptr<UVCCameraControl> Context::openChannel(const Camera& cam, int* exitCode) {
    // The channel finds its camera by location: one that another camera
    // reports too would take requests meant for either.
    for (const auto& other : listed_) {
        if (other.index == cam.index || other.locationId != cam.locationId) continue;
        error("The cameras %d and %d report the same location ID 0x%08x, so neither can be opened: plug one of them "
              "into another USB port.",
              std::min(cam.index, other.index), std::max(cam.index, other.index), cam.locationId);
        *exitCode = kFailed;
        return nullptr;
    }
    auto ch = UVCCameraControl::initWithLocationID(cam.locationId);
    if (ch->hasInterface()) return ch;
    *exitCode = kFailed;
    if (!cam.accessDenied) {
        error("The camera %s has no video control interface that can be opened.", cam.uniqueId.c_str());
    } else if (cam.backend == "libusb") {
        error("Permission denied: cannot open %s. Give the logged-in user access with a udev rule that tags the "
              "camera TAG+=\"uaccess\" (quarvel-cli built with the camera's IDs in QUARVEL_USB_IDS installs one), "
              "then unplug the camera and plug it in again.",
              cam.node.c_str());
    } else {
        error("Permission denied: cannot open %s. Add yourself to the video group (sudo usermod -aG video \"$USER\"), "
              "then log out and in again.",
              cam.node.c_str());
    }
    return nullptr;
}

namespace {

std::vector<OptionInfo> optionsOf(const CLI::App& app) {
    std::vector<OptionInfo> out;
    for (const CLI::Option* opt : app.get_options()) {
        if (opt->get_positional()) continue;
        OptionInfo o;
        for (const auto& n : opt->get_snames()) o.names.push_back("-" + n);
        for (const auto& n : opt->get_lnames()) o.names.push_back("--" + n);
        if (opt->get_expected_max() != 0) o.value = opt->get_type_name();
        out.push_back(std::move(o));
    }
    return out;
}

// What the command line asks for: a command to run, or a text to print
// instead (help, version), or a usage error already told.
struct Request {
    Runner runner;
    const HelperCommand* helper = nullptr;  // a command of a helper program
    std::string typed;  // the command as typed; empty when none
    std::string text;
    bool version = false;
    int rc = kOk;
};

Message emptyDevice() {
    return message(
        "--device needs a camera: its node, its unique ID, its index in quarvel-cli list, its serial number or its "
        "name.");
}

// The options and the command table as one CLI11 parser. Options may stand
// before or after the command; the command's own arguments are its
// positionals and options.
class CommandLine {
public:
    explicit CommandLine(Options& o) : opts_(o), app_("quarvel-cli", "quarvel-cli") {
        app_.set_help_flag();
        app_.allow_extras();
        app_.require_subcommand(0, 1);  // a second command name is an argument
        app_.add_flag("-h,--help", help_);
        app_.add_flag("--version", version_);
        device_ = app_.add_option("-d,--device", o.device)->type_name("CAMERA");
        app_.add_flag("--demo", o.demo);
        app_.add_option("--backend", o.backend)->type_name("BACKEND");
        app_.add_flag("-j,--json", o.json);
        app_.add_flag("-v,--verbose", o.verbose);
        app_.add_flag("--trace", o.trace);
        for (const auto& c : commands()) entries_.push_back(add(c));
        // The helpers' commands this program does not have itself: every
        // word after them is the helper's.
        for (const auto& h : helperCommands()) {
            if (findCommand(h.name)) continue;
            CLI::App* sub = app_.add_subcommand(h.name, h.summary);
            sub->fallthrough();
            sub->prefix_command();
            sub->set_help_flag();
            helpers_.push_back({&h, sub});
        }
        helpSub_ = app_.add_subcommand("help", "Describes a command.");
        helpSub_->fallthrough();
        helpSub_->add_option("COMMAND", helpTopic_);
    }

    // The program's own options, as its parser has them.
    std::vector<OptionInfo> options() const { return optionsOf(app_); }

    Request parse(int argc, char** argv) {
        // `--` ends the options: what follows goes to the command's arguments
        // as it stands. (Split here: CLI11 hands words after a `--` that
        // follows a command's first argument to the parent.)
        std::vector<std::string> words;
        for (int i = 1; i < argc; ++i) {
            if (!ended_ && std::strcmp(argv[i], "--") == 0) ended_ = true;
            else (ended_ ? trailing_ : words).emplace_back(argv[i]);
        }
        Request r;
        try {
            parseWords(words);
            // `quarvel-cli --demo -- list`: the command itself came after `--`.
            if (!chosen() && !helpSub_->parsed() && !trailing_.empty() && app_.remaining().empty()) {
                words.push_back(trailing_.front());
                trailing_.erase(trailing_.begin());
                app_.clear();
                parseWords(words);
            }
            if (flagWithValue(words, r)) return r;
            return interpret();
        } catch (const CLI::CallForHelp&) {
            if (flagWithValue(words, r)) return r;
            const Entry* e = chosen();
            if (e) r.typed = e->cmd->name;
            r.text = e ? commandHelp(*e->cmd) : topHelp();
            return r;
        } catch (const CLI::ParseError& err) {
            if (flagWithValue(words, r)) return r;
            r.rc = usage(r, sentenceOf(err));
            return r;
        }
    }

private:
    struct Entry {
        const Command* cmd;
        CLI::App* sub;
        Runner runner;
    };

    void parseWords(std::vector<std::string> words) {
        std::reverse(words.begin(), words.end());  // CLI11 takes them last first
        app_.parse(words);
    }

    Entry add(const Command& c) {
        CLI::App* sub = app_.add_subcommand(c.name, summaryOf(c));
        sub->fallthrough();
        sub->set_help_flag("-h,--help");
        if (c.declare) return {&c, sub, c.declare(*sub)};
        // The command reads its own arguments, as given.
        sub->prefix_command();
        return {&c, sub, [this, &c, sub](Context& cx) {
                    auto args = sub->remaining();
                    if (ended_) {
                        args.emplace_back("--");
                        args.insert(args.end(), trailing_.begin(), trailing_.end());
                    }
                    for (const auto& a : args) {
                        if (a == "--") break;
                        if (a == "-h" || a == "--help") {
                            printCommandHelp(c);
                            return static_cast<int>(kOk);
                        }
                    }
                    return c.run(cx, args);
                }};
    }

    // A usage error: the sentence, then the usage line of the command when
    // one was named.
    int usage(Request& r, const Message& sentence) {
        const Entry* e = chosen();
        if (e) r.typed = e->cmd->name;
        return e ? usageError(*e->cmd, sentence) : (error(sentence), kUsage);
    }

    // A flag given a value (`--json=0`, `--yes=1`) is refused: CLI11 would
    // read the value as the flag's, so that `--json=0` turned JSON off. Looks
    // at the program's flags and the named command's. An empty `--device=`
    // is refused here too. True when a word was, with the usage error in `r`.
    bool flagWithValue(const std::vector<std::string>& words, Request& r) {
        std::vector<CLI::App*> apps{&app_};
        if (const Entry* e = chosen()) apps.push_back(e->sub);
        for (const auto& w : words) {
            // CLI11 would take the next word as the camera.
            if (w == "--device=") {
                r.rc = usage(r, emptyDevice());
                return true;
            }
            const auto eq = w.find('=');
            if (w.rfind("--", 0) != 0 || eq == std::string::npos) continue;
            const std::string name = w.substr(2, eq - 2);
            for (CLI::App* app : apps) {
                for (const CLI::Option* opt : app->get_options()) {
                    if (opt->get_expected_max() != 0 || !opt->check_lname(name)) continue;
                    // `--json=1` asked for the document: it carries the error.
                    if (name == "json") opts_.json = true;
                    r.rc = usage(r, message("--%s takes no value.", name.c_str()));
                    return true;
                }
            }
        }
        return false;
    }

    // An option of the program or the chosen command that was given an empty
    // value (`--ms ''`, `--config ''`); null when none was.
    const CLI::Option* emptyValue(const Entry* e) const {
        for (const CLI::App* app : {static_cast<const CLI::App*>(&app_), e ? static_cast<const CLI::App*>(e->sub) : nullptr}) {
            if (!app) continue;
            for (const CLI::Option* opt : app->get_options()) {
                if (opt->get_positional() || opt->get_expected_max() == 0 || opt->count() == 0) continue;
                for (const auto& value : opt->results())
                    if (value.empty()) return opt;
            }
        }
        return nullptr;
    }

    const HelperCommand* chosenHelper() const {
        for (const auto& [h, sub] : helpers_)
            if (sub->parsed()) return h;
        return nullptr;
    }

    // The error of a command the program does not have, with the one meant
    // when it is near.
    static void unknownCommand(const std::string& typed) {
        std::vector<std::string> names{"help"};
        for (const auto& c : commands()) names.push_back(c.name);
        for (const auto& h : helperCommands()) names.push_back(h.name);
        const std::string meant = nearestWord(typed, names);
        if (meant.empty()) error("Unknown command \"%s\" (see quarvel-cli --help).", typed.c_str());
        else error("Unknown command \"%s\" (did you mean \"%s\"?).", typed.c_str(), meant.c_str());
    }

    // The long option of the program or of the command meant by a mistyped
    // --NAME[=VALUE] ("" when none is near, or for a short option).
    std::string nearestOption(const std::string& typed, const CLI::App* sub) const {
        if (typed.rfind("--", 0) != 0) return "";
        std::vector<std::string> names;
        for (const CLI::App* app : {static_cast<const CLI::App*>(&app_), sub}) {
            if (!app) continue;
            for (const auto& o : optionsOf(*app))
                for (const auto& n : o.names)
                    if (n.rfind("--", 0) == 0) names.push_back(n.substr(2));
        }
        const std::string meant = nearestWord(typed.substr(2, typed.find('=') - 2), names);
        return meant.empty() ? "" : "--" + meant;
    }

    const Entry* chosen() const {
        for (const auto& e : entries_)
            if (e.sub->parsed()) return &e;
        return nullptr;
    }

    Request interpret() {
        Request r;
        if (const HelperCommand* h = chosenHelper(); h && !version_ && !help_) {
            r.typed = h->name;
            r.helper = h;
            return r;
        }
        const Entry* e = chosen();
        if (e) r.typed = e->cmd->name;
        else if (helpSub_->parsed()) r.typed = "help";
        auto extras = app_.remaining();
        if (ended_) {
            if (e) appendArguments(*e->sub, trailing_);
            else extras.insert(extras.end(), trailing_.begin(), trailing_.end());
        }
        if (version_) {
            r.text = "quarvel-cli " QUARVEL_VERSION "\n";
            r.version = true;
        } else if (helpSub_->parsed() && !helpTopic_.empty()) {
            if (const Command* c = findCommand(helpTopic_)) r.text = commandHelp(*c);
            else if (const HelperCommand* h = findHelperCommand(helpTopic_)) r.text = helperHelp(*h);
            else if (helpTopic_ == "help") r.text = topHelp();
            else r.rc = (unknownCommand(helpTopic_), kUsage);
        } else if (help_ || helpSub_->parsed()) {
            const HelperCommand* h = chosenHelper();
            r.text = e && help_ ? commandHelp(*e->cmd) : h && help_ ? helperHelp(*h) : topHelp();
            if (h) r.typed = h->name;
        } else if (!extras.empty()) {
            const std::string& bad = extras.front();
            const std::string meant = bad[0] == '-' ? nearestOption(bad, e ? e->sub : nullptr) : "";
            if (bad[0] == '-' && e && meant == bad.substr(0, bad.find('='))) {
                // The command's own option, given before the command.
                r.rc = usageError(*e->cmd, "%s is an option of %s: give it after the command.", meant.c_str(),
                                  e->cmd->name.c_str());
            } else if (bad[0] == '-' && e) {
                r.rc = meant.empty() ? usageError(*e->cmd, "Unknown option %s.", bad.c_str())
                                     : usageError(*e->cmd, "Unknown option %s (did you mean %s?).", bad.c_str(),
                                                  meant.c_str());
            } else {
                if (bad[0] == '-' && meant.empty()) {
                    error("Unknown option %s (see quarvel-cli --help).", bad.c_str());
                } else if (bad[0] == '-') {
                    error("Unknown option %s (did you mean %s?).", bad.c_str(), meant.c_str());
                } else {
                    unknownCommand(bad);
                    if (r.typed.empty()) r.typed = bad;
                }
                logLines(Priority::Error, usageLine());
                r.rc = kUsage;
            }
        } else if (device_->count() > 0 && opts_.device.empty()) {
            r.rc = usage(r, emptyDevice());
        } else if (const CLI::Option* empty = emptyValue(e)) {
            // `--ms ''` as `--ms=''`: an option given is given a value.
            r.rc = usage(r, message("%s needs a value.", empty->get_name().c_str()));
        } else if (!e) {
            error("A command is needed (see quarvel-cli --help).");
            logLines(Priority::Error, usageLine());
            r.rc = kUsage;
        } else {
            r.runner = e->runner;
        }
        return r;
    }

    Options& opts_;
    CLI::App app_;
    CLI::Option* device_ = nullptr;
    std::vector<Entry> entries_;
    std::vector<std::pair<const HelperCommand*, CLI::App*>> helpers_;
    CLI::App* helpSub_ = nullptr;
    std::string helpTopic_;
    bool help_ = false, version_ = false;
    bool ended_ = false;
    std::vector<std::string> trailing_;
};

}  // namespace

std::vector<OptionInfo> programOptions() {
    Options o;
    return CommandLine(o).options();
}

std::vector<OptionInfo> commandOptions(const Command& cmd) {
    CLI::App app(cmd.name);
    app.set_help_flag("-h,--help");
    if (cmd.declare) cmd.declare(app);
    return optionsOf(app);
}

int run(int argc, char** argv) {
    initLanguage();
    resetErrors();
    interrupt::install();
    Context ctx{Options{}};
    // A run whose options cannot be parsed still owes its document.
    const bool json = asksForJson(argc, argv);
    CommandLine line(ctx.opts);
    Request req = line.parse(argc, argv);
    ctx.opts.json = ctx.opts.json || json;
    if (ctx.opts.json && !req.text.empty() && !req.version) {
        // The document's help is the source text: asked again, in it (a
        // request for help tells no error).
        SourceLanguage source;
        Options again;
        req.text = CommandLine(again).parse(argc, argv).text;
    }

    int rc = req.rc;
    if (req.helper) {
        // Runs the helper in this process's place; back here only without
        // it. Its help still comes from the table.
        const int err = execHelper(*req.helper, argc, argv);
        bool help = false;
        for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
            help = help || std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0;
        if (help) req.text = helperHelp(*req.helper);
        else rc = helperFailed(*req.helper, err);
    } else if (req.runner) {
        rc = startBackend(ctx.opts);
        if (rc == kOk) rc = req.runner(ctx);
    }
    if (int code = interrupt::exitCode()) {
        if (!firstError()) error("Interrupted.");
        rc = code;
    }
    // The reason of a failed write of what is printed here (the buffer is
    // gone by the final flush).
    int writeErrno = 0;
    auto wrote = [&](int result) {
        if (result == EOF && !writeErrno) writeErrno = errno;
    };
    if (!req.text.empty()) {
        if (ctx.opts.json) ctx.result[req.version ? "version" : "help"] = req.version ? QUARVEL_VERSION : req.text;
        else wrote(fputs(req.text.c_str(), stdout));
    }
    if (ctx.opts.json) wrote(puts(documentText(Document{req.typed, rc, ctx.code, std::move(ctx.result)}).c_str()));
    return finishOutput(rc, writeErrno);
}

}  // namespace quarvel::cli
