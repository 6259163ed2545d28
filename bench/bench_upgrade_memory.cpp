// The peak memory of an upgrade: a 30 MB firmware image written into the
// virtual camera with the host's MTD_Upgrade (the fixed waits and the
// camera's poll interval at 0, request recording off, the status echo
// discarded). Reports, beside the time, how much the process's peak resident
// size grew over the upgrade, and the image's size, both in kB.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "camera_sim/maintenance_unit.h"
#include "camera_sim/virtual_camera.h"
#include "control_channel/uvc_camera_control.h"
#include "maintenance/packets.h"
#include "maintenance/status.h"
#include "maintenance/upgrade.h"
#include "usb/platform.h"

namespace {

using namespace quarvel;

constexpr uint32_t kImageSize = 30u * 1000 * 1000;

// The image on disk, made once (and dropped from nothing: it is in the page
// cache, which is no part of the process's resident size).
std::string makeImage() {
    std::string dir = "/tmp/quarvel_bench_upgrade_memory_" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    std::string p = dir + "/P8_V9.2.0.img";
    std::ofstream f(p, std::ios::binary);
    std::vector<char> block(1 << 20);
    for (uint32_t at = 0; at < kImageSize; at += static_cast<uint32_t>(block.size())) {
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((at + i) * 131 + ((at + i) >> 11));
        f.write(block.data(), static_cast<std::streamsize>(std::min<size_t>(block.size(), kImageSize - at)));
    }
    return p;
}

long statusKb(const std::string& key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
    return -1;
}

void BM_UpgradePeakMemory(benchmark::State& st) {
    setStatusEcho([](const std::string&) {});
    MaintenanceTiming t = maintenanceTiming();
    t.fileSettle = std::chrono::milliseconds(0);
    setMaintenanceTiming(t);
    auto cam = sim::makeDemoLikeCamera();
    cam->setRecording(false);
    auto* unit = sim::maintenanceUnitOf(*cam);
    unit->setPollInterval(std::chrono::milliseconds(0));
    unit->setResetDelay(std::chrono::milliseconds(0));
    auto bus = std::make_shared<sim::VirtualBus>();
    bus->add(cam);
    usb::setBus(bus);
    const std::string path = makeImage();
    long grown = 0;
    for (auto _ : st) {
        st.PauseTiming();
        for (int i = 0; i < 10000 && !cam->attached(); ++i) std::this_thread::sleep_for(std::chrono::microseconds(100));
        auto ch = UVCCameraControl::initWithLocationID(cam->facts().locationId);
        auto handle = OpenUpgradeHandle(ch, -1, -1, 1);
        if (!handle) {
            st.SkipWithError("no handle");
            break;
        }
        // The peak counts from here.
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = statusKb("VmRSS");
        st.ResumeTiming();
        if (MTD_Upgrade(handle.get(), path.c_str()) != 0) {
            st.SkipWithError("upgrade failed");
            break;
        }
        st.PauseTiming();
        grown = std::max(grown, statusKb("VmHWM") - before);
        st.ResumeTiming();
    }
    usb::setBus(nullptr);
    std::remove(path.c_str());
    rmdir(path.substr(0, path.rfind('/')).c_str());
    st.counters["peak_growth_kB"] = static_cast<double>(grown);
    st.counters["image_kB"] = kImageSize / 1000.0;
    st.SetBytesProcessed(int64_t(st.iterations()) * kImageSize);
}

BENCHMARK(BM_UpgradePeakMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
