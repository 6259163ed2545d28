// quarvel-cli: the camera work of the console for scripts.
//
//   quarvel-cli [--device ID|NAME|INDEX] [--demo] [--backend B] [--json] [--trace] COMMAND [ARGS]
//
// Every command is one entry of the command table; a source file adds its
// commands with a static CommandRegistrar. Exit status: 0 success, 1 a camera
// request failed or no such camera, 2 usage, 3 input the protocol rejected.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "usb/platform.h"

namespace quarvel {
class UVCCameraControl;
}

namespace quarvel::cli {

enum Exit : int { kOk = 0, kFailed = 1, kUsage = 2, kRejected = 3 };

struct Options {
    std::string device;   // --device: unique ID, name or index
    bool demo = false;    // --demo: the sim backend with the demo camera alone
    std::string backend;  // --backend
    bool json = false;
    bool trace = false;
};

// One camera on the bus.
struct Camera {
    int index = 0;
    std::string uniqueId;
    std::string name;
    std::string backend;
    uint32_t locationId = 0;
    uint16_t vendorId = 0, productId = 0;
};

class Context {
public:
    explicit Context(Options o) : opts(std::move(o)) {}
    Options opts;

    // Every camera of the chosen backend, in enumeration order.
    std::vector<Camera> cameras();
    // The camera the command works on: --device, or the only one. `writes`
    // makes several cameras without --device a usage error; reads take the
    // first. On failure prints one sentence and sets *exitCode.
    bool chooseCamera(bool writes, Camera& out, int* exitCode);
    // The chosen camera's control channel (opened by location ID).
    std::shared_ptr<UVCCameraControl> openChannel(const Camera& cam, int* exitCode);
};

struct Command {
    std::string name;
    std::string usage;  // the arguments after the name
    std::string help;   // one paragraph
    std::function<int(Context&, const std::vector<std::string>& args)> run;
};

struct CommandRegistrar {
    explicit CommandRegistrar(Command c);
};
const std::vector<Command>& commands();

// Messages: one sentence a line on standard error.
void error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The command's usage error: the sentence, then the usage line. Returns kUsage.
int usageError(const Command& cmd, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
const Command* findCommand(const std::string& name);
void printCommandHelp(const Command& cmd);

// Parses the options and runs the command; the exit status.
int run(int argc, char** argv);

// JSON text of a string.
std::string jsonString(const std::string& s);
// Integer arguments; false when the text is not a whole number in range.
bool parseInt(const std::string& text, int64_t min, int64_t max, int64_t& out);

}  // namespace quarvel::cli
