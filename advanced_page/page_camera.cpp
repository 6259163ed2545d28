#include "advanced_page/page_camera.h"

#include "advanced_page/page_channels.h"
#include "control_channel/uvc_camera_control.h"
#include "usb/platform.h"

namespace quarvel {

int64_t readPage(const ControlEntry& c, void* buf, int32_t len) {
    return ctrlQuery(g_pAdvUvc.get(), usb::UVC_GET_CUR, c.type, c.id, buf, len);
}

std::optional<ControlValue> readPageControl(const ControlEntry& c) {
    ControlValue v;
    if (!readControlValue(g_pAdvUvc.get(), c, usb::UVC_GET_CUR, &v)) return std::nullopt;
    return v;
}

std::optional<int64_t> readPageValue(const ControlEntry& c) {
    const auto v = readPageControl(c);
    return v ? std::optional<int64_t>(v->value) : std::nullopt;
}

int8_t writePage(const ControlEntry& c, int64_t value) {
    return ctrlWriteValue(g_pAdvUvc.get(), c.type, c.id, value, c.width);
}

int8_t writePagePanTilt(int64_t pan, int64_t tilt) {
    return writeControlValue(g_pAdvUvc.get(), tableControl("pan-tilt"), ControlValue{pan, tilt});
}

std::optional<ControlRange> readPageRange(const ControlEntry& c) { return readControlRange(g_pAdvUvc.get(), c); }

}  // namespace quarvel
