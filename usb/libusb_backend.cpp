#include "usb/platform.h"

namespace quarvel::usb {

std::shared_ptr<Bus> makeLibusbBus() { return nullptr; }

}  // namespace quarvel::usb
