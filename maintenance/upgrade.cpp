#include "maintenance/upgrade.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "maintenance/file_transfer.h"
#include "maintenance/names.h"
#include "maintenance/packets.h"
#include "maintenance/report.h"
#include "maintenance/status.h"
#include "usb/little_endian.h"

namespace quarvel {

namespace {

// Checks an upgrade file's name and reports the failure's line.
int32_t checkUpgradeFile(const UpgradeHandle* handle, const char* path, const char* wantExt, bool checkModel) {
    std::string line;
    const int32_t rc = checkUpgradeName(*handle, path, wantExt, checkModel, &line);
    reportText(line);
    return rc;
}

void reportFlashProgress(const uint8_t* record) {
    const uint32_t done = readLe32(record + 6), total = readLe32(record + 10);
    reportLine("   flash write:%0.1f%% , please wait ", static_cast<double>(percentOf(done, total)));
}

// How the flashing of a sent image ended.
enum class FlashEnd {
    Ready,        // the camera waits for its reset
    Failed,       // the camera reported a failure
    Unconfirmed,  // no end within the limit, or the camera stopped answering
};

int32_t flashTimeout(FlashEnd* end) {
    reportLine("\n");
    reportLine("timeout\n");
    *end = FlashEnd::Unconfirmed;
    return kMaintFailed;
}

// Follows the camera's flashing through the progress register until it is
// ready to reset.
int32_t followFlashing(UpgradeHandle* handle, FlashEnd* end) {
    const MaintenanceTiming timing = maintenanceTiming();
    const auto deadline = maintenanceNow(timing) + timing.flashDeadline;
    uint8_t record[kProgressLen];
    *end = FlashEnd::Failed;
    const CameraHold hold(handle);
    if (!hold.held()) {
        reportLine("flash write error\n");
        *end = FlashEnd::Unconfirmed;
        return kMaintFailed;
    }
    for (int32_t poll = 0; poll < kMaxFlashPolls; ++poll) {
        if (int32_t rc = GetUpgradeStatus(handle, record); rc != 0) {
            *end = FlashEnd::Unconfirmed;
            return rc;
        }
        switch (record[1]) {
            case UPGRADE_START:
                break;
            case UPGRADE_SYNC:
                reportFlashProgress(record);
                break;
            case UPGRADE_BUSY:
                reportLine("UPGRADE_BUSY\n");
                break;
            case UPGRADE_DONE:
                reportLine("UPGRADE_DONE\n");
                return kMaintFailed;
            case UPGRADE_WAIT_RST:
                reportFlashProgress(record);
                *end = FlashEnd::Ready;
                return kMaintOk;
            default:
                reportLine("flash write error\n");
                return kMaintFailed;
        }
        // The camera sets the poll rate, within bounds of our own.
        const auto ask = std::chrono::milliseconds(readLe32(record + 2));
        const auto now = maintenanceNow(timing);
        if (now >= deadline) return flashTimeout(end);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        maintenanceSleep(timing, std::min({ask, timing.flashWaitCap, left}));
    }
    return flashTimeout(end);
}

}  // namespace

int32_t checkUpgradeName(const UpgradeHandle& handle, const char* path, const char* ext, bool checkModel,
                         std::string* line) {
    char name[kSplitBufferSize], found[kSplitBufferSize];
    std::string text;
    int32_t rc = kMaintOk;
    if (_split_name_ext(path, name, found) != 0) {
        text = "_split_name_ext error\n";
        rc = kMaintFailed;
    } else if (strcmp(found, ext) != 0) {
        text = "file type error\n";
        rc = kMaintRejected;
    } else if (checkModel) {
        // The model text is read within its field, terminated or not.
        const std::string model = recordText(handle.sofInfo + rec::kSofModel, rec::kSofTextLen);
        if (!model.empty() && std::string(name).find(model) == std::string::npos) {
            text = formatLine("device model error! FileName:%s, device model:%s\n", name,
                              escapeControlChars(model).c_str());
            rc = kMaintRejected;
        }
    }
    if (line) *line = std::move(text);
    return rc;
}

int32_t MTD_Upgrade(UpgradeHandle* handle, const char* path) { return MTD_Upgrade(handle, path, nullptr); }

int32_t MTD_Upgrade(UpgradeHandle* handle, const char* path, bool* flashUnconfirmed) {
    if (flashUnconfirmed) *flashUnconfirmed = false;
    if (!handle || !path) return parameterError();
    if (int32_t rc = checkUpgradeFile(handle, path, ".img", true); rc != 0) return rc;
    // The image and the flash follow-up, one sequence on the camera.
    const CameraHold hold(handle);
    if (int32_t rc = SendFile(handle, MTD, path); rc != 0) {
        reportLine("MTD_Upgrade SendFile error\n");
        return rc;
    }
    FlashEnd end = FlashEnd::Failed;
    const int32_t rc = followFlashing(handle, &end);
    if (flashUnconfirmed) *flashUnconfirmed = end == FlashEnd::Unconfirmed;
    return rc;
}

int32_t Config_Upgrade(UpgradeHandle* handle, const char* path) {
    if (!handle || !path) return parameterError();
    if (int32_t rc = checkUpgradeFile(handle, path, ".gz", false); rc != 0) return rc;
    return SendFile(handle, CONFIG, path);
}

int32_t PKG_Upgrade(UpgradeHandle* handle, const char* path) {
    if (!handle || !path) return parameterError();
    if (int32_t rc = checkUpgradeFile(handle, path, ".pkg", true); rc != 0) return rc;
    return SendFile(handle, PKG, path);
}

int32_t GetDeviceLog(UpgradeHandle* handle, const char* directory, ReceiveControl* control) {
    if (!handle || !directory) return parameterError();
    const uint8_t command[kCommandLen] = {4, 0, 0, 0, 0, 0};
    // The log command and the archive's transfer, one sequence.
    const CameraHold hold(handle);
    if (int32_t rc = hold.held() ? SetCmd(handle, command) : kMaintFailed; rc != 0) {
        reportLine("SetLog error\n");
        return rc;
    }
    return ReceiveFile(handle, directory, kDeviceLogName, control);
}

namespace {

int32_t serialError(const char* line) {
    reportLine("%s", line);
    return kMaintRejected;
}

}  // namespace

int32_t SetUsbSn(UpgradeHandle* handle, const char* serial) {
    if (!handle) return parameterError();
    if (!serial || serial[0] == '\0') return serialError("SN strings error!\n");
    const size_t len = strnlen(serial, kSerialSize);
    if (len >= kSerialSize) return serialError("strlen error!\n");
    // A serial number is printable ASCII: the camera hands it to every host
    // as its USB string, and a control character in it would reach their
    // terminals.
    for (size_t i = 0; i < len; ++i) {
        const auto c = static_cast<unsigned char>(serial[i]);
        if (c < 0x20 || c > 0x7E) return serialError("SN strings error!\n");
    }
    uint8_t buffer[kSerialSize] = {};
    std::memcpy(buffer, serial, len);
    if (int32_t rc = SetSn(handle, buffer); rc != 0) {
        reportLine("SetUsbSn error!\n");
        return rc;
    }
    return kMaintOk;
}

}  // namespace quarvel
