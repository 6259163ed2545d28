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
#include <vector>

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
    // Check everything and say what would be written; write nothing.
    bool dryRun = false;
    std::function<void(UpgradeStage)> onStage;
    // Asked once the image is flashed and while waiting for the camera's
    // return (may be null): true ends the sequence there, without waiting
    // (the camera restarts with the new image by itself).
    std::function<bool()> stopRequested;
};

// What an upgrade writes, as the checks found it.
struct UpgradePlan {
    struct File {
        uint8_t command = 0;  // CONFIG or MTD: how the file is written
        std::string path;
        uint64_t size = 0;
        std::string md5;  // 32 lower-case hexadecimal digits
    };
    // In the order they are written: the archive (when given), then the image.
    std::vector<File> files;
    // The camera's model text that the image's name carries (empty when the
    // camera reports none), and the version "<a>.<b>.<c>" of a name carrying
    // "_V<a>.<b>.<c>" (empty when none).
    std::string imageModel;
    std::string imageVersion;
    // From the camera's records, as it sends them (escape before showing).
    std::string cameraModel;
    uint64_t flashSize = 0;  // bytes; 0 when the camera reports none
};

// Checks an upgrade before anything is written: a handle that learnt its
// package size; each file there, a regular file, readable, not empty and of
// a size the protocol carries; the archive's ".gz"; the image's ".img", the
// camera's model in its name, no larger than the camera's flash. Fills `plan`
// (may be null; with the files' MD5s) and, on failure, `reason` (may be null)
// with one sentence for the user; reports the protocol's line of the failure.
// Ok, Rejected for rejected input, Failed for a file or camera failure.
int32_t CheckUpgrade(const UpgradeJob& job, UpgradePlan* plan, std::string* reason);

// Checks a package before anything is written, as CheckUpgrade checks an
// upgrade's files: its name (".pkg", the camera's model), then the file
// (there, regular, readable, not empty). Reports the protocol's line of a
// failure; `reason` (may be null) gets one sentence for a failure of the
// file, nothing for a refused name (its line tells it).
int32_t CheckPackage(const UpgradeHandle& handle, const std::string& path, std::string* reason);

struct UpgradeOutcome {
    // Ok on success; otherwise the failing step's code (Rejected: rejected
    // input).
    int32_t code = 0;
    UpgradeStage failedAt = UpgradeStage::Done;
    // The image was sent whole, but the camera did not confirm the end of its
    // flashing within the limit (or stopped answering while flashing): it may
    // still be writing it. Otherwise a failed image stage wrote nothing the
    // camera took.
    bool flashUnconfirmed = false;
    // The configuration archive was written whole (whatever became of the
    // image then).
    bool configWritten = false;
    // Written and flashed, then stopped by stopRequested before the camera
    // was seen back: Ok, without a new channel and handle.
    bool stoppedBeforeReturn = false;
    // A failure told in one sentence for the user (a refused file, a flash
    // not confirmed); empty when the protocol's lines tell it all.
    std::string reason;
    // What the checks found (the MD5s only in a dry run: a real run reports
    // each file's digest as it sends it).
    UpgradePlan plan;
    // After the camera's return: its new channel and handle.
    std::shared_ptr<UVCCameraControl> channel;
    UpgradeHandlePtr handle;
};

// Runs the sequence: CheckUpgrade, then (unless a dry run) the writing.
// Writes "Config Upgrade ...", "Config Upgrade Error!" and "MTD Upgrade
// Error!" to the standard-output echo as the worker does (a refused archive
// as "Config Upgrade ...", its line, "Config Upgrade Error!").
UpgradeOutcome RunUpgrade(const UpgradeJob& job);

// Waits until the camera of `handle` has left the bus and come back (found
// at `locationId`, or by vendor and product ID), then opens a channel and a
// handle on it. False when it does not return within the timing's limit.
// False also when `stop` (may be null) asks it to end.
bool WaitForCameraReturn(const UpgradeHandle& handle, uint32_t locationId, std::shared_ptr<UVCCameraControl>* channel,
                         UpgradeHandlePtr* reopened, const std::function<bool()>& stop = {});

}  // namespace quarvel
