#include "app/console_app.h"

#include <QApplication>

#include "app/app_delegate.h"
#include "app/custom_window.h"
#include "console/console_fonts.h"
#include "console/my_view_controller.h"
#include "console/show_alert.h"

namespace quarvel {

ConsoleApp makeConsoleApp() {
    ConsoleApp app;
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
