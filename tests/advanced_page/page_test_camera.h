// The camera of an advanced-page test: a fresh camera with the demo's units,
// alone on the sim bus, and a way to make some of its reads fail.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "camera_sim/virtual_camera.h"
#include "control_channel/control_table.h"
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

// The camera takes every value the control's bytes carry (GET_MIN and
// GET_MAX at their ends, signed as the control table reads the control):
// for tests of the bytes a handler sends, whatever the demo's own range.
inline void takeEveryValue(sim::VirtualCamera& cam, uint8_t unit, uint8_t selector) {
    auto c = cam.control(unit, selector);
    if (!c) return;
    bool isSigned = false;
    size_t width = c->len();
    for (const auto& e : controlTable()) {
        if (e.record().unit != unit || e.record().selector != selector) continue;
        isSigned = e.isSigned;
        if (unit == 16) width = 1;  // the tuning unit's value is its first byte
    }
    std::fill(c->min.begin(), c->min.end(), 0);
    std::fill(c->max.begin(), c->max.end(), 0);
    std::fill(c->max.begin(), c->max.begin() + static_cast<long>(width), 0xFF);
    if (isSigned) {
        c->min[width - 1] = 0x80;
        c->max[width - 1] = 0x7F;
    }
    cam.setControl(unit, selector, *c);
}

}  // namespace quarvel::test
