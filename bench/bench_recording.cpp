// Memory across recordings: the console on the demo camera records and
// stops again and again (the record button, as a user presses it), and the
// process's resident size is read after each cycle. A recording branch that
// leaves something behind shows as growth from cycle to cycle.
//
//   bench_recording [--cycles N] [--seconds S] [--max-growth-mb M] [--max-slope-mb M]
//
// Prints the resident size at cycle 10 and at the last cycle (50 by default,
// 5 s each) and their difference. The allocator's caches make single
// readings jump by a megabyte or two; the settled size (the least of the
// three cycles up to one) shows what stays, and the slope (the median growth
// per cycle between any two cycles from the fifth on) what each cycle leaves. With
// --max-growth-mb it fails when the settled size grew by more from cycle 10
// to the last; with --max-slope-mb when each cycle leaves more (a short run's
// check: a branch left behind costs about a megabyte a cycle).
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <functional>
#include <vector>

#include "app/console_app.h"
#include "bench/event_loop.h"
#include "app/demo_camera_link.h"
#include "camera_sim/sim_bus.h"
#include "console/my_view_controller.h"
#include "console/preview_recording.h"
#include "usb/log.h"
#include "usb/platform.h"

namespace {

using quarvel::bench::spin;
using quarvel::bench::waitFor;

double residentMb() {
    malloc_trim(0);  // what the allocator keeps free is not held by anyone
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int cycles = 50, seconds = 5;
    double maxGrowth = -1, maxSlope = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--cycles")) cycles = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seconds")) seconds = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--max-growth-mb")) maxGrowth = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--max-slope-mb")) maxSlope = std::atof(argv[i + 1]);
    }
    if (cycles < 1 || seconds < 1) {
        std::fprintf(stderr,
                     "usage: bench_recording [--cycles N] [--seconds S] [--max-growth-mb M] [--max-slope-mb M]\n");
        return 2;
    }
    QTemporaryDir dir;
    qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8());
    QApplication app(argc, argv);
    quarvel::setLogSink([](const std::string&) {});
    quarvel::installDemoCameraLink();
    quarvel::usb::setBus(quarvel::sim::demoBus());
    const QString target = dir.filePath(QStringLiteral("record.mp4"));
    quarvel::setSavePanelSeam([target](const quarvel::SavePanelRequest&) { return std::optional<QString>(target); });
    quarvel::ConsoleApp console =
        quarvel::makeConsoleApp(quarvel::media::CaptureDevices::Options{.system = false, .demo = true});
    console.window->show();
    auto* c = console.console;
    using quarvel::g_pCaptureSession;
    if (!waitFor([] { return g_pCaptureSession && !g_pCaptureSession->lastFrame().isNull(); }, 10000)) {
        std::fprintf(stderr, "bench_recording: the demo camera's preview did not start\n");
        return 1;
    }
    const int early = std::min(10, cycles);
    std::vector<double> sizes;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        c->OnRecord(c->m_btnRecord());
        if (!g_pCaptureSession->isRecording()) {
            std::fprintf(stderr, "bench_recording: cycle %d did not record\n", cycle);
            return 1;
        }
        spin(seconds * 1000);
        c->OnRecord(c->m_btnRecord());
        if (!waitFor([&] { return !g_pCaptureSession->isRecording() && QFile::exists(target); }, 10000)) {
            std::fprintf(stderr, "bench_recording: cycle %d did not finish\n", cycle);
            return 1;
        }
        QFile::remove(target);
        const double mb = residentMb();
        sizes.push_back(mb);
        std::printf("cycle %d: %.1f MB resident\n", cycle, mb);
        std::fflush(stdout);
    }
    auto settled = [&](int cycle) {
        return *std::min_element(sizes.begin() + std::max(0, cycle - 3), sizes.begin() + cycle);
    };
    const double atEarly = sizes[early - 1], atLast = sizes[cycles - 1];
    const double growth = settled(cycles) - settled(early);
    std::printf("recording cycles of %d s: %.1f MB resident at cycle %d, %.1f MB at cycle %d (%+.1f MB); "
                "settled %.1f and %.1f MB (%+.1f MB)\n",
                seconds, atEarly, early, atLast, cycles, atLast - atEarly, settled(early), settled(cycles), growth);
    // Growth per cycle from the fifth cycle on (the first ones fill the
    // caches): the median of the slopes between every two cycles, which a
    // single cycle's jump of the allocator does not move.
    const int from = std::min(5, cycles);
    std::vector<double> slopes;
    for (int a = from; a <= cycles; ++a)
        for (int b = a + 1; b <= cycles; ++b) slopes.push_back((sizes[b - 1] - sizes[a - 1]) / (b - a));
    double slope = 0;
    if (!slopes.empty()) {
        std::nth_element(slopes.begin(), slopes.begin() + slopes.size() / 2, slopes.end());
        slope = slopes[slopes.size() / 2];
    }
    std::printf("growth per cycle from cycle %d: %+.2f MB\n", from, slope);
    if (maxSlope >= 0 && slope > maxSlope) {
        std::printf("bench_recording: each cycle left %.2f MB (at most %.2f allowed)\n", slope, maxSlope);
        return 1;
    }
    if (maxGrowth >= 0 && growth > maxGrowth) {
        std::printf("bench_recording: grew %.1f MB from cycle %d to %d (at most %.1f allowed)\n", growth, early, cycles,
                    maxGrowth);
        return 1;
    }
    return 0;
}
