// Memory across recordings, as a user's system monitor shows it: the console
// on the demo camera records and stops again and again through the record
// shortcut (R, as a user presses it), and the process's resident size is read
// after each recording has ended. Nothing is trimmed by the benchmark and the
// allocator keeps its default arenas: what the allocator holds on to after a
// recording counts as it does for the user.
//
//   bench_recording [--cycles N] [--seconds S] [--max-growth-mb M] [--max-slope-mb M]
//
// Prints the resident size after each recording, then at recording 10, at the
// last one (50 by default, 5 s each) and the most in between, and the growth
// per recording from the fifth on (the median of the slopes between every two
// recordings, which a single reading's jump does not move). With
// --max-growth-mb it fails when a reading from recording 10 on is more than M
// above the one at 10; with --max-slope-mb when each recording leaves more
// than M (a short run's check: a branch left behind costs about a megabyte a
// recording).
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "app/console_app.h"
#include "bench/event_loop.h"
#include "camera_sim/sim_bus.h"
#include "console/file_panels.h"
#include "console/my_view_controller.h"
#include "console/preview_recording.h"
#include "demo_link/demo_camera_link.h"
#include "diagnostics/log.h"
#include "usb/platform.h"

namespace {

using quarvel::bench::spin;
using quarvel::bench::waitFor;

// The resident size (what top, ps and the system monitors show) and the
// part of it that is the process's own memory (anonymous: no file's pages).
struct Resident {
    double mb = 0, anonymousMb = 0;
};

Resident residentNow() {
    Resident r;
    std::ifstream status("/proc/self/status");
    std::string key;
    long kb = 0;
    while (status >> key) {
        if (key == "VmRSS:" && status >> kb) r.mb = kb / 1024.0;
        else if (key == "RssAnon:" && status >> kb) r.anonymousMb = kb / 1024.0;
        status.ignore(1 << 20, '\n');
    }
    return r;
}

// The preview's frames on their way (a megabyte or more each) come and go
// between readings: the least of ten readings over half a second.
Resident resident() {
    Resident least = residentNow();
    for (int i = 0; i < 9; ++i) {
        spin(50);
        const Resident r = residentNow();
        if (r.mb < least.mb) least = r;
    }
    return least;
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
    QWidget* window = console.window.get();
    window->show();
    window->activateWindow();
    using quarvel::g_pCaptureSession;
    if (!waitFor([] { return g_pCaptureSession && !g_pCaptureSession->lastFrame().isNull(); }, 10000) ||
        !waitFor([window] { return window->isActiveWindow(); }, 5000)) {
        std::fprintf(stderr, "bench_recording: the demo camera's preview did not start\n");
        return 1;
    }
    spin(1000);  // start-up's work settles
    const Resident before = resident();
    std::printf("before recording: %.1f MB resident (%.1f MB anonymous)\n", before.mb, before.anonymousMb);
    const int early = std::min(10, cycles);
    std::vector<double> sizes;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        QTest::keyClick(window, Qt::Key_R);
        if (!g_pCaptureSession->isRecording()) {
            std::fprintf(stderr, "bench_recording: recording %d did not start\n", cycle);
            return 1;
        }
        spin(seconds * 1000);
        QTest::keyClick(window, Qt::Key_R);
        if (!waitFor([&] { return !g_pCaptureSession->isRecording() && QFile::exists(target); }, 10000)) {
            std::fprintf(stderr, "bench_recording: recording %d did not finish\n", cycle);
            return 1;
        }
        QFile::remove(target);
        const Resident r = resident();
        sizes.push_back(r.mb);
        std::printf("recording %d: %.1f MB resident (%.1f MB anonymous)\n", cycle, r.mb, r.anonymousMb);
        std::fflush(stdout);
    }
    const double atEarly = sizes[early - 1], atLast = sizes[cycles - 1];
    const double most = *std::max_element(sizes.begin() + early - 1, sizes.end());
    std::printf("recordings of %d s: %.1f MB resident after recording %d, %.1f MB after %d (%+.1f MB), "
                "at most %.1f MB in between (%+.1f MB)\n",
                seconds, atEarly, early, atLast, cycles, atLast - atEarly, most, most - atEarly);
    // Growth per recording from the fifth on (the first ones fill the
    // caches): the median of the slopes between every two recordings.
    const int from = std::min(5, cycles);
    std::vector<double> slopes;
    for (int a = from; a <= cycles; ++a)
        for (int b = a + 1; b <= cycles; ++b) slopes.push_back((sizes[b - 1] - sizes[a - 1]) / (b - a));
    double slope = 0;
    if (!slopes.empty()) {
        std::nth_element(slopes.begin(), slopes.begin() + slopes.size() / 2, slopes.end());
        slope = slopes[slopes.size() / 2];
    }
    std::printf("growth per recording from recording %d: %+.2f MB\n", from, slope);
    if (maxSlope >= 0 && slope > maxSlope) {
        std::printf("bench_recording: each recording left %.2f MB (at most %.2f allowed)\n", slope, maxSlope);
        return 1;
    }
    if (maxGrowth >= 0 && most - atEarly > maxGrowth) {
        std::printf("bench_recording: grew %.1f MB after recording %d (at most %.1f allowed)\n", most - atEarly, early,
                    maxGrowth);
        return 1;
    }
    return 0;
}
