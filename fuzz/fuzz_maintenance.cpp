// A camera whose maintenance unit answers from the fuzzer's bytes while the
// host opens a handle, fetches and writes records, sends a file, follows a
// flashing, receives a file and builds the device report.
//
// The first byte chooses the run:
//   bits 0-1  the handle the transfers use: 0 one whose package size
//             GetUpgradeVersion learnt (the transfers run only when it did),
//             1 the same whatever GetUpgradeVersion said, 2 one whose package
//             size and payload come raw from the next four bytes, never
//             learnt, 3 the handle OpenUpgradeHandle opened (when it did)
// The second byte is the size of the file an honest camera sends, in steps
// of 61 bytes.
//
//   bit 2     the camera sends the file it is asked for honestly: a header
//             with the name, a size and the MD5 of what its chunks then
//             carry, each chunk where the transfer stands (the packets'
//             states, the chunks' lengths and the failures stay the
//             fuzzer's), so that the digest-matching end is reached
//   bit 3     a file is sent (SendFile), bit 4 an image with its flashing
//             (MTD_Upgrade, the progress records fuzzed), bit 5 a record
//             fetched and written, bit 6 a file received
//   bit 7     the camera takes every command state: the state register reads
//             back what was written last and the error status is 0 (the
//             requests still take their bytes and may fail), so that the
//             fuzzer's bytes go to the packets
//
// Every control request then takes one byte: 0xFF fails the transfer,
// anything else lets it through. A read then takes up to its length in
// further bytes (the rest of the reply is zero). Once the bytes run out
// every request fails, so that every transfer ends.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "camera_sim/maintenance_unit.h"
#include "camera_sim/virtual_camera.h"
#include "control_channel/uvc_camera_control.h"
#include "diagnostics/log.h"
#include "maintenance/checksums.h"
#include "maintenance/file_transfer.h"
#include "maintenance/names.h"
#include "maintenance/packets.h"
#include "maintenance/registers.h"
#include "maintenance/report.h"
#include "maintenance/status.h"
#include "maintenance/upgrade.h"
#include "usb/little_endian.h"
#include "usb/platform.h"

namespace {

using namespace quarvel;

// The fuzzer's bytes. In record mode (seeds, below) a well-behaved camera
// answers instead, and what it answered is written down in the same form.
struct Input {
    const uint8_t* data = nullptr;
    size_t left = 0;
    std::vector<uint8_t>* record = nullptr;  // record mode: the bytes written down
    std::vector<uint8_t> choices;            // record mode: the run's own bytes, in order

