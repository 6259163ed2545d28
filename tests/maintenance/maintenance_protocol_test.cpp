// The maintenance handshake, record transfers and handle opening against a
// scripted unit 23: the bytes on the wire, the results and the message lines.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "maintenance/file_transfer.h"
#include "maintenance/report.h"
#include "maintenance/upgrade.h"
#include "maintenance_fixture.h"

namespace quarvel::testing {
namespace {

using Lines = std::vector<std::string>;

std::string hex(const uint8_t* p, size_t n) {
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

// "set 5 2a00000000", "get 6 01...": a request of unit 23; packets show only
// their 13-byte header.
std::vector<std::string> wire(const ScriptedUnit23& u) {
    std::vector<std::string> v;
    for (const auto& r : u.log) {
        const size_t n = r.selector == kRegPacket ? std::min<size_t>(13, r.data.size()) : r.data.size();
        v.push_back(std::string(r.bRequest == usb::UVC_SET_CUR ? "set " : "get ") + std::to_string(r.selector) + " " +
                    hex(r.data.data(), n));
    }
    return v;
}

TEST_F(MaintenanceTest, OpensAHandleHoldingTheCameraRecordsAndItsChannel) {
    auto h = OpenUpgradeHandle(ch, -1, -1, 1);
    ASSERT_TRUE(h);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(h->nPackageSize, 3085);
    EXPECT_EQ(h->nPayloadSize, 3072);
    EXPECT_EQ(h->channel, ch);
    const auto& r = unit().records;
    EXPECT_EQ(0, memcmp(h->hwInfo, r.at(GET_HW_INFO).data(), sizeof h->hwInfo));
    EXPECT_EQ(0, memcmp(h->sofInfo, r.at(GET_SOF_INFO).data(), sizeof h->sofInfo));
    EXPECT_EQ(0, memcmp(h->appConfig, r.at(GET_APP_CONFIG).data(), sizeof h->appConfig));
    EXPECT_EQ(0, memcmp(h->usbConfig, r.at(GET_USB_CONFIG).data(), sizeof h->usbConfig));
    EXPECT_EQ(0, memcmp(h->uvcConfig, r.at(GET_UVC_CONFIG).data(), sizeof h->uvcConfig));
    EXPECT_EQ(0, memcmp(h->uacConfig, r.at(GET_UAC_CONFIG).data(), sizeof h->uacConfig));
    EXPECT_EQ(hex(h->devState, 5), "0700000009");
    EXPECT_EQ(hex(h->upgradeVersion, 3), "050100");
    EXPECT_EQ(unit().states, (std::vector<uint8_t>{0, 42, 0, 43, 0, 44, 0, 45, 0, 46, 0, 47}));
    EXPECT_EQ(DeviceReport(*h),
              "QUARVEL Webcam Console\n"
              "Camera maintenance information\n"
              "ZRN UVC Upgrade Version:1.05\n"
              "Device name:Cam\n"
              "Soc Version:2.0.1\n"
              "P8.V9.1 build 7\n"
              "chip:0x3516, flash size:16M\n"
              "SN:SN0042\n"
              "vid:0x1209 pid:0x0001 bcd:0x0100\n"
              "usb speedmax:high-speed\n");
}

TEST_F(MaintenanceTest, RecordFetchOnTheWire) {
    ASSERT_TRUE(open());
    ASSERT_EQ(GetHwInfo(handle.get()), 0);
    EXPECT_EQ(wire(unit()), (std::vector<std::string>{
                                "set 5 0000000000", "get 4 00", "get 5 0000000000",  // IDLE
                                "set 5 2a00000000", "get 4 00", "get 5 2a00000000",  // GET_HW_INFO
                                "get 6 01000000000800000008000000",                  // descriptor
                                "get 6 01000000002d0000002d000000",                  // 45 bytes
                            }));
    // The descriptor carries the record's size and CRC-32.
    const Bytes& hw = unit().records[GET_HW_INFO];
    const Bytes& d = unit().log[6].data;
    EXPECT_EQ(readLe32(d.data() + 13), 45u);
    EXPECT_EQ(readLe32(d.data() + 17), crc32Of(hw.data(), hw.size()));
}

TEST_F(MaintenanceTest, OpeningFailsWithTheStepLines) {
    const Lines packageError = {"usb data package size error!,support max:3072\n", "GetUpgradeVersion error \n",
                                "UpdateDeviceAttributes error\n"};
    const struct Case {
        const char* what;
        std::function<void(ScriptedUnit23&)> script;
        int32_t vid, pid, report;
        bool opens;
        Lines lines;
    } kCases[] = {
        {"GET_LEN fails", [](ScriptedUnit23& u) { u.packageSize = 0; }, -1, -1, 1, false, packageError},
        {"package 3086", [](ScriptedUnit23& u) { u.packageSize = 3086; }, -1, -1, 1, false, packageError},
        {"package 20: no room for a descriptor", [](ScriptedUnit23& u) { u.packageSize = 20; }, -1, -1, 1, false,
         packageError},
        {"package 21", [](ScriptedUnit23& u) { u.packageSize = 21; }, -1, -1, 1, true, {}},
        {"vendor mismatch", [](ScriptedUnit23&) {}, 0x1208, -1, 1, false, {"usb_vid error\n"}},
        {"product mismatch, silent", [](ScriptedUnit23&) {}, 0x1209, 2, 0, false, {}},
        {"matching IDs", [](ScriptedUnit23&) {}, 0x1209, 1, 1, true, {}},
        {"wrong CRC", [](ScriptedUnit23& u) { u.wrongCrc = true; }, -1, -1, 1, false,
         {"crc error\n", "GetHwInfo error \n", "UpdateDeviceAttributes error\n"}},
        {"record larger than its field", [](ScriptedUnit23& u) { u.records[GET_SOF_INFO].resize(112); }, -1, -1,
         0, false, {"GetUsbData error\n", "GetSofInfo error \n"}},
        {"UVC record unreadable", [](ScriptedUnit23& u) { u.records.erase(GET_UVC_CONFIG); }, -1, -1, 1, false,
         {"GetUsbData error\n", "GetAppConfig error \n", "UpdateDeviceAttributes error\n"}},
        {"device state unreadable",
         [](ScriptedUnit23& u) {
             u.fail = [](const usb::ControlRequest& r, size_t) {
                 return r.bRequest == usb::UVC_GET_CUR && (r.wValue >> 8) == kRegDeviceState;
             };
         },
         -1, -1, 1, false, {"GetState error \n", "UpdateDeviceAttributes error\n"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        cam = std::make_unique<ScriptedCamera>(cam->location);
        bus->entries = {cam->entry()};
        ch = UVCCameraControl::initWithLocationID(cam->location);
        c.script(unit());
        lines.clear();
        echoed.clear();
        auto h = OpenUpgradeHandle(ch, c.vid, c.pid, c.report);
        EXPECT_EQ(h != nullptr, c.opens);
        EXPECT_EQ(lines, c.lines);
        std::string all;
        for (const auto& l : c.lines) all += l;
        EXPECT_EQ(echoed, all);
    }
}

TEST_F(MaintenanceTest, UvcAndUacRecordsAreReadOnlyWhenFlagged) {
    unit().records[GET_USB_CONFIG][202] = 0;
    unit().records[GET_USB_CONFIG][203] = 0;
    auto h = OpenUpgradeHandle(ch, -1, -1, 0);
    ASSERT_TRUE(h);
    EXPECT_EQ(unit().states, (std::vector<uint8_t>{0, 42, 0, 43, 0, 44, 0, 45}));
}

// A 100-byte record with a payload of 64, fetched into storage with guard
// bytes behind it.
TEST_F(MaintenanceTest, RecordFetchEdgeCases) {
    unit().packageSize = 13 + 64;
    ASSERT_TRUE(open());
    const Bytes rec = pattern(100);
    uint8_t desc[8];
    auto descriptor = [&](uint32_t size, uint32_t crc) {
        writeLe32(desc, size);
        writeLe32(desc + 4, crc);
        return makePacket(77, DATA_STATE_SYNC, 0, 8, desc, 8);
    };
    const uint32_t crc = crc32Of(rec.data(), rec.size());
    Bytes head(rec.begin(), rec.begin() + 64), zeroTail = head;
    zeroTail.resize(100, 0);
    const uint32_t crcZeroTail = crc32Of(zeroTail.data(), zeroTail.size());
    auto chunk = [&](uint8_t st, uint32_t off, uint32_t len, uint32_t total = 100) {
        return makePacket(77, st, off, total, rec.data() + off, len);
    };
    const Bytes busy = makePacket(77, DATA_STATE_BUSY, 0, 0, nullptr, 0);
    const Lines usbError = {"GetUsbData error\n"};
    const struct Case {
        const char* what;
        std::vector<Bytes> packets;
        uint8_t whenEmpty;
        int32_t rc;
        Lines lines;
        const Bytes* content = nullptr;  // what the storage holds after a success
    } kCases[] = {
        {"two chunks", {descriptor(100, crc), chunk(1, 0, 64), chunk(1, 64, 36)}, DATA_STATE_ERROR, 0, {}, &rec},
        {"BUSY between chunks", {descriptor(100, crc), busy, chunk(1, 0, 64), busy, busy, chunk(1, 64, 36)},
         DATA_STATE_ERROR, 0, {}, &rec},
        {"wrong CRC", {descriptor(100, crc + 1), chunk(1, 0, 64), chunk(1, 64, 36)}, DATA_STATE_ERROR, -1,
         {"crc error\n"}},
        {"DONE early, CRC decides",
         {descriptor(100, crcZeroTail), chunk(1, 0, 64), makePacket(77, DATA_STATE_DONE, 0, 0, nullptr, 0)},
         DATA_STATE_ERROR, 0, {}, &zeroTail},
        {"larger than the storage", {descriptor(101, crc), chunk(1, 0, 64)}, DATA_STATE_ERROR, -1, usbError},
        {"chunk longer than the payload", {descriptor(100, crc), chunk(1, 0, 65)}, DATA_STATE_ERROR, -1, usbError},
        {"first packet not SYNC", {busy, descriptor(100, crc)}, DATA_STATE_ERROR, -1, usbError},
        {"chunk past the total", {descriptor(50, crc), chunk(1, 0, 64, 50)}, DATA_STATE_ERROR, -1, usbError},
        {"DATA_STATE_ERROR", {descriptor(100, crc), chunk(1, 0, 64)}, DATA_STATE_ERROR, -1, usbError},
        {"BUSY for ever", {descriptor(100, crc), chunk(1, 0, 64)}, DATA_STATE_BUSY, -1, usbError},
        {"empty chunks for ever", {descriptor(100, crc)}, DATA_STATE_SYNC, -1, usbError},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        unit().onState = [&c](ScriptedUnit23& u, uint8_t code) {
            if (code != GET_SN) return;
            u.out.assign(c.packets.begin(), c.packets.end());
            u.whenEmpty = c.whenEmpty;
            u.whenEmptyTotal = 100;
        };
        lines.clear();
        Bytes storage(116, 0);
        std::fill(storage.begin() + 100, storage.end(), 0xEE);
        EXPECT_EQ(GetDataByCmd(handle.get(), GET_SN, storage.data(), 100), c.rc);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(Bytes(storage.begin() + 100, storage.end()), Bytes(16, 0xEE));
        if (c.content) {
            EXPECT_EQ(Bytes(storage.begin(), storage.begin() + 100), *c.content);
        }
    }
    // A transfer that fails in the middle of the record.
    unit().onState = [&](ScriptedUnit23& u, uint8_t code) {
        if (code == GET_SN) u.out = {descriptor(100, crc), chunk(1, 0, 64), chunk(1, 64, 36)};
    };
    const size_t failAt = unit().index + 8;  // the first data chunk
    unit().fail = [failAt](const usb::ControlRequest&, size_t i) { return i == failAt; };
    lines.clear();
    uint8_t storage[100];
    EXPECT_EQ(GetDataByCmd(handle.get(), GET_SN, storage, sizeof storage), -1);
    EXPECT_EQ(lines, usbError);
}

// A camera that answers BUSY for ever: after a few reads at once, each
// read again waits a millisecond, so that the stall limit passes without a
// core spent on reads (the limit and the lines as before).
TEST_F(MaintenanceTest, BusyForEverIsReadAgainWithAShortPause) {
    ASSERT_TRUE(open());
    const Bytes rec = pattern(100);
    unit().onState = [&](ScriptedUnit23& u, uint8_t code) {
        if (code != GET_SN) return;
        u.out = {makePacket(77, DATA_STATE_SYNC, 0, 8, nullptr, 0)};
        writeLe32(u.out[0].data() + 13, 100);
        writeLe32(u.out[0].data() + 17, crc32Of(rec.data(), rec.size()));
        u.whenEmpty = DATA_STATE_BUSY;
    };
    lines.clear();
    sleeps.clear();
    unit().log.clear();
    Bytes storage(100);
    EXPECT_EQ(GetDataByCmd(handle.get(), GET_SN, storage.data(), 100), -1);
    EXPECT_EQ(lines, (Lines{"GetUsbData error\n"}));
    size_t reads = 0;
    for (const auto& r : unit().log) reads += r.bRequest == usb::UVC_GET_CUR && r.selector == kRegPacket;
    ASSERT_FALSE(sleeps.empty());
    for (int64_t pause : sleeps) EXPECT_EQ(pause, 1);
    EXPECT_LE(reads, sleeps.size() + 5);  // the descriptor, the reads at once, then one pause a read
}

TEST_F(MaintenanceTest, StateHandshakeFailures) {
    auto failing = [](uint8_t request, int selector) {
        return [=](const usb::ControlRequest& r, size_t) {
            return r.bRequest == request && (selector < 0 || (r.wValue >> 8) == selector);
        };
    };
    const struct Case {
        const char* what;
        std::function<void(ScriptedUnit23&)> script;
        Lines lines;
    } kCases[] = {
        {"error status 5",
         [](ScriptedUnit23& u) { u.errorStatus = 5; },
         {"get error status: STATUS_CHECK_ERASED\n", "error_status :STATUS_CHECK_ERASED\n"}},
        {"state refused", [](ScriptedUnit23& u) { u.onState = [](ScriptedUnit23& v, uint8_t) { v.state = 255; }; },
         {"state error\n"}},
        {"state unreadable", [&](ScriptedUnit23& u) { u.fail = failing(usb::UVC_GET_CUR, kRegState); },
         {"GetState error\n"}},
        {"error status unreadable", [&](ScriptedUnit23& u) { u.fail = failing(usb::UVC_GET_CUR, kRegErrorStatus); },
         {"GetErrorStatus error\n"}},
        // The register still holds the code from before: a state write that
        // never arrived is no success.
        {"state write lost", [&](ScriptedUnit23& u) { u.fail = failing(usb::UVC_SET_CUR, kRegState); }, {}},
        {"camera gone", [&](ScriptedUnit23& u) { u.fail = failing(usb::UVC_GET_CUR, -1); },
         {"GetErrorStatus error\n"}},
    };
    ASSERT_TRUE(open());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        unit() = ScriptedUnit23{};
        unit().state = GET_SN;
        c.script(unit());
        lines.clear();
        EXPECT_EQ(SetState(handle.get(), GET_SN), -1);
        EXPECT_EQ(lines, c.lines);
        // A fetch adds its own line.
        lines.clear();
        uint8_t sn[64];
        EXPECT_EQ(GetSn(handle.get(), sn), -1);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "SetState error\n");
    }
}

TEST_F(MaintenanceTest, RegisterOperationsReportFailedTransfersAndNullArguments) {
    ASSERT_TRUE(open());
    UpgradeHandle* h = handle.get();
    uint8_t buf[3085] = {};
    const struct Op {
        const char* what;
        std::function<int32_t(UpgradeHandle*, uint8_t*)> run;
    } kOps[] = {
        {"GetErrorStatus", [](UpgradeHandle* x, uint8_t* b) { return GetErrorStatus(x, b); }},
        {"GetState", [](UpgradeHandle* x, uint8_t* b) { return GetState(x, b); }},
        {"GetUsbData", [](UpgradeHandle* x, uint8_t* b) { return GetUsbData(x, b); }},
        {"SetUsbData", [](UpgradeHandle* x, uint8_t* b) { return SetUsbData(x, b); }},
        {"GetUpgradeStatus", [](UpgradeHandle* x, uint8_t* b) { return GetUpgradeStatus(x, b); }},
        {"SetCmd", [](UpgradeHandle* x, uint8_t* b) { return SetCmd(x, b); }},
        {"GetUpgradeVersion", [](UpgradeHandle* x, uint8_t* b) { return GetUpgradeVersion(x, b); }},
        {"GetDeviceState", [](UpgradeHandle* x, uint8_t* b) { return GetDeviceState(x, b); }},
    };
    for (const auto& op : kOps) {
        SCOPED_TRACE(op.what);
        unit().fail = nullptr;
        lines.clear();
        EXPECT_EQ(op.run(h, buf), 0);
        EXPECT_EQ(op.run(nullptr, buf), 22);
        EXPECT_EQ(op.run(h, nullptr), 22);
        EXPECT_EQ(lines, (Lines{"parameter error\n", "parameter error\n"}));
        unit().fail = [](const usb::ControlRequest&, size_t) { return true; };
        EXPECT_EQ(op.run(h, buf), -1);
    }
    EXPECT_EQ(SetErrorStatus(h, 3), -1);
    unit().fail = nullptr;
    lines.clear();
    EXPECT_EQ(SetErrorStatus(h, 3), 0);
    EXPECT_EQ(SetErrorStatus(nullptr, 3), 22);
    EXPECT_EQ(lines, (Lines{"set error status: ERROR_STATUS_WRITE\n", "parameter error\n"}));
}

TEST_F(MaintenanceTest, RecordWritesAndSerialNumbers) {
    ASSERT_TRUE(open());
    // An empty record is the START packet alone: {8, CRC-32 of nothing}.
    ASSERT_EQ(SetDataByCmd(handle.get(), SET_DATA, nullptr, 0), 0);
    ASSERT_EQ(unit().packetsIn.size(), 1u);
    EXPECT_EQ(hex(unit().packetsIn[0].data(), 21), "00000000000800000008000000" "0800000000000000");
    EXPECT_EQ(unit().packetsIn[0].size(), 3085u);

    const std::string sn63(63, 'Q');
    ASSERT_EQ(SetUsbSn(handle.get(), sn63.c_str()), 0);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(unit().states.back(), SET_SN);
    ASSERT_EQ(unit().packetsIn.size(), 2u);
    Bytes buffer(64, 0);
    std::memcpy(buffer.data(), sn63.data(), 63);
    const Bytes& start = unit().packetsIn[0];
    EXPECT_EQ(hex(start.data(), 13), "00000000000800000008000000");
    EXPECT_EQ(readLe32(start.data() + 13), 8u);
    EXPECT_EQ(readLe32(start.data() + 17), crc32Of(buffer.data(), 64));
    EXPECT_EQ(hex(unit().packetsIn[1].data(), 13), "01000000004000000040000000");
    EXPECT_EQ(unit().sentFile(), buffer);

    const struct Case {
        const char* what;
        const char* serial;
        std::function<void(ScriptedUnit23&)> script;
        int32_t rc;
        Lines lines;
    } kCases[] = {
        {"null", nullptr, nullptr, 22, {"SN strings error!\n"}},
        {"empty", "", nullptr, 22, {"SN strings error!\n"}},
        {"64 characters", "0123456789012345678901234567890123456789012345678901234567890123", nullptr, 22,
         {"strlen error!\n"}},
        // Only printable ASCII: nothing a terminal would take as a control.
        {"terminal escape", "AB\x01\x1b[31mC", nullptr, 22, {"SN strings error!\n"}},
        {"newline", "A\nB", nullptr, 22, {"SN strings error!\n"}},
        {"tab", "A\tB", nullptr, 22, {"SN strings error!\n"}},
        {"DEL", "A\x7f", nullptr, 22, {"SN strings error!\n"}},
        {"non-ASCII letters", "Gr\xc3\xbc\xc3\x9f" "e", nullptr, 22, {"SN strings error!\n"}},
        {"space and tilde", " ~", nullptr, 0, {}},
        {"error status after the descriptor", "A1",
         [](ScriptedUnit23& u) { u.onPacketIn = [](ScriptedUnit23& v, const Bytes&) { v.errorStatus = 19; }; }, -1,
         {"get error status: ERROR_STATUS_CHECK_DATA\n", "error_status :ERROR_STATUS_CHECK_DATA\n",
          "SetUsbSn error!\n"}},
        {"packet not sent", "A1",
         [](ScriptedUnit23& u) {
             u.fail = [](const usb::ControlRequest& r, size_t) {
                 return r.bRequest == usb::UVC_SET_CUR && (r.wValue >> 8) == kRegPacket;
             };
         },
         -1, {"SetUsbData error\n", "SetUsbSn error!\n"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        unit() = ScriptedUnit23{};
        if (c.script) c.script(unit());
        lines.clear();
        EXPECT_EQ(SetUsbSn(handle.get(), c.serial), c.rc);
        EXPECT_EQ(lines, c.lines);
        if (c.rc == 22) {
            EXPECT_TRUE(unit().log.empty());  // refused before anything goes out
        }
    }
}

TEST_F(MaintenanceTest, StateCommandsWriteWithoutVerifying) {
    ASSERT_TRUE(open());
    EXPECT_EQ(Reboot(handle.get()), 0);
    EXPECT_EQ(EnterDfu(handle.get()), 0);
    EXPECT_EQ(EnterUfu(handle.get()), 0);
    EXPECT_EQ(wire(unit()), (std::vector<std::string>{"set 5 0200000000", "set 5 0300000000", "set 5 0600000000"}));
}

TEST(MaintenanceHandle, ClosingFreesTheHandleOnceNothingUsesIt) {
    auto h = std::make_shared<UpgradeHandle>();
    std::weak_ptr<UpgradeHandle> seen = h;
    g_pUpgradeHandle = h;
    auto worker = g_pUpgradeHandle.get();  // an upgrade still running on it
    CloseUpgradeHandle(&h);
    EXPECT_EQ(h, nullptr);
    CloseUpgradeHandle(&g_pUpgradeHandle);
    EXPECT_FALSE(g_pUpgradeHandle);
    EXPECT_FALSE(seen.expired());
    worker.reset();
    EXPECT_TRUE(seen.expired());
    CloseUpgradeHandle(static_cast<UpgradeHandlePtr*>(nullptr));
}

TEST(MaintenanceReport, TextsAreReadWithinTheirFields) {
    UpgradeHandle h;
    std::memset(h.usbConfig + 8, 'S', 192);  // serial and name without a zero, up to byte 200
    h.usbConfig[200] = 9;
    std::memset(h.sofInfo, 'a', 96);
    const std::string r = DeviceReport(h);
    EXPECT_NE(r.find("\nSN:" + std::string(64, 'S') + "\n"), std::string::npos);
    EXPECT_NE(r.find("\nDevice name:" + std::string(64, 'S') + "\n"), std::string::npos);
    EXPECT_NE(r.find("\n" + std::string(32, 'a') + "." + std::string(32, 'a') + " " + std::string(32, 'a') + "\n"),
              std::string::npos);
    EXPECT_NE(r.find("usb speedmax:unknown\n"), std::string::npos);
    EXPECT_LE(r.size(), kDeviceReportMax);
}

TEST(MaintenanceReport, CameraTextsHaveTheirControlCharactersEscaped) {
    UpgradeHandle h;
    const char serial[] = "AB\x01\x1b[31mC";
    const char name[] = "Cam\nSN:FAKE";
    std::memcpy(h.usbConfig + 8, serial, sizeof serial);
    std::memcpy(h.usbConfig + 136, name, sizeof name);
    std::memcpy(h.sofInfo + 32, "P8\t", 3);
    std::memcpy(h.sofInfo + 64, "V9\xc2\x9b" "1", 5);  // a C1 control (CSI) in UTF-8
    std::memcpy(h.sofInfo, "b\xc3\xbcild", 6);        // a letter that is no control
    const std::string r = DeviceReport(h);
    EXPECT_NE(r.find("\nSN:AB\\x01\\x1b[31mC\n"), std::string::npos) << r;
    EXPECT_NE(r.find("\nDevice name:Cam\\x0aSN:FAKE\n"), std::string::npos) << r;
    EXPECT_NE(r.find("\nP8\\x09.V9\\xc2\\x9b1 b\xc3\xbcild\n"), std::string::npos) << r;
    EXPECT_EQ(std::count(r.begin(), r.end(), '\n'), 10);
    EXPECT_EQ(r.find('\x1b'), std::string::npos);
}

// A camera whose package size cannot be learnt: nothing of it is kept, and
// no transfer builds a packet for it.
TEST_F(MaintenanceTest, AnUnlearntPackageSizeIsNeverStored) {
    const std::string path = writeFile("P8_r1.img", pattern(500));
    for (uint16_t size : {0, 20, 3086}) {
        SCOPED_TRACE(size);
        unit().packageSize = size;
        UpgradeHandle h;
        h.channel = ch;
        uint8_t version[kVersionLen];
        EXPECT_EQ(GetUpgradeVersion(&h, version), -1);
        EXPECT_EQ(h.nPackageSize, 0);
        EXPECT_EQ(h.nPayloadSize, 0);
        unit().log.clear();
        unit().states.clear();
        lines.clear();
        EXPECT_EQ(SendFile(&h, MTD, path.c_str()), -1);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "SetUsbData error\n");
        EXPECT_TRUE(unit().states.empty());
        for (const auto& r : unit().log) EXPECT_NE(r.selector, kRegPacket);
    }
}

TEST_F(MaintenanceTest, AHandleWithoutAPackageSizeMovesNoPacket) {
    UpgradeHandle h;  // never opened: no package size learnt
    h.channel = ch;
    uint8_t sn[kSerialSize];
    EXPECT_EQ(GetSn(&h, sn), -1);
    EXPECT_EQ(SetSn(&h, sn), -1);
    EXPECT_EQ(lines, (Lines{"GetUsbData error\n", "SetUsbData error\n"}));
    for (const auto& r : unit().log) EXPECT_NE(r.selector, kRegPacket);
}

}  // namespace
}  // namespace quarvel::testing
