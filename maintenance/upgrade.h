// The maintenance commands a user asks for: write a firmware image (MTD), a
// configuration archive (CONFIG) or a package (PKG), fetch the camera's log
// archive, set the serial number.
//
// Upgrade progress record (register 7, 14 bytes, little-endian):
//    0  u8   not interpreted
//    1  u8   upgrade state (UPGRADE_START ... UPGRADE_WAIT_RST)
//    2  u32  milliseconds to wait before the next poll
//    6  u32  flash progress, units done
//   10  u32  flash progress, units in total
#pragma once

#include <cstdint>

#include "maintenance/registers.h"

namespace quarvel {

constexpr const char* kDeviceLogName = "zrn_log.tar.gz";
constexpr int32_t kMaxFlashPolls = 100000;

// All return 0, 22 for rejected input, -1 or the failing step's code.
int32_t MTD_Upgrade(UpgradeHandle* handle, const char* path);
int32_t Config_Upgrade(UpgradeHandle* handle, const char* path);
int32_t PKG_Upgrade(UpgradeHandle* handle, const char* path);
int32_t GetDeviceLog(UpgradeHandle* handle, const char* directory);
int32_t SetUsbSn(UpgradeHandle* handle, const char* serial);

}  // namespace quarvel
