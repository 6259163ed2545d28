// The console's idle cost: the CPU time its two workers ("Query-connect",
// the pad, and "Thread-AutoUpgrade") use while nothing is pressed and no
// upgrade is asked for, per second of wall time. Both wait on a condition, so
// the figure is about zero.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "app/console_app.h"

namespace {

// CPU time (user + system, in clock ticks) of this process's threads by name.
std::map<std::string, long> threadTicks() {
    std::map<std::string, long> ticks;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        const int open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open) continue;
        const std::string name = line.mid(open + 1, close - open - 1).toStdString();
        // After the name: state, then fields 4.. ; utime and stime are 14 and 15.
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 13) continue;
        ticks[name] += fields[11].toLong() + fields[12].toLong();
    }
    return ticks;
}

// The workers' names as the system keeps them (at most 15 bytes).
const std::string kPad = "Query-connect";
const std::string kUpgrade = std::string("Thread-AutoUpgrade").substr(0, quarvel::kThreadNameMax);

void BM_ConsoleIdleWorkers(benchmark::State& state) {
    quarvel::ConsoleApp app = quarvel::makeConsoleApp();
    const double tickMs = 1000.0 / double(sysconf(_SC_CLK_TCK));
    double pad = 0, upgrade = 0, seconds = 0;
    for (auto _ : state) {
        const auto before = threadTicks();
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const auto after = threadTicks();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        pad += double(after.at(kPad) - before.at(kPad)) * tickMs;
        upgrade += double(after.at(kUpgrade) - before.at(kUpgrade)) * tickMs;
    }
    state.counters["pad_cpu_ms_per_s"] = pad / seconds;
    state.counters["upgrade_cpu_ms_per_s"] = upgrade / seconds;
}
BENCHMARK(BM_ConsoleIdleWorkers)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qt(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
