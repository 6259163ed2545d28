// The maintenance host against the virtual camera's maintenance unit, end to
// end: a handle and its records, serial numbers, files both ways, a firmware
// upgrade with the camera's reset and return, and a camera that misbehaves.
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera_sim/maintenance_unit.h"
#include "control_channel/ptz.h"
#include "maintenance/file_transfer.h"
#include "maintenance/names.h"
#include "maintenance/packets.h"
#include "maintenance/report.h"
#include "maintenance/status.h"
#include "maintenance/upgrade.h"
#include "maintenance/upgrade_sequence.h"
#include "tests/support/channel_fixture.h"

namespace quarvel::testing {
namespace {

using Lines = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

class MaintenanceCameraTest : public ChannelTest {
protected:
    void SetUp() override {
        ChannelTest::SetUp();
        unit = sim::maintenanceUnitOf(*cam);
        ASSERT_TRUE(unit);
        unit->setResetDelay(std::chrono::milliseconds(30));
        unit->setPollInterval(std::chrono::milliseconds(1));
        oldSink = setStatusSink([this](const std::string& l) { lines.push_back(l); });
        oldEcho = setStatusEcho([this](const std::string& l) { echoed += l; });
        MaintenanceTiming t;
        t.fileSettle = std::chrono::milliseconds(0);
        t.stallLimit = std::chrono::milliseconds(100);
        t.returnPoll = std::chrono::milliseconds(5);
        t.returnTimeout = std::chrono::milliseconds(5000);
        oldTiming = setMaintenanceTiming(t);
        std::string tmpl = ::testing::TempDir() + "maintcamXXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl.data()));
        dir = tmpl + "/";
        handle = OpenUpgradeHandle(ch, 0x1209, 0x0001, 1);
        ASSERT_TRUE(handle);
        lines.clear();
        out.clear();
    }
    void TearDown() override {
        setStatusSink(oldSink);
        setStatusEcho(oldEcho);
        setMaintenanceTiming(oldTiming);
        handle.reset();
        std::filesystem::remove_all(dir);
        ChannelTest::TearDown();
    }
    std::string writeFile(const std::string& name, const Bytes& data) {
        std::ofstream(dir + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        return dir + name;
    }
    static Bytes pattern(size_t n) {
        Bytes b(n);
        for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 13 + 5);
        return b;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> v;
        for (const auto& e : std::filesystem::directory_iterator(dir)) v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }
    std::string lineWith(const std::string& start) const {
        const std::string report = DeviceReport(*handle);
        const size_t at = report.find("\n" + start);
        return at == std::string::npos ? "" : report.substr(at + 1, report.find('\n', at + 1) - at - 1);
    }

