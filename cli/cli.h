// quarvel-cli: the camera work of the console for scripts.
//
//   quarvel-cli [OPTIONS] COMMAND [ARGS]
//
// Every command is one entry of the command table; a source file adds its
// commands with a static CommandRegistrar. The exit status is one table
// (Exit): 0 done; 1 no camera, or the camera or a file failed; 2 usage or a
// bad value; 3 refused by the camera's protocol; 129, 130 and 143 interrupted.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/i18n.h"
#include "maintenance/result.h"

namespace CLI {
class App;
}

namespace quarvel {
class UVCCameraControl;
}

namespace quarvel::cli {

enum Exit : int {
    kOk = 0,
    kFailed = 1,         // no camera, or the camera or a file failed
    kUsage = 2,          // usage or a bad value
    kRejected = 3,       // refused by the camera's protocol
    kHungUp = 129,       // SIGHUP
    kInterrupted = 130,  // SIGINT
    kTerminated = 143,   // SIGTERM
};

// The exit status of a maintenance result: the one mapping.
constexpr int exitFor(MaintResult r) {
    switch (r) {
        case MaintResult::Ok: return kOk;
        case MaintResult::Rejected: return kRejected;
        case MaintResult::Failed: return kFailed;
    }
    return kFailed;
}
constexpr int exitForCode(int32_t code) { return exitFor(maintResultOf(code)); }

struct Options {
    std::string device;   // -d/--device: a node's path, unique ID, index, serial number or name
    bool demo = false;    // --demo: the sim backend with the demo camera alone
    std::string backend;  // --backend
    bool json = false;    // -j/--json
    bool trace = false;   // --trace
    bool verbose = false; // -v/--verbose: the platform log and the protocol's lines on standard error
};

// One camera on the bus.
struct Camera {
    int index = 0;
    std::string uniqueId;
    std::string name;
    std::string backend;
    uint32_t locationId = 0;
    uint16_t vendorId = 0, productId = 0;
    std::string serial;  // its USB serial number; empty when it has none
    // The node its control requests go through ("/dev/video0"; empty when
    // the backend has none), and every node of it.
    std::string node;
    std::vector<std::string> nodes;
    // Its node would not open for want of permission (`node` is that node).
    bool accessDenied = false;
};

class Context {
public:
    explicit Context(Options o) : opts(std::move(o)) {}
    Options opts;

    // What the command found, as the "result" object of the --json document.
    nlohmann::ordered_json result = nlohmann::ordered_json::object();
    // The protocol's result code, when the command ran a maintenance step.
    std::optional<int32_t> code;

    // Every camera of the chosen backend, in enumeration order.
    std::vector<Camera> cameras();
    // The camera the command works on: --device, or the only one. `writes`
    // makes several cameras without --device an error; reads take the
    // first. --device is tried as v4l2-ctl users type it: a path (starts
    // with "/": a node, or a link to one such as /dev/v4l/by-id/...), a
    // unique ID, an index, a USB serial number, a name; a text that names
    // more than one camera is refused with them. On failure prints one
    // sentence and sets *exitCode.
    bool chooseCamera(bool writes, Camera& out, int* exitCode);
    // The chosen camera's control channel (opened by location ID; refused
    // when another camera reports the same location).
    std::shared_ptr<UVCCameraControl> openChannel(const Camera& cam, int* exitCode);

private:
    std::vector<Camera> listed_;  // what chooseCamera found
};

// A command's arguments, read by the shared parser: the runner a command's
// `declare` returns, bound to what it declared.
using Runner = std::function<int(Context&)>;

// An option as a command line takes it: its names ("-d", "--device") and
// the kind of its value, the metavariable its parser declares (CLI11's
// type_name: "CAMERA", "FILE", "DIRECTORY", "BACKEND", "MS", ...); "" for a
// flag.
struct OptionInfo {
    std::vector<std::string> names;
    std::string value;
    bool operator==(const OptionInfo&) const = default;
};

// What the words after a command are, for the shells' completions. A kind
// is "READABLE" (a control `get` reads), "WRITABLE" (a control `set`
// writes), "PRESET", "FILE", "DIRECTORY" or "COMMAND"; "" is any word.
struct CommandWords {
    // The first word is one of these actions, and the word after it of the
    // action's kind (preset save N). Empty: the first word is of `first`.
    // Once an action is typed, only the command's options it names are
    // offered (the command refuses the others with it).
    struct Action {
        std::string name;
        std::string next = {};
        std::vector<std::string> options = {};
    };
    std::vector<Action> actions = {};
    std::string first = {};
};

struct Command {
    std::string name;
    std::string usage;  // the arguments after the name
    std::string help;   // one paragraph
    // Commands that read their own arguments get them here as given.
    std::function<int(Context&, const std::vector<std::string>& args)> run;
    // One line for the command list; empty: the first sentence of `help`.
    std::string summary = {};
    // Commands whose arguments the shared parser reads: declares them on the
    // command's parser and returns the runner bound to them (then `run` is
    // not used).
    std::function<Runner(CLI::App&)> declare = {};
    // Its words, as the completions offer them.
    CommandWords words = {};
};

// The `declare` of a command whose arguments are plain words: they reach
// `run` as given after the command's options are taken out.
std::function<Runner(CLI::App&)> wordArguments(
    std::function<int(Context&, const std::vector<std::string>& words)> run);

struct CommandRegistrar {
    explicit CommandRegistrar(Command c);
};
const std::vector<Command>& commands();
const Command* findCommand(const std::string& name);
// The line the command list shows for a command.
std::string summaryOf(const Command& cmd);
void printCommandHelp(const Command& cmd, FILE* f = stdout);

// The options of the program itself (before or after the command) and those
// a command declares, from their parsers.
std::vector<OptionInfo> programOptions();
std::vector<OptionInfo> commandOptions(const Command& cmd);

// Messages: one sentence a line on standard error, translated
// (cli/i18n.h); the first error of a run, as written, is the --json
// document's "error". The forms with a format translate it; those with a
// Message take a sentence made already.
void error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void error(const Message& m);
void warning(const Message& m);
void notice(const Message& m);
// A warning: one sentence on standard error after "warning: "; the run still
// succeeds, and the --json document's "error" stays null.
void warning(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// A notice: one sentence on standard error after the prefix, for what the
// user asked to be told (--verbose); the run's result is not touched.
void notice(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// While one lives (on the thread that runs the command), error sentences are
// kept in it instead of told: for a step whose failure a command takes for
// "nothing to do" (no camera there). The errors of a usage line are told.
class HeldErrors {
public:
    HeldErrors();
    ~HeldErrors();
    HeldErrors(const HeldErrors&) = delete;
    HeldErrors& operator=(const HeldErrors&) = delete;
    const std::string& text() const { return text_; }
    void hold(const std::string& sentence);

private:
    std::string text_;
    HeldErrors* previous_;
};
// The command's usage error: the sentence, then the usage line. Returns kUsage.
int usageError(const Command& cmd, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int usageError(const Command& cmd, const Message& m);

// Parses the options and runs the command; the exit status. Under --json
// standard output carries exactly one document, whatever happens.
int run(int argc, char** argv);

// The number rules of every value a script types (cli/parse.h).
bool parseInt(std::string_view text, int64_t min, int64_t max, int64_t& out);
// JSON text of a string, for commands that print their own (bytes that are
// not UTF-8 as the text \xHH).
std::string jsonString(const std::string& s);

}  // namespace quarvel::cli
