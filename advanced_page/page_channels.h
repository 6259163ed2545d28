// The window's two control channels: the console's current camera (g_pUvc)
// and the advanced page's (g_pAdvUvc, at the page's loading a second
// reference to the console's, later possibly one of its own). Only the
// console and the advanced page set and read them; everything below the
// window takes its channel as an argument.
#pragma once

#include <cstdint>

#include "control_channel/uvc_camera_control.h"

namespace quarvel {

// Null when none.
extern ChannelRef g_pUvc;
extern ChannelRef g_pAdvUvc;

// The thin wrappers through which a page reaches one channel: direction 1
// sets, 0 gets, anything else does nothing and returns 0; 1 when the
// channel is null. Capture_Transfer goes to g_pAdvUvc, Capture_Transfer_Uvc
// to g_pUvc.
int64_t Capture_Transfer(uint32_t MessageID, int32_t direction, void* data, int32_t length, uint32_t type);
int64_t Capture_Transfer_Uvc(uint32_t MessageID, int32_t direction, void* data, int32_t length, uint32_t type);

}  // namespace quarvel
