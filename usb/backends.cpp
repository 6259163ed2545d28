#include "usb/platform.h"

namespace quarvel::usb {

std::shared_ptr<Bus> makeBackend(const std::string& name) {
    if (name == "v4l2") return makeV4l2Bus();
    if (name == "libusb") return makeLibusbBus();
    if (name == "sim") return makeSimBus();
    return nullptr;
}

}  // namespace quarvel::usb
