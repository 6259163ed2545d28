// The application's delegate: the program ends when its window closes.
#pragma once

#include <QObject>

class QGuiApplication;

namespace quarvel {

class AppDelegate : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void applicationDidFinishLaunching() {}
    void applicationWillTerminate() {}
    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }

    // Makes the application follow the delegate's answers.
    void attach(QGuiApplication& app);
};

}  // namespace quarvel
