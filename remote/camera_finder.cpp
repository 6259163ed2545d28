/*
 * Hands out the link to one camera and, once its channel reports the device gone, searches the bus
 * for a camera with the same key. The lock is held during a look, so other callers wait while
 * devices are listed and opened.
 */
#include "remote/camera_finder.h"

#include "control_channel/unique_id.h"
#include "control_channel/uvc_camera_control.h"
#include "profiles/camera_store.h"
#include "usb/platform.h"

namespace quarvel::remote {

CameraFinder::CameraFinder(std::string key, CameraLink first, Clock clock)
    : key_(std::move(key)), clock_(std::move(clock)), link_(std::move(first)) {}

CameraFinder::TimePoint CameraFinder::now() const { return clock_ ? clock_() : std::chrono::steady_clock::now(); }

CameraLink CameraFinder::current() {
    std::lock_guard<std::mutex> lock(m_);
    if (link_.channel && !link_.channel->deviceGone()) return link_;
    link_.channel.reset();
    const TimePoint t = now();
    // A look that found nothing also starts the interval: until it is over, callers get the link
    // without a channel.
    if (lastLook_ && t - *lastLook_ < kLookInterval) return link_;
    lastLook_ = t;
    if (auto found = look()) {
        link_ = *found;
        // The next loss is then looked for at once.
        lastLook_.reset();
    }
    return link_;
}

std::optional<CameraLink> CameraFinder::look() const {
    auto bus = usb::currentBus();
    if (!bus) return std::nullopt;
    for (const auto& e : bus->enumerate()) {
        if (!e.device) continue;
        usb::InterfaceError err;
        if (!e.device->firstVideoControlInterface(err)) continue;
        const uint32_t location = e.device->locationId();
        const std::string id = MakeUniqueId(location, e.device->vendorId(), e.device->productId());
        if (profiles::cameraKey(e.device->serialNumber(), id) != key_) continue;
        auto ch = UVCCameraControl::initWithLocationID(location);
        // A camera that matches but gives no interface is passed over; a later look tries it
        // again.
        if (!ch->hasInterface()) continue;
        return CameraLink{ch, e.device->vendorId(), e.device->productId()};
    }
    return std::nullopt;
}

}  // namespace quarvel::remote
