// A scripted maintenance unit (unit 23) behind a scripted bus: the registers
// of a well-behaved camera, with every answer open to a test's own script,
// and the host's message lines, sleeps and wire traffic collected.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "control_channel/uvc_camera_control.h"
#include "maintenance/checksums.h"
#include "maintenance/names.h"
#include "maintenance/packets.h"
#include "maintenance/registers.h"
#include "maintenance/status.h"
#include "tests/support/channel_fixture.h"
#include "usb/little_endian.h"

namespace quarvel::testing {

using Bytes = std::vector<uint8_t>;

// One data packet of `size` bytes.
inline Bytes makePacket(size_t size, uint8_t state, uint32_t offset, uint32_t total, const uint8_t* chunk,
                        uint32_t length) {
    Bytes p(size, 0);
    p[0] = state;
    writeLe32(p.data() + 1, offset);
    writeLe32(p.data() + 5, total);
    writeLe32(p.data() + 9, length);
    if (chunk && length) std::memcpy(p.data() + 13, chunk, std::min<size_t>(length, size - 13));
    return p;
}

// One request on unit 23 as the camera saw it.
struct Unit23Request {
    uint8_t bRequest = 0;
    uint8_t selector = 0;
    Bytes data;  // what moved, either way
};

class ScriptedUnit23 {
public:
    uint16_t packageSize = 3085;  // GET_LEN of selector 6; 0: GET_LEN fails
    std::array<uint8_t, 3> version{0x05, 0x01, 0x00};
    std::array<uint8_t, 5> devState{7, 0, 0, 0, 9};
    uint8_t errorStatus = 0;
    uint8_t state = 0;
    std::map<uint8_t, Bytes> records;  // the record each fetch command sends
    bool wrongCrc = false;
    // Register 6 reads answer these in order; an empty queue answers
    // `whenEmpty` (DATA_STATE_ERROR unless a test says otherwise).
    std::deque<Bytes> out;
    uint8_t whenEmpty = DATA_STATE_ERROR;
    uint32_t whenEmptyTotal = 0;  // the total field of that packet
    std::deque<std::array<uint8_t, 14>> progress;  // register 7 reads
    // What the host wrote.
    std::vector<Bytes> packetsIn;
    std::vector<Bytes> commands;
    std::vector<uint8_t> states;
    std::vector<Unit23Request> log;
    // A request for which this returns true fails (stalls); index counts
    // every request from 1.
    std::function<bool(const usb::ControlRequest&, size_t index)> fail;
    // After a state write: by default a fetch command queues its record.
    std::function<void(ScriptedUnit23&, uint8_t code)> onState;
    // After every packet write.
    std::function<void(ScriptedUnit23&, const Bytes& packet)> onPacketIn;
    size_t index = 0;

    size_t payload() const { return packageSize - 13u; }

    // Queues a record as a camera sends it: the descriptor, then the chunks.
    void queueRecord(const Bytes& rec, size_t chunk = 0) {
        if (!chunk) chunk = payload();
        uint8_t d[8];
        writeLe32(d, static_cast<uint32_t>(rec.size()));
        writeLe32(d + 4, crc32Of(rec.data(), rec.size()) ^ (wrongCrc ? 1u : 0u));
        out.push_back(makePacket(packageSize, DATA_STATE_SYNC, 0, 8, d, 8));
        queueChunks(DATA_STATE_SYNC, rec, chunk);
    }
    void queueChunks(uint8_t st, const Bytes& data, size_t chunk = 0) {
        if (!chunk) chunk = payload();
        for (size_t off = 0; off < data.size(); off += chunk) {
            const uint32_t n = static_cast<uint32_t>(std::min(chunk, data.size() - off));
            out.push_back(makePacket(packageSize, st, static_cast<uint32_t>(off), static_cast<uint32_t>(data.size()),
                                     data.data() + off, n));
        }
    }
    // Queues a file the camera sends: its 165-byte header, then the file.
    void queueFile(const std::string& name, const Bytes& file, const uint8_t* md5 = nullptr) {
        Bytes h(165, 0);
        std::memcpy(h.data(), name.data(), name.size());
        writeLe32(h.data() + 128, static_cast<uint32_t>(file.size()));
        if (md5) {
            std::memcpy(h.data() + 132, md5, 16);
        } else {
            buff_md5sum(file.data(), file.size(), h.data() + 132);
        }
        queueChunks(DATA_STATE_START, h);
        queueChunks(DATA_STATE_SYNC, file);
    }
    void queueProgress(uint8_t st, uint32_t waitMs, uint32_t done = 0, uint32_t total = 0) {
        std::array<uint8_t, 14> r{};
        r[1] = st;
        writeLe32(r.data() + 2, waitMs);
        writeLe32(r.data() + 6, done);
        writeLe32(r.data() + 10, total);
        progress.push_back(r);
    }

