// The whole upgrade of a camera as the console's worker and the CLI run it:
// the configuration archive first (when one is given), then the firmware
// image, then waiting for the camera to reset, leave the bus and come back.
//
// The sequence holds the handle (and through it the channel) it started
// with: every packet goes to that camera, whatever is selected meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "maintenance/registers.h"

namespace quarvel {

enum class UpgradeStage {
    Config,   // sending the configuration archive
    Image,    // sending and flashing the image
    Waiting,  // waiting for the camera to leave the bus and come back
    Done,
};

struct UpgradeJob {
    UpgradeHandlePtr handle;  // opened on the camera to upgrade
    std::string mtdFile;      // the firmware image (".img"); required
    std::string cfgFile;      // the configuration archive (".gz"); may be empty
    // Where the camera sits on the bus (0: look for it by its vendor and
    // product ID).
    uint32_t locationId = 0;
    bool waitForReturn = true;
    std::function<void(UpgradeStage)> onStage;
};

struct UpgradeOutcome {
    // 0 on success; otherwise the failing step's code (22: rejected input).
    int32_t code = 0;
    UpgradeStage failedAt = UpgradeStage::Done;
    // After the camera's return: its new channel and handle.
    std::shared_ptr<UVCCameraControl> channel;
    UpgradeHandlePtr handle;
};

// Runs the sequence. Writes "Config Upgrade ...", "Config Upgrade Error!" and
// "MTD Upgrade Error!" to the standard-output echo as the worker does.
UpgradeOutcome RunUpgrade(const UpgradeJob& job);

// Waits until the camera of `handle` has left the bus and come back (found
// at `locationId`, or by vendor and product ID), then opens a channel and a
// handle on it. False when it does not return within the timing's limit.
bool WaitForCameraReturn(const UpgradeHandle& handle, uint32_t locationId, std::shared_ptr<UVCCameraControl>* channel,
                         UpgradeHandlePtr* reopened);

}  // namespace quarvel
