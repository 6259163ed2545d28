// The operating system's version, read once at start-up into g_nSysVerMajor
// (and its two companions, for the console).
#pragma once

#include <cstdint>

namespace quarvel {

struct SystemVersion {
    int32_t major = 0, minor = 0, patch = 0;
};

// The kernel release from uname(2), parsed as "%d.%d.%d" (fields that do not
// parse stay 0). No shell is involved.
SystemVersion readSystemVersion();
SystemVersion parseSystemVersion(const char* text);

}  // namespace quarvel
