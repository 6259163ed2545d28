// The VISCA bridge on loopback against the virtual camera (sim backend):
// the time from a drive packet leaving the controller to the camera's
// request, at the median and the 99th percentile (goals: 2 ms and 10 ms),
// for one controller and for ten at once, and the CPU an idle bridge costs
// over 10 s (goal: under 0.1 % of a core).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "camera_sim/virtual_camera.h"
#include "control_channel/uvc_camera_control.h"
#include "diagnostics/log.h"
#include "remote/visca_bridge.h"
#include "usb/platform.h"

namespace {

using namespace quarvel;
using namespace std::chrono_literals;

struct Rig {
    std::shared_ptr<sim::VirtualCamera> cam = sim::makeDemoLikeCamera();
    std::shared_ptr<UVCCameraControl> ch;
    std::unique_ptr<remote::ViscaBridge> bridge;
    uint16_t port = 0;
    Rig() {
        auto bus = std::make_shared<sim::VirtualBus>();
        bus->add(cam);
        usb::setBus(bus);
        setLogSink([](const std::string&) {});
        ch = UVCCameraControl::initWithLocationID(cam->facts().locationId);
        remote::ViscaBridgeOptions o;
        o.udp = {"127.0.0.1:0"};
        o.tcp = {"127.0.0.1:0"};
        const remote::CameraLink link{ch, 0x1209, 0x0001};
        bridge = std::make_unique<remote::ViscaBridge>(
            std::make_shared<remote::CoreViscaCamera>([link] { return link; }), nullptr, o);
        std::string why;
        if (!bridge->start(&why)) abort();
        const std::string a = bridge->addresses().front();
        port = static_cast<uint16_t>(std::stoul(a.substr(a.rfind(':') + 1)));
    }
    ~Rig() {
        bridge.reset();
        ch.reset();
        usb::setBus(nullptr);
        setLogSink(nullptr);
    }
};

int udpClient(uint16_t port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) abort();
    return fd;
}

// Reads replies until the completion (90 5y FF) or an error.
void awaitCompletion(int fd) {
    uint8_t buf[64];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) return;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n >= 11 && (buf[9] & 0xF0) != 0x40) return;
    }
}

double percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * double(v.size())))];
}

