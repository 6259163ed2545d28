#include "app/console_app.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>

#include "app/app_delegate.h"
#include "app/custom_window.h"
#include "console/adv_preview.h"
#include "console/console_devices.h"
#include "console/console_fonts.h"
#include "console/file_panels.h"
#include "console/my_view_controller.h"
#include "console/show_alert.h"

namespace quarvel {

namespace {

int g_signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    const char byte = 1;
    // Only async-signal-safe calls here: the event loop does the rest.
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

}  // namespace

void quitOnTerminationSignals() {
    if (g_signalPipe[0] >= 0) return;
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_signalPipe[0] = g_signalPipe[1] = -1;
        return;
    }
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char drain[16];
        while (::read(g_signalPipe[0], drain, sizeof drain) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

ConsoleApp makeConsoleApp(std::optional<media::CaptureDevices::Options> devices) {
    ConsoleApp app;
    if (devices) {
        app.captureDevices = std::make_unique<media::CaptureDevices>(*devices);
        app.deviceSource = std::make_unique<MediaDeviceSource>(*app.captureDevices);
        setCaptureDeviceSource(app.deviceSource.get());
    }
    // The advanced page's own preview finds its camera among the console's
    // devices, whichever source is installed when it opens.
    installAdvPreviewSessions([](const std::string& uniqueId) -> std::optional<media::CaptureDevice> {
        ConsoleDeviceSource* source = consoleDeviceSource();
        if (!source) return std::nullopt;
        return source->captureDevice(QString::fromStdString(uniqueId));
    });
    installConsoleFontSubstitutions();
    routePageAlertsToShowAlert();
    routePagePanelsToConsole();
    app.delegate = std::make_unique<AppDelegate>();
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) app.delegate->attach(*gui);
    app.window = std::make_unique<CustomWindow>();
    app.console = new MyViewController(app.window.get());
    app.console->loadViewIfNeeded();
    app.window->setContentView(app.console);
    app.delegate->applicationDidFinishLaunching();
    return app;
}

}  // namespace quarvel
