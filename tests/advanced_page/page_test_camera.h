// The camera of an advanced-page test: a fresh camera with the demo's units,
// alone on the sim bus, and a way to make some of its reads fail.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "camera_sim/virtual_camera.h"
#include "usb/platform.h"

namespace quarvel::test {

inline std::shared_ptr<sim::VirtualCamera> attachTestCamera() {
    auto cam = sim::makeDemoLikeCamera();
    auto bus = std::make_shared<sim::VirtualBus>();
    bus->add(cam);
    usb::setBus(bus);
    return cam;
}

// Every GET_CUR of the given controls (unit, selector) stalls.
inline void failReads(sim::VirtualCamera& cam, std::set<std::pair<uint8_t, uint8_t>> controls) {
    cam.setFaultHook([controls](const usb::ControlRequest& r, uint64_t) -> std::optional<int32_t> {
        const auto unit = static_cast<uint8_t>(r.wIndex >> 8), sel = static_cast<uint8_t>(r.wValue >> 8);
        if (r.bRequest == usb::UVC_GET_CUR && controls.count({unit, sel})) return usb::kIOUSBPipeStalled;
        return std::nullopt;
    });
}

}  // namespace quarvel::test
