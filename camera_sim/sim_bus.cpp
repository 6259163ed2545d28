/*
 * Presents simulated cameras through the usb interfaces. Enumeration wraps each attached camera in
 * a device, the device makes interfaces, and an interface forwards control requests to the camera
 * while its generation still matches. Devices and interfaces share ownership of the camera, so
 * removing it from the bus does not destroy it under them.
 */
#include "camera_sim/sim_bus.h"

#include <algorithm>

#include "camera_sim/virtual_camera.h"

namespace quarvel::sim {

using usb::ControlRequest;

namespace {

class SimInterface : public usb::VideoControlInterface {
public:
    // cam_ must stay declared before generation_: members initialise in that order, and the
    // generation is read through cam_ because the parameter has been moved from.
    SimInterface(std::shared_ptr<VirtualCamera> cam) : cam_(std::move(cam)), generation_(cam_->generation()) {}
    int32_t open() override { return alive() ? 0 : usb::kIOReturnNoDevice; }
    int32_t close() override { return 0; }

protected:
    int32_t doControlRequest(ControlRequest& req) override {
        if (!alive()) return usb::kIOReturnNoDevice;
        return cam_->handle(req);
    }

private:
    bool alive() const { return cam_->attachedAs(generation_); }
    std::shared_ptr<VirtualCamera> cam_;
    uint64_t generation_;
};

class SimDevice : public usb::Device {
public:
    // The facts are copied once, so the getters keep answering the same values for this device's
    // whole life.
    explicit SimDevice(std::shared_ptr<VirtualCamera> cam) : cam_(std::move(cam)), facts_(cam_->facts()) {}
    uint32_t locationId() const override { return facts_.locationId; }
    uint16_t vendorId() const override { return facts_.vendorId; }
    uint16_t productId() const override { return facts_.productId; }
    std::string productName() const override { return facts_.name; }
    std::string serialNumber() const override { return facts_.serial; }
    std::shared_ptr<usb::VideoControlInterface> firstVideoControlInterface(usb::InterfaceError& err) override {
        err = {};
        // Each call makes a new interface, bound to the camera's generation now, not at
        // enumeration.
        return std::make_shared<SimInterface>(cam_);
    }

private:
    std::shared_ptr<VirtualCamera> cam_;
    CameraFacts facts_;
};

}  // namespace

std::vector<usb::DeviceEntry> VirtualBus::enumerate() {
    std::vector<usb::DeviceEntry> out;
    // Iterates over a copy of the list, so mutex_ is not held while the cameras are queried.
    for (auto& cam : cameras()) {
        if (!cam->attached()) continue;
        auto f = cam->facts();
        usb::DeviceEntry e;
        e.vendorId = f.vendorId;
        e.productId = f.productId;
        e.device = std::make_shared<SimDevice>(cam);
        out.push_back(std::move(e));
    }
    return out;
}

void VirtualBus::add(std::shared_ptr<VirtualCamera> cam) {
    std::lock_guard<std::mutex> lock(mutex_);
    cameras_.push_back(std::move(cam));
}

void VirtualBus::remove(const std::shared_ptr<VirtualCamera>& cam) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Matches by pointer identity; a camera not in the list changes nothing.
    cameras_.erase(std::remove(cameras_.begin(), cameras_.end(), cam), cameras_.end());
}

std::vector<std::shared_ptr<VirtualCamera>> VirtualBus::cameras() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cameras_;
}

std::shared_ptr<VirtualBus> demoBus() {
    // Built on the first call, once even with concurrent callers; later calls share this bus and
    // its camera.
    static std::shared_ptr<VirtualBus> bus = [] {
        auto b = std::make_shared<VirtualBus>();
        b->add(demoCamera());
        return b;
    }();
    return bus;
}

void provideDemoBus() {
    usb::provideSimBus([]() -> std::shared_ptr<usb::Bus> { return demoBus(); });
}

}  // namespace quarvel::sim
