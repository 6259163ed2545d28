// The virtual cameras as the sim backend presents them to the platform
// layer: a bus that enumerates the attached cameras, each a device whose
// video control interface hands every request to its camera. A camera that
// left the bus and came back is a new device: interfaces made before answer
// kIOReturnNoDevice.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "usb/platform.h"

namespace quarvel::sim {

class VirtualCamera;

// A bus of virtual cameras: enumerates the attached ones.
class VirtualBus : public usb::Bus {
public:
    std::string name() const override { return "sim"; }
    std::vector<usb::DeviceEntry> enumerate() override;

    void add(std::shared_ptr<VirtualCamera> cam);
    void remove(const std::shared_ptr<VirtualCamera>& cam);
    std::vector<std::shared_ptr<VirtualCamera>> cameras() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<VirtualCamera>> cameras_;
};

// The bus that holds the demo camera alone (what --demo and the sim backend
// use).
std::shared_ptr<VirtualBus> demoBus();
// Makes the demo bus the platform's "sim" backend; the programs call it at
// their start.
void provideDemoBus();

}  // namespace quarvel::sim
