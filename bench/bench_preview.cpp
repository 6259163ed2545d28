// Preview cost: process CPU time per delivered preview frame of the capture
// session on the demo camera, beside a bare pipeline of the same source
// delivering the same format (BGRx at the camera's size) to an appsink, and
// their ratio.
#include <benchmark/benchmark.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <atomic>

#include "app/demo_camera_link.h"
#include "media/capture_devices.h"
#include "media/capture_session.h"
#include "media/demo_sources.h"

using namespace quarvel::media;

namespace {

constexpr int kFrames = 60;

double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// CPU seconds per frame of the bare pipeline.
double barePipeline() {
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* src = makeDemoVideoSource();
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT,
                                        kDemoWidth, "height", G_TYPE_INT, kDemoHeight, nullptr);
    g_object_set(sink, "caps", caps, "sync", FALSE, nullptr);
    gst_caps_unref(caps);
    gst_bin_add_many(GST_BIN(pipeline), src, convert, sink, nullptr);
    gst_element_link_many(src, convert, sink, nullptr);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // The first frame starts the clock (start-up is not per-frame cost).
    if (GstSample* s = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 5 * GST_SECOND)) gst_sample_unref(s);
    double t0 = processCpuSeconds();
    int got = 0;
    for (; got < kFrames; ++got) {
        GstSample* s = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 5 * GST_SECOND);
        if (!s) break;
        // What a viewer does with it: one copy into an image.
        GstMapInfo map;
        gst_buffer_map(gst_sample_get_buffer(s), &map, GST_MAP_READ);
        QImage img = QImage(map.data, kDemoWidth, kDemoHeight, QImage::Format_RGB32).copy();
        gst_buffer_unmap(gst_sample_get_buffer(s), &map);
        benchmark::DoNotOptimize(img);
        gst_sample_unref(s);
    }
    double cpu = processCpuSeconds() - t0;
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return got ? cpu / got : 0;
}

// CPU seconds per frame delivered by the capture session (frameReady).
double sessionPreview() {
    CaptureDevices devices({.system = false, .demo = true});
    auto camera = devices.deviceWithId(demoCameraUniqueId());
    if (!camera) return 0;
    CaptureSession session;
    int frames = 0;
    QEventLoop loop;
    QObject::connect(&session, &CaptureSession::frameReady, [&] {
        if (++frames == kFrames + 1) loop.quit();
    });
    double t0 = 0;
    QObject::connect(&session, &CaptureSession::frameReady, [&] {
        if (frames == 1) t0 = processCpuSeconds();
    });
    if (!session.start(*camera, std::nullopt)) return 0;
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    double cpu = processCpuSeconds() - t0;
    session.stop();
    return frames > 1 ? cpu / (frames - 1) : 0;
}

void PreviewCpuPerFrame(benchmark::State& state) {
    double bare = 0, session = 0;
    for (auto _ : state) {
        bare = barePipeline();
        session = sessionPreview();
    }
    state.counters["bare_cpu_us_per_frame"] = bare * 1e6;
    state.counters["session_cpu_us_per_frame"] = session * 1e6;
    state.counters["ratio"] = bare > 0 ? session / bare : 0;
}
BENCHMARK(PreviewCpuPerFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    gst_init(nullptr, nullptr);
    quarvel::installDemoCameraLink();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
