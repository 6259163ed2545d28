// What the console's window tests share: the console window shown offscreen
// and its platform log read back line by line.
#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

#include "app/console_app.h"
#include "console/my_view_controller.h"
#include "diagnostics/log.h"

namespace quarvel {

class ConsoleTest : public QObject {
protected:
    // Brings the console up and shows its window; false when it was not exposed.
    bool openConsole() {
        setLogSink([this](const std::string& l) { log.push_back(l); });
        app = makeConsoleApp();
        c = app.console;
        app.window->show();
        return QTest::qWaitForWindowExposed(app.window.get());
    }
    void closeConsole() {
        app = ConsoleApp();
        c = nullptr;
        setLogSink(nullptr);
    }
    // Shows every tab once, so that each page has been laid out at its final size.
    void visitTabs() const {
        for (int i = c->m_tabs()->count() - 1; i >= 0; --i) c->m_tabs()->setCurrentIndex(i);
        QCoreApplication::processEvents();
    }
    bool logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

    ConsoleApp app;
    MyViewController* c = nullptr;
    std::vector<std::string> log;
};

}  // namespace quarvel
