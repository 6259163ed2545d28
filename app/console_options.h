// The command line of quarvel-console.
//
//   quarvel-console [--demo] [--backend libusb|v4l2|sim] [--trace] [--help]
#pragma once

#include <string>
#include <vector>

namespace quarvel {

struct ConsoleOptions {
    bool demo = false;     // the demo camera alone on the sim backend
    std::string backend;   // empty: QUARVEL_BACKEND, else v4l2
    bool trace = false;    // every control request on standard error
    bool help = false;
};

// Parses the program's own arguments (Qt's, such as -platform, are taken out
// by the application object first). On a usage error returns false with one
// sentence in *error.
bool parseConsoleOptions(const std::vector<std::string>& args, ConsoleOptions& out, std::string* error);

// The text --help prints.
const char* consoleUsage();

// Chooses the bus and the trace from the options. False (with *error) when
// the backend is unknown or --demo meets another backend.
bool applyConsoleOptions(const ConsoleOptions& options, std::string* error);

}  // namespace quarvel
