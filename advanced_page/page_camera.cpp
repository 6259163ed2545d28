#include "advanced_page/page_camera.h"

#include <mutex>

#include "control_channel/uvc_camera_control.h"
#include "usb/platform.h"

namespace quarvel {

int64_t readPage(int32_t type, int32_t id, void* buf, int32_t len) {
    return ctrlRead(g_pAdvUvc.get(), type, id, buf, len);
}

int8_t writePage(int32_t type, int32_t id, int64_t value, int32_t width) {
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
    return ctrlWrite(g_pAdvUvc.get(), type, id, bytes, width);
}

int8_t writeTuning(int32_t id, int32_t value) { return writePage(MSG_TYPE_VENDOR, id, value & 0xFF, 1); }

bool readLimits(int32_t type, int32_t id, bool isSigned, int64_t* min, int64_t* max, int64_t* tiltMin,
                int64_t* tiltMax) {
    const auto ch = g_pAdvUvc.get();
    const auto control = controlFor(type, id);
    if (!ch || !control || type == MSG_TYPE_VENDOR) return false;
    std::lock_guard<std::recursive_mutex> lock(ctrlLock());
    uint8_t lo[8] = {}, hi[8] = {};
    auto one = [&](uint8_t request, uint8_t* buf) {
        g_pCtrlBuf = buf;
        g_nCtrlLen = control->size;
        const bool ok = ch->getDataFor(request, control->size, control->selector, control->unit) == 0;
        g_pCtrlBuf = nullptr;
        return ok;
    };
    if (!one(usb::UVC_GET_MIN, lo) || !one(usb::UVC_GET_MAX, hi)) return false;
    const int32_t n = control->size == 8 ? 4 : control->size;
    *min = littleEndian(lo, n, isSigned);
    *max = littleEndian(hi, n, isSigned);
    if (tiltMin && tiltMax && control->size == 8) {
        *tiltMin = littleEndian(lo + 4, 4, true);
        *tiltMax = littleEndian(hi + 4, 4, true);
    }
    return true;
}

}  // namespace quarvel
