// Camera discovery and selection: the console's camera list and what it
// connects.
#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "advanced_page/device_record.h"

namespace quarvel {

// The cameras listed, in the order they were found or plugged in; null until
// the first listing (counts as empty). Main thread only.
extern std::unique_ptr<std::vector<DeviceRecord>> g_pDevList;

// Opens the console's channel (g_pUvc) and maintenance handle
// (g_pUpgradeHandle) for a camera's unique ID. The previous ones are released
// by this reference only: a worker that still holds one keeps it until it is
// done. Returns 0.
int32_t OpenUvc(const std::string& uniqueIdText);

// The item data role under which the pop-up and the name list keep each
// camera's unique ID beside its name.
inline constexpr int kUniqueIdRole = 0x0100 + 1;  // Qt::UserRole + 1

}  // namespace quarvel