    // The file the host sent with its last file command: header and body.
    Bytes sentHeader() const { return concat(DATA_STATE_START); }
    Bytes sentFile() const { return concat(DATA_STATE_SYNC); }

    int32_t handle(usb::ControlRequest& r) {
        ++index;
        const uint8_t unit = static_cast<uint8_t>(r.wIndex >> 8), sel = static_cast<uint8_t>(r.wValue >> 8);
        if (unit != kMaintenanceUnit) return usb::kIOUSBPipeStalled;
        if (fail && fail(r, index)) return usb::kIOReturnNoDevice;
        auto* data = static_cast<uint8_t*>(r.pData);
        auto answer = [&](const uint8_t* src, size_t n) {
            n = std::min<size_t>(n, r.wLength);
            std::memcpy(data, src, n);
            r.wLenDone = static_cast<uint32_t>(n);
        };
        if (r.bRequest == usb::UVC_GET_LEN) {
            if (sel != kRegPacket || packageSize == 0) return usb::kIOUSBPipeStalled;
            const uint8_t len[2] = {static_cast<uint8_t>(packageSize), static_cast<uint8_t>(packageSize >> 8)};
            answer(len, 2);
        } else if (r.bRequest == usb::UVC_GET_CUR) {
            switch (sel) {
                case kRegVersion: answer(version.data(), 3); break;
                case kRegDeviceState: answer(devState.data(), 5); break;
                case kRegErrorStatus: answer(&errorStatus, 1); break;
                case kRegState: {
                    const uint8_t s[5] = {state, 0, 0, 0, 0};
                    answer(s, 5);
                    break;
                }
                case kRegPacket: {
                    Bytes p = makePacket(packageSize, whenEmpty, 0, whenEmptyTotal, nullptr, 0);
                    if (!out.empty()) {
                        p = out.front();
                        out.pop_front();
                    }
                    answer(p.data(), p.size());
                    break;
                }
                case kRegProgress: {
                    std::array<uint8_t, 14> rec{};
                    rec[1] = UPGRADE_ERROR;
                    if (!progress.empty()) {
                        rec = progress.front();
                        if (progress.size() > 1) progress.pop_front();  // the last one repeats
                    }
                    answer(rec.data(), rec.size());
                    break;
                }
                default: return usb::kIOUSBPipeStalled;
            }
        } else if (r.bRequest == usb::UVC_SET_CUR) {
            Bytes in(data, data + r.wLength);
            r.wLenDone = r.wLength;
            switch (sel) {
                case kRegState:
                    states.push_back(in[0]);
                    state = in[0];
                    if (onState) {
                        onState(*this, in[0]);
                    } else if (in[0] == IDLE) {
                        packetsIn.clear();
                    } else if (records.count(in[0])) {
                        out.clear();
                        queueRecord(records[in[0]]);
                    }
                    break;
                case kRegPacket:
                    packetsIn.push_back(in);
                    if (onPacketIn) onPacketIn(*this, in);
                    break;
                case kRegCommand: commands.push_back(in); break;
                case kRegErrorStatus: errorStatus = in[0]; break;
                default: return usb::kIOUSBPipeStalled;
            }
        } else {
            return usb::kIOUSBPipeStalled;
        }
        log.push_back({r.bRequest, sel, Bytes(data, data + r.wLenDone)});
        return 0;
    }

    // The records of a camera with model "P8", serial "SN0042", name "Cam".
    void defaultRecords() {
        Bytes hw(45, 0), sof(111, 0), app(9, 3), usbc(213, 0), uvc(68, 4), uac(6, 5);
        writeLe32(hw.data() + 0, 0x3516);
        writeLe32(hw.data() + 12, 16u << 20);
        std::memcpy(sof.data() + 0, "build 7", 7);
        std::memcpy(sof.data() + 32, "P8", 2);
        std::memcpy(sof.data() + 64, "V9.1", 4);
        sof[96] = 2, sof[97] = 0, sof[98] = 1;
        usbc[0] = 0x09, usbc[1] = 0x12, usbc[2] = 0x01, usbc[3] = 0x00, usbc[6] = 0x00, usbc[7] = 0x01;
        std::memcpy(usbc.data() + 8, "SN0042", 6);
        std::memcpy(usbc.data() + 136, "Cam", 3);
        usbc[200] = 3, usbc[202] = 1, usbc[203] = 1;
        records = {{GET_HW_INFO, hw},      {GET_SOF_INFO, sof},  {GET_APP_CONFIG, app}, {GET_USB_CONFIG, usbc},
                   {GET_UVC_CONFIG, uvc},  {GET_UAC_CONFIG, uac}, {GET_SN, Bytes(64, 'N')}};
    }

private:
    Bytes concat(uint8_t st) const {
        Bytes all;
        for (const auto& p : packetsIn) {
            if (p[0] != st) continue;
            const uint32_t len = readLe32(p.data() + 9);
            all.insert(all.end(), p.begin() + 13, p.begin() + 13 + len);
        }
        return all;
    }
};

// A bus of scripted cameras, each at its own location.
struct ScriptedCamera {
    std::shared_ptr<ScriptedInterface> iface = std::make_shared<ScriptedInterface>();
    ScriptedUnit23 unit;
    uint32_t location = 0;

