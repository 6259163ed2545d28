// The platform log: standard error, one line per message, its text as given.
// Tests replace the sink to read the lines back.
#pragma once

#include <functional>
#include <string>

namespace quarvel {

// printf-style; the text is written as one line (a trailing newline of the
// text is not doubled).
void platformLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

using LogSink = std::function<void(const std::string& line)>;
// Replaces the sink; null restores standard error. Returns the previous sink.
LogSink setLogSink(LogSink sink);

}  // namespace quarvel