    size_t take(uint8_t* out, size_t n) {
        if (record) {
            std::memset(out, 0, n);
            const size_t got = std::min(n, choices.size());
            std::copy(choices.begin(), choices.begin() + static_cast<ptrdiff_t>(got), out);
            choices.erase(choices.begin(), choices.begin() + static_cast<ptrdiff_t>(got));
            record->insert(record->end(), out, out + n);
            return n;
        }
        const size_t got = std::min(n, left);
        if (got) std::memcpy(out, data, got);
        data += got;
        left -= got;
        return got;
    }
    uint8_t byte() {
        uint8_t b = 0;
        take(&b, 1);
        return b;
    }
    bool control() {
        if (left == 0) return false;
        const uint8_t c = *data++;
        --left;
        return c != 0xFF;
    }
};

Input g_in;

// The file a camera sends when it is honest: its bytes are a pattern of
// their position, so that the chunks can carry them however the fuzzer cuts
// them.
uint8_t honestByte(uint32_t at) { return static_cast<uint8_t>(at * 31 + (at >> 8) + 7); }

class HonestUpload {
public:
    void begin(uint32_t size) {
        size_ = size;
        headerSent_ = 0;
        taken_ = 0;
        header_.fill(0);
        std::memcpy(header_.data(), kDeviceLogName, strlen(kDeviceLogName));
        writeLe32(header_.data() + kFileHeaderFileSize, size);
        std::vector<uint8_t> body(size + 1);  // never empty: an empty vector has no data to point at
        for (uint32_t i = 0; i < size; ++i) body[i] = honestByte(i);
        buff_md5sum(body.data(), size, header_.data() + kFileHeaderMd5);
    }
    // Rewrites a packet the fuzzer made: a header chunk (START) or a file
    // chunk (SYNC) goes where the transfer stands, at most as long as the
    // fuzzer said, and carries the header's or the file's bytes there.
    void rewrite(uint8_t* packet, size_t size) {
        if (size <= kPacketHeaderSize) return;
        const uint32_t payload = static_cast<uint32_t>(size - kPacketHeaderSize);
        uint8_t* chunk = packet + kPacketHeaderSize;
        uint32_t* at = nullptr;
        uint32_t total = 0;
        if (packet[0] == DATA_STATE_START) {
            at = &headerSent_;
            total = kFileHeaderSize;
        } else if (packet[0] == DATA_STATE_SYNC) {
            at = &taken_;
            total = size_;
        } else {
            return;
        }
        const uint32_t length = std::min({readLe32(packet + 9), payload, total - std::min(*at, total)});
        writeLe32(packet + 1, *at);
        writeLe32(packet + 5, total);
        writeLe32(packet + 9, length);
        for (uint32_t i = 0; i < length; ++i)
            chunk[i] = packet[0] == DATA_STATE_START ? header_[*at + i] : honestByte(*at + i);
        *at += length;
    }

private:
    uint32_t size_ = 0;
    uint32_t headerSent_ = 0;
    uint32_t taken_ = 0;
    std::array<uint8_t, kFileHeaderSize> header_{};
};

bool g_honest = false;
HonestUpload g_upload;
bool g_takesStates = false;
uint8_t g_lastState = 0;

// Record mode: the camera that answers.
std::shared_ptr<sim::VirtualCamera> g_recordCamera;

// A request answered by the recording camera, written down as the fuzzer
// would have given it: the control byte, then a read's whole length.
int32_t recordRequest(usb::ControlRequest& r) {
    const int32_t rc = g_recordCamera->handle(r);
    const bool read = r.bmRequestType == usb::kRequestTypeGet;
    g_in.record->push_back(rc == 0 ? 0x00 : 0xFF);
    if (rc != 0) return usb::kIOReturnNoDevice;
    if (read) {
        auto* p = static_cast<uint8_t*>(r.pData);
        std::memset(p + r.wLenDone, 0, r.wLength - r.wLenDone);
        g_in.record->insert(g_in.record->end(), p, p + r.wLength);
    }
    r.wLenDone = r.wLength;
    return 0;
}

class FuzzInterface : public usb::VideoControlInterface {
public:
    int32_t open() override { return 0; }
    int32_t close() override { return 0; }

protected:
    int32_t doControlRequest(usb::ControlRequest& r) override {
        if (g_in.record) return recordRequest(r);
        if (!g_in.control()) return usb::kIOReturnNoDevice;
        auto* p = static_cast<uint8_t*>(r.pData);
        r.wLenDone = r.wLength;
        const bool unit23 = (r.wIndex >> 8) == kMaintenanceUnit;
        const int selector = r.wValue >> 8;
        if (r.bmRequestType == usb::kRequestTypeSet) {
            if (unit23 && selector == kRegState && r.wLength > 0) g_lastState = p[0];
            return 0;
        }
        std::memset(p, 0, r.wLength);
        g_in.take(p, r.wLength);
        if (!unit23 || r.bRequest != usb::UVC_GET_CUR || r.wLength == 0) return 0;
        if (g_honest && selector == kRegPacket) g_upload.rewrite(p, r.wLength);
        if (g_takesStates && selector == kRegState) p[0] = g_lastState;
        if (g_takesStates && selector == kRegErrorStatus) p[0] = 0;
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
    std::string dir;       // received files land here; emptied after every run
    std::string sendPath;  // the file sent, beside it
    Setup() {
        usb::setBus(std::make_shared<FuzzBus>());
        channel = UVCCameraControl::initWithLocationID(0x01100000);
        setStatusSink([](const std::string&) {});
        setStatusEcho([](const std::string&) {});
        setLogSink([](const std::string&) {});
        MaintenanceTiming t;
        t.fileSettle = std::chrono::milliseconds(0);
        t.stallLimit = std::chrono::milliseconds(20);
        t.flashDeadline = std::chrono::milliseconds(2000);
        t.now = [] { return g_clock += std::chrono::milliseconds(1); };
        t.sleep = [](std::chrono::milliseconds d) { g_clock += d; };
        setMaintenanceTiming(t);
        char tmpl[] = "/tmp/quarvel-fuzzXXXXXX";
        if (!mkdtemp(tmpl)) abort();
        root = tmpl;
        dir = root + "/in/";
        std::filesystem::create_directory(dir);
        // An image of a few packets, with the model text most records carry
        // (zeros: an empty model matches every name).
        sendPath = root + "/P8_V1.2.3.img";
        std::ofstream f(sendPath, std::ios::binary);
        for (int i = 0; i < 7000; ++i) f.put(static_cast<char>(i * 13));
    }
    ~Setup() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string root;
};

Setup& setup() {
    static Setup s;
    return s;
}

// One run of the host, on the fuzzer's bytes or in record mode.
void runHost() {
    Setup& setup = ::setup();
    const uint8_t run = g_in.byte();
    const uint32_t honestSize = static_cast<uint32_t>(g_in.byte()) * 61;
    g_honest = false;
    g_takesStates = (run & 0x80) != 0;
    g_lastState = 0;

    // Opening: version, package size, every record; the report of what came.
    UpgradeHandlePtr opened = OpenUpgradeHandle(setup.channel, -1, -1, 1);
    if (opened) DeviceReport(*opened);

    UpgradeHandle own;
    own.channel = setup.channel;
    UpgradeHandle* h = &own;
    uint8_t version[kVersionLen];
    switch (run & 0x03) {
        case 0:
            if (GetUpgradeVersion(h, version) != 0) h = nullptr;
            break;
        case 1:
            GetUpgradeVersion(h, version);
            break;
        case 2: {
            uint8_t raw[4] = {};
            g_in.take(raw, sizeof raw);
            own.nPackageSize = static_cast<int16_t>(readLe16(raw));
            own.nPayloadSize = static_cast<int16_t>(readLe16(raw + 2));
            break;
        }
        default:
            h = opened.get();
            break;
    }
    if (h) {
        if (run & 0x08) SendFile(h, MTD, setup.sendPath.c_str());
        if (run & 0x10) MTD_Upgrade(h, setup.sendPath.c_str());
        if (run & 0x20) {
            uint8_t serial[kSerialSize];
            GetSn(h, serial);
            SetSn(h, serial);
        }
        if (run & 0x40) {
            g_honest = (run & 0x04) != 0;
            g_upload.begin(honestSize);
            ReceiveFile(h, setup.dir.c_str(), kDeviceLogName);
            g_honest = false;
        }
    }
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(setup.dir, ec)) std::filesystem::remove(e.path(), ec);
}

// Seeds: each run of the host as the virtual camera answers it, the run's
// own bytes given. Written into QUARVEL_FUZZ_SEEDS (a directory) when that
// is set, and then the program ends:
//   QUARVEL_FUZZ_SEEDS=fuzz/corpus/fuzz_maintenance build-fuzz/fuzz/fuzz_maintenance
constexpr uint8_t kSeedPackageSize = 13 + 64;

void writeSeeds(const std::string& dir) {
    const struct {
        const char* name;
        std::vector<uint8_t> choices;
    } kSeeds[] = {
        {"send", {0x08, 0}},
        {"flash", {0x10, 0}},
        {"records", {0x20, 0}},
        {"receive", {0x40, 0}},
        {"opened-all", {0x7B, 0}},
        {"raw-package-send", {0x0A, 0, kSeedPackageSize, 0x00, kSeedPackageSize - 13, 0x00}},
        {"unlearnt-package-send", {0x0A, 0, 0x00, 0x00, 0xF3, 0xFF}},
    };
    std::filesystem::create_directories(dir);
    for (const auto& seed : kSeeds) {
        g_recordCamera = sim::makeDemoLikeCamera();
        g_recordCamera->setRecording(false);
        if (auto* unit = sim::maintenanceUnitOf(*g_recordCamera)) {
            unit->setResetDelay(std::chrono::hours(1));
            // Small packets keep the seeds within the run's length limit.
            unit->setPackageSize(kSeedPackageSize);
        }
        std::vector<uint8_t> bytes;
        g_in = {};
        g_in.record = &bytes;
        g_in.choices = seed.choices;
        runHost();
        g_in = {};
        g_recordCamera.reset();
        std::ofstream(dir + "/" + seed.name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        fprintf(stderr, "seed %s: %zu bytes\n", seed.name, bytes.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = getenv("QUARVEL_FUZZ_SEEDS")) {
        writeSeeds(dir);
        exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_in = {};
    g_in.data = data;
    g_in.left = size;
    runHost();
    return 0;
}
