// Preview cost on a real display: the console previewing the demo camera
// under Xvfb beside a bare display pipeline of the same stream
// (demo source ! videoconvert ! videoscale ! ximagesink, scaled to the
// console's preview area), each in a process of its own, taking turns. Each
// side counts its own CPU time and the X server's over the same seconds, and
// the frames it put on the screen (the console: the preview's paints of a new
// frame; the bare pipeline: the buffers its sink shows). Two more sides are
// references: the bare pipeline at the camera's own size (nothing scaled),
// and the demo source alone into a fakesink, the demo camera's own drawing,
// which every side pays.
//
//   bench_preview [--seconds S] [--rounds R] [--max-ratio X]
//
// Prints each round, then per side the CPU per frame (process and X server)
// and the ratio console / bare pipeline, also without the demo camera's
// drawing, and console / unscaled. With --max-ratio it fails when the ratio
// console / bare pipeline is above X. Needs Xvfb (it starts its own on a free
// display).
#include <gst/gst.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/console_app.h"
#include "bench/event_loop.h"
#include "camera_sim/sim_bus.h"
#include "console/my_view_controller.h"
#include "console/preview_recording.h"
#include "demo_link/demo_camera_link.h"
#include "diagnostics/log.h"
#include "media/demo_sources.h"
#include "usb/platform.h"

namespace {

using quarvel::bench::spin;
using quarvel::bench::waitFor;

double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// CPU seconds a process's threads have run so far: the scheduler's
// nanoseconds (/proc/PID/task/TID/schedstat), finer than the clock ticks of
// /proc/PID/stat, which it falls back to.
double cpuSecondsOf(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    double ns = 0;
    bool any = false;
    if (DIR* tasks = opendir((proc + "/task").c_str())) {
        while (dirent* t = readdir(tasks)) {
            if (t->d_name[0] == '.') continue;
            std::ifstream in(proc + "/task/" + t->d_name + "/schedstat");
            double run = 0;
            if (in >> run) {
                ns += run;
                any = true;
            }
        }
        closedir(tasks);
    }
    if (any) return ns / 1e9;
    std::ifstream in(proc + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');  // the name may hold spaces
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) utime = std::stoull(f);
        if (i == 15) stime = std::stoull(f);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// What one side measured over its seconds.
struct Figures {
    long frames = 0;
    double cpu = 0;   // the side's process
    double xcpu = 0;  // the X server
    int width = 0, height = 0;
};

// Where a side reports: its standard output as it started (what the console
// itself prints is not the benchmark's).
FILE* g_report = stdout;

void report(const Figures& f) {
    std::fprintf(g_report, "frames %ld cpu %.6f xcpu %.6f size %dx%d\n", f.frames, f.cpu, f.xcpu, f.width, f.height);
    std::fflush(g_report);
}

void quietSide() {
    if (FILE* out = fdopen(dup(STDOUT_FILENO), "w")) g_report = out;
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        close(null);
    }
}

// Measures `seconds` from now: the process's and the X server's CPU, and
// the frames `frames` counts meanwhile.
template <class Frames>
Figures measure(int seconds, pid_t xserver, Frames frames, const std::function<void(int)>& wait) {
    Figures f;
    const long frames0 = frames();
    const double cpu0 = processCpuSeconds(), x0 = cpuSecondsOf(xserver);
    wait(seconds * 1000);
    f.cpu = processCpuSeconds() - cpu0;
    f.xcpu = xserver > 0 ? cpuSecondsOf(xserver) - x0 : 0;
    f.frames = frames() - frames0;
    return f;
}

// The console on the demo camera, its window on the display.
int consoleSide(int argc, char** argv, int seconds, pid_t xserver) {
    quietSide();
    QApplication app(argc, argv);
    quarvel::setLogSink([](const std::string&) {});
    quarvel::installDemoCameraLink();
    quarvel::usb::setBus(quarvel::sim::demoBus());
    quarvel::ConsoleApp console =
        quarvel::makeConsoleApp(quarvel::media::CaptureDevices::Options{.system = false, .demo = true});
    console.window->show();
    using quarvel::g_pPreviewLayer;
    if (!waitFor([] { return g_pPreviewLayer && !g_pPreviewLayer->frame().isNull(); }, 15000)) {
        std::fprintf(stderr, "bench_preview: the console's preview did not start\n");
        return 1;
    }
    // The frames put on the screen: paints of a frame not painted before.
    struct PaintCounter : QObject {
        long paints = 0;
        qint64 last = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint && g_pPreviewLayer->frame().cacheKey() != last) {
                last = g_pPreviewLayer->frame().cacheKey();
                ++paints;
            }
            return false;
        }
    } counter;
    g_pPreviewLayer->installEventFilter(&counter);
    spin(1500);  // start-up's work (fonts, presets, the first paints) settles
    Figures f = measure(seconds, xserver, [&] { return counter.paints; }, spin);
    f.width = g_pPreviewLayer->width();
    f.height = g_pPreviewLayer->height();
    report(f);
    return 0;
}

