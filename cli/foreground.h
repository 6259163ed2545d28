// What the commands that run in the foreground until interrupted (visca,
// gamepad) share: their running lines, and the end signals they wait for.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <string>

namespace quarvel::cli {

// One running line ("controller connected: ..."), from any thread: on
// standard output, or on standard error under --json, whose standard output
// carries the one document; when standard error is the journal, there, with
// the priority of a notice. A detail (a --verbose line: each command, each
// move) goes the same way, with the priority of debugging.
void runningLinesTo(bool json);
void printRunningLine(const std::string& line);
void printRunningDetail(const std::string& line);

// SIGINT, SIGTERM and SIGHUP, blocked for the calling thread and the threads
// it makes after this (which so never see them), until wait() takes one.
// wake() (from any thread) ends a wait too, as when a server fails. The
// destructor gives the thread its signals back.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    // Until one of them arrives; the signal, 0 when woken.
    int wait();
    void wake();

private:
    sigset_t stop_, previous_;
    pthread_t owner_;
};

}  // namespace quarvel::cli
