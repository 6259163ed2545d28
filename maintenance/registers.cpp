#include "maintenance/registers.h"

#include <cstring>
#include <thread>

#include "control_channel/uvc_camera_control.h"
#include "maintenance/names.h"
#include "maintenance/result.h"
#include "maintenance/status.h"

namespace quarvel {

UpgradeHandleRef g_pUpgradeHandle;

namespace {

std::mutex g_timingMutex;
MaintenanceTiming g_timing;

// One GET_CUR of a register into `buf` (cleared first, so that a short or
// failed reply never leaves an earlier answer behind).
int32_t readRegister(const UpgradeHandle* handle, int32_t selector, int32_t length, void* buf) {
    std::memset(buf, 0, static_cast<size_t>(length));
    auto ch = channelOf(handle);
    if (!ch) return kMaintFailed;
    return ch->getDataCur(0, length, selector, kMaintenanceUnit, buf) == 0 ? kMaintOk : kMaintFailed;
}

int32_t writeRegister(const UpgradeHandle* handle, int32_t selector, int32_t length, const void* buf) {
    auto ch = channelOf(handle);
    if (!ch) return kMaintFailed;
    return ch->setDataCur(buf, length, selector, kMaintenanceUnit) == 0 ? kMaintOk : kMaintFailed;
}

}  // namespace

MaintenanceTiming maintenanceTiming() {
    std::lock_guard<std::mutex> lock(g_timingMutex);
    return g_timing;
}

MaintenanceTiming setMaintenanceTiming(MaintenanceTiming t) {
    std::lock_guard<std::mutex> lock(g_timingMutex);
    return std::exchange(g_timing, std::move(t));
}

void maintenanceSleep(const MaintenanceTiming& t, std::chrono::milliseconds d) {
    if (d.count() <= 0) return;
    if (t.sleep) {
        t.sleep(d);
    } else {
        std::this_thread::sleep_for(d);
    }
}

std::chrono::steady_clock::time_point maintenanceNow(const MaintenanceTiming& t) {
    return t.now ? t.now() : std::chrono::steady_clock::now();
}

std::shared_ptr<UVCCameraControl> channelOf(const UpgradeHandle* handle) {
    return handle ? handle->channel : nullptr;
}

int32_t parameterError() {
    reportLine("parameter error\n");
    return kMaintRejected;
}

int32_t GetErrorStatus(UpgradeHandle* handle, uint8_t* status) {
    if (!handle || !status) return parameterError();
    if (readRegister(handle, kRegErrorStatus, 1, status) != 0) return kMaintFailed;
    if (*status != 0) reportLine("get error status: %s\n", ErrorStatusName(*status));
    return kMaintOk;
}

int32_t SetErrorStatus(UpgradeHandle* handle, uint8_t status) {
    if (!handle) return parameterError();
    if (writeRegister(handle, kRegErrorStatus, 1, &status) != 0) return kMaintFailed;
    if (status != 0) reportLine("set error status: %s\n", ErrorStatusName(status));
    return kMaintOk;
}

int32_t GetState(UpgradeHandle* handle, uint8_t* state) {
    if (!handle || !state) return parameterError();
    return readRegister(handle, kRegState, kStateLen, state);
}

int32_t SetStateRegister(UpgradeHandle* handle, uint8_t code) {
    if (!handle) return parameterError();
    const uint8_t record[kStateLen] = {code, 0, 0, 0, 0};
    return writeRegister(handle, kRegState, kStateLen, record);
}

bool packageSizeLearnt(const UpgradeHandle& handle) {
    return handle.nPackageSize >= kMinPackageSize && handle.nPackageSize <= kMaxPackageSize;
}

uint32_t payloadSize(const UpgradeHandle& handle) {
    return packageSizeLearnt(handle) ? static_cast<uint32_t>(handle.nPackageSize - kPacketHeaderSize) : 0;
}

int32_t GetUsbData(UpgradeHandle* handle, uint8_t* packet) {
    if (!handle || !packet) return parameterError();
    if (!packageSizeLearnt(*handle)) return kMaintFailed;
    return readRegister(handle, kRegPacket, handle->nPackageSize, packet);
}

int32_t SetUsbData(UpgradeHandle* handle, const uint8_t* packet) {
    if (!handle || !packet) return parameterError();
    if (!packageSizeLearnt(*handle)) return kMaintFailed;
    return writeRegister(handle, kRegPacket, handle->nPackageSize, packet);
}

int32_t GetUpgradeStatus(UpgradeHandle* handle, uint8_t* record) {
    if (!handle || !record) return parameterError();
    return readRegister(handle, kRegProgress, kProgressLen, record);
}

int32_t SetCmd(UpgradeHandle* handle, const uint8_t* record) {
    if (!handle || !record) return parameterError();
    return writeRegister(handle, kRegCommand, kCommandLen, record);
}

int32_t GetUpgradeVersion(UpgradeHandle* handle, uint8_t* version) {
    if (!handle || !version) return parameterError();
    if (readRegister(handle, kRegVersion, kVersionLen, version) != 0) return kMaintFailed;
    auto ch = channelOf(handle);
    const int64_t size = ch ? ch->getDataLen(0, kRegPacket, kMaintenanceUnit) : 0;
    // Only a size the packets can be built for is kept: a failed GET_LEN
    // gives 0 (a payload of -13), and a package too small for the record
    // descriptor would move empty chunks for ever. The handle is left with
    // no package size, which every transfer refuses.
    if (size < kMinPackageSize || size > kMaxPackageSize) {
        handle->nPackageSize = 0;
        handle->nPayloadSize = 0;
        reportLine("usb data package size error!,support max:%d\n", kMaxPayloadSize);
        return kMaintFailed;
    }
    handle->nPackageSize = static_cast<int32_t>(size);
    handle->nPayloadSize = handle->nPackageSize - kPacketHeaderSize;
    return kMaintOk;
}

int32_t GetDeviceState(UpgradeHandle* handle, uint8_t* state) {
    if (!handle || !state) return parameterError();
    return readRegister(handle, kRegDeviceState, kDeviceStateLen, state);
}

void CloseUpgradeHandle(UpgradeHandlePtr* handle) {
    if (handle) handle->reset();
}

void CloseUpgradeHandle(UpgradeHandleRef* handle) {
    if (handle) *handle = nullptr;
}

}  // namespace quarvel
