// The console at rest: the window shown with no camera, the pad worker and the
// upgrade worker both waiting. Measures the process's CPU time over a few
// seconds of the event loop, against the wall time that passed.
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "app/console_app.h"
#include "diagnostics/log.h"

namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

void runEventLoop(int ms) {
    QTimer::singleShot(ms, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    quarvel::setLogSink([](const std::string&) {});
    quarvel::ConsoleApp console = quarvel::makeConsoleApp();
    console.window->show();
    runEventLoop(1000);  // start-up and the first paints settle

    const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
    QElapsedTimer wall;
    wall.start();
    const double before = cpuSeconds();
    runEventLoop(seconds * 1000);
    const double cpu = cpuSeconds() - before;
    const double elapsed = wall.elapsed() / 1000.0;
    std::printf("console idle: %.3f ms CPU over %.2f s wall = %.3f%% of one core\n", cpu * 1000, elapsed,
                100.0 * cpu / elapsed);
    return 0;
}
