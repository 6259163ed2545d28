/*
 * Turns a backend name into a bus; an unknown name, or "sim" before a maker has been provided,
 * gives null.
 */
#include "usb/platform.h"

#include <atomic>

namespace quarvel::usb {

namespace {
std::atomic<BusMaker> g_simBus{nullptr};
}  // namespace

void provideSimBus(BusMaker make) { g_simBus = make; }

const std::vector<std::string>& backendNames() {
    static const std::vector<std::string> names{"v4l2", "libusb", "sim"};
    return names;
}

std::shared_ptr<Bus> makeBackend(const std::string& name) {
    if (name == "v4l2") return makeV4l2Bus();
    if (name == "libusb") return makeLibusbBus();
    if (name == "sim") {
        // One load into a local, so the null test and the call use the same pointer even if
        // provideSimBus runs in between.
        const BusMaker make = g_simBus;
        return make ? make() : nullptr;
    }
    return nullptr;
}

}  // namespace quarvel::usb
