// Message lines of the maintenance protocol. Every line goes to the status
// sink (ReportStatus: the console shows it, a CLI may redraw a progress line
// from it) and the same text to the standard-output echo. A line holds at most
// 255 characters; progress lines carry no newline.
#pragma once

#include <functional>
#include <string>

namespace quarvel {

constexpr size_t kStatusLineMax = 255;

using StatusSink = std::function<void(const std::string& line)>;

// Replaces the sink behind ReportStatus (null: lines go nowhere but the
// echo). Returns the previous sink. Callable from any thread.
StatusSink setStatusSink(StatusSink sink);
// Replaces the standard-output echo (null: standard output itself). Returns
// the previous echo.
StatusSink setStatusEcho(StatusSink echo);

// Hands one message line to the status sink.
void ReportStatus(const std::string& line);

// Formats a message line and shortens it to kStatusLineMax characters.
std::string formatLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Formats a message line as formatLine does, reports it and echoes it.
void reportLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Reports a line made already and echoes it.
void reportText(const std::string& line);
// Writes a text to the standard-output echo only.
void echoText(const std::string& text);

// Cuts a line to at most `max` bytes without splitting a UTF-8 character (a
// byte of no valid character is one of its own); a line that ended in a
// newline still does.
std::string shortenLine(std::string line, size_t max = kStatusLineMax);

}  // namespace quarvel
