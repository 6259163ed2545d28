#include "advanced_page/page_channels.h"

namespace quarvel {

ChannelRef g_pUvc;
ChannelRef g_pAdvUvc;

namespace {

int64_t transfer(const std::shared_ptr<UVCCameraControl>& ch, uint32_t MessageID, int32_t direction, void* data,
                 int32_t length, uint32_t type) {
    if (!ch) return 1;
    const auto t = static_cast<int32_t>(type), id = static_cast<int32_t>(MessageID);
    if (direction == 1) return ctrlWrite(ch, t, id, data, length);
    if (direction == 0) return ctrlRead(ch, t, id, data, length);
    return 0;
}

}  // namespace

int64_t Capture_Transfer(uint32_t MessageID, int32_t direction, void* data, int32_t length, uint32_t type) {
    return transfer(g_pAdvUvc.get(), MessageID, direction, data, length, type);
}

int64_t Capture_Transfer_Uvc(uint32_t MessageID, int32_t direction, void* data, int32_t length, uint32_t type) {
    return transfer(g_pUvc.get(), MessageID, direction, data, length, type);
}

}  // namespace quarvel
