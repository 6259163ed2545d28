// quarvel-console: the console window.
#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <memory>
#include <optional>

#include "app/console_app.h"
#include "app/console_language.h"
#include "app/console_options.h"
#include "app/custom_window.h"
#include "app/running_console.h"
#include "console/diagnostic_log.h"
#include "console/preview_recording.h"
#include "demo_link/demo_camera_link.h"
#include "quarvel/version.h"

int main(int argc, char** argv) {
    // The command line first: --help and --version need no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const quarvel::ConsoleCommandLine line = quarvel::parseConsoleCommandLine(arguments);
    switch (line.action) {
        case quarvel::ConsoleCommandLine::Action::Help:
        case quarvel::ConsoleCommandLine::Action::Version:
            std::fputs(line.text.toLocal8Bit().constData(), stdout);
            return 0;
        case quarvel::ConsoleCommandLine::Action::UsageError:
            std::fprintf(stderr, "quarvel-console: %s\n", line.text.toLocal8Bit().constData());
            return 2;
        case quarvel::ConsoleCommandLine::Action::Run:
            break;
    }

    // The diagnostic log (the platform log and standard output) goes to its
    // file, and to the terminal with --verbose.
    const auto log = std::make_shared<quarvel::DiagnosticLog>(quarvel::defaultDiagnosticLogPath());
    quarvel::installDiagnosticLog(log, line.options.verbose);
    quarvel::StandardOutputCapture capture(log, line.options.verbose);

    std::string error;
    if (!quarvel::applyConsoleOptions(line.options, &error)) {
        std::fprintf(stderr, "quarvel-console: %s\n", error.c_str());
        return 2;
    }

    std::optional<QApplication> made;
    {
        const quarvel::DisplayGuard guard(line.options.verbose);
        made.emplace(argc, argv);
    }
    QApplication& app = *made;
    QApplication::setApplicationName(QStringLiteral("quarvel-console"));
    QApplication::setOrganizationName(QStringLiteral("quarvel"));
    // The window's texts in the locale's language.
    quarvel::installConsoleTranslations(app);
    // The desktop entry and the installed icon (Wayland finds the icon through the entry).
    QGuiApplication::setDesktopFileName(QStringLiteral(QUARVEL_APP_ID));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(QUARVEL_APP_ID)));
    quarvel::quitOnTerminationSignals();

    // A second start on the machine's cameras brings the running console
    // forward instead of opening a second window on the same camera.
    QWidget* window = nullptr;
    std::unique_ptr<quarvel::RunningConsole> running;
    if (!quarvel::startsAlone(line.options)) {
        running = std::make_unique<quarvel::RunningConsole>(quarvel::RunningConsole::defaultPath(),
                                                            [&window] { quarvel::bringForward(window); });
        if (running->claim() == quarvel::RunningConsole::Claim::Raised) {
            std::fputs("quarvel-console: the console is already running; its window was brought forward.\n", stderr);
            return 0;
        }
    }

    // The machine's cameras, or the virtual camera alone (--demo, the sim
    // backend).
    const bool virtualCamera = quarvel::usesVirtualCamera(line.options);
    if (virtualCamera) quarvel::installDemoCameraLink();
    quarvel::media::CaptureDevices::Options devices;
    devices.system = !virtualCamera;
    devices.demo = virtualCamera;
    quarvel::ConsoleApp console = quarvel::makeConsoleApp(devices);
    window = console.window.get();
    console.window->restorePosition();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, console.window.get(),
                     [w = console.window.get()] { w->savePosition(); });
    console.window->show();
    // Recordings a crash cut short, found again.
    quarvel::recoverCutShortRecordings(*console.console);
    return app.exec();
}
