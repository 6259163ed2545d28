// The pad's repeat rate while a button is held, beside its limit: one control
// request plus the worker's 100 us pause. The camera is the virtual one on the
// sim backend, answering at once or after a device time like a real camera's
// control transfer. Also the worker's CPU time while it waits for a press.
#include <benchmark/benchmark.h>

#include <sys/prctl.h>

#include <ctime>
#include <thread>
#include <vector>

#include "camera_sim/virtual_camera.h"
#include "advanced_page/page_channels.h"
#include "console/ptz_pad.h"
#include "control_channel/uvc_camera_control.h"
#include "usb/platform.h"

namespace {

using namespace quarvel;
using namespace std::chrono_literals;

struct Rig {
    std::shared_ptr<sim::VirtualCamera> cam = sim::makeDemoLikeCamera();
    explicit Rig(std::chrono::microseconds deviceTime) {
        auto bus = std::make_shared<sim::VirtualBus>();
        bus->add(cam);
        usb::setBus(bus);
        g_nSysVerMajor = 6;
        if (deviceTime.count() > 0)
            cam->setFaultHook([deviceTime](const usb::ControlRequest&, uint64_t) -> std::optional<int32_t> {
                std::this_thread::sleep_for(deviceTime);
                return std::nullopt;
            });
        g_pUvc = UVCCameraControl::initWithLocationID(cam->facts().locationId);
    }
    ~Rig() {
        g_pUvc = nullptr;
        usb::setBus(nullptr);
    }
};

double cpuSeconds(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// One pan start through the pad's command, as the worker sends it, in
// microseconds (mean of many). Measured with the worker's timer slack, so
// that a device time spent sleeping counts the same on both sides.
double requestUs() {
    constexpr int n = 500;
    const int slack = prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL);
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    auto t = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) PtzPad::OnLeft(1);
    PtzPad::OnLeft(0);
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t).count() / n;
    prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(slack), 0UL, 0UL, 0UL);
    return us;
}

// Arg: the camera's time per request in microseconds. Each iteration holds
// Left for 750 ms plus one second of repeating.
void BM_PadHoldRepeatRate(benchmark::State& s) {
    Rig rig{std::chrono::microseconds(s.range(0))};
    const double req = requestUs();
    PtzPad pad({[] { return true; }, nullptr});
    pad.Start();
    pad.WaitIdle(1s);
    double repeats = 0, seconds = 0;
    for (auto _ : s) {
        rig.cam->clearRequests();
        pad.BtnDown(kBtnLeft);
        std::this_thread::sleep_for(1750ms);
        pad.BtnUp(kBtnLeft);
        pad.WaitIdle(5s);
        auto log = rig.cam->requests();
        // All but the last are the starts of the hold.
        if (log.size() < 3) continue;
        repeats += double(log.size() - 2);
        seconds += std::chrono::duration<double>(log[log.size() - 2].at - log.front().at).count();
    }
    const double rate = seconds > 0 ? repeats / seconds : 0;
    const double limit = 1e6 / (req + double(kPassPauseUs));
    s.counters["request_us"] = req;
    s.counters["repeats_per_s"] = rate;
    s.counters["limit_per_s"] = limit;
    s.counters["ratio"] = limit > 0 ? rate / limit : 0;
    s.counters["gap_us"] = rate > 0 ? 1e6 / rate : 0;
}
BENCHMARK(BM_PadHoldRepeatRate)->Arg(0)->Arg(500)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The process's CPU time while the worker waits for a press (nothing else runs).
void BM_PadIdleCpu(benchmark::State& s) {
    Rig rig{0us};
    PtzPad pad({[] { return true; }, nullptr});
    pad.Start();
    pad.WaitIdle(1s);
    double cpu = 0, wall = 0;
    for (auto _ : s) {
        const double c0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(1s);
        cpu += cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - c0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    s.counters["cpu_us_per_s"] = wall > 0 ? cpu / wall * 1e6 : 0;
}
BENCHMARK(BM_PadIdleCpu)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
