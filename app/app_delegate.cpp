/*
 * Copies the delegate's last-window answer into the application once and connects the
 * application's aboutToQuit to it.
 */
#include "app/app_delegate.h"

#include <QGuiApplication>

namespace quarvel {

void AppDelegate::attach(QGuiApplication& app) {
    app.setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
    connect(&app, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
}

}  // namespace quarvel
