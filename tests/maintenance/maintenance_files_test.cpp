// Files over the maintenance unit against a scripted camera: the header and
// chunks the host sends, the file it stores, and the lines of every failure.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <string>
#include <vector>

#include "maintenance/file_transfer.h"
#include "maintenance/incoming_file.h"
#include "maintenance/upgrade.h"
#include "maintenance_fixture.h"

namespace quarvel::testing {
namespace {

using Lines = std::vector<std::string>;

bool isPacketWrite(const usb::ControlRequest& r) {
    return r.bRequest == usb::UVC_SET_CUR && (r.wValue >> 8) == kRegPacket;
}
bool isPacketRead(const usb::ControlRequest& r) {
    return r.bRequest == usb::UVC_GET_CUR && (r.wValue >> 8) == kRegPacket;
}

TEST_F(MaintenanceTest, SendFileSendsHeaderThenChunksWithProgress) {
    ASSERT_TRUE(open());
    const Bytes data = pattern(6144);
    const std::string path = writeFile("P8_r12.img", data);
    ASSERT_EQ(SendFile(handle.get(), MTD, path.c_str()), 0);
    EXPECT_EQ(lines, (Lines{"send file:" + path + "\n", "file size:6144, MD5:" + md5Hex(data) + "\n",
                            "  send file:50.0% , please wait", "  send file:100.0% , please wait", "\n"}));
    EXPECT_EQ(echoed, lines[0] + lines[1] + lines[2] + lines[3] + lines[4]);
    EXPECT_EQ(unit().states, (std::vector<uint8_t>{0, MTD}));

    // Header: name with extension, size, digest, reserved zero.
    const Bytes header = unit().sentHeader();
    ASSERT_EQ(header.size(), 165u);
    EXPECT_STREQ(reinterpret_cast<const char*>(header.data()), "P8_r12.img");
    EXPECT_EQ(readLe32(header.data() + 128), 6144u);
    uint8_t md5[16];
    buff_md5sum(data.data(), data.size(), md5);
    EXPECT_EQ(Bytes(header.begin() + 132, header.begin() + 148), Bytes(md5, md5 + 16));
    EXPECT_EQ(Bytes(header.begin() + 148, header.end()), Bytes(17, 0));
    EXPECT_EQ(unit().sentFile(), data);

    // Packet headers: START 0/165/165, SYNC 0/6144/3072, SYNC 3072/6144/3072.
    ASSERT_EQ(unit().packetsIn.size(), 3u);
    const uint32_t expect[3][4] = {{0, 0, 165, 165}, {1, 0, 6144, 3072}, {1, 3072, 6144, 3072}};
    for (size_t i = 0; i < 3; ++i) {
        const Bytes& p = unit().packetsIn[i];
        EXPECT_EQ(p.size(), 3085u);
        EXPECT_EQ(std::vector<uint32_t>({p[0], readLe32(&p[1]), readLe32(&p[5]), readLe32(&p[9])}),
                  std::vector<uint32_t>(expect[i], expect[i] + 4));
    }
    // The error status is read after the header packet and once after the
    // settling wait, never between file packets.
    std::string order;
    for (const auto& r : unit().log) {
        if (r.selector == kRegPacket) order += 'P';
        if (r.selector == kRegErrorStatus) order += 'S';
    }
    EXPECT_EQ(order.substr(order.size() - 5), "PSPPS");
    EXPECT_EQ(sleeps, (std::vector<int64_t>{1000}));
}

TEST_F(MaintenanceTest, SendFileOfAnEmptyFileIsTheHeaderAlone) {
    ASSERT_TRUE(open());
    const std::string path = writeFile("empty.gz", {});
    ASSERT_EQ(SendFile(handle.get(), CONFIG, path.c_str()), 0);
    EXPECT_EQ(lines, (Lines{"send file:" + path + "\n", "file size:0, MD5:d41d8cd98f00b204e9800998ecf8427e\n", "\n"}));
    EXPECT_EQ(unit().packetsIn.size(), 1u);
    EXPECT_TRUE(sleeps.empty());
    EXPECT_EQ(unit().log.back().selector, kRegErrorStatus);  // the header packet's check, no final one
}

TEST_F(MaintenanceTest, SendFileFailures) {
    ASSERT_TRUE(open());
    const std::string small = writeFile("P8.img", pattern(5000));
    const std::string fifo = dir + "pipe.img";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string name127 = writeFile(std::string(123, 'n') + ".img", pattern(10));
    const std::string name128 = writeFile(std::string(124, 'n') + ".img", pattern(10));
    // A file the 32-bit size field cannot describe (sparse).
    const std::string huge = dir + "huge.img";
    {
        FILE* f = fopen(huge.c_str(), "wb");
        ASSERT_TRUE(f);
        ASSERT_EQ(ftruncate(fileno(f), 4LL << 30), 0);
        fclose(f);
    }
    auto statusAfterPacket = [](uint32_t k, uint8_t st) {
        return [k, st](ScriptedUnit23& u) {
            u.onPacketIn = [k, st](ScriptedUnit23& v, const Bytes&) {
                if (v.packetsIn.size() == k) v.errorStatus = st;
            };
        };
    };
    const struct Case {
        const char* what;
        std::string path;
        std::function<void(ScriptedUnit23&)> script;
        Lines tail;  // the last lines
    } kCases[] = {
        {"missing", dir + "none.img", nullptr, {"fp error,path:" + dir + "none.img\n"}},
        {"a directory", dir, nullptr, {"fp error,path:" + dir + "\n"}},
        {"a FIFO", fifo, nullptr, {"fp error,path:" + fifo + "\n"}},
        {"4 GiB", huge, nullptr, {"file size error,path:" + huge + "\n"}},
        {"name of 127", name127, nullptr, {"  send file:100.0% , please wait", "\n"}},
        {"name of 128", name128, nullptr, {"file name len error\n"}},
        // A sysfs attribute: 4096 bytes by its size, a few when read. Its
        // digest cannot be made.
        {"fewer bytes than its size", "/sys/devices/system/cpu/online", nullptr, {"buff_md5sum error!\n"}},
        {"state refused", small,
         [](ScriptedUnit23& u) {
             u.onState = [](ScriptedUnit23& v, uint8_t c) {
                 if (c == MTD) v.state = IDLE;
             };
         },
         {"state error\n", "SetState error\n"}},
        {"error status after the header", small, statusAfterPacket(1, 2),
         {"get error status: ERROR_STATUS_FILE\n", "error_status :ERROR_STATUS_FILE\n"}},
        {"error status at the end", small, statusAfterPacket(3, 19),
         {"  send file:100.0% , please wait", "get error status: ERROR_STATUS_CHECK_DATA\n",
          "error_status :ERROR_STATUS_CHECK_DATA\n"}},
        {"packet lost", small,
         [](ScriptedUnit23& u) {
             u.fail = [n = 0](const usb::ControlRequest& r, size_t) mutable { return isPacketWrite(r) && ++n == 2; };
         },
         {"file size:5000, MD5:" + md5Hex(pattern(5000)) + "\n", "SetUsbData error\n"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        unit() = ScriptedUnit23{};
        if (c.script) c.script(unit());
        lines.clear();
        const int32_t rc = SendFile(handle.get(), MTD, c.path.c_str());
        EXPECT_EQ(rc, c.tail.back() == "\n" ? 0 : -1);
        ASSERT_GE(lines.size(), c.tail.size());
        EXPECT_EQ(Lines(lines.end() - static_cast<ptrdiff_t>(c.tail.size()), lines.end()), c.tail);
    }
    EXPECT_EQ(SendFile(nullptr, MTD, small.c_str()), 22);
    EXPECT_EQ(SendFile(handle.get(), MTD, nullptr), 22);
}

TEST_F(MaintenanceTest, LongLinesAreShortenedAndKeepTheirNewline) {
    ASSERT_TRUE(open());
    std::string deep = dir + std::string(120, 'd') + "/";
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    deep += std::string(120, 'e') + "/";
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    const std::string path = writeFile(deep.substr(dir.size()) + "P8.img", pattern(10));
    ASSERT_EQ(SendFile(handle.get(), MTD, path.c_str()), 0);
    const std::string full = "send file:" + path + "\n";
    ASSERT_GT(full.size(), 255u);
    EXPECT_EQ(lines[0], full.substr(0, 254) + "\n");
}

// Every receive test runs twice: into an unnamed file (O_TMPFILE), and as on
// a file system without it, into a named temporary file.
class ReceiveFileTest : public MaintenanceTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        MaintenanceTest::SetUp();
        forceNamedTemporaryFiles(GetParam());
        ASSERT_TRUE(open());
        target = dir + kDeviceLogName;
    }
    void TearDown() override {
        forceNamedTemporaryFiles(false);
        MaintenanceTest::TearDown();
    }
    std::string target;
};

INSTANTIATE_TEST_SUITE_P(TemporaryFile, ReceiveFileTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Named" : "Unnamed"; });

TEST_P(ReceiveFileTest, TheFileTakesTheUsersUmask) {
    const Bytes log = pattern(100, 3);
    for (mode_t mask : {022, 027, 077, 0}) {
        SCOPED_TRACE(mask);
        unit() = ScriptedUnit23{};
        unit().queueFile(kDeviceLogName, log);
        const mode_t old = umask(mask);
        const int32_t rc = ReceiveFile(handle.get(), dir.c_str(), kDeviceLogName);
        umask(old);
        ASSERT_EQ(rc, 0);
        struct stat st {};
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
        EXPECT_EQ(readFile(target), log);
    }
    // While it arrives the file has no name, or one of its own beside the target.
    std::vector<std::string> during;
    setStatusSink([&](const std::string& line) {
        if (line.rfind("   receive file:", 0) == 0 && during.empty()) during = dirNames();
    });
    std::filesystem::remove(target);
    unit() = ScriptedUnit23{};
    unit().queueFile(kDeviceLogName, log);
    ASSERT_EQ(ReceiveFile(handle.get(), dir.c_str(), kDeviceLogName), 0);
    if (GetParam()) {
        ASSERT_EQ(during.size(), 1u);
        EXPECT_EQ(during[0].rfind(std::string(kDeviceLogName) + ".part", 0), 0u) << during[0];
    } else {
        EXPECT_TRUE(during.empty());
    }
}

// A fetch ended by a signal in the middle of the file: nothing of it stays
// beside the target, and the earlier file is untouched. An unnamed file
// leaves nothing even when the process is killed outright; a named one is
// removed on SIGINT and SIGTERM.
TEST_P(ReceiveFileTest, AnInterruptedFetchLeavesNothingBehind) {
    // Forked as it stands: the child works in this test's directory.
    GTEST_FLAG_SET(death_test_style, "fast");
    const Bytes earlier = {'o', 'l', 'd'};
    std::vector<int> signals = {SIGINT, SIGTERM};
    if (!GetParam()) signals.push_back(SIGKILL);
    for (int sig : signals) {
        SCOPED_TRACE(sig);
        writeFile(kDeviceLogName, earlier);
        unit() = ScriptedUnit23{};
        unit().queueFile(kDeviceLogName, pattern(20000, 5));
        auto fetch = [&] {
            // A run started in the background inherits an ignored SIGINT.
            if (sig != SIGKILL) signal(sig, SIG_DFL);
            int progress = 0;  // the sink is called through copies of it
            setStatusSink([sig, &progress](const std::string& line) {
                if (line.rfind("   receive file:", 0) == 0 && ++progress == 3) raise(sig);
            });
            ReceiveFile(handle.get(), dir.c_str(), kDeviceLogName);
            _exit(0);
        };
        EXPECT_EXIT(fetch(), ::testing::KilledBySignal(sig), "");
        EXPECT_EQ(dirNames(), (std::vector<std::string>{kDeviceLogName}));
        EXPECT_EQ(readFile(target), earlier);
    }
}

TEST_P(ReceiveFileTest, FetchesTheLogArchive) {
    const Bytes log = pattern(7000, 9);
    unit().queueFile(kDeviceLogName, log);
    unit().out.insert(unit().out.begin() + 2, makePacket(3085, DATA_STATE_BUSY, 0, 7000, nullptr, 0));
    ASSERT_EQ(GetDeviceLog(handle.get(), dir.c_str()), 0);
    EXPECT_EQ(unit().commands, (std::vector<Bytes>{{4, 0, 0, 0, 0, 0}}));
    EXPECT_EQ(unit().states, (std::vector<uint8_t>{0, UPLOAD_FILE}));
    // The request names the file, every other field zero.
    Bytes request(165, 0);
    std::memcpy(request.data(), kDeviceLogName, strlen(kDeviceLogName));
    EXPECT_EQ(unit().sentHeader(), request);
    EXPECT_EQ(sleeps, (std::vector<int64_t>{1000}));
    EXPECT_EQ(readFile(target), log);
    EXPECT_EQ(dirNames(), (std::vector<std::string>{kDeviceLogName}));
    // One progress line per packet read, the BUSY one included.
    EXPECT_EQ(lines, (Lines{"   receive file:43.9%", "   receive file:0.0%", "   receive file:87.8%",
                            "   receive file:100.0%", "\n", "receive file:" + target + "\n",
                            "file size:7000, MD5:" + md5Hex(log) + "\n"}));
}

TEST_P(ReceiveFileTest, FailuresLeaveNoPartialFileAndKeepTheEarlierOne) {
    const Bytes earlier = {'o', 'l', 'd'};
    const Bytes log = pattern(7000, 9);
    const uint8_t wrongMd5[16] = {1};
    const Lines usbError = {"GetUsbData error\n"};
    const struct Case {
        const char* what;
        std::function<void(ScriptedUnit23&)> script;
        Lines tail;
    } kCases[] = {
        {"digest mismatch", [&](ScriptedUnit23& u) { u.queueFile(kDeviceLogName, log, wrongMd5); },
         {"\n", "file md5 check error\n", "01000000000000000000000000000000\n", md5Hex(log) + "\n"}},
        {"camera vanishes in the middle",
         [&](ScriptedUnit23& u) {
             u.queueFile(kDeviceLogName, log);
             u.fail = [n = 0](const usb::ControlRequest& r, size_t) mutable { return isPacketRead(r) && ++n > 2; };
         },
         {"   receive file:43.9%", "GetUsbData error\n"}},
        {"header chunk past 165 bytes",
         [&](ScriptedUnit23& u) {
             u.out.push_back(makePacket(3085, DATA_STATE_START, 100, 165, log.data(), 66));
         },
         usbError},
        {"header DATA_STATE_ERROR", [&](ScriptedUnit23&) {}, usbError},
        {"chunk past the announced size",
         [&](ScriptedUnit23& u) {
             u.queueFile(kDeviceLogName, Bytes(log.begin(), log.begin() + 10));
             u.out.back() = makePacket(3085, DATA_STATE_SYNC, 0, 10, log.data(), 20);
         },
         {"   receive file:200.0%", "GetUsbData error\n"}},
        {"chunk longer than the payload",
         [&](ScriptedUnit23& u) {
             u.queueFile(kDeviceLogName, log);
             writeLe32(u.out[1].data() + 9, 3073);
         },
         {"   receive file:43.9%", "GetUsbData error\n"}},
        {"BUSY for ever",
         [&](ScriptedUnit23& u) {
             u.queueFile(kDeviceLogName, log);
             u.out.resize(2);
             u.whenEmpty = DATA_STATE_BUSY;
         },
         {"   receive file:0.0%", "GetUsbData error\n"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        writeFile(kDeviceLogName, earlier);
        unit() = ScriptedUnit23{};
        c.script(unit());
        lines.clear();
        EXPECT_EQ(ReceiveFile(handle.get(), dir.c_str(), kDeviceLogName), -1);
        ASSERT_GE(lines.size(), c.tail.size());
        EXPECT_EQ(Lines(lines.end() - static_cast<ptrdiff_t>(c.tail.size()), lines.end()), c.tail);
        EXPECT_EQ(readFile(target), earlier);
        EXPECT_EQ(dirNames(), (std::vector<std::string>{kDeviceLogName}));
    }
}

TEST_P(ReceiveFileTest, RefusedRequests) {
    const std::string longDir = dir + std::string(255 - dir.size() - 13, 'd') + "/";
    const struct Case {
        const char* what;
        std::string directory, name;
        std::function<void(ScriptedUnit23&)> script;
        int32_t rc;
        Lines lines;
    } kCases[] = {
        {"name of 128", dir, std::string(128, 'n'), nullptr, -1, {"file name len error\n"}},
        {"path over 255", longDir, "abcdefghijklmn", nullptr, -1, {shortenLine("fp error,path:" + longDir + "abcdefghijklmn\n")}},
        {"no such directory", dir + "none/", "x.gz",
         [](ScriptedUnit23& u) { u.queueFile("x.gz", {1, 2, 3}); }, -1, {"fp error,path:" + dir + "none/x.gz\n"}},
        {"log command refused", dir, "",
         [](ScriptedUnit23& u) {
             u.fail = [](const usb::ControlRequest& r, size_t) { return (r.wValue >> 8) == kRegCommand; };
         },
         -1, {"SetLog error\n"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        unit() = ScriptedUnit23{};
        if (c.script) c.script(unit());
        lines.clear();
        const int32_t rc = c.name.empty() ? GetDeviceLog(handle.get(), c.directory.c_str())
                                          : ReceiveFile(handle.get(), c.directory.c_str(), c.name.c_str());
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(lines, c.lines);
    }
    lines.clear();
    EXPECT_EQ(ReceiveFile(handle.get(), nullptr, "x"), 22);
    EXPECT_EQ(GetDeviceLog(nullptr, dir.c_str()), 22);
    EXPECT_EQ(lines, (Lines{"parameter error\n", "parameter error\n"}));
    EXPECT_TRUE(dirNames().empty());
}

}  // namespace
}  // namespace quarvel::testing
