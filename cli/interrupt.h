// SIGINT, SIGTERM and SIGHUP for a program that drives a motorised camera: the
// first one is noted and the command ends at its next safe point (a moving
// lens is stopped first); a second one ends the process at once, except
// while the camera is being written, when every interrupt waits until the
// camera has finished.
#pragma once

#include <chrono>
#include <string>

namespace quarvel::cli::interrupt {

// Installs the handlers (once per process) and forgets any earlier signal.
void install();

// The signal received (SIGINT, SIGTERM, SIGHUP), 0 when none.
int pending();
// The exit status it asks for: 130 for SIGINT, 143 for SIGTERM, 129 for
// SIGHUP; 0 when none.
int exitCode();

// Sleeps for `d`, or until a signal arrives; true when one did.
bool sleepFor(std::chrono::milliseconds d);

// Waits until `fd` can be read or a signal arrives; true when readable.
bool waitReadable(int fd);

// While one lives, interrupts are deferred: the first prints `notice` (one
// line on standard error) and the process carries on; later ones are
// ignored. The program ends after the camera has finished.
class Deferred {
public:
    explicit Deferred(const std::string& notice);
    ~Deferred();
    Deferred(const Deferred&) = delete;
    Deferred& operator=(const Deferred&) = delete;
};

}  // namespace quarvel::cli::interrupt