    sim::MaintenanceUnit* unit = nullptr;
    UpgradeHandlePtr handle;
    Lines lines;
    std::string echoed, dir;
    StatusSink oldSink, oldEcho;
    MaintenanceTiming oldTiming;
};

TEST_F(MaintenanceCameraTest, HandleRecordsAndReport) {
    EXPECT_EQ(handle->nPackageSize, 3085);
    EXPECT_EQ(lineWith("Device name:"), "Device name:QUARVEL Pelo8 (demo)");
    EXPECT_EQ(lineWith("SN:"), "SN:DEMO0001");
    EXPECT_EQ(lineWith("vid:"), "vid:0x1209 pid:0x0001 bcd:0x0100");
    EXPECT_EQ(lineWith("P8."), "P8.V" + unit->softwareVersion().text() + " " +
                                   recordText(handle->sofInfo, 32));
    // On the wire: the version register, then GET_LEN of the packet register.
    handle = OpenUpgradeHandle(ch, -1, -1, 0);
    ASSERT_GE(out.trace.size(), 2u);
    EXPECT_EQ(out.trace[0].rfind("trace: rt=a1 rq=81 val=0100 idx=1700 len=3 data=", 0), 0u) << out.trace[0];
    EXPECT_EQ(out.trace[1], "trace: rt=a1 rq=85 val=0600 idx=1700 len=2 data=0d0c rc=0");
    EXPECT_EQ(out.trace[2], "trace: rt=21 rq=01 val=0500 idx=1700 len=5 data=0000000000 rc=0");
}

TEST_F(MaintenanceCameraTest, SerialNumberIsWrittenAndReadBack) {
    ASSERT_EQ(SetUsbSn(handle.get(), "QV-2026-0042"), 0);
    uint8_t sn[kSerialSize] = {};
    ASSERT_EQ(GetSn(handle.get(), sn), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(sn), "QV-2026-0042");
    ASSERT_EQ(UpdateDeviceAttributes(handle.get()), 0);
    EXPECT_EQ(lineWith("SN:"), "SN:QV-2026-0042");
    EXPECT_TRUE(lines.empty());
}

TEST_F(MaintenanceCameraTest, FilesTravelBothWays) {
    const Bytes data = pattern(10000);
    ASSERT_EQ(DownloadFile(handle.get(), writeFile("notes.bin", data).c_str()), 0);
    const auto files = unit->receivedFiles();
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(files.back().command, DNLOAD_FILE);
    EXPECT_EQ(files.back().name, "notes.bin");
    EXPECT_EQ(files.back().size, 10000u);
    EXPECT_TRUE(files.back().digestOk);

    ASSERT_EQ(GetDeviceLog(handle.get(), dir.c_str()), 0);
    EXPECT_EQ(unit->logCommands(), 1u);
    std::ifstream in(dir + "zrn_log.tar.gz", std::ios::binary);
    const Bytes log((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], 0x1f);
    EXPECT_EQ(log[1], 0x8b);
    EXPECT_EQ(lines.back().rfind("file size:" + std::to_string(log.size()) + ", MD5:", 0), 0u);
    EXPECT_EQ(names(), (std::vector<std::string>{"notes.bin", "zrn_log.tar.gz"}));  // no temporary file beside it
}

TEST_F(MaintenanceCameraTest, UpgradeResetsAndTheCameraReturnsWithTheNewVersion) {
    UpgradeJob job;
    job.handle = handle;
    job.cfgFile = writeFile("settings.gz", pattern(500));
    job.mtdFile = writeFile("P8_V9.4.2.img", pattern(40000));
    job.locationId = cam->facts().locationId;
    const UpgradeOutcome result = RunUpgrade(job);
    ASSERT_EQ(result.code, 0);
    ASSERT_TRUE(result.handle);
    EXPECT_STREQ(reinterpret_cast<const char*>(result.handle->sofInfo + 64), "V9.4.2");
    EXPECT_EQ(unit->softwareVersion().text(), "9.4.2");
    const auto files = unit->receivedFiles();
    ASSERT_GE(files.size(), 2u);
    EXPECT_EQ(files[files.size() - 2].command, CONFIG);
    EXPECT_EQ(files.back().command, MTD);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "   flash write:100.0% , please wait "), lines.end());
    EXPECT_EQ(echoed.rfind("Config Upgrade ...\n", 0), 0u);
    // The old channel reached the camera before its reset only.
    EXPECT_NE(result.channel, ch);
}

// A line of /proc/self/status in kB ("VmRSS", "VmHWM").
long statusKb(const std::string& key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
    return -1;
}

TEST_F(MaintenanceCameraTest, AFileIsSentWithMemoryIndependentOfItsSize) {
    cam->setRecording(false);
    usb::setTracing(false);  // a trace line holds a packet's bytes
    // Nothing here keeps the lines (there is one for every packet).
    setStatusSink(nullptr);
    setStatusEcho([](const std::string&) {});
    const std::string path = dir + "big.gz";
    const long size = 24L << 20;
    { std::ofstream(path, std::ios::binary); }
    ASSERT_EQ(truncate(path.c_str(), size), 0);  // sparse: no page of it is resident before
    // The peak resident size counts from here.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = statusKb("VmRSS");
    ASSERT_GT(before, 0);
    ASSERT_EQ(Config_Upgrade(handle.get(), path.c_str()), 0);
    // A file read whole would add all of its 24 MB; packet by packet a few
    // hundred kB of buffers remain (more under the sanitizers' allocator).
    EXPECT_LT(statusKb("VmHWM") - before, (size >> 10) / 3) << "kB more at the peak for a file of " << (size >> 10)
                                                            << " kB";
    EXPECT_EQ(unit->receivedFiles().back().size, static_cast<uint32_t>(size));
    EXPECT_TRUE(unit->receivedFiles().back().digestOk);
}

