#include "app/console_app.h"

#include <QApplication>

#include "app/app_delegate.h"
#include "app/custom_window.h"
#include "console/adv_preview.h"
#include "console/console_devices.h"
#include "console/console_fonts.h"
#include "console/my_view_controller.h"
#include "console/show_alert.h"

namespace quarvel {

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
