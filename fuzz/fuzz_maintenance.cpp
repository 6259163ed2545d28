// A camera whose maintenance unit answers from the fuzzer's bytes while the
// host opens a handle, fetches records and receives a file.
//
// Every control request takes one byte: 0xFF fails the transfer, anything
// else lets it through. A read then takes up to its length in further bytes
// (the rest of the reply is zero). Once the bytes run out every request fails,
// so that every transfer ends.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "control_channel/uvc_camera_control.h"
#include "maintenance/file_transfer.h"
#include "maintenance/packets.h"
#include "maintenance/registers.h"
#include "maintenance/status.h"
#include "usb/log.h"
#include "usb/platform.h"

namespace {

using namespace quarvel;

struct Input {
    const uint8_t* data = nullptr;
    size_t left = 0;
    bool take(uint8_t* out, size_t n, size_t* got) {
        *got = std::min(n, left);
        if (*got) std::memcpy(out, data, *got);
        data += *got;
        left -= *got;
        return true;
    }
    bool control() {
        if (left == 0) return false;
        const uint8_t c = *data++;
        --left;
        return c != 0xFF;
    }
};

Input g_in;

class FuzzInterface : public usb::VideoControlInterface {
public:
    int32_t open() override { return 0; }
    int32_t close() override { return 0; }

protected:
    int32_t doControlRequest(usb::ControlRequest& r) override {
        if (!g_in.control()) return usb::kIOReturnNoDevice;
        auto* p = static_cast<uint8_t*>(r.pData);
        if (r.bmRequestType == usb::kRequestTypeSet) {
            r.wLenDone = r.wLength;
            return 0;
        }
        std::memset(p, 0, r.wLength);
        size_t got = 0;
        g_in.take(p, r.wLength, &got);
        r.wLenDone = r.wLength;
        return 0;
    }
};

class FuzzDevice : public usb::Device {
public:
    uint32_t locationId() const override { return 0x01100000; }
    uint16_t vendorId() const override { return 0x1209; }
    uint16_t productId() const override { return 0x0001; }
    std::shared_ptr<usb::VideoControlInterface> firstVideoControlInterface(usb::InterfaceError& err) override {
        err = {};
        return std::make_shared<FuzzInterface>();
    }
};

class FuzzBus : public usb::Bus {
public:
    std::string name() const override { return "fuzz"; }
    std::vector<usb::DeviceEntry> enumerate() override {
        usb::DeviceEntry e;
        e.vendorId = 0x1209;
        e.productId = 0x0001;
        e.device = std::make_shared<FuzzDevice>();
        return {e};
    }
};

std::chrono::steady_clock::time_point g_clock;

struct Setup {
    std::shared_ptr<UVCCameraControl> channel;
    std::string dir;
    Setup() {
        usb::setBus(std::make_shared<FuzzBus>());
        channel = UVCCameraControl::initWithLocationID(0x01100000);
        setStatusSink([](const std::string&) {});
        setStatusEcho([](const std::string&) {});
        setLogSink([](const std::string&) {});
        MaintenanceTiming t;
        t.fileSettle = std::chrono::milliseconds(0);
        t.stallLimit = std::chrono::milliseconds(20);
        t.now = [] { return g_clock += std::chrono::milliseconds(1); };
        t.sleep = [](std::chrono::milliseconds d) { g_clock += d; };
        setMaintenanceTiming(t);
        char tmpl[] = "/tmp/quarvel-fuzzXXXXXX";
        if (!mkdtemp(tmpl)) abort();
        dir = std::string(tmpl) + "/";
    }
    ~Setup() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    g_in = {data, size};

    // Opening: version, package size, every record.
    UpgradeHandlePtr opened = OpenUpgradeHandle(setup.channel, -1, -1, 1);

    // A record fetch and a file on a handle whatever the opening did: the
    // package size comes from the camera's GET_LEN as usual.
    UpgradeHandle h;
    h.channel = setup.channel;
    uint8_t version[kVersionLen];
    if (GetUpgradeVersion(&h, version) == 0) {
        uint8_t serial[kSerialSize];
        GetSn(&h, serial);
        ReceiveFile(&h, setup.dir.c_str(), "zrn_log.tar.gz");
    }
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(setup.dir, ec)) std::filesystem::remove(e.path(), ec);
    return 0;
}
