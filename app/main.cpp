// quarvel-console: the console window.
#include <QApplication>
#include <cstdio>

#include "app/console_app.h"
#include "app/console_options.h"
#include "app/custom_window.h"
#include "app/demo_camera_link.h"
#include "console/preview_recording.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quarvel-console"));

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
