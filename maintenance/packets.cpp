#include "maintenance/packets.h"

#include <algorithm>
#include <cstring>

#include "control_channel/uvc_camera_control.h"
#include "maintenance/checksums.h"
#include "maintenance/file_transfer.h"
#include "maintenance/names.h"
#include "maintenance/status.h"
#include "usb/little_endian.h"

namespace quarvel {

uint32_t Packet::u32(size_t at) const { return readLe32(bytes.data() + at); }

bool Packet::setHeader(uint8_t state, uint32_t offset, uint32_t total, uint32_t length) {
    if (length > bytes.size() - kPacketHeaderSize) return false;
    bytes[0] = state;
    writeLe32(bytes.data() + 1, offset);
    writeLe32(bytes.data() + 5, total);
    writeLe32(bytes.data() + 9, length);
    // Only the bytes after the chunk need clearing: the chunk is the caller's.
    std::fill(bytes.begin() + kPacketHeaderSize + length, bytes.end(), 0);
    return true;
}

bool Packet::set(uint8_t state, uint32_t offset, uint32_t total, const void* data, uint32_t length) {
    if (!setHeader(state, offset, total, length)) return false;
    if (length) std::memcpy(chunk(), data, length);
    return true;
}

bool packageReady(const UpgradeHandle* handle, const char* line) {
    if (packageSizeLearnt(*handle)) return true;
    reportLine("%s", line);
    return false;
}

int32_t checkErrorStatus(UpgradeHandle* handle) {
    uint8_t status = 0;
    if (GetErrorStatus(handle, &status) != 0) {
        reportLine("GetErrorStatus error\n");
        return kMaintFailed;
    }
    if (status != 0) {
        reportLine("error_status :%s\n", ErrorStatusName(status));
        return kMaintFailed;
    }
    return kMaintOk;
}

int32_t SetState(UpgradeHandle* handle, uint8_t code) {
    if (!handle) return parameterError();
    // A state that was never written is not taken, whatever the register
    // still holds from before.
    if (SetStateRegister(handle, code) != 0) return kMaintFailed;
    if (checkErrorStatus(handle) != 0) return kMaintFailed;
    uint8_t state[kStateLen];
    if (GetState(handle, state) != 0) {
        reportLine("GetState error\n");
        return kMaintFailed;
    }
    if (state[0] != code) {
        reportLine("state error\n");
        return kMaintFailed;
    }
    return kMaintOk;
}

CameraHold::CameraHold(const UpgradeHandle* handle) : guard_(channelOf(handle)) {}

int32_t enterCommand(UpgradeHandle* handle, const CameraHold& hold, uint8_t command) {
    if (!hold.held() || SetState(handle, IDLE) != 0 || SetState(handle, command) != 0) {
        reportLine("SetState error\n");
        return kMaintFailed;
    }
    return kMaintOk;
}

namespace {

int32_t getUsbDataError() {
    reportLine("GetUsbData error\n");
    return kMaintFailed;
}

}  // namespace

StallWatch::StallWatch(const MaintenanceTiming& t) : timing_(t), last_(maintenanceNow(t)) {}

void StallWatch::moved() { last_ = maintenanceNow(timing_); }

bool StallWatch::stalled() const { return maintenanceNow(timing_) - last_ > timing_.stallLimit; }

NextPacket readDataPacket(UpgradeHandle* handle, Packet& p, StallWatch& watch,
                          const std::function<void(const Packet&)>& each) {
    // A camera busy for a moment is read again at once; one that stays busy,
    // after a short pause each time.
    constexpr int kBusyReadsAtOnce = 3;
    for (int busy = 0;; ++busy) {
        if (busy > kBusyReadsAtOnce) maintenanceSleep(watch.timing(), watch.timing().busyPause);
        if (GetUsbData(handle, p.bytes.data()) != 0) return NextPacket::Fail;
        if (each) each(p);
        switch (p.state()) {
            case DATA_STATE_BUSY:
                if (watch.stalled()) return NextPacket::Fail;
                continue;
            case DATA_STATE_DONE:
                return NextPacket::Done;
            case DATA_STATE_ERROR:
                return NextPacket::Fail;
            default:
                if (p.length() > payloadSize(*handle)) return NextPacket::Fail;
                if (p.length() > 0) {
                    watch.moved();
                } else if (watch.stalled()) {
                    return NextPacket::Fail;
                }
                return NextPacket::Data;
        }
    }
}

int32_t sendChunks(UpgradeHandle* handle, uint8_t state, const uint8_t* data, uint32_t total, bool checkStatus,
                   bool progress) {
    return sendChunks(
        handle, state, total,
        [data](uint32_t offset, uint32_t length, uint8_t* into) {
            std::memcpy(into, data + offset, length);
            return true;
        },
        checkStatus, progress);
}

int32_t sendChunks(UpgradeHandle* handle, uint8_t state, uint32_t total, const ChunkSource& source, bool checkStatus,
                   bool progress) {
    if (!packageReady(handle, "SetUsbData error\n")) return kMaintFailed;
    Packet p(*handle);
    const uint32_t payload = payloadSize(*handle);
    for (uint32_t offset = 0; offset < total;) {
        const uint32_t length = std::min(payload, total - offset);
        // The chunk goes straight into the packet.
        if (!p.setHeader(state, offset, total, length)) {
            reportLine("SetUsbData error\n");
            return kMaintFailed;
        }
        if (!source(offset, length, p.chunk())) return kMaintFailed;
        if (SetUsbData(handle, p.bytes.data()) != 0) {
            reportLine("SetUsbData error\n");
            return kMaintFailed;
        }
        if (checkStatus && checkErrorStatus(handle) != 0) return kMaintFailed;
        offset += length;
        if (progress) {
            reportLine("  send file:%0.1f%% , please wait",
                       static_cast<double>(percentOf(offset, total)));
        }
    }
    return kMaintOk;
}

int32_t GetDataByCmd(UpgradeHandle* handle, uint8_t command, uint8_t* record, size_t capacity) {
    if (!handle || !record) return parameterError();
    if (!packageReady(handle, "GetUsbData error\n")) return kMaintFailed;
    const CameraHold hold(handle);
    if (enterCommand(handle, hold, command) != 0) return kMaintFailed;
    Packet p(*handle);
    if (GetUsbData(handle, p.bytes.data()) != 0 || p.state() != DATA_STATE_SYNC || p.length() > payloadSize(*handle))
        return getUsbDataError();
    const uint32_t total = readLe32(p.chunk());
    const uint32_t expectedCrc = readLe32(p.chunk() + 4);
    if (total > capacity) return getUsbDataError();

    const MaintenanceTiming timing = maintenanceTiming();
    StallWatch watch(timing);
    uint32_t received = 0;
    while (received < total) {
        NextPacket next = readDataPacket(handle, p, watch);
        if (next == NextPacket::Fail) return getUsbDataError();
        if (next == NextPacket::Done) break;
        const uint32_t length = p.length();
        if (length > total - received) return getUsbDataError();
        std::memcpy(record + received, p.chunk(), length);
        received += length;
        if (static_cast<uint64_t>(p.offset()) + length == p.total()) break;
    }
    if (crc32Of(record, total) != expectedCrc) {
        reportLine("crc error\n");
        return kMaintFailed;
    }
    return kMaintOk;
}

int32_t SetDataByCmd(UpgradeHandle* handle, uint8_t command, const uint8_t* record, uint32_t size) {
    if (!handle || (!record && size > 0)) return parameterError();
    if (!packageReady(handle, "SetUsbData error\n")) return kMaintFailed;
    const CameraHold hold(handle);
    if (enterCommand(handle, hold, command) != 0) return kMaintFailed;
    uint8_t descriptor[kRecordDescriptorSize];
    writeLe32(descriptor, kRecordDescriptorSize);
    writeLe32(descriptor + 4, crc32Of(record, size));
    Packet p(*handle);
    if (!p.set(DATA_STATE_START, 0, kRecordDescriptorSize, descriptor, kRecordDescriptorSize) ||
        SetUsbData(handle, p.bytes.data()) != 0) {
        reportLine("SetUsbData error\n");
        return kMaintFailed;
    }
    if (checkErrorStatus(handle) != 0) return kMaintFailed;
    if (size == 0) return kMaintOk;
    return sendChunks(handle, DATA_STATE_SYNC, record, size, true, false);
}

// --- opening a handle ------------------------------------------------------

int32_t GetHwInfo(UpgradeHandle* h) { return GetDataByCmd(h, GET_HW_INFO, h ? h->hwInfo : nullptr, sizeof h->hwInfo); }
int32_t GetSofInfo(UpgradeHandle* h) {
    return GetDataByCmd(h, GET_SOF_INFO, h ? h->sofInfo : nullptr, sizeof h->sofInfo);
}
int32_t GetAppConfig(UpgradeHandle* h) {
    return GetDataByCmd(h, GET_APP_CONFIG, h ? h->appConfig : nullptr, sizeof h->appConfig);
}
int32_t GetUsbConfig(UpgradeHandle* h) {
    return GetDataByCmd(h, GET_USB_CONFIG, h ? h->usbConfig : nullptr, sizeof h->usbConfig);
}
int32_t GetUvcConfig(UpgradeHandle* h) {
    return GetDataByCmd(h, GET_UVC_CONFIG, h ? h->uvcConfig : nullptr, sizeof h->uvcConfig);
}
int32_t GetUacConfig(UpgradeHandle* h) {
    return GetDataByCmd(h, GET_UAC_CONFIG, h ? h->uacConfig : nullptr, sizeof h->uacConfig);
}
int32_t GetSn(UpgradeHandle* h, uint8_t* serial) { return GetDataByCmd(h, GET_SN, serial, kSerialSize); }
int32_t SetSn(UpgradeHandle* h, const uint8_t* serial) { return SetDataByCmd(h, SET_SN, serial, kSerialSize); }
int32_t Reboot(UpgradeHandle* h) { return SetStateRegister(h, REBOOT); }
int32_t EnterDfu(UpgradeHandle* h) { return SetStateRegister(h, DFU); }
int32_t EnterUfu(UpgradeHandle* h) { return SetStateRegister(h, UFU); }
int32_t DownloadFile(UpgradeHandle* h, const char* path) { return SendFile(h, DNLOAD_FILE, path); }

int32_t UpdateDeviceAttributes(UpgradeHandle* handle) {
    if (!handle) return parameterError();
    struct Step {
        int32_t (*run)(UpgradeHandle*);
        const char* failure;
        size_t onlyIfUsbFlag;  // 0: always
    };
    static const Step kSteps[] = {
        {[](UpgradeHandle* h) { return GetUpgradeVersion(h, h->upgradeVersion); }, "GetUpgradeVersion error \n", 0},
        {GetHwInfo, "GetHwInfo error \n", 0},
        {GetSofInfo, "GetSofInfo error \n", 0},
        {GetAppConfig, "GetAppConfig error \n", 0},
        {GetUsbConfig, "GetUsbConfig error \n", 0},
        {GetUvcConfig, "GetAppConfig error \n", rec::kUsbHasUvc},
        {GetUacConfig, "GetAppConfig error \n", rec::kUsbHasUac},
        {[](UpgradeHandle* h) { return GetDeviceState(h, h->devState); }, "GetState error \n", 0},
    };
    // One sequence on the camera: no other thread's request between the
    // records.
    const CameraHold hold(handle);
    if (!hold.held()) {
        reportLine("%s", kSteps[0].failure);
        return kMaintFailed;
    }
    for (const Step& s : kSteps) {
        if (s.onlyIfUsbFlag && handle->usbConfig[s.onlyIfUsbFlag] == 0) continue;
        int32_t rc = s.run(handle);
        if (rc != 0) {
            reportLine("%s", s.failure);
            return rc;
        }
    }
    return kMaintOk;
}

UpgradeHandlePtr OpenUpgradeHandle(std::shared_ptr<UVCCameraControl> channel, int32_t vendorID, int32_t productID,
                                   int32_t report) {
    UpgradeHandlePtr handle(new (std::nothrow) UpgradeHandle());
    if (!handle) {
        if (report) reportLine("Handle Malloc Error!\n");
        return nullptr;
    }
    handle->channel = std::move(channel);
    if (UpdateDeviceAttributes(handle.get()) != 0) {
        if (report) reportLine("UpdateDeviceAttributes error\n");
        return nullptr;
    }
    if (vendorID != -1 && vendorID != readLe16(handle->usbConfig + rec::kUsbVendor)) {
        if (report) reportLine("usb_vid error\n");
        return nullptr;
    }
    if (productID != -1 && productID != readLe16(handle->usbConfig + rec::kUsbProduct)) {
        if (report) reportLine("usb_pid error\n");
        return nullptr;
    }
    return handle;
}

}  // namespace quarvel