// A bare pipeline of the demo stream: to a display at `width` x `height`
// when `display`, else into a fakesink (the demo camera's drawing alone).
int pipelineSide(bool display, int width, int height, int seconds, pid_t xserver) {
    gst_init(nullptr, nullptr);
    quarvel::installDemoCameraLink();
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* src = quarvel::media::makeDemoVideoSource();
    GstElement* sink = nullptr;
    if (display) {
        GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
        GstElement* scale = gst_element_factory_make("videoscale", nullptr);
        GstElement* size = gst_element_factory_make("capsfilter", nullptr);
        sink = gst_element_factory_make("ximagesink", nullptr);
        if (!convert || !scale || !size || !sink) {
            std::fprintf(stderr, "bench_preview: videoconvert, videoscale or ximagesink is missing\n");
            return 1;
        }
        GstCaps* caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, width, "height", G_TYPE_INT, height,
                                            "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
        g_object_set(size, "caps", caps, nullptr);
        gst_caps_unref(caps);
        gst_bin_add_many(GST_BIN(pipeline), src, convert, scale, size, sink, nullptr);
        if (!gst_element_link_many(src, convert, scale, size, sink, nullptr)) return 1;
    } else {
        sink = gst_element_factory_make("fakesink", nullptr);
        g_object_set(sink, "sync", FALSE, nullptr);
        gst_bin_add_many(GST_BIN(pipeline), src, sink, nullptr);
        if (!gst_element_link(src, sink)) return 1;
    }
    static std::atomic<long> shown{0};
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo*, gpointer) {
            ++shown;
            return GST_PAD_PROBE_OK;
        },
        nullptr, nullptr);
    gst_object_unref(pad);
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) return 1;
    auto sleepMs = [](int ms) { usleep(useconds_t(ms) * 1000); };
    for (int i = 0; i < 1500 && shown == 0; ++i) sleepMs(10);
    if (shown == 0) {
        std::fprintf(stderr, "bench_preview: the bare pipeline showed nothing\n");
        return 1;
    }
    sleepMs(1500);  // as the console: start-up settles first
    Figures f = measure(seconds, xserver, [] { return shown.load(); }, sleepMs);
    f.width = width;
    f.height = height;
    report(f);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return 0;
}

// --- the parent: the X server and the turns ---

// An Xvfb on a free display, ended with this program however it ends; its
// display number and process, or -1.
int startXvfb(pid_t* pid) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t parent = getpid();
    *pid = fork();
    if (*pid < 0) return -1;
    if (*pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(1);
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDERR_FILENO);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char buf[32] = {};
    ssize_t n = 0, got = 0;
    while (got < ssize_t(sizeof buf - 1) && (n = read(fds[0], buf + got, sizeof buf - 1 - got)) > 0) {
        got += n;
        if (std::memchr(buf, '\n', size_t(got))) break;
    }
    close(fds[0]);
    if (got > 0) return std::atoi(buf);
    waitpid(*pid, nullptr, 0);
    return -1;
}