// The pad's thread writes relative pans while a file goes to the camera: at
// every progress line (between two packets) the transfer waits until the
// other thread's request has been answered.
TEST_F(MaintenanceCameraTest, OtherThreadsNeverLandBetweenTheTransfersPackets) {
    const auto pad = UVCCameraControl::initWithLocationID(cam->facts().locationId);
    auto other = OpenUpgradeHandle(ch, -1, -1, 0);
    ASSERT_TRUE(other);
    std::mutex m;
    std::condition_variable cv;
    int asked = 0, answered = 0;
    bool stop = false;
    std::vector<int> padResults;
    int32_t otherTransfer = 0;
    std::thread worker([&] {
        std::unique_lock<std::mutex> l(m);
        while (!stop) {
            cv.wait(l, [&] { return stop || asked > answered; });
            if (asked == answered) continue;
            l.unlock();
            int rc = 0;
            if (answered == 0) {
                uint8_t sn[kSerialSize];
                otherTransfer = GetSn(other.get(), sn);  // a transfer of its own
            } else {
                rc = SendPtzCommand(pad, PtzCommand::Left, true, testMoves());
            }
            l.lock();
            if (answered > 0) padResults.push_back(rc);
            ++answered;
            cv.notify_all();
        }
    });
    setStatusSink([&](const std::string& line) {
        lines.push_back(line);
        if (line.rfind("  send file:", 0) != 0) return;
        std::unique_lock<std::mutex> l(m);
        ++asked;
        cv.notify_all();
        cv.wait(l, [&] { return answered == asked; });
    });
    const std::string path = writeFile("notes.bin", pattern(99 * 3072));
    cam->clearRequests();
    out.clear();
    EXPECT_EQ(DownloadFile(handle.get(), path.c_str()), 0);
    {
        std::lock_guard<std::mutex> l(m);
        stop = true;
    }
    cv.notify_all();
    worker.join();

    // From the transfer's first request to its last, the camera saw unit 23 only.
    const auto log = cam->requests();
    ASSERT_FALSE(log.empty());
    size_t last = log.size();
    while (last > 0 && log[last - 1].unit() != 23) --last;
    for (size_t i = 0; i < last; ++i) EXPECT_EQ(log[i].unit(), 23) << "request " << i;
    ASSERT_EQ(padResults.size(), 98u);
    for (int rc : padResults) EXPECT_EQ(rc, 1);  // refused, at once
    EXPECT_EQ(otherTransfer, -1);
    EXPECT_NE(std::find(out.log.begin(), out.log.end(),
                        "CameraControl Error: The camera is busy with another maintenance transfer"),
              out.log.end());
    // Afterwards the pad reaches the camera again.
    EXPECT_EQ(SendPtzCommand(pad, PtzCommand::Left, false, testMoves()), 0);
}

