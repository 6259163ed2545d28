/*
 * Formats each message into a fixed buffer, cutting it at 1023 bytes, and passes it to the current
 * sink or standard error.
 */
#include "diagnostics/log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace quarvel {

namespace {
std::mutex g_logMutex;
LogSink g_logSink;
}  // namespace

void platformLog(const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    std::string line(buf);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    // Held while the sink runs, so a sink must not call platformLog or setLogSink itself.
    std::lock_guard<std::mutex> lock(g_logMutex);
    if (g_logSink) {
        g_logSink(line);
    } else {
        fprintf(stderr, "%s\n", line.c_str());
    }
}

LogSink setLogSink(LogSink sink) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    LogSink old = std::move(g_logSink);
    g_logSink = std::move(sink);
    return old;
}

}  // namespace quarvel
