#include "control_channel/catalogue.h"

namespace quarvel {

const std::array<UvcControlInfo, 35> kUvcControls = {{
    {1, 11, 2},  // camera terminal: zoom, absolute
    {1, 6, 2},   // focus, absolute
    {1, 8, 1},   // focus, auto
    {1, 2, 1},   // auto-exposure mode
    {1, 4, 4},   // exposure time, absolute
    {1, 13, 8},  // pan/tilt, absolute
    {3, 2, 2},   // processing unit: brightness
    {3, 3, 2},   // contrast
    {3, 6, 2},   // hue
    {3, 7, 2},   // saturation
    {3, 8, 2},   // sharpness
    {3, 9, 2},   // gamma
    {3, 10, 2},  // white balance temperature
    {3, 11, 1},  // white balance temperature, auto
    {3, 1, 2},   // backlight compensation
    {3, 4, 2},   // gain
    {3, 5, 1},   // power line frequency
    {16, 6, 2},  // tuning: 2D noise reduction
    {16, 7, 2},  // 3D noise reduction
    {16, 9, 2},  // device information text
    {16, 10, 2}, // exposure compensation switch
    {16, 11, 2}, // exposure compensation value
    {16, 12, 2}, // dynamic range compression
    {16, 13, 2}, // picture style
    {16, 14, 2}, // blue gain
    {16, 15, 2}, // red gain
    {16, 18, 2}, // H.264 switch
    {16, 23, 2}, // restore defaults
    {16, 24, 2}, // vertical flip
    {16, 25, 2}, // horizontal flip
    {16, 26, 2}, // audio switch
    {16, 27, 2}, // audio algorithm switch
    {16, 28, 2}, // anti-flicker switch
    {15, 14, 4}, // pan/tilt, relative
    {15, 12, 3}, // zoom, relative
}};

namespace {

int32_t unitForType(int32_t type) {
    switch (type) {
        case MSG_TYPE_VENDOR: return kUnitTuning;
        case MSG_TYPE_PU: return kUnitProcessing;
        case MSG_TYPE_CT: return kUnitCameraTerminal;
        case MSG_TYPE_PTZ: return kUnitPtzRelative;
        default: return -1;
    }
}

}  // namespace

std::optional<UvcControlInfo> controlFor(int32_t type, int32_t messageId) {
    int32_t unit = unitForType(type);
    if (unit < 0) return std::nullopt;
    for (const auto& c : kUvcControls) {
        if (c.unit == unit && c.selector == messageId) return c;
    }
    return std::nullopt;
}

bool isReadable(int32_t type, int32_t messageId) {
    return type != MSG_TYPE_PTZ && controlFor(type, messageId).has_value();
}

}  // namespace quarvel
