// The gamepad service on private virtual cameras, with SDL's virtual
// joysticks standing in for pads. They are of SDL's game-controller type, so
// SDL lays them out itself: these tests check what the pads do to the
// camera, not SDL's mapping database (which no virtual pad goes through).
// Time is a clock the test moves; the pad thread is driven through
// GamepadService::run, which returns once the pass it ran in has handled
// the pad's events, so nothing here sleeps.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camera_sim/sim_bus.h"
#include "camera_sim/virtual_camera.h"
#include "control_channel/uvc_camera_control.h"
#include "diagnostics/log.h"
#include "input/gamepad_service.h"
#include "input/virtual_pad.h"
#include "profiles/camera_store.h"
#include "usb/platform.h"

namespace quarvel::testing {

using namespace std::chrono_literals;
using input::PadTime;
using input::VirtualPad;

// What a relative move of the camera's unit 15 carried: "pt 01080000" for
// pan/tilt (selector 14), "zoom 010007" for zoom (12).
inline std::vector<std::string> relativeMoves(const sim::VirtualCamera& cam) {
    std::vector<std::string> out;
    for (const auto& r : cam.requests()) {
        if (r.unit() != 15 || r.bRequest != usb::UVC_SET_CUR) continue;
        std::string hex;
        for (uint8_t b : r.data) {
            char h[3];
            snprintf(h, sizeof h, "%02x", b);
            hex += h;
        }
        out.push_back((r.selector() == 14 ? "pt " : "zoom ") + hex);
    }
    return out;
}

class PadRig : public ::testing::Test {
protected:
    void SetUp() override {
        setLogSink([](const std::string&) {});
        bus = std::make_shared<sim::VirtualBus>();
        for (auto& cam : cams) {
            sim::CameraFacts f;
            f.locationId = 0x14200000 + static_cast<uint32_t>(&cam - cams) * 0x100000;
            f.serial = "PAD" + std::to_string(&cam - cams);
            cam = sim::makeDemoLikeCamera(f);
            bus->add(cam);
        }
        usb::setBus(bus);
        for (int i = 0; i < 2; ++i) channels[i] = UVCCameraControl::initWithLocationID(cams[i]->facts().locationId);
        storeFile = std::filesystem::path(::testing::TempDir()) /
                    ("pad_cameras_" + std::to_string(getpid()) + "_" + std::to_string(++serial) + ".json");
        std::filesystem::remove(storeFile);
        useCamera(0);
    }
    void TearDown() override {
        if (service) service->stop();
        service.reset();
        usb::setBus(nullptr);
        setLogSink(nullptr);
        std::filesystem::remove(storeFile);
    }

    // The service on camera `current`, `o` filled with the rig's reports and
    // clock.
    void start(input::GamepadOptions o = {}) {
        o.clock = [this] { return PadTime(std::chrono::milliseconds(clockMs.load())); };
        o.onAction = [this](const std::string& l) { note(actions, l); };
        o.onProblem = [this](const std::string& l) { note(problems, l); };
        o.onPad = [this](const input::PadInfo& p, bool on) { note(padLines, (on ? "connected: " : "gone: ") + p.name); };
        auto source = [this] {
            std::lock_guard<std::mutex> lock(m);
            return input::PadCameraLink{channels[current], profiles::cameraKey(cams[current]->facts().serial, "")};
        };
        padMoves = input::makeGamepadMoves();
        service = std::make_unique<input::GamepadService>(
            std::make_shared<input::CorePadLens>(source, padMoves),
            std::make_shared<input::CorePadPresets>(source, profiles::CameraStore(storeFile), padMoves), o);
        std::string why;
        ASSERT_TRUE(service->start(&why)) << why;
    }

    void useCamera(int i) {
        std::lock_guard<std::mutex> lock(m);
        current = i;
    }

    // A pad plugged in; its requests so far forgotten.
    std::shared_ptr<VirtualPad> plug(const std::string& name = "Test pad") {
        auto pad = std::make_shared<VirtualPad>(name);
        service->run([&] { EXPECT_TRUE(pad->plug()); });
        for (auto& cam : cams) cam->clearRequests();
        return pad;
    }
    void axis(VirtualPad& pad, SDL_GameControllerAxis a, int v) {
        service->run([&] { pad.setAxis(a, v); });
    }
    void button(VirtualPad& pad, SDL_GameControllerButton b, bool down) {
        service->run([&] { pad.setButton(b, down); });
    }
    void press(VirtualPad& pad, SDL_GameControllerButton b) {
        button(pad, b, true);
        button(pad, b, false);
    }
    // Moves the rig's clock on and lets the pad thread see the new time.
    void advance(std::chrono::milliseconds d) {
        clockMs += d.count();
        service->run([] {});
    }

    std::vector<std::string> moves(int cam = 0) { return relativeMoves(*cams[cam]); }
    std::vector<std::string> take(std::vector<std::string>& lines) {
        std::lock_guard<std::mutex> lock(m);
        return std::exchange(lines, {});
    }

    std::shared_ptr<sim::VirtualCamera> cams[2];
    std::shared_ptr<UVCCameraControl> channels[2];
    std::shared_ptr<sim::VirtualBus> bus;
    std::unique_ptr<input::GamepadService> service;
    std::shared_ptr<const MoveSource> padMoves;  // the gamepads' input
    std::filesystem::path storeFile;
    std::atomic<int64_t> clockMs{1'000'000};
    std::vector<std::string> actions, problems, padLines;

private:
    void note(std::vector<std::string>& lines, const std::string& l) {
        std::lock_guard<std::mutex> lock(m);
        lines.push_back(l);
    }
    std::mutex m;
    int current = 0;
    static inline int serial = 0;
};

}  // namespace quarvel::testing
