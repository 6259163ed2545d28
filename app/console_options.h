// The command line of quarvel-console.
//
//   quarvel-console [--demo] [--backend libusb|v4l2|sim] [--trace] [-v|--verbose]
//   quarvel-console -h|--help|--version
//
// It is read before the application object exists, so that --help and
// --version work without a display. Qt's own options (-platform NAME,
// -style NAME, ...) are accepted and left to the application object.
#pragma once

#include <QString>
#include <QStringList>
#include <string>

namespace quarvel {

struct ConsoleOptions {
    bool demo = false;     // the demo camera alone on the sim backend
    std::string backend;   // empty: QUARVEL_BACKEND, else v4l2
    bool trace = false;    // every control request on standard error
    bool verbose = false;  // the diagnostic log on the terminal too
};

struct ConsoleCommandLine {
    enum class Action {
        Run,         // start the window with `options`
        Help,        // print `text` (the usage) and end with 0
        Version,     // print `text` ("quarvel-console 1.0.0.0") and end with 0
        UsageError,  // print `text` (one sentence) on standard error and end with 2
    };
    Action action = Action::Run;
    ConsoleOptions options;
    QString text;
};

// Reads the program's arguments as main() gets them (the first is the
// program). Needs no application object.
ConsoleCommandLine parseConsoleCommandLine(const QStringList& arguments);

// The text --help prints.
const char* consoleUsage();

// A run that names how it reaches cameras (--demo, --backend,
// QUARVEL_BACKEND) starts alone: it never brings a running console forward
// instead, nor is brought forward by a later start.
bool startsAlone(const ConsoleOptions& options);
// The run's cameras are the virtual camera alone: --demo, or the sim
// backend (named by --backend or QUARVEL_BACKEND), which lists it as
// quarvel-cli --backend sim does.
bool usesVirtualCamera(const ConsoleOptions& options);

// Chooses the bus and the trace from the options; under --demo also applies
// the demo camera's faults named in QUARVEL_DEMO_FAULTS. False (with one
// sentence in *error) when the backend is unknown, --demo meets another
// backend, or a fault is not understood.
bool applyConsoleOptions(const ConsoleOptions& options, std::string* error);

}  // namespace quarvel
