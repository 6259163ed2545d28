/*
 * Sends running lines to one stream chosen beforehand, or to the journal, which takes precedence.
 * One mutex covers both the choice and the writing, so lines from several threads stay whole. The
 * stop signals are blocked and then taken synchronously by sigwait, with SIGUSR1 reserved as the
 * wake-up.
 */
#include "cli/foreground.h"

#include <pthread.h>

#include <cstdio>
#include <mutex>

#include "cli/journal.h"

namespace quarvel::cli {

namespace {
std::mutex g_printMutex;
FILE* g_lines = stdout;
}  // namespace

void runningLinesTo(bool json) {
    std::lock_guard<std::mutex> lock(g_printMutex);
    g_lines = json ? stderr : stdout;
}

namespace {
void print(const std::string& line, Priority p) {
    std::lock_guard<std::mutex> lock(g_printMutex);
    // Under systemd the running lines are the service's log: on standard
    // error with their priority.
    if (stderrIsJournal()) {
        logLines(p, line);
        return;
    }
    fprintf(g_lines, "%s\n", line.c_str());
    fflush(g_lines);
}
}  // namespace

void printRunningLine(const std::string& line) { print(line, Priority::Notice); }
void printRunningDetail(const std::string& line) { print(line, Priority::Debug); }

StopSignals::StopSignals() {
    sigemptyset(&stop_);
    sigaddset(&stop_, SIGINT);
    sigaddset(&stop_, SIGTERM);
    sigaddset(&stop_, SIGHUP);
    sigaddset(&stop_, SIGUSR1);  // wake()
    pthread_sigmask(SIG_BLOCK, &stop_, &previous_);
    owner_ = pthread_self();
}

StopSignals::~StopSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

int StopSignals::wait() {
    int sig = 0;
    while (sigwait(&stop_, &sig) != 0) {
    }
    return sig == SIGUSR1 ? 0 : sig;
}

// Aimed at the constructing thread, so wait() belongs on that one. SIGUSR1 is blocked there, so a
// wake sent before wait() stays pending and ends the next wait at once.
void StopSignals::wake() { pthread_kill(owner_, SIGUSR1); }

}  // namespace quarvel::cli