// Runs this program as one side; its figures, or false.
bool runSide(const std::string& self, const std::string& side, const std::vector<std::string>& extra, Figures* f) {
    std::string cmd = "'" + self + "' --side " + side;
    for (const auto& e : extra) cmd += " " + e;
    FILE* out = popen(cmd.c_str(), "r");
    if (!out) return false;
    char line[256];
    bool ok = false;
    while (std::fgets(line, sizeof line, out))
        if (std::sscanf(line, "frames %ld cpu %lf xcpu %lf size %dx%d", &f->frames, &f->cpu, &f->xcpu, &f->width,
                        &f->height) == 5)
            ok = true;
    return pclose(out) == 0 && ok && f->frames > 0;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 10, rounds = 3;
    double maxRatio = -1;
    std::string side;
    pid_t xserver = 0;
    int width = 0, height = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds")) seconds = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--max-ratio")) maxRatio = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--side")) side = argv[i + 1];
        else if (!std::strcmp(argv[i], "--xserver")) xserver = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--size")) std::sscanf(argv[i + 1], "%dx%d", &width, &height);
    }
    if (seconds < 1 || rounds < 1) {
        std::fprintf(stderr, "usage: bench_preview [--seconds S] [--rounds R] [--max-ratio X]\n");
        return 2;
    }
    if (side == "console") return consoleSide(argc, argv, seconds, xserver);
    if (side == "bare") return pipelineSide(true, width, height, seconds, xserver);
    if (side == "source") return pipelineSide(false, 0, 0, seconds, xserver);

    pid_t xpid = 0;
    const int display = startXvfb(&xpid);
    if (display < 0) {
        std::fprintf(stderr, "bench_preview: cannot start Xvfb\n");
        return 1;
    }
    // The sides on that display, with settings and scratch files of their own.
    QTemporaryDir home;
    setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        const std::string path = home.path().toStdString() + "/" + v;
        mkdir(path.c_str(), 0700);
        setenv(v, path.c_str(), 1);
    }
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
    const std::vector<std::string> common{"--seconds", std::to_string(seconds), "--xserver", std::to_string(xpid)};

    // The sides of a round, in their order. The bare pipeline shows the
    // picture at the size of the console's preview; the unscaled one at the
    // camera's own (videoscale passes it through), for reference.
    enum { Console, Bare, Unscaled, Source, Sides };
    const char* names[Sides] = {"console", "bare pipeline", "bare unscaled", "demo source"};
    Figures total[Sides];
    std::vector<double> ratios;
    bool ok = true;
    for (int r = 1; r <= rounds && ok; ++r) {
        Figures f[Sides];
        auto sized = [&](int w, int h) {
            std::vector<std::string> args = common;
            args.insert(args.end(), {"--size", std::to_string(w) + "x" + std::to_string(h)});
            return args;
        };
        ok = runSide(self, "console", common, &f[Console]) &&
             runSide(self, "bare", sized(f[Console].width, f[Console].height), &f[Bare]) &&
             runSide(self, "bare", sized(quarvel::media::kDemoWidth, quarvel::media::kDemoHeight), &f[Unscaled]) &&
             runSide(self, "source", common, &f[Source]);
        if (!ok) break;
        std::printf("round %d:", r);
        for (int i = 0; i < Sides; ++i) {
            total[i].frames += f[i].frames;
            total[i].cpu += f[i].cpu;
            total[i].xcpu += f[i].xcpu;
            std::printf(" %s %ld frames %.1f+%.1f ms%s", names[i], f[i].frames, f[i].cpu * 1e3, f[i].xcpu * 1e3,
                        i + 1 < Sides ? "," : " (process+X CPU);");
        }
        const double ratio = ((f[Console].cpu + f[Console].xcpu) / f[Console].frames) /
                             ((f[Bare].cpu + f[Bare].xcpu) / f[Bare].frames);
        ratios.push_back(ratio);
        std::printf(" ratio %.2f\n", ratio);
        std::fflush(stdout);
    }
    kill(xpid, SIGTERM);
    waitpid(xpid, nullptr, 0);
    if (!ok) {
        std::fprintf(stderr, "bench_preview: a side failed\n");
        return 1;
    }
    double perFrame[Sides];
    for (int i = 0; i < Sides; ++i) {
        perFrame[i] = (total[i].cpu + total[i].xcpu) / double(total[i].frames) * 1e6;
        std::printf("%-13s %6ld frames: %6.0f us CPU per frame (%5.0f process + %4.0f X server)\n", names[i],
                    total[i].frames, perFrame[i], total[i].cpu / double(total[i].frames) * 1e6,
                    total[i].xcpu / double(total[i].frames) * 1e6);
    }
    const double ratio = perFrame[Console] / perFrame[Bare];
    const double drawing = perFrame[Source];  // the demo camera's, on every side
    std::sort(ratios.begin(), ratios.end());
    std::printf("ratio console / bare pipeline: %.2f (rounds: median %.2f, %.2f..%.2f); without the demo "
                "camera's drawing %.2f\n",
                ratio, ratios[ratios.size() / 2], ratios.front(), ratios.back(),
                (perFrame[Console] - drawing) / (perFrame[Bare] - drawing));
    std::printf("ratio console / bare unscaled: %.2f (the console's picture is scaled to its preview, this one's "
                "is not)\n",
                perFrame[Console] / perFrame[Unscaled]);
    if (maxRatio >= 0 && ratio > maxRatio) {
        std::printf("bench_preview: the console costs %.2f times the bare pipeline (at most %.2f)\n", ratio, maxRatio);
        return 1;
    }
    return 0;
}
