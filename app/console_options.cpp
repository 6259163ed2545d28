/*
 * Turns the program's arguments into a ConsoleCommandLine, then turns its options into
 * process-wide settings. Parsing changes nothing outside its result and needs no application
 * object. startsAlone and usesVirtualCamera answer from the options together with QUARVEL_BACKEND,
 * which they read afresh on each call. applyConsoleOptions is the step with effects: it picks the
 * camera bus, then sets tracing and the demo audio.
 */
#include "app/console_options.h"

#include <QCommandLineParser>
#include <cstdlib>

#include "camera_sim/demo_faults.h"
#include "camera_sim/sim_bus.h"
#include "console/my_view_controller.h"
#include "console/volume.h"
#include "usb/platform.h"

namespace quarvel {

namespace {

// Qt's own options, read by the application object later: the ones that
// take a value, and the switches.
constexpr const char* kQtValueOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                           "qwindowgeometry", "geometry", "qwindowtitle", "title",
                                           "qwindowicon", "icon", "session", "display", "name", "style",
                                           "stylesheet", "qmljsdebugger"};
// These take no value. An option that does take one must go in the list above, or its value is
// left as a positional argument and the command line is refused.
constexpr const char* kQtSwitches[] = {"reverse", "widgetcount", "sync", "nograb", "dograb", "testability"};

}  // namespace

// Written by hand, since the parser's options carry no descriptions: a new option needs its line
// here too. The text is converted with fromLatin1, so it must stay within Latin-1.
const char* consoleUsage() {
    return "usage: quarvel-console [--demo] [--backend libusb|v4l2|sim] [--trace] [-v|--verbose]\n"
           "       quarvel-console -h|--help|--version\n"
           "\n"
           "The QUARVEL Webcam Console: live picture, snapshots and recordings, picture\n"
           "settings, pan, tilt and zoom, speaker and microphone volume, device report and\n"
           "firmware upgrade of a QUARVEL camera.\n"
           "\n"
           "  --demo                  the demo camera alone (no real camera is touched);\n"
           "                          QUARVEL_DEMO_FAULTS names faults it is to show\n"
           "  --backend B             how cameras are reached: v4l2 (default), libusb or sim;\n"
           "                          QUARVEL_BACKEND sets the default\n"
           "  --trace                 every camera control request on standard error\n"
           "  -v, --verbose           the diagnostic log on the terminal too (it is always\n"
           "                          kept in $XDG_STATE_HOME/quarvel/quarvel-console.log)\n"
           "  -h, --help              this text\n"
           "  --version               the program's version\n"
           "\n"
           "Qt's own options (-platform NAME, -style NAME, ...) are accepted as well.\n";
}

// The first case that matches decides: a parse error, a stray argument, help, version, then a
// normal run. So "--help extra" is a usage error, and --help with --version prints the help.
ConsoleCommandLine parseConsoleCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // "-platform xcb" is one option, as the application object reads it.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption demo(QStringLiteral("demo"));
    // The third argument, a value name, is what makes an option take a value; the others declared
    // here are plain switches.
    const QCommandLineOption backend(QStringLiteral("backend"), QString(), QStringLiteral("name"));
    const QCommandLineOption trace(QStringLiteral("trace"));
    // The whole word after a single dash is looked up as one name, so -v is found but -vh is not
    // split into two switches and is refused.
    const QCommandLineOption verbose(QStringList{QStringLiteral("v"), QStringLiteral("verbose")});
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    parser.addOptions({demo, backend, trace, verbose, help, version});
    for (const char* name : kQtValueOptions) {
        QCommandLineOption qt(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        // Registered only so that the parser accepts it; its value is not read here.
        parser.addOption(qt);
    }
    for (const char* name : kQtSwitches) {
        QCommandLineOption qt(QString::fromLatin1(name));
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qt);
    }

    ConsoleCommandLine out;
    // parse() only reports failure, where process() would print the message and end the program
    // itself.
    if (!parser.parse(arguments)) {
        out.action = ConsoleCommandLine::Action::UsageError;
        out.text = parser.errorText() + QStringLiteral(" (see --help)");
        return out;
    }
    if (!parser.positionalArguments().isEmpty()) {
        out.action = ConsoleCommandLine::Action::UsageError;
        out.text = QStringLiteral("unexpected argument '%1' (see --help)").arg(parser.positionalArguments().first());
        return out;
    }
    if (parser.isSet(help)) {
        out.action = ConsoleCommandLine::Action::Help;
        out.text = QString::fromLatin1(consoleUsage());
        return out;
    }
    if (parser.isSet(version)) {
        out.action = ConsoleCommandLine::Action::Version;
        out.text = QStringLiteral("quarvel-console %1\n").arg(QLatin1String(kConsoleVersion));
        return out;
    }
    out.options.demo = parser.isSet(demo);
    out.options.trace = parser.isSet(trace);
    out.options.verbose = parser.isSet(verbose);
    // When --backend is repeated, the last value counts. The name is not checked until
    // applyConsoleOptions.
    if (parser.isSet(backend)) out.options.backend = parser.value(backend).toStdString();
    return out;
}

namespace {
// The option wins over the environment: --backend libusb with QUARVEL_BACKEND=sim gives "libusb".
// An empty result means that neither names a backend; the null check is needed because a
// std::string cannot be built from a null pointer.
std::string backendNamed(const ConsoleOptions& o) {
    if (!o.backend.empty()) return o.backend;
    const char* env = std::getenv("QUARVEL_BACKEND");
    return env ? env : "";
}
}  // namespace

// Naming a backend is enough, even v4l2, the default.
bool startsAlone(const ConsoleOptions& o) { return o.demo || !backendNamed(o).empty(); }

bool usesVirtualCamera(const ConsoleOptions& o) { return o.demo || backendNamed(o) == "sim"; }

bool applyConsoleOptions(const ConsoleOptions& o, std::string* error) {
    sim::provideDemoBus();
    // Only the option can conflict. --demo with --backend sim is accepted, and --demo with
    // QUARVEL_BACKEND=v4l2 still runs the sim backend, since the variable is not consulted here.
    if (o.demo && !o.backend.empty() && o.backend != "sim") {
        if (error) *error = "--demo runs the sim backend alone; it cannot be combined with --backend " + o.backend + ".";
        return false;
    }
    if (o.demo) {
        usb::setBus(usb::makeBackend("sim"));
        // Faults only ever reach the demo camera.
        const char* faults = std::getenv("QUARVEL_DEMO_FAULTS");
        std::string why;
        // An unset or empty variable asks for no faults. The reason goes into a local string
        // first, because the caller may pass a null error pointer.
        if (faults && *faults && !sim::applyDemoFaults(faults, &why)) {
            if (error) *error = "QUARVEL_DEMO_FAULTS: " + why;
            return false;
        }
    } else if (!usb::selectBackend(o.backend)) {
        if (error) *error = "unknown backend " + o.backend + " (v4l2, libusb or sim).";
        return false;
    }
    // Reached only once a bus is chosen; the failing paths above return with tracing and audio not
    // yet set.
    usb::setTracing(o.trace);
    // The virtual camera's speaker and microphone are its own.
    useDemoAudio(usesVirtualCamera(o));
    return true;
}

}  // namespace quarvel
