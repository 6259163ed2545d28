#include "app/console_options.h"

#include "console/volume.h"
#include "usb/platform.h"

namespace quarvel {

const char* consoleUsage() {
    return "usage: quarvel-console [--demo] [--backend libusb|v4l2|sim] [--trace] [--help]\n"
           "\n"
           "The QUARVEL Webcam Console: live picture, snapshots and recordings, picture\n"
           "settings, pan, tilt and zoom, speaker and microphone volume, device report and\n"
           "firmware upgrade of a QUARVEL camera.\n"
           "\n"
           "  --demo                  the demo camera alone (no real camera is touched)\n"
           "  --backend B             how cameras are reached: v4l2 (default), libusb or sim;\n"
           "                          QUARVEL_BACKEND sets the default\n"
           "  --trace                 every camera control request on standard error\n"
           "  --help                  this text\n";
}

bool parseConsoleOptions(const std::vector<std::string>& args, ConsoleOptions& out, std::string* error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--demo") {
            out.demo = true;
        } else if (a == "--trace") {
            out.trace = true;
        } else if (a == "--help" || a == "-h") {
            out.help = true;
        } else if (a == "--backend") {
            if (i + 1 >= args.size()) {
                if (error) *error = "--backend needs a name: v4l2, libusb or sim.";
                return false;
            }
            out.backend = args[++i];
        } else if (a.rfind("--backend=", 0) == 0) {
            out.backend = a.substr(10);
        } else {
            if (error) *error = "unknown option " + a + " (see --help).";
            return false;
        }
    }
    return true;
}

bool applyConsoleOptions(const ConsoleOptions& o, std::string* error) {
    if (o.demo && !o.backend.empty() && o.backend != "sim") {
        if (error) *error = "--demo runs the sim backend alone; it cannot be combined with --backend " + o.backend + ".";
        return false;
    }
    if (o.demo) {
        usb::setBus(usb::makeBackend("sim"));
    } else if (!usb::selectBackend(o.backend)) {
        if (error) *error = "unknown backend " + o.backend + " (v4l2, libusb or sim).";
        return false;
    }
    usb::setTracing(o.trace);
    useDemoAudio(o.demo);
    return true;
}

}  // namespace quarvel
