#include "maintenance/status.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <utility>

#include "maintenance/utf8.h"

namespace quarvel {

namespace {

std::mutex g_statusMutex;
StatusSink g_sink;
StatusSink g_echo;

StatusSink currentEcho() {
    std::lock_guard<std::mutex> lock(g_statusMutex);
    return g_echo;
}

}  // namespace

StatusSink setStatusSink(StatusSink sink) {
    std::lock_guard<std::mutex> lock(g_statusMutex);
    return std::exchange(g_sink, std::move(sink));
}

StatusSink setStatusEcho(StatusSink echo) {
    std::lock_guard<std::mutex> lock(g_statusMutex);
    return std::exchange(g_echo, std::move(echo));
}

void ReportStatus(const std::string& line) {
    StatusSink sink;
    {
        std::lock_guard<std::mutex> lock(g_statusMutex);
        sink = g_sink;
    }
    if (sink) sink(line);
}

void echoText(const std::string& text) {
    if (auto echo = currentEcho()) {
        echo(text);
        return;
    }
    fwrite(text.data(), 1, text.size(), stdout);
    fflush(stdout);  // progress lines have no newline to flush them
}

std::string shortenLine(std::string line, size_t max) {
    if (line.size() <= max || max == 0) return line;
    const bool newline = line.back() == '\n';
    line.resize(utf8Cut(line, newline ? max - 1 : max));
    if (newline) line += '\n';
    return line;
}

namespace {

std::string vformatLine(const char* fmt, va_list ap) {
    char small[kStatusLineMax + 1];
    va_list again;
    va_copy(again, ap);
    int n = vsnprintf(small, sizeof small, fmt, ap);
    std::string line;
    if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
        line.assign(small, static_cast<size_t>(n));
    } else if (n >= 0) {
        line.resize(static_cast<size_t>(n) + 1);
        vsnprintf(line.data(), line.size(), fmt, again);
        line.resize(static_cast<size_t>(n));
        line = shortenLine(std::move(line));
    }
    va_end(again);
    return line;
}

}  // namespace

std::string formatLine(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string line = vformatLine(fmt, ap);
    va_end(ap);
    return line;
}

void reportText(const std::string& text) {
    if (text.empty()) return;
    const std::string line = shortenLine(text);
    ReportStatus(line);
    echoText(line);
}

void reportLine(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string line = vformatLine(fmt, ap);
    va_end(ap);
    reportText(line);
}

}  // namespace quarvel