void BM_ViscaDriveToCameraRequest(benchmark::State& s) {
    Rig rig;
    int fd = udpClient(rig.port);
    // Left, then stop: each a drive packet with the header.
    const uint8_t left[] = {0x01, 0x00, 0x00, 0x09, 0, 0, 0, 0, 0x81, 0x01, 0x06, 0x01, 0x18, 0x14, 0x01, 0x03, 0xFF};
    const uint8_t stop[] = {0x01, 0x00, 0x00, 0x09, 0, 0, 0, 0, 0x81, 0x01, 0x06, 0x01, 0x18, 0x14, 0x03, 0x03, 0xFF};
    std::vector<double> ms;
    uint32_t seq = 0;
    for (auto _ : s) {
        for (int i = 0; i < 1000; ++i) {
            uint8_t pkt[sizeof left];
            std::copy(std::begin(i % 2 ? stop : left), std::end(i % 2 ? stop : left), pkt);
            ++seq;
            pkt[4] = uint8_t(seq >> 24), pkt[5] = uint8_t(seq >> 16), pkt[6] = uint8_t(seq >> 8), pkt[7] = uint8_t(seq);
            rig.cam->clearRequests();
            const auto t0 = std::chrono::steady_clock::now();
            send(fd, pkt, sizeof pkt, 0);
            awaitCompletion(fd);
            auto log = rig.cam->requests();
            // The relative pan/tilt write of this packet (the first drive also
            // reads the speed range first).
            for (const auto& r : log) {
                if (r.bRequest == usb::UVC_SET_CUR && r.unit() == 15) {
                    ms.push_back(std::chrono::duration<double, std::milli>(r.at - t0).count());
                    break;
                }
            }
        }
    }
    close(fd);
    s.counters["median_ms"] = percentile(ms, 0.5);
    s.counters["p99_ms"] = percentile(ms, 0.99);
    s.counters["samples"] = double(ms.size());
}
BENCHMARK(BM_ViscaDriveToCameraRequest)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ten controllers at once, each sending its next drive as soon as the one
// before is done (ten joysticks held over): the time from each drive's packet
// to its camera request, and the drives the bridge gets through a second.
void BM_ViscaTenControllersDriveToCameraRequest(benchmark::State& s) {
    constexpr size_t kControllers = 10;
    constexpr int kDrivesEach = 500;
    Rig rig;
    std::vector<int> fds;
    for (size_t i = 0; i < kControllers; ++i) fds.push_back(udpClient(rig.port));
    // Controller i drives left or right at a speed of its own, so that the
    // camera's write tells whose drive it is.
    auto drive = [](size_t i, uint32_t seq) {
        std::vector<uint8_t> p{0x01, 0x00, 0x00, 0x09, 0,    0,    0,    0,   0x81,
                               0x01, 0x06, 0x01, 0x01, 0x14, 0x01, 0x03, 0xFF};
        p[4] = uint8_t(seq >> 24), p[5] = uint8_t(seq >> 16), p[6] = uint8_t(seq >> 8), p[7] = uint8_t(seq);
        p[12] = uint8_t(1 + 4 * (i / 2));  // 1, 5, 9, 13, 17 of VISCA's 1..0x18
        p[14] = i % 2 ? 0x02 : 0x01;
        return p;
    };
    using Clock = std::chrono::steady_clock;
    std::mutex m;
    std::vector<std::vector<uint8_t>> signature(kControllers);  // each one's camera write
    std::vector<std::optional<Clock::time_point>> sent(kControllers);
    std::vector<uint8_t> lastWrite;
    std::vector<double> ms;
    rig.cam->setFaultHook([&](const usb::ControlRequest& r, uint64_t) -> std::optional<int32_t> {
        if (r.bRequest != usb::UVC_SET_CUR || (r.wIndex >> 8) != 15 || (r.wValue >> 8) != 14) return std::nullopt;
        const auto at = Clock::now();
        const auto* d = static_cast<const uint8_t*>(r.pData);
        std::vector<uint8_t> data(d, d + r.wLength);
        std::lock_guard<std::mutex> lock(m);
        lastWrite = data;
        for (size_t i = 0; i < kControllers; ++i) {
            if (sent[i] && signature[i] == data) {
                ms.push_back(std::chrono::duration<double, std::milli>(at - *sent[i]).count());
                sent[i].reset();
            }
        }
        return std::nullopt;
    });
    // One drive of each alone first: the write that stands for it.
    uint32_t seq = 0;
    for (size_t i = 0; i < kControllers; ++i) {
        const auto p = drive(i, ++seq);
        send(fds[i], p.data(), p.size(), 0);
        awaitCompletion(fds[i]);
        std::lock_guard<std::mutex> lock(m);
        signature[i] = lastWrite;
    }
    for (size_t i = 0; i < kControllers; ++i)
        for (size_t j = 0; j < i; ++j)
            if (signature[i] == signature[j]) abort();  // two controllers the camera cannot tell apart
    double seconds = 0;
    for (auto _ : s) {
        const auto t0 = Clock::now();
        std::vector<std::thread> controllers;
        for (size_t i = 0; i < kControllers; ++i) {
            controllers.emplace_back([&, i] {
                for (int k = 0; k < kDrivesEach; ++k) {
                    const auto p = drive(i, uint32_t(1000 + k));
                    {
                        std::lock_guard<std::mutex> lock(m);
                        sent[i] = Clock::now();
                    }
                    send(fds[i], p.data(), p.size(), 0);
                    awaitCompletion(fds[i]);
                }
            });
        }
        for (auto& t : controllers) t.join();
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    rig.cam->setFaultHook(nullptr);
    for (int fd : fds) close(fd);
    std::lock_guard<std::mutex> lock(m);
    s.counters["median_ms"] = percentile(ms, 0.5);
    s.counters["p99_ms"] = percentile(ms, 0.99);
    s.counters["drives_per_s"] = seconds > 0 ? double(ms.size()) / seconds : 0;
    s.counters["samples"] = double(ms.size());
}
BENCHMARK(BM_ViscaTenControllersDriveToCameraRequest)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The whole process over 10 s of an idle bridge that has seen a controller
// (its sockets open, the worker waiting for the controller's silence).
void BM_ViscaIdleCpu(benchmark::State& s) {
    Rig rig;
    int fd = udpClient(rig.port);
    const uint8_t power[] = {0x81, 0x09, 0x04, 0x00, 0xFF};
    send(fd, power, sizeof power, 0);
    std::this_thread::sleep_for(100ms);
    double cpu = 0, wall = 0;
    for (auto _ : s) {
        const double c0 = cpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(10s);
        cpu += cpuSeconds() - c0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    close(fd);
    s.counters["cpu_percent_of_core"] = wall > 0 ? cpu / wall * 100 : 0;
}
BENCHMARK(BM_ViscaIdleCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
