/*
 * Turns a comma list of fault tokens into settings on the demo camera. parseToken() gathers the
 * whole list in a local DemoFaults before applyDemoFaults() touches the camera, so a bad token
 * leaves the earlier faults as they were. Most faults then go to the camera's maintenance unit,
 * while stop-after becomes a hook on the camera's requests. useQuickDemoTiming() stands apart and
 * shortens waits on the camera's and the host's side.
 */
#include "camera_sim/demo_faults.h"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <optional>

#include "camera_sim/maintenance_unit.h"
#include "camera_sim/virtual_camera.h"
#include "maintenance/registers.h"

namespace quarvel::sim {

namespace {

using MU = MaintenanceUnit;

struct DemoFaults {
    // Optional because 0 is a valid count here: no further request passes. For the two packet
    // counts below, 0 means no fault.
    std::optional<uint64_t> stopAfter;
    bool badCrc = false;
    bool busyForever = false;
    uint32_t errorAfterPacket = 0;
    uint32_t vanishAfterPacket = 0;
    bool noReturn = false;
};

constexpr const char* kTokens =
    "stop-after=N, bad-crc, busy-forever, error-after-packet=K, vanish-after-packet=K, no-return";

// A whole decimal number, nothing before or after it.
template <class T>
std::optional<T> wholeNumber(std::string_view s) {
    T v{};
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first character that is no digit, so "12x" gives 12 with `end` short
    // of the text's end and is refused. A sign, a leading blank and a number too large for T are
    // refused as well.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// One token into `f`; false when it is not one of the list.
bool parseToken(std::string_view token, DemoFaults& f) {
    const size_t eq = token.find('=');
    const std::string_view key = token.substr(0, eq);
    if (eq == std::string_view::npos) {
        // The assignment is also the result: a known switch sets its flag and returns true.
        if (key == "bad-crc") return f.badCrc = true;
        if (key == "busy-forever") return f.busyForever = true;
        if (key == "no-return") return f.noReturn = true;
        return false;
    }
    const std::string_view value = token.substr(eq + 1);
    if (key == "stop-after") {
        f.stopAfter = wholeNumber<uint64_t>(value);
        return f.stopAfter.has_value();
    }
    // A packet count starts at the first packet: 0 would be no fault at all.
    auto packets = wholeNumber<uint32_t>(value);
    if (!packets || *packets == 0) return false;
    if (key == "error-after-packet") f.errorAfterPacket = *packets;
    else if (key == "vanish-after-packet") f.vanishAfterPacket = *packets;
    else return false;
    return true;
}

}  // namespace

bool applyDemoFaults(std::string_view list, std::string* error) {
    DemoFaults f;
    // Every token between commas is taken as it stands: an empty one (",,",
    // a comma at an end) or one with blanks around it is not in the list.
    for (size_t start = 0; !list.empty();) {
        const size_t comma = list.find(',', start);
        const std::string_view token = list.substr(start, comma == std::string_view::npos ? comma : comma - start);
        if (!parseToken(token, f)) {
            if (error)
                *error = "The demo fault \"" + std::string(token) + "\" is not one of " + kTokens +
                         " (N and K whole numbers, K from 1).";
            return false;
        }
        if (comma == std::string_view::npos) break;
        // After a comma at the end, `start` equals the list's size; the next round then takes an
        // empty token, which parseToken() refuses.
        start = comma + 1;
    }
    auto cam = demoCamera();
    if (auto* unit = maintenanceUnitOf(*cam)) {
        unit->setWrongCrc(f.badCrc);
        unit->setBusyReads(f.busyForever ? MU::kForever : 0);
        unit->setErrorAfterFilePacket(f.errorAfterPacket, MU::ERROR_STATUS_WRITE);
        unit->vanishAfterFilePackets(f.vanishAfterPacket);
        unit->setNoReturn(f.noReturn);
    }
    if (f.stopAfter) {
        // Counted from the camera's present index: at index 10 with N = 3, `last` is 13, so
        // request 13 still passes and 14 times out.
        const uint64_t last = cam->requestIndex() + *f.stopAfter;
        cam->setFaultHook([last](const usb::ControlRequest&, uint64_t index) -> std::optional<int32_t> {
            if (index > last) return usb::kIOReturnTimeout;
            return std::nullopt;
        });
    } else {
        cam->setFaultHook(nullptr);
    }
    return true;
}

std::string demoFaultTokens() { return kTokens; }

void useQuickDemoTiming() {
    if (auto* unit = maintenanceUnitOf(*demoCamera())) {
        unit->setResetDelay(std::chrono::milliseconds(100));
        unit->setPollInterval(std::chrono::milliseconds(0));
    }
    // Starts from the timing in force, so that the fields not set here keep their values.
    MaintenanceTiming t = maintenanceTiming();
    t.fileSettle = std::chrono::milliseconds(0);
    t.returnPoll = std::chrono::milliseconds(10);
    setMaintenanceTiming(t);
}

}  // namespace quarvel::sim
