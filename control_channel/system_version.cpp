/*
 * Takes the kernel release from uname(2) and reads up to three dotted numbers from it; any failure
 * leaves zeros.
 */
#include "control_channel/system_version.h"

#include <sys/utsname.h>

#include <cstdio>

namespace quarvel {

SystemVersion parseSystemVersion(const char* text) {
    SystemVersion v;
    if (text) sscanf(text, "%d.%d.%d", &v.major, &v.minor, &v.patch);
    return v;
}

SystemVersion readSystemVersion() {
    struct utsname u {};
    if (uname(&u) != 0) return {};
    return parseSystemVersion(u.release);
}

}  // namespace quarvel
