// The cost of one Capture_SetValue and one Capture_GetValue through the
// control channel on the sim backend, beside the virtual camera's own
// handling of the same request (the floor).
#include <benchmark/benchmark.h>

#include "camera_sim/virtual_camera.h"
#include "control_channel/uvc_camera_control.h"
#include "usb/platform.h"

namespace {

using namespace quarvel;

// Both benchmark pairs share one virtual camera: the channel pair goes through `ch`, the floor
// pair hands its request straight to `cam`, so the difference within a pair is the channel's cost.
struct Rig {
    std::shared_ptr<sim::VirtualCamera> cam = sim::makeDemoLikeCamera();
    std::shared_ptr<UVCCameraControl> ch;
    Rig() {
        cam->setRecording(false);
        auto bus = std::make_shared<sim::VirtualBus>();
        bus->add(cam);
        usb::setBus(bus);
        g_nSysVerMajor = 6;  // open and close around every request, as on Linux
        // The channel is given only a location ID, so the bus holding the camera is set
        // beforehand.
        ch = UVCCameraControl::initWithLocationID(cam->facts().locationId);
    }
};

usb::ControlRequest contrastRequest(uint8_t type, uint8_t request, uint8_t* data) {
    usb::ControlRequest q;
    q.bmRequestType = type;
    q.bRequest = request;
    // UVC puts the control selector in the high byte: 0x0300 >> 8 = 3, the selector the channel
    // benchmarks pass.
    q.wValue = 0x0300;
    q.wIndex = 0x0300;
    q.wLength = 2;
    q.pData = data;
    return q;
}

Rig& rig() {
    // Built on the first call, which each benchmark makes ahead of its timed loop.
    static Rig r;
    return r;
}

void BM_ChannelSetContrast(benchmark::State& s) {
    auto& r = rig();
    // Little-endian: 40 + 0 * 256 = 40.
    uint8_t v[2] = {40, 0};
    for (auto _ : s) benchmark::DoNotOptimize(ctrlWrite(r.ch, MSG_TYPE_PU, 3, v, 2));
}

void BM_FloorSetContrast(benchmark::State& s) {
    auto& r = rig();
    uint8_t v[2] = {40, 0};
    for (auto _ : s) {
        auto q = contrastRequest(usb::kRequestTypeSet, usb::UVC_SET_CUR, v);
        benchmark::DoNotOptimize(r.cam->handle(q));
    }
}

void BM_ChannelGetContrast(benchmark::State& s) {
    auto& r = rig();
    uint8_t buf[8];
    for (auto _ : s) benchmark::DoNotOptimize(ctrlRead(r.ch, MSG_TYPE_PU, 3, buf, 2));
}

void BM_FloorGetContrast(benchmark::State& s) {
    auto& r = rig();
    uint8_t buf[8];
    for (auto _ : s) {
        // Built inside the loop, so the floor includes filling in the request.
        auto q = contrastRequest(usb::kRequestTypeGet, usb::UVC_GET_CUR, buf);
        benchmark::DoNotOptimize(r.cam->handle(q));
    }
}

BENCHMARK(BM_ChannelSetContrast);
BENCHMARK(BM_FloorSetContrast);
BENCHMARK(BM_ChannelGetContrast);
BENCHMARK(BM_FloorGetContrast);

}  // namespace

BENCHMARK_MAIN();
