// Writing a 16 MiB firmware image into the virtual camera with the host's
// MTD_Upgrade (the fixed waits and the camera's poll interval at 0, request
// recording off, the status echo discarded), beside the floor: the work that
// no host can avoid in the same run — the MD5 of the file, the camera's own
// handling of every packet (its MD5 check included) and one copy of every
// chunk into its packet. Prints both and their ratio.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "camera_sim/maintenance_unit.h"
#include "camera_sim/virtual_camera.h"
#include "control_channel/uvc_camera_control.h"
#include "maintenance/checksums.h"
#include "maintenance/packets.h"
#include "maintenance/status.h"
#include "maintenance/upgrade.h"
#include "usb/little_endian.h"
#include "usb/platform.h"
#include "unit23_packets.h"

namespace {

using namespace quarvel;
using MU = sim::MaintenanceUnit;

constexpr uint32_t kImageSize = 16u << 20;
constexpr const char* kImageName = "P8_V9.2.0.img";

// The image on disk, made once.
const std::string& imagePath() {
    static std::string path = [] {
        std::string dir = "/tmp/quarvel_bench_upgrade_" + std::to_string(getpid());
        mkdir(dir.c_str(), 0700);
        std::string p = dir + "/" + kImageName;
        std::vector<char> b(kImageSize);
        for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(i * 131 + (i >> 11));
        std::ofstream(p, std::ios::binary).write(b.data(), static_cast<std::streamsize>(b.size()));
        return p;
    }();
    return path;
}

void removeImage() {
    std::string p = imagePath();
    std::remove(p.c_str());
    rmdir(p.substr(0, p.rfind('/')).c_str());
}

std::vector<uint8_t> readImage() {
    std::ifstream f(imagePath(), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// A camera of its own on a bus of its own, quick and unrecorded.
std::shared_ptr<sim::VirtualCamera> quickCamera() {
    auto cam = sim::makeDemoLikeCamera();
    cam->setRecording(false);
    auto* unit = sim::maintenanceUnitOf(*cam);
    unit->setPollInterval(std::chrono::milliseconds(0));
    unit->setResetDelay(std::chrono::milliseconds(0));
    return cam;
}

void quietProtocol() {
    setStatusEcho([](const std::string&) {});
    MaintenanceTiming t = maintenanceTiming();
    t.fileSettle = std::chrono::milliseconds(0);
    setMaintenanceTiming(t);
}

// A handle on the camera, once it is on the bus (again).
UpgradeHandlePtr openOn(const sim::VirtualCamera& cam) {
    for (int i = 0; i < 10000 && !cam.attached(); ++i) std::this_thread::sleep_for(std::chrono::microseconds(100));
    auto ch = UVCCameraControl::initWithLocationID(cam.facts().locationId);
    return OpenUpgradeHandle(ch, -1, -1, 1);
}

void BM_MtdUpgrade(benchmark::State& st) {
    quietProtocol();
    auto cam = quickCamera();
    auto bus = std::make_shared<sim::VirtualBus>();
    bus->add(cam);
    usb::setBus(bus);
    const std::string path = imagePath();
    auto handle = openOn(*cam);
    if (!handle) st.SkipWithError("no handle");
    for (auto _ : st) {
        if (!handle) break;
        if (MTD_Upgrade(handle.get(), path.c_str()) != 0) {
            st.SkipWithError("upgrade failed");
            break;
        }
        // The camera resets after the flashing: a new handle, untimed.
        st.PauseTiming();
        const uint64_t gen = cam->generation();
        for (int i = 0; i < 10000 && cam->generation() == gen; ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        handle = openOn(*cam);
        st.ResumeTiming();
    }
    usb::setBus(nullptr);
    st.SetBytesProcessed(int64_t(st.iterations()) * kImageSize);
}

void BM_Floor(benchmark::State& st) {
    auto cam = quickCamera();
    const std::string path = imagePath();
    const std::vector<uint8_t> img = readImage();
    std::vector<uint8_t> header(MU::kFileHeaderSize, 0);
    std::memcpy(header.data(), kImageName, strlen(kImageName));
    writeLe32(&header[128], kImageSize);
    std::vector<uint8_t> pkt(MU::kDefaultPackageSize, 0);
    for (auto _ : st) {
        // The host's digest of the file.
        uint8_t digest[16];
        if (file_md5sum(path.c_str(), digest) != 0) st.SkipWithError("no digest");
        std::memcpy(&header[132], digest, 16);
        // The camera takes the header and every chunk, each copied once.
        bench::sendImage(*cam, header, img, pkt);
        if (sim::maintenanceUnitOf(*cam)->errorStatus() != 0) st.SkipWithError("image refused");
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * kImageSize);
}

BENCHMARK(BM_MtdUpgrade)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond);

// The console output, and the ratio of the two at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            // A single run, or the mean of repetitions (reported after them).
            if (r.aggregate_name.empty() || r.aggregate_name == "mean")
                times_[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto up = times_.find("BM_MtdUpgrade"), floor = times_.find("BM_Floor");
        if (up != times_.end() && floor != times_.end() && floor->second > 0)
            printf("upgrade / floor: %.3f (aim: 1.3 or below)\n", up->second / floor->second);
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                                 : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    removeImage();
    return 0;
}