TEST_F(MaintenanceCameraTest, MisbehavingCameraEndsWithTheRightLines) {
    const std::string image = writeFile("P8_r2.img", pattern(9000));
    const std::string cfg = writeFile("c.gz", pattern(9000));
    const std::string big = writeFile("big.bin", pattern(9000));
    const Lines usbError = {"GetUsbData error\n"};
    enum class Op { Open, Image, Config, Log, Receive, Serial };
    const struct Case {
        const char* what;
        std::function<void(sim::MaintenanceUnit&, sim::VirtualCamera&)> script;
        Op op;
        int32_t rc;  // 1: null handle
        Lines tail;
    } kCases[] = {
        {"transfer failure at a request",
         [](sim::MaintenanceUnit&, sim::VirtualCamera& c) { c.failRequestAt(c.requestIndex() + 9); }, Op::Config, -1,
         {"SetUsbData error\n"}},
        {"wrong CRC", [](sim::MaintenanceUnit& u, sim::VirtualCamera&) { u.setWrongCrc(true, GET_SOF_INFO); },
         Op::Open, 1, {"crc error\n", "GetSofInfo error \n", "UpdateDeviceAttributes error\n"}},
        {"error status after a packet",
         [](sim::MaintenanceUnit& u, sim::VirtualCamera&) { u.setErrorAfterPacket(1, 18); }, Op::Config, -1,
         {"get error status: ERROR_STATUS_FOPEN\n", "error_status :ERROR_STATUS_FOPEN\n"}},
        {"refused state", [](sim::MaintenanceUnit& u, sim::VirtualCamera&) { u.refuseState(SET_SN, 16); },
         Op::Serial, -1,
         {"get error status: ERROR_STATUS_STATE\n", "error_status :ERROR_STATUS_STATE\n", "SetState error\n",
          "SetUsbSn error!\n"}},
        {"BUSY for ever", [](sim::MaintenanceUnit& u, sim::VirtualCamera&) { u.setBusyReads(u.kForever); },
         Op::Log, -1, usbError},
        {"record larger than its field",
         [](sim::MaintenanceUnit& u, sim::VirtualCamera&) { u.setRecordSize(GET_USB_CONFIG, 214); }, Op::Open, 1,
         {"GetUsbData error\n", "GetUsbConfig error \n", "UpdateDeviceAttributes error\n"}},
        {"chunk longer than the payload",
         [](sim::MaintenanceUnit& u, sim::VirtualCamera&) { u.setOversizeChunk(true); }, Op::Log, -1, usbError},
        {"package size 3086", [](sim::MaintenanceUnit& u, sim::VirtualCamera&) { u.setPackageSize(3086); },
         Op::Open, 1,
         {"usb data package size error!,support max:3072\n", "GetUpgradeVersion error \n",
          "UpdateDeviceAttributes error\n"}},
        {"UPGRADE_DONE",
         [](sim::MaintenanceUnit& u, sim::VirtualCamera&) { u.setFlashOutcome(sim::FlashOutcome::Done); },
         Op::Image, -1, {"UPGRADE_DONE\n"}},
        {"UPGRADE_ERROR",
         [](sim::MaintenanceUnit& u, sim::VirtualCamera&) { u.setFlashOutcome(sim::FlashOutcome::Error); },
         Op::Image, -1, {"flash write error\n"}},
        {"vanishing in the middle of a file sent",
         [](sim::MaintenanceUnit& u, sim::VirtualCamera&) { u.vanishAfterFilePackets(2); }, Op::Image, -1,
         {"SetUsbData error\n", "MTD_Upgrade SendFile error\n"}},
        {"vanishing in the middle of a file received",
         [&](sim::MaintenanceUnit& u, sim::VirtualCamera&) {
             ASSERT_EQ(DownloadFile(handle.get(), big.c_str()), 0);
             std::filesystem::remove(big);
             u.vanishAfterFilePackets(2);
         },
         Op::Receive, -1, usbError},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // A fresh camera for every case.
        bus->remove(cam);
        cam = sim::makeDemoLikeCamera();
        bus->add(cam);
        ch = UVCCameraControl::initWithLocationID(cam->facts().locationId);
        unit = sim::maintenanceUnitOf(*cam);
        handle = OpenUpgradeHandle(ch, -1, -1, 1);
        ASSERT_TRUE(handle);
        c.script(*unit, *cam);
        const auto before = names();
        lines.clear();
        int32_t rc = 0;
        switch (c.op) {
            case Op::Open: rc = OpenUpgradeHandle(ch, -1, -1, 1) ? 0 : 1; break;
            case Op::Image: rc = MTD_Upgrade(handle.get(), image.c_str()); break;
            case Op::Config: rc = Config_Upgrade(handle.get(), cfg.c_str()); break;
            case Op::Log: rc = GetDeviceLog(handle.get(), dir.c_str()); break;
            case Op::Receive: rc = ReceiveFile(handle.get(), dir.c_str(), "big.bin"); break;
            case Op::Serial: rc = SetUsbSn(handle.get(), "X1"); break;
        }
        EXPECT_EQ(rc, c.rc);
        ASSERT_GE(lines.size(), c.tail.size());
        EXPECT_EQ(Lines(lines.end() - static_cast<ptrdiff_t>(c.tail.size()), lines.end()), c.tail);
        EXPECT_EQ(names(), before);  // nothing left behind: no partial file, no temporary one
    }
}

}  // namespace
}  // namespace quarvel::testing
