#include "maintenance/upgrade_sequence.h"

#include "control_channel/uvc_camera_control.h"
#include "maintenance/packets.h"
#include "maintenance/status.h"
#include "maintenance/upgrade.h"
#include "usb/platform.h"

namespace quarvel {

namespace {

// The bus entry of the camera, or null.
std::shared_ptr<usb::Device> findCamera(uint32_t locationId, uint16_t vendor, uint16_t product) {
    auto bus = usb::currentBus();
    if (!bus) return nullptr;
    for (auto& e : bus->enumerate()) {
        if (!e.device) continue;
        if (locationId ? e.device->locationId() == locationId
                       : (e.vendorId == vendor && e.productId == product))
            return e.device;
    }
    return nullptr;
}

// Whether the channel still reaches its camera: a camera that reset is a new
// device, and requests to the old one fail.
bool stillThere(const std::shared_ptr<UVCCameraControl>& ch) {
    uint8_t version[kVersionLen];
    return ch && ch->getDataCur(0, kVersionLen, kRegVersion, kMaintenanceUnit, version) == 0;
}

}  // namespace

bool WaitForCameraReturn(const UpgradeHandle& handle, uint32_t locationId, std::shared_ptr<UVCCameraControl>* channel,
                         UpgradeHandlePtr* reopened) {
    const MaintenanceTiming timing = maintenanceTiming();
    const auto deadline = maintenanceNow(timing) + timing.returnTimeout;
    const uint16_t vendor = readLe16(handle.usbConfig + rec::kUsbVendor);
    const uint16_t product = readLe16(handle.usbConfig + rec::kUsbProduct);
    const auto old = channelOf(&handle);

    // Leaving: the device is gone from the bus, or the old channel stops
    // answering. The bus is looked at first, so that a camera that has left
    // is not probed (a probe of a gone camera logs a failed open).
    while (findCamera(locationId, vendor, product) && stillThere(old)) {
        if (maintenanceNow(timing) >= deadline) return false;
        maintenanceSleep(timing, timing.returnPoll);
    }
    // Coming back: found again and answering a new handle.
    for (;;) {
        if (auto dev = findCamera(locationId, vendor, product)) {
            auto ch = UVCCameraControl::initWithLocationID(dev->locationId());
            if (ch->hasInterface()) {
                if (auto h = OpenUpgradeHandle(ch, -1, -1, 0)) {
                    if (channel) *channel = ch;
                    if (reopened) *reopened = std::move(h);
                    return true;
                }
            }
        }
        if (maintenanceNow(timing) >= deadline) return false;
        maintenanceSleep(timing, timing.returnPoll);
    }
}

UpgradeOutcome RunUpgrade(const UpgradeJob& job) {
    UpgradeOutcome out;
    auto stage = [&](UpgradeStage s) {
        if (job.onStage) job.onStage(s);
    };
    auto fail = [&](UpgradeStage s, int32_t code) {
        out.code = code;
        out.failedAt = s;
        return out;
    };
    UpgradeHandle* h = job.handle.get();
    if (!h || job.mtdFile.empty()) return fail(UpgradeStage::Image, parameterError());

    if (!job.cfgFile.empty()) {
        stage(UpgradeStage::Config);
        echoText("Config Upgrade ...\n");
        if (int32_t rc = Config_Upgrade(h, job.cfgFile.c_str()); rc != 0) {
            echoText("Config Upgrade Error!\n");
            return fail(UpgradeStage::Config, rc);
        }
    }
    stage(UpgradeStage::Image);
    if (int32_t rc = MTD_Upgrade(h, job.mtdFile.c_str()); rc != 0) {
        echoText("MTD Upgrade Error!\n");
        return fail(UpgradeStage::Image, rc);
    }
    if (job.waitForReturn) {
        stage(UpgradeStage::Waiting);
        if (!WaitForCameraReturn(*h, job.locationId, &out.channel, &out.handle)) {
            return fail(UpgradeStage::Waiting, -1);
        }
    }
    stage(UpgradeStage::Done);
    return out;
}

}  // namespace quarvel
