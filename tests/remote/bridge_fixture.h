// A bridge on loopback ports chosen by the system, driving a private demo
// camera through the sim backend, on a clock the test moves; the trace lines
// and the controller events collected.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera_sim/virtual_camera.h"
#include "control_channel/uvc_camera_control.h"
#include "diagnostics/log.h"
#include "remote/visca_bridge.h"
#include "usb/platform.h"
#include "visca_client.h"

namespace quarvel::testing {

// An ACKed command done; the camera's stops as the trace shows them.
inline const std::vector<std::string> kDone{"90 41 FF", "90 51 FF"};
inline const char* const kPanTiltStop = "val=0e00 idx=0f00 len=4 data=00040004";
inline const char* const kZoomStop = "val=0c00 idx=0f00 len=3 data=000000";

// The next n replies of a controller (fewer when they stop coming).
inline std::vector<std::string> replies(ViscaClient& c, size_t n) {
    std::vector<std::string> out;
    while (out.size() < n)
        if (auto r = c.receive()) out.push_back(text(*r));
        else break;
    return out;
}

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        cam = sim::makeDemoLikeCamera();
        auto bus = std::make_shared<sim::VirtualBus>();
        bus->add(cam);
        usb::setBus(bus);
        g_nSysVerMajor = 0;
        ch = UVCCameraControl::initWithLocationID(cam->facts().locationId);
        ASSERT_TRUE(ch->hasInterface());
        usb::setTracing(true);
        usb::setTraceSink([this](const std::string& l) {
            std::lock_guard<std::mutex> lock(m);
            trace.push_back(l);
            cv.notify_all();
        });
        setLogSink([](const std::string&) {});
    }
    void TearDown() override {
        releaseCamera();
        bridge.reset();
        std::filesystem::remove_all(presetFile().parent_path());
        usb::setTracing(false);
        usb::setTraceSink(nullptr);
        setLogSink(nullptr);
        ch.reset();
        usb::setBus(nullptr);
    }

    // Starts the bridge: one UDP port (header and raw) and one TCP port.
    void startBridge(std::chrono::milliseconds moveTimeout = std::chrono::seconds(10),
                     void (*tune)(remote::ViscaBridgeOptions&) = nullptr) {
        remote::ViscaBridgeOptions o;
        o.udp = {"127.0.0.1:0"};
        o.tcp = {"127.0.0.1:0"};
        o.moveTimeout = moveTimeout;
        o.clock = [this] { return base + std::chrono::milliseconds(offsetMs.load()); };
        o.onController = [this](const remote::ControllerEvent& e) {
            std::lock_guard<std::mutex> lock(m);
            events.push_back((e.connected ? "+" : "-") + e.name);
            cv.notify_all();
        };
        o.onCommand = [this](const std::string& l) {
            std::lock_guard<std::mutex> lock(m);
            lines.push_back(l);
            cv.notify_all();
        };
        o.onNotice = [this](const std::string& l) {
            std::lock_guard<std::mutex> lock(m);
            notices.push_back(l);
            cv.notify_all();
        };
        if (tune) tune(o);
        const remote::CameraLink link{ch, 0x1209, 0x0001};
        camera = std::make_shared<remote::CoreViscaCamera>(source ? source : [link] { return link; });
        // The presets the console and the CLI keep, in a private cameras.json.
        presets = std::make_shared<remote::CameraPresetStore>(profiles::CameraStore(presetFile()),
                                                              [] { return std::string("serial:DEMO0001"); });
        bridge = std::make_unique<remote::ViscaBridge>(camera, presets, o);
        std::string why;
        ASSERT_TRUE(bridge->start(&why)) << why;
        auto addrs = bridge->addresses();
        ASSERT_EQ(addrs.size(), 2u);
        udpPort = portOf(addrs[0]);
        tcpPort = portOf(addrs[1]);
    }

    // Moves the bridge's clock on and lets its worker look.
    void advance(std::chrono::milliseconds d) {
        offsetMs += d.count();
        bridge->wake();
    }

    // Holds every camera request until releaseCamera(): the bridge's worker
    // waits inside the request it started and what arrives meanwhile queues.
    // The virtual camera is locked meanwhile: ask it nothing until released.
    void holdCamera() {
        {
            std::lock_guard<std::mutex> lock(gateMutex);
            held = true;
            waiting = 0;
        }
        cam->setFaultHook([this](const usb::ControlRequest&, uint64_t) -> std::optional<int32_t> {
            std::unique_lock<std::mutex> lock(gateMutex);
            ++waiting;
            gateCv.notify_all();
            gateCv.wait(lock, [this] { return !held; });
            return std::nullopt;
        });
    }
    // Waits until the worker is inside a held request.
    bool waitHeld() {
        std::unique_lock<std::mutex> lock(gateMutex);
        return gateCv.wait_for(lock, std::chrono::seconds(2), [this] { return waiting > 0; });
    }
    void releaseCamera() {
        {
            std::lock_guard<std::mutex> lock(gateMutex);
            if (!held) return;
            held = false;
        }
        gateCv.notify_all();
        cam->setFaultHook(nullptr);
    }

    std::vector<std::string> traceLines() {
        std::lock_guard<std::mutex> lock(m);
        return trace;
    }
    void clearTrace() {
        std::lock_guard<std::mutex> lock(m);
        trace.clear();
    }
    // Waits until a trace line holds `part`; true when one did.
    bool waitTrace(const std::string& part, std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, timeout, [&] {
            for (const auto& l : trace)
                if (l.find(part) != std::string::npos) return true;
            return false;
        });
    }
    bool waitEvent(const std::string& e, std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, timeout, [&] {
            for (const auto& x : events)
                if (x == e) return true;
            return false;
        });
    }
    // Waits until `count` of the bridge's lines (or notices) hold `part`.
    bool waitLines(const std::string& part, size_t count,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) {
        return waitCount(lines, part, count, timeout);
    }
    bool waitNotices(const std::string& part, size_t count = 1,
                     std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) {
        return waitCount(notices, part, count, timeout);
    }
    bool waitCount(const std::vector<std::string>& list, const std::string& part, size_t count,
                   std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, timeout, [&] {
            size_t n = 0;
            for (const auto& l : list) n += l.find(part) != std::string::npos;
            return n >= count;
        });
    }
    std::vector<std::string> lineList() {
        std::lock_guard<std::mutex> lock(m);
        return lines;
    }
    std::vector<std::string> noticeList() {
        std::lock_guard<std::mutex> lock(m);
        return notices;
    }
    std::vector<std::string> eventList() {
        std::lock_guard<std::mutex> lock(m);
        return events;
    }
    // The camera's writes (SET_CUR) in the trace, "val=... idx=... len=N data=..".
    std::vector<std::string> writes() {
        std::vector<std::string> out;
        for (const auto& l : traceLines()) {
            auto p = l.find("rt=21 rq=01 ");
            if (p != std::string::npos) out.push_back(l.substr(p + 12, l.find(" rc=") - p - 12));
        }
        return out;
    }

    std::shared_ptr<sim::VirtualCamera> cam;
    std::shared_ptr<UVCCameraControl> ch;
    std::shared_ptr<remote::CoreViscaCamera> camera;
    std::shared_ptr<remote::PresetStore> presets;
    static std::filesystem::path presetFile() {
        return std::filesystem::temp_directory_path() / ("quarvel-visca-presets-" + std::to_string(::getpid())) /
               "cameras.json";
    }
    std::unique_ptr<remote::ViscaBridge> bridge;
    uint16_t udpPort = 0, tcpPort = 0;

    const std::chrono::steady_clock::time_point base = std::chrono::steady_clock::now();
    std::atomic<int64_t> offsetMs{0};

    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> trace;
    std::vector<std::string> events;
    std::vector<std::string> lines;    // the bridge's line callback
    std::vector<std::string> notices;  // and its notices
    // The camera the bridge serves, when not the fixture's channel alone.
    remote::CameraSource source;

    std::mutex gateMutex;
    std::condition_variable gateCv;
    bool held = false;
    int waiting = 0;
};

}  // namespace quarvel::testing
