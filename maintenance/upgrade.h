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
#include <string>

#include "maintenance/file_transfer.h"
#include "maintenance/registers.h"
#include "maintenance/result.h"

namespace quarvel {

constexpr const char* kDeviceLogName = "zrn_log.tar.gz";
constexpr int32_t kMaxFlashPolls = 100000;

// All return Ok, Rejected for rejected input, Failed or the failing step's
// code (MaintResult).
int32_t MTD_Upgrade(UpgradeHandle* handle, const char* path);
// As above; *flashUnconfirmed (may be null) tells a failure after the whole
// image was sent in which the camera did not confirm the end of its flashing
// (no end within the limit, or its progress register stopped answering).
int32_t MTD_Upgrade(UpgradeHandle* handle, const char* path, bool* flashUnconfirmed);
int32_t Config_Upgrade(UpgradeHandle* handle, const char* path);
int32_t PKG_Upgrade(UpgradeHandle* handle, const char* path);
// `control` (may be null): stopping it, and the file's failure (see
// ReceiveFile).
int32_t GetDeviceLog(UpgradeHandle* handle, const char* directory, ReceiveControl* control = nullptr);
int32_t SetUsbSn(UpgradeHandle* handle, const char* serial);

// The checks of an upgrade file by its name: the extension after the last
// dot (exact) and, with checkModel, the camera's model text in the name
// without it (an empty model matches every name). Ok, or Rejected / Failed with the
// protocol's line of the failure in *line (not reported).
int32_t checkUpgradeName(const UpgradeHandle& handle, const char* path, const char* ext, bool checkModel,
                         std::string* line);

}  // namespace quarvel
