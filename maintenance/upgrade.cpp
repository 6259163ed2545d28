#include "maintenance/upgrade.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "maintenance/file_transfer.h"
#include "maintenance/names.h"
#include "maintenance/packets.h"
#include "maintenance/report.h"
#include "maintenance/status.h"

namespace quarvel {

namespace {

// Checks an upgrade file's extension and, for images and packages, that the
// camera's model text occurs in the file's name. 0, 22 or -1.
int32_t checkUpgradeFile(const UpgradeHandle* handle, const char* path, const char* wantExt, bool checkModel) {
    char name[kSplitBufferSize], ext[kSplitBufferSize];
    if (_split_name_ext(path, name, ext) != 0) {
        reportLine("_split_name_ext error\n");
        return -1;
    }
    if (strcmp(ext, wantExt) != 0) {
        reportLine("file type error\n");
        return 22;
    }
    if (checkModel) {
        // The model text is read within its field, terminated or not.
        const std::string model = recordText(handle->sofInfo + rec::kSofModel, rec::kSofTextLen);
        if (!model.empty() && std::string(name).find(model) == std::string::npos) {
            reportLine("device model error! FileName:%s, device model:%s\n", name, model.c_str());
            return 22;
        }
    }
    return 0;
}

void reportFlashProgress(const uint8_t* record) {
    const uint32_t done = readLe32(record + 6), total = readLe32(record + 10);
    reportLine("   flash write:%0.1f%% , please wait ", static_cast<double>(percentOf(done, total)));
}

int32_t flashTimeout() {
    reportLine("\n");
    reportLine("timeout\n");
    return -1;
}

// Follows the camera's flashing through the progress register until it is
// ready to reset.
int32_t followFlashing(UpgradeHandle* handle) {
    const MaintenanceTiming timing = maintenanceTiming();
    const auto deadline = maintenanceNow(timing) + timing.flashDeadline;
    uint8_t record[kProgressLen];
    for (int32_t poll = 0; poll < kMaxFlashPolls; ++poll) {
        int32_t rc = GetUpgradeStatus(handle, record);
        if (rc != 0) return rc;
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
                return -1;
            case UPGRADE_WAIT_RST:
                reportFlashProgress(record);
                return 0;
            default:
                reportLine("flash write error\n");
                return -1;
        }
        // The camera sets the poll rate, within bounds of our own.
        const auto ask = std::chrono::milliseconds(readLe32(record + 2));
        const auto now = maintenanceNow(timing);
        if (now >= deadline) return flashTimeout();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        maintenanceSleep(timing, std::min({ask, timing.flashWaitCap, left}));
    }
    return flashTimeout();
}

}  // namespace

int32_t MTD_Upgrade(UpgradeHandle* handle, const char* path) {
    if (!handle || !path) return parameterError();
    if (int32_t rc = checkUpgradeFile(handle, path, ".img", true); rc != 0) return rc;
    if (int32_t rc = SendFile(handle, MTD, path); rc != 0) {
        reportLine("MTD_Upgrade SendFile error\n");
        return rc;
    }
    return followFlashing(handle);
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

int32_t GetDeviceLog(UpgradeHandle* handle, const char* directory) {
    if (!handle || !directory) return parameterError();
    const uint8_t command[kCommandLen] = {4, 0, 0, 0, 0, 0};
    if (int32_t rc = SetCmd(handle, command); rc != 0) {
        reportLine("SetLog error\n");
        return rc;
    }
    return ReceiveFile(handle, directory, kDeviceLogName);
}

int32_t SetUsbSn(UpgradeHandle* handle, const char* serial) {
    if (!handle) return parameterError();
    if (!serial || serial[0] == '\0') {
        reportLine("SN strings error!\n");
        return 22;
    }
    const size_t len = strnlen(serial, kSerialSize);
    if (len >= kSerialSize) {
        reportLine("strlen error!\n");
        return 22;
    }
    uint8_t buffer[kSerialSize] = {};
    std::memcpy(buffer, serial, len);
    if (int32_t rc = SetSn(handle, buffer); rc != 0) {
        reportLine("SetUsbSn error!\n");
        return rc;
    }
    return 0;
}

}  // namespace quarvel
