#include "usb/platform.h"

namespace quarvel::usb {

std::shared_ptr<Bus> makeV4l2Bus() { return nullptr; }

}  // namespace quarvel::usb
