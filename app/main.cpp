// quarvel-console: the console window.
#include <QApplication>
#include <QIcon>
#include <cstdio>

#include "app/console_app.h"
#include "app/console_options.h"
#include "app/custom_window.h"
#include "app/demo_camera_link.h"
#include "console/preview_recording.h"
#include "quarvel/version.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quarvel-console"));
    // The desktop entry and the installed icon (Wayland finds the icon through the entry).
    QGuiApplication::setDesktopFileName(QStringLiteral(QUARVEL_APP_ID));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(QUARVEL_APP_ID)));

    std::vector<std::string> args;
    const QStringList qtArgs = QApplication::arguments();
    for (qsizetype i = 1; i < qtArgs.size(); ++i) args.push_back(qtArgs[i].toStdString());

    quarvel::ConsoleOptions options;
    std::string error;
    if (!quarvel::parseConsoleOptions(args, options, &error)) {
        std::fprintf(stderr, "quarvel-console: %s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(quarvel::consoleUsage(), stdout);
        return 0;
    }
    if (!quarvel::applyConsoleOptions(options, &error)) {
        std::fprintf(stderr, "quarvel-console: %s\n", error.c_str());
        return 2;
    }

    // The machine's cameras, or the demo camera alone.
    if (options.demo) quarvel::installDemoCameraLink();
    quarvel::media::CaptureDevices::Options devices;
    devices.system = !options.demo;
    devices.demo = options.demo;
    quarvel::ConsoleApp console = quarvel::makeConsoleApp(devices);
    console.window->show();
    // Recordings a crash cut short, found again.
    quarvel::recoverCutShortRecordings(*console.console);
    return app.exec();
}