    explicit ScriptedCamera(uint32_t loc) : location(loc) {
        unit.defaultRecords();
        iface->onRequest = [this](usb::ControlRequest& r) { return unit.handle(r); };
    }
    usb::DeviceEntry entry() {
        usb::DeviceEntry e;
        e.vendorId = 0x1209;
        e.productId = 0x0001;
        e.device = std::make_shared<ScriptedDevice>(location, iface);
        return e;
    }
};

class MaintenanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus = std::make_shared<ScriptedBus>();
        cam = std::make_unique<ScriptedCamera>(0x01200000);
        bus->entries.push_back(cam->entry());
        usb::setBus(bus);
        g_nSysVerMajor = 0;
        ch = UVCCameraControl::initWithLocationID(cam->location);
        ASSERT_TRUE(ch->hasInterface());
        oldSink = setStatusSink([this](const std::string& l) { lines.push_back(l); });
        oldEcho = setStatusEcho([this](const std::string& l) { echoed += l; });
        MaintenanceTiming t;
        t.fileSettle = std::chrono::milliseconds(1000);
        t.stallLimit = std::chrono::milliseconds(200);
        // Fake time: every look at the clock moves it 1 ms, every sleep by
        // its length; no test really waits.
        t.now = [this] { return clock += std::chrono::milliseconds(1); };
        t.sleep = [this](std::chrono::milliseconds d) {
            sleeps.push_back(d.count());
            clock += d;
            if (onSleep) onSleep();
        };
        oldTiming = setMaintenanceTiming(t);
        std::string tmpl = ::testing::TempDir() + "maintXXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl.data()));
        dir = tmpl + "/";
    }
    void TearDown() override {
        setStatusSink(oldSink);
        setStatusEcho(oldEcho);
        setMaintenanceTiming(oldTiming);
        g_pUpgradeHandle = nullptr;
        handle.reset();
        ch.reset();
        usb::setBus(nullptr);
        std::filesystem::remove_all(dir);
    }

    UpgradeHandlePtr open() {
        handle = OpenUpgradeHandle(ch, -1, -1, 1);
        lines.clear();
        echoed.clear();
        unit().log.clear();
        unit().states.clear();
        return handle;
    }
    ScriptedUnit23& unit() { return cam->unit; }

    std::string writeFile(const std::string& name, const Bytes& data) {
        std::string p = dir + name;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                 static_cast<std::streamsize>(data.size()));
        return p;
    }
    static Bytes readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // The names in the test's directory.
    std::vector<std::string> dirNames() const {
        std::vector<std::string> v;
        for (const auto& e : std::filesystem::directory_iterator(dir)) v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }
    static Bytes pattern(size_t n, uint8_t seed = 1) {
        Bytes b(n);
        for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 31 + seed);
        return b;
    }
    static std::string md5Hex(const Bytes& b) {
        uint8_t d[16];
        buff_md5sum(b.data(), b.size(), d);
        char t[33] = {};
        md5_to_hex(d, t);
        return t;
    }
    // The lines that are not progress lines (those end without a newline).
    std::vector<std::string> plainLines() const {
        std::vector<std::string> v;
        for (const auto& l : lines)
            if (!l.empty() && l.back() == '\n') v.push_back(l);
        return v;
    }

    Collect platform;  // the trace and the transport's log lines
    std::shared_ptr<ScriptedBus> bus;
    std::unique_ptr<ScriptedCamera> cam;
    std::shared_ptr<UVCCameraControl> ch;
    UpgradeHandlePtr handle;
    std::vector<std::string> lines;
    std::string echoed;
    std::vector<int64_t> sleeps;
    std::function<void()> onSleep;
    std::chrono::steady_clock::time_point clock{};
    std::string dir;  // a fresh directory of the test's own, with the separator
    StatusSink oldSink, oldEcho;
    MaintenanceTiming oldTiming;
};

}  // namespace quarvel::testing
