// The bridge over loopback against the demo camera: every command and
// inquiry with its replies and the camera requests it makes, the three
// framings, the stop rules of a move, floods and a camera that refuses.
#include <gmock/gmock.h>

#include <pthread.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>

#include "bridge_fixture.h"
#include "control_channel/lens_moves.h"

namespace quarvel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

struct Case {
    const char* message;
    std::vector<std::string> replies;
    std::vector<std::string> writes;  // the SET_CUR requests, in order
};

// In order, on one camera: the inquiries read what the commands before
// them left.
const Case kCases[] = {
    // Pan-tilt drive: one write carries both axes; VISCA's 1..18h and 1..14h
    // onto the demo camera's speeds 1..8 (its GET_MAX).
    {"81 01 06 01 18 14 03 01 FF", kDone, {"val=0e00 idx=0f00 len=4 data=00080108"}},  // up
    {"81 01 06 01 18 14 03 02 FF", kDone, {"val=0e00 idx=0f00 len=4 data=0008ff08"}},  // down
    {"81 01 06 01 18 14 01 03 FF", kDone, {"val=0e00 idx=0f00 len=4 data=ff080008"}},  // left
    {"81 01 06 01 01 01 02 03 FF", kDone, {"val=0e00 idx=0f00 len=4 data=01010001"}},  // right, slowest
    {"81 01 06 01 0C 0A 01 01 FF", kDone, {"val=0e00 idx=0f00 len=4 data=ff040104"}},  // up-left
    {"81 01 06 01 18 14 02 01 FF", kDone, {"val=0e00 idx=0f00 len=4 data=01080108"}},  // up-right
    {"81 01 06 01 18 14 01 02 FF", kDone, {"val=0e00 idx=0f00 len=4 data=ff08ff08"}},  // down-left
    {"81 01 06 01 18 14 02 02 FF", kDone, {"val=0e00 idx=0f00 len=4 data=0108ff08"}},  // down-right
    {"81 01 06 01 18 14 03 03 FF", kDone, {"val=0e00 idx=0f00 len=4 data=00040004"}},  // stop
    // Home and reset: absolute pan/tilt 0, 0.
    {"81 01 06 04 FF", kDone, {"val=0d00 idx=0100 len=8 data=0000000000000000"}},
    {"81 01 06 05 FF", kDone, {"val=0d00 idx=0100 len=8 data=0000000000000000"}},
    // Absolute: 10.0 degrees right, 5.0 down (1/3600 degree on the camera).
    {"81 01 06 02 18 14 00 00 06 04 0F 0F 0C 0E FF", kDone, {"val=0d00 idx=0100 len=8 data=a08c0000b0b9ffff"}},
    {"81 09 06 12 FF", {"90 50 00 00 06 04 0F 0F 0C 0E FF"}, {}},
    // Relative: 1.0 degree more of each, speed 00 accepted.
    {"81 01 06 03 00 00 00 00 00 0A 00 00 00 0A FF", kDone, {"val=0d00 idx=0100 len=8 data=b09a0000c0c7ffff"}},
    // Beyond the camera's limits: clamped to +-170 and +-30 degrees.
    {"81 01 06 02 18 14 07 0F 0F 0F 08 00 00 00 FF", kDone, {"val=0d00 idx=0100 len=8 data=a0560900205afeff"}},
    {"81 09 06 12 FF", {"90 50 00 06 0A 04 0F 0E 0D 04 FF"}, {}},
    // Newer Sony cameras' form, pan in five nibbles (16 bytes), the same
    // 0.1 degree: -10.0 degrees. The inquiry then answers in that form, until
    // a position in four nibbles comes again.
    {"81 01 06 02 18 14 0F 0F 0F 09 0C 00 00 00 00 FF", kDone, {"val=0d00 idx=0100 len=8 data=6073ffff00000000"}},
    {"81 09 06 12 FF", {"90 50 0F 0F 0F 09 0C 00 00 00 00 FF"}, {}},
    {"81 01 06 03 18 14 00 00 00 00 0A 00 00 00 00 FF", kDone, {"val=0d00 idx=0100 len=8 data=7081ffff00000000"}},
    {"81 01 06 02 18 14 00 00 00 00 00 00 00 00 FF", kDone, {"val=0d00 idx=0100 len=8 data=0000000000000000"}},
    {"81 09 06 12 FF", {"90 50 00 00 00 00 00 00 00 00 FF"}, {}},
    // Zoom: the standard speed is the pad's; a variable speed p (8..F taken
    // as 7) lies on the camera's relative-zoom speed byte, 0..7 here.
    {"81 01 04 07 02 FF", kDone, {"val=0c00 idx=0f00 len=3 data=010000"}},
    {"81 01 04 07 03 FF", kDone, {"val=0c00 idx=0f00 len=3 data=ff0000"}},
    {"81 01 04 07 25 FF", kDone, {"val=0c00 idx=0f00 len=3 data=010005"}},
    {"81 01 04 07 37 FF", kDone, {"val=0c00 idx=0f00 len=3 data=ff0007"}},
    {"81 01 04 07 2F FF", kDone, {"val=0c00 idx=0f00 len=3 data=010007"}},
    {"81 01 04 07 30 FF", kDone, {"val=0c00 idx=0f00 len=3 data=ff0000"}},
    {"81 01 04 07 00 FF", kDone, {"val=0c00 idx=0f00 len=3 data=000000"}},
    // Zoom direct: 0..4000h onto the camera's 0..500; beyond 4000h not
    // executable, with no ACK.
    {"81 01 04 47 02 00 00 00 FF", kDone, {"val=0b00 idx=0100 len=2 data=fa00"}},
    {"81 09 04 47 FF", {"90 50 02 00 00 00 FF"}, {}},
    {"81 01 04 47 07 00 00 00 FF", {"90 61 41 FF"}, {}},
    {"81 01 04 47 04 00 00 00 FF", kDone, {"val=0b00 idx=0100 len=2 data=f401"}},
    {"81 09 04 47 FF", {"90 50 04 00 00 00 FF"}, {}},
    // Focus.
    {"81 09 04 38 FF", {"90 50 02 FF"}, {}},
    // During auto focus a focus drive is not executable, as on VISCA
    // cameras, with no ACK; its stop and one push AF have nothing to do.
    {"81 01 04 08 03 FF", {"90 61 41 FF"}, {}},
    {"81 01 04 08 27 FF", {"90 61 41 FF"}, {}},
    {"81 01 04 08 00 FF", kDone, {}},
    {"81 01 04 18 01 FF", kDone, {}},
    {"81 01 04 38 03 FF", kDone, {"val=0800 idx=0100 len=1 data=00"}},
    {"81 09 04 38 FF", {"90 50 03 FF"}, {}},
    {"81 01 04 38 10 FF", kDone, {"val=0800 idx=0100 len=1 data=01"}},
    {"81 01 04 38 02 FF", kDone, {"val=0800 idx=0100 len=1 data=01"}},
    {"81 01 04 48 0F 0F 0F 0F FF", kDone, {"val=0600 idx=0100 len=2 data=ff03"}},
    {"81 01 04 48 08 00 00 00 FF", kDone, {"val=0600 idx=0100 len=2 data=0002"}},
    {"81 09 04 48 FF", {"90 50 08 00 02 00 FF"}, {}},
    // Zoom and focus direct: zoom first.
    {"81 01 04 47 01 00 00 00 04 00 00 00 FF", kDone,
     {"val=0b00 idx=0100 len=2 data=7d00", "val=0600 idx=0100 len=2 data=0001"}},
    {"81 01 04 47 05 00 00 00 04 00 00 00 FF", {"90 61 41 FF"}, {}},
    // White balance, exposure, brightness (-64..64 on the demo camera):
    // A1 00..FFh, the exposure's Bright level 4D 00..1Fh.
    {"81 01 04 35 00 FF", kDone, {"val=0b00 idx=0300 len=1 data=01"}},
    {"81 01 04 35 05 FF", kDone, {"val=0b00 idx=0300 len=1 data=00"}},
    {"81 01 04 39 00 FF", kDone, {"val=0200 idx=0100 len=1 data=08"}},
    {"81 01 04 39 03 FF", kDone, {"val=0200 idx=0100 len=1 data=01"}},
    {"81 01 04 A1 00 00 0F 0F FF", kDone, {"val=0200 idx=0300 len=2 data=4000"}},
    {"81 01 04 A1 00 00 00 00 FF", kDone, {"val=0200 idx=0300 len=2 data=c0ff"}},
    {"81 01 04 A1 00 01 00 00 FF", {"90 61 41 FF"}, {}},
    {"81 01 04 4D 00 00 01 0F FF", kDone, {"val=0200 idx=0300 len=2 data=4000"}},
    {"81 01 04 4D 00 00 01 00 FF", kDone, {"val=0200 idx=0300 len=2 data=0200"}},
    {"81 09 04 4D FF", {"90 50 00 00 01 00 FF"}, {}},
    {"81 09 04 A1 FF", {"90 50 00 00 08 03 FF"}, {}},
    {"81 01 04 4D 00 00 08 00 FF", {"90 61 41 FF"}, {}},
    // A USB camera is always on.
    {"81 01 04 00 02 FF", kDone, {}},
    {"81 01 04 00 03 FF", {"90 61 41 FF"}, {}},
    // Inquiries answered without the camera, and the version from the
    // device information text "V9.1.7 ...".
    {"81 09 04 00 FF", {"90 50 02 FF"}, {}},
    {"81 09 06 11 FF", {"90 50 18 14 FF"}, {}},
    {"81 09 00 02 FF", {"90 50 12 09 00 01 09 01 02 FF"}, {}},
    // Housekeeping.
    {"81 01 00 01 FF", {"90 50 FF"}, {}},
    {"88 01 00 01 FF", {"88 01 00 01 FF"}, {}},  // the broadcast form comes back as it went
    {"88 30 01 FF", {"88 30 02 FF"}, {}},
    // Cancel with nothing to cancel: no command in that socket.
    {"81 21 FF", {"90 61 05 FF"}, {}},
    {"81 22 FF", {"90 62 05 FF"}, {}},
    {"81 23 FF", {"90 63 05 FF"}, {}},
    // Errors.
    {"81 01 04 99 00 FF", {"90 60 02 FF"}, {}},
    {"81 01 06 01 18 14 04 01 FF", {"90 60 02 FF"}, {}},
    {"81 01 04 47 10 00 00 00 FF", {"90 60 02 FF"}, {}},
    {"81 01 04 3F 03 00 FF", {"90 61 41 FF"}, {}},
    {"81 01 04 3F 02 09 FF", {"90 61 41 FF"}, {}},
    {"81 01 04 3F 02 04 FF", {"90 61 41 FF"}, {}},  // preset 5 is empty: no ACK
    {"81 01 04 07 02", {"90 60 01 FF"}, {}},
};

TEST_F(BridgeTest, EveryCommandAndInquiryWithItsRepliesAndCameraRequests) {
    startBridge();
    ViscaClient c(ViscaClient::Header, udpPort);
    for (const auto& k : kCases) {
        clearTrace();
        EXPECT_THAT(c.exchange(k.message), ElementsAreArray(k.replies)) << k.message;
        EXPECT_EQ(c.lastSequence(), c.sequence()) << k.message;
        EXPECT_EQ(c.lastType(), 0x0111) << k.message;
        EXPECT_THAT(writes(), ElementsAreArray(k.writes)) << k.message;
    }
}

TEST_F(BridgeTest, NoRequestReachesTheMaintenanceUnit) {
    startBridge();
    ViscaClient c(ViscaClient::Header, udpPort);
    for (const auto& k : kCases) c.exchange(k.message);
    auto all = traceLines();
    ASSERT_FALSE(all.empty());
    for (const auto& l : all) EXPECT_THAT(l, ::testing::Not(HasSubstr("idx=17"))) << l;
}

TEST_F(BridgeTest, RawUdpAndTcpAnswerRaw) {
    startBridge();
    for (auto mode : {ViscaClient::RawUdp, ViscaClient::Tcp}) {
        ViscaClient c(mode, mode == ViscaClient::Tcp ? tcpPort : udpPort);
        ASSERT_TRUE(c.connected());
        clearTrace();
        EXPECT_THAT(c.exchange("81 01 06 01 18 14 02 03 FF"), ElementsAreArray(kDone));
        EXPECT_THAT(writes(), ElementsAre("val=0e00 idx=0f00 len=4 data=01080008"));
        EXPECT_THAT(c.exchange("81 09 06 11 FF"), ElementsAre("90 50 18 14 FF"));
        EXPECT_THAT(c.exchange("81 01 06 01 18 14 03 03 FF"), ElementsAreArray(kDone));
        EXPECT_THAT(c.exchange("81 01 04 99 00 FF"), ElementsAre("90 60 02 FF"));
        EXPECT_THAT(c.exchange("88 30 01 FF"), ElementsAre("88 30 02 FF"));
    }
    // Two messages in one datagram or one TCP segment, and a message split
    // over two segments.
    ViscaClient udp(ViscaClient::RawUdp, udpPort);
    udp.sendRaw(hex("81 09 04 00 FF 81 09 06 11 FF"));
    EXPECT_EQ(text(*udp.receive()), "90 50 02 FF");
    EXPECT_EQ(text(*udp.receive()), "90 50 18 14 FF");
    ViscaClient tcp(ViscaClient::Tcp, tcpPort);
    tcp.sendRaw(hex("81 09 04"));
    std::this_thread::sleep_for(20ms);
    tcp.sendRaw(hex("00 FF 81 09 06 11 FF"));
    EXPECT_EQ(text(*tcp.receive()), "90 50 02 FF");
    EXPECT_EQ(text(*tcp.receive()), "90 50 18 14 FF");
    // Seventeen bytes without a terminator: the length error, then the
    // stream goes on at the next message.
    tcp.sendRaw(hex("81 01 04 07 02 00 00 00 00 00 00 00 00 00 00 00 00 00 FF 81 09 04 00 FF"));
    EXPECT_EQ(text(*tcp.receive()), "90 60 01 FF");
    EXPECT_EQ(text(*tcp.receive()), "90 50 02 FF");
    // A raw datagram cut short before its FF.
    udp.sendRaw(hex("81 09 04 00"));
    EXPECT_EQ(text(*udp.receive()), "90 60 01 FF");
}

TEST_F(BridgeTest, PipelinedInquiriesAreAnsweredInTheirOrder) {
    // Inquiry replies carry no socket: a controller that sends several at
    // once matches the replies by their order, whether the camera answers
    // them or not.
    startBridge();
    for (auto mode : {ViscaClient::RawUdp, ViscaClient::Tcp}) {
        ViscaClient c(mode, mode == ViscaClient::Tcp ? tcpPort : udpPort);
        ASSERT_TRUE(c.connected());
        c.sendRaw(hex("81 01 04 47 02 00 00 00 FF 81 09 04 47 FF 81 09 04 00 FF 88 30 01 FF "
                      "81 09 06 12 FF 81 01 04 99 00 FF 81 09 06 11 FF"));
        std::vector<std::string> got;
        for (int i = 0; i < 8; ++i)
            if (auto r = c.receive()) got.push_back(text(*r));
        EXPECT_THAT(got, ElementsAre("90 41 FF", "90 51 FF", "90 50 02 00 00 00 FF", "90 50 02 FF", "88 30 02 FF",
                                     "90 50 00 00 00 00 00 00 00 00 FF", "90 60 02 FF", "90 50 18 14 FF"))
            << (mode == ViscaClient::Tcp ? "tcp" : "udp");
    }
}

TEST_F(BridgeTest, HeaderResetSequenceTypeAndLengthErrors) {
    startBridge();
    ViscaClient c(ViscaClient::Header, udpPort);
    struct Exchange {
        Bytes datagram;
        std::optional<std::string> reply;  // the whole datagram back, header included; none: dropped
    };
    const Exchange cases[] = {
        // RESET: control reply 01 with the request's sequence number.
        {ViscaClient::framed(0x0200, 7, hex("01")), "02 01 00 01 00 00 00 07 01"},
        {ViscaClient::framed(0x0110, 20, hex("81 09 04 00 FF")), "01 11 00 04 00 00 00 14 90 50 02 FF"},
        // Lower than the last number: arrived late, refused.
        {ViscaClient::framed(0x0110, 12, hex("81 09 04 00 FF")), "02 00 00 02 00 00 00 0C 0F 01"},
        // After a RESET the numbering starts again.
        {ViscaClient::framed(0x0200, 0, hex("01")), "02 01 00 01 00 00 00 00 01"},
        {ViscaClient::framed(0x0110, 12, hex("81 09 04 00 FF")), "01 11 00 04 00 00 00 0C 90 50 02 FF"},
        // An unknown payload type, an unknown control message.
        {ViscaClient::framed(0x0300, 13, hex("81 09 04 00 FF")), "02 00 00 02 00 00 00 0D 0F 02"},
        {ViscaClient::framed(0x0200, 14, hex("05")), "02 00 00 02 00 00 00 0E 0F 02"},
        // The length field disagrees with the datagram, or is out of range.
        {hex("01 10 00 09 00 00 00 0F 81 09 04 00 FF"), "01 11 00 04 00 00 00 0F 90 60 01 FF"},
        {ViscaClient::framed(0x0100, 16, hex("81 01 04 07 02 00 00 00 00 00 00 00 00 00 00 00 FF")),
         "01 11 00 04 00 00 00 10 90 60 01 FF"},
        {hex("01 00 00 00 00 00 00 11"), "01 11 00 04 00 00 00 11 90 60 01 FF"},
        // Too short to carry a sequence number: dropped.
        {hex("01 00 00 05 00"), std::nullopt},
        {hex("01"), std::nullopt},
        // The camera's own reply types from a controller.
        {ViscaClient::framed(0x0201, 18, hex("01")), std::nullopt},
    };
    for (const auto& e : cases) {
        c.sendRaw(e.datagram);
        auto r = c.receiveRaw(e.reply ? 2000ms : 150ms);
        if (e.reply) {
            ASSERT_TRUE(r) << text(e.datagram);
            EXPECT_EQ(text(*r), *e.reply) << text(e.datagram);
        } else {
            EXPECT_FALSE(r) << text(e.datagram) << " -> " << text(*r);
        }
    }
}

TEST_F(BridgeTest, PresetsSaveRecallAndClear) {
    startBridge();
    ViscaClient c(ViscaClient::Header, udpPort);
    c.exchange("81 01 04 47 01 00 00 00 FF");                       // zoom 125
    c.exchange("81 01 06 02 18 14 00 00 06 04 00 00 03 02 FF");     // 10.0, 5.0 degrees
    EXPECT_THAT(c.exchange("81 01 04 3F 01 01 FF"), ElementsAreArray(kDone));  // preset 2
    EXPECT_TRUE(presets->isSet(2));
    c.exchange("81 01 06 04 FF");
    c.exchange("81 01 04 47 00 00 00 00 FF");
    clearTrace();
    EXPECT_THAT(c.exchange("81 01 04 3F 02 01 FF"), ElementsAreArray(kDone));
    // Zoom first, then pan and tilt, from the camera's read-back.
    EXPECT_THAT(writes(), ElementsAre("val=0b00 idx=0100 len=2 data=7d00",
                                      "val=0d00 idx=0100 len=8 data=a08c000050460000"));
    EXPECT_EQ(cam->position().pan, 36000);
    EXPECT_EQ(cam->position().tilt, 18000);
    // Kept where the console and `quarvel-cli preset` find it.
    profiles::CameraSettings kept;
    ASSERT_TRUE(profiles::CameraStore(presetFile()).read("serial:DEMO0001", &kept, nullptr));
    ASSERT_TRUE(kept.presets[1]);
    EXPECT_EQ(kept.presets[1]->zoom, 125);
    EXPECT_EQ(kept.presets[1]->pan, 36000);
    EXPECT_THAT(c.exchange("81 01 04 3F 00 01 FF"), ElementsAreArray(kDone));
    EXPECT_FALSE(presets->isSet(2));
    clearTrace();
    EXPECT_THAT(c.exchange("81 01 04 3F 02 01 FF"), ElementsAre("90 61 41 FF"));
    EXPECT_TRUE(writes().empty());
}

// Another program (`quarvel-cli preset save`, the console) replaces the
// presets while the bridge runs: a recall goes where the file says now, and
// the file is read on the presets' own thread, never on the bridge's worker
// or its sockets' thread.
TEST_F(BridgeTest, ChangedPresetsAreReadOnThePresetsThreadAndRecalledAsTheFileSaysNow) {
    std::mutex m;
    std::vector<std::string> readers;
    profiles::setCameraStoreReadObserver([&](const std::filesystem::path&) {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        std::lock_guard<std::mutex> lock(m);
        readers.push_back(name);
    });
    std::filesystem::create_directories(presetFile().parent_path());
    startBridge();
    ViscaClient c(ViscaClient::Header, udpPort);
    for (int32_t pan : {36000, -36000, 72000}) {
        const std::filesystem::path next = presetFile().string() + ".new";
        std::ofstream(next) << R"({"format": "quarvel-cameras", "version": 1, "cameras": {"serial:DEMO0001": )"
                            << R"({"presets": {"3": {"pan": )" << pan << R"(, "tilt": 0, "zoom": 100}}}}})";
        std::filesystem::rename(next, presetFile());
        EXPECT_THAT(c.exchange("81 01 04 3F 02 02 FF"), ElementsAreArray(kDone)) << pan;
        EXPECT_EQ(cam->position().pan, pan);
    }
    profiles::setCameraStoreReadObserver(nullptr);
    std::lock_guard<std::mutex> lock(m);
    EXPECT_THAT(readers, ::testing::Each(std::string("VISCA-presets")));
    EXPECT_GE(readers.size(), 3u);
}

// A preset edited by hand beyond the lens's reach: not executable in place of
// the ACK (checked against the ranges read when the camera was opened), and
// the camera gets no write at all.
TEST_F(BridgeTest, APresetOutsideTheCamerasRangeIsNotExecutableAndMovesNothing) {
    startBridge();
    ASSERT_TRUE(profiles::CameraStore(presetFile()).update("serial:DEMO0001", [](profiles::CameraSettings& s) {
        s.presets[2] = profiles::PresetPosition{99999999, 0, 100, std::nullopt};
    }, nullptr));
    ViscaClient c(ViscaClient::Header, udpPort);
    clearTrace();
    EXPECT_THAT(c.exchange("81 01 04 3F 02 02 FF"), ElementsAre("90 61 41 FF"));
    EXPECT_TRUE(writes().empty());
}

TEST_F(BridgeTest, AMoveStopsAfterTheTimeoutWithoutPacketsFromItsController) {
    startBridge(10s);
    ViscaClient c(ViscaClient::Header, udpPort);
    ViscaClient other(ViscaClient::Header, udpPort);
    ASSERT_THAT(c.exchange("81 01 06 01 18 14 01 03 FF"), ElementsAreArray(kDone));
    ASSERT_THAT(c.exchange("81 01 04 07 02 FF"), ElementsAreArray(kDone));
    clearTrace();
    advance(9s);
    // Another controller's packets do not keep the move alive; the mover's do.
    other.exchange("81 09 04 00 FF");
    c.exchange("81 09 04 00 FF");
    advance(9s);  // 18 s: 9 s after the mover's last packet
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(writes().empty());
    advance(2s);
    ASSERT_TRUE(waitTrace("data=00040004"));
    ASSERT_TRUE(waitTrace("val=0c00 idx=0f00 len=3 data=000000"));
    EXPECT_FALSE(cam->moving());
    // Stopped once: nothing more as time goes on.
    advance(60s);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(writes().size(), 2u);
}

TEST_F(BridgeTest, ZeroTimeoutMovesUntilTheStop) {
    startBridge(0ms);
    ViscaClient c(ViscaClient::Header, udpPort);
    ASSERT_THAT(c.exchange("81 01 06 01 18 14 02 03 FF"), ElementsAreArray(kDone));
    clearTrace();
    advance(std::chrono::hours(2));
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(writes().empty());
    EXPECT_TRUE(cam->moving());
    // The controller is remembered while it steers, silent or not.
    EXPECT_EQ(bridge->controllers().size(), 1u);
}

TEST_F(BridgeTest, ATcpCloseStopsItsMoveAndTheControllerGoes) {
    startBridge();
    auto c = std::make_unique<ViscaClient>(ViscaClient::Tcp, tcpPort);
    ASSERT_THAT(c->exchange("81 01 06 01 10 10 01 01 FF"), ElementsAreArray(kDone));
    ASSERT_EQ(bridge->controllers().size(), 1u);
    const std::string name = bridge->controllers()[0];
    EXPECT_THAT(name, HasSubstr("tcp 127.0.0.1:"));
    EXPECT_TRUE(waitEvent("+" + name));
    clearTrace();
    c.reset();
    ASSERT_TRUE(waitTrace("val=0e00 idx=0f00 len=4 data=00040004"));
    EXPECT_TRUE(waitEvent("-" + name));
    EXPECT_FALSE(cam->moving());
    EXPECT_TRUE(bridge->controllers().empty());
}

TEST_F(BridgeTest, StoppingTheBridgeStopsTheLens) {
    startBridge();
    ViscaClient c(ViscaClient::RawUdp, udpPort);
    ASSERT_THAT(c.exchange("81 01 06 01 18 14 02 01 FF"), ElementsAreArray(kDone));
    ASSERT_THAT(c.exchange("81 01 04 07 03 FF"), ElementsAreArray(kDone));
    const std::string name = bridge->controllers().at(0);
    clearTrace();
    bridge->stop();
    EXPECT_THAT(writes(), ElementsAre("val=0e00 idx=0f00 len=4 data=00040004", "val=0c00 idx=0f00 len=3 data=000000"));
    EXPECT_FALSE(cam->moving());
    EXPECT_TRUE(waitEvent("-" + name));
    EXPECT_FALSE(bridge->running());
    bridge->stop();  // twice is harmless
}

// One owner per move: the controller that drove last. Another's stop cuts
// nothing of it (and is done: nothing of that controller moves); the
// owner's stop ends it.
TEST_F(BridgeTest, ANewDriveTakesOverAndOnlyItsControllersStopEndsIt) {
    startBridge(10s);
    ViscaClient a(ViscaClient::Header, udpPort), b(ViscaClient::Tcp, tcpPort);
    a.exchange("81 01 06 01 18 14 01 03 FF");
    b.exchange("81 01 06 01 18 14 02 03 FF");  // b owns the move now
    clearTrace();
    advance(5s);
    b.exchange("81 09 04 00 FF");
    advance(6s);  // a silent 11 s, b 6 s: the move goes on
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(writes().empty());
    EXPECT_THAT(a.exchange("81 01 06 01 18 14 03 03 FF"), ElementsAreArray(kDone));
    EXPECT_TRUE(writes().empty());
    EXPECT_TRUE(cam->moving());
    EXPECT_THAT(b.exchange("81 01 06 01 18 14 03 03 FF"), ElementsAreArray(kDone));
    EXPECT_THAT(writes(), ElementsAre(kPanTiltStop));
    EXPECT_FALSE(cam->moving());
}

TEST_F(BridgeTest, HomeDuringADriveStopsTheDriveFirst) {
    startBridge();
    ViscaClient c(ViscaClient::Header, udpPort);
    c.exchange("81 01 06 01 18 14 01 01 FF");
    clearTrace();
    EXPECT_THAT(c.exchange("81 01 06 04 FF"), ElementsAreArray(kDone));
    EXPECT_THAT(writes(), ElementsAre("val=0e00 idx=0f00 len=4 data=00040004",
                                      "val=0d00 idx=0100 len=8 data=0000000000000000"));
    EXPECT_FALSE(cam->moving());
}

TEST_F(BridgeTest, ACameraThatRefusesAnswersNotExecutable) {
    startBridge();
    // The channel refuses everything, as during an exclusive maintenance
    // transfer: every request fails at once.
    cam->setFaultHook([](const usb::ControlRequest&, uint64_t) -> std::optional<int32_t> {
        return usb::kIOReturnExclusiveAccess;
    });
    ViscaClient c(ViscaClient::Header, udpPort);
    EXPECT_THAT(c.exchange("81 01 06 01 18 14 01 03 FF"), ElementsAre("90 41 FF", "90 61 41 FF"));
    EXPECT_THAT(c.exchange("81 01 04 47 02 00 00 00 FF"), ElementsAre("90 41 FF", "90 61 41 FF"));
    EXPECT_THAT(c.exchange("81 01 04 3F 01 00 FF"), ElementsAre("90 41 FF", "90 61 41 FF"));
    EXPECT_FALSE(presets->isSet(1));
    EXPECT_THAT(c.exchange("81 09 06 12 FF"), ElementsAre("90 60 41 FF"));
    EXPECT_THAT(c.exchange("81 09 00 02 FF"), ElementsAre("90 60 41 FF"));
    // What needs no camera still answers.
    EXPECT_THAT(c.exchange("81 09 04 00 FF"), ElementsAre("90 50 02 FF"));
    cam->setFaultHook(nullptr);
    EXPECT_THAT(c.exchange("81 01 06 01 18 14 01 03 FF"), ElementsAreArray(kDone));
}

TEST_F(BridgeTest, AFloodGetsBufferFullAndStarvesNoOne) {
    startBridge(10s, [](remote::ViscaBridgeOptions& o) {
        o.queueCapacity = 8;
        o.perControllerCapacity = 4;
    });
    // A camera taking 20 ms a request.
    cam->setFaultHook([](const usb::ControlRequest&, uint64_t) -> std::optional<int32_t> {
        std::this_thread::sleep_for(20ms);
        return std::nullopt;
    });
    ViscaClient flood(ViscaClient::RawUdp, udpPort);
    for (int i = 0; i < 40; ++i) flood.send(hex("81 09 06 12 FF"));
    int full = 0, answered = 0;
    while (auto r = flood.receive(1500ms)) {
        if (text(*r) == "90 60 03 FF") ++full;
        else if ((*r)[1] == 0x50) ++answered;
        if (full + answered == 40) break;
    }
    EXPECT_EQ(full + answered, 40);
    EXPECT_GE(full, 30);
    EXPECT_GE(answered, 1);

    // While one controller floods, another gets its turn, and so does the
    // console's own request on the channel.
    for (int i = 0; i < 40; ++i) flood.send(hex("81 09 06 12 FF"));
    ViscaClient other(ViscaClient::Tcp, tcpPort);
    EXPECT_THAT(other.exchange("81 01 04 07 02 FF", 3000ms), ElementsAreArray(kDone));
    const auto t = std::chrono::steady_clock::now();
    uint8_t v[2] = {0, 0};
    EXPECT_EQ(ctrlWrite(ch, MSG_TYPE_CT, 11, v, 2), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t, 500ms);
}

TEST_F(BridgeTest, ControllersComeAndGo) {
    startBridge(10s, [](remote::ViscaBridgeOptions& o) { o.controllerIdle = 30s; });
    ViscaClient a(ViscaClient::Header, udpPort), b(ViscaClient::RawUdp, udpPort);
    a.exchange("81 09 04 00 FF");
    b.exchange("81 09 04 00 FF");
    a.exchange("81 09 04 00 FF");
    auto names = bridge->controllers();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(waitEvent("+" + names[0]));
    EXPECT_TRUE(waitEvent("+" + names[1]));
    EXPECT_EQ(eventList().size(), 2u);  // seen once each
    advance(31s);
    EXPECT_TRUE(waitEvent("-" + names[0]));
    EXPECT_TRUE(waitEvent("-" + names[1]));
    EXPECT_TRUE(bridge->controllers().empty());
}

TEST_F(BridgeTest, BadAddressesAreRefusedAtStart) {
    for (const char* addr : {"127.0.0.1", "nowhere:52381x", "[::1:80", "127.0.0.1:70000", "256.1.1.1:5000"}) {
        remote::ViscaBridgeOptions o;
        o.udp = {addr};
        o.tcp = {};
        remote::ViscaBridge b(std::make_shared<remote::CoreViscaCamera>(nullptr), nullptr, o);
        std::string why;
        EXPECT_FALSE(b.start(&why)) << addr;
        EXPECT_FALSE(why.empty()) << addr;
    }
}

}  // namespace
}  // namespace quarvel::testing

namespace quarvel::testing {
namespace {

TEST_F(BridgeTest, StartsAgainAfterAStop) {
    startBridge();
    {
        ViscaClient c(ViscaClient::Header, udpPort);
        EXPECT_THAT(c.exchange("81 09 04 00 FF"), ElementsAre("90 50 02 FF"));
    }
    bridge->stop();
    std::string why;
    ASSERT_TRUE(bridge->start(&why)) << why;
    ViscaClient c(ViscaClient::Tcp, portOf(bridge->addresses().at(1)));
    EXPECT_THAT(c.exchange("81 01 06 01 18 14 01 03 FF"), ElementsAreArray(kDone));
    EXPECT_TRUE(cam->moving());
    bridge->stop();
    EXPECT_FALSE(cam->moving());
}

// The console may switch cameras while a controller drives: the stop goes to
// the camera that started the move, and a drive on the new camera first
// stops the one left behind.
TEST_F(BridgeTest, AMovesStopGoesToTheCameraThatStartedIt) {
    sim::CameraFacts f;
    f.locationId = 0x14300000;
    auto second = sim::makeDemoLikeCamera(f);
    auto bus = std::make_shared<sim::VirtualBus>();
    bus->add(cam);
    bus->add(second);
    usb::setBus(bus);
    auto ch2 = UVCCameraControl::initWithLocationID(f.locationId);
    ASSERT_TRUE(ch2->hasInterface());
    std::mutex lm;
    remote::CameraLink current{ch, 0x1209, 0x0001};
    remote::CoreViscaCamera camera([&] {
        std::lock_guard<std::mutex> lock(lm);
        return current;
    });
    auto use = [&](std::shared_ptr<UVCCameraControl> c) {
        std::lock_guard<std::mutex> lock(lm);
        current.channel = std::move(c);
    };
    const MoveSource controller("a controller");
    ASSERT_TRUE(camera.drive(controller, -1, 0, 0x18, 0x14));
    ASSERT_TRUE(camera.zoomDrive(controller, 1));
    use(ch2);
    ASSERT_TRUE(camera.stopDrive(controller));
    ASSERT_TRUE(camera.zoomDrive(controller, 0));
    EXPECT_FALSE(cam->moving());
    EXPECT_FALSE(second->moving());

    use(ch);
    ASSERT_TRUE(camera.drive(controller, 1, 0, 0x18, 0x14));
    use(ch2);
    ASSERT_TRUE(camera.drive(controller, 0, 1, 0x18, 0x14));
    EXPECT_FALSE(cam->moving());
    EXPECT_TRUE(second->moving());
    ASSERT_TRUE(camera.stopDrive(controller));
    EXPECT_FALSE(second->moving());
}

}  // namespace
}  // namespace quarvel::testing

namespace quarvel::testing {
namespace {

TEST_F(BridgeTest, ARefusedDriveLeavesTheRunningMoveItsStopRules) {
    startBridge(10s);
    ViscaClient c(ViscaClient::Header, udpPort);
    ASSERT_THAT(c.exchange("81 01 06 01 18 14 01 03 FF"), ElementsAreArray(kDone));
    cam->setFaultHook([](const usb::ControlRequest&, uint64_t) -> std::optional<int32_t> {
        return usb::kIOReturnExclusiveAccess;
    });
    EXPECT_THAT(c.exchange("81 01 06 01 18 14 03 03 FF"), ElementsAre("90 41 FF", "90 61 41 FF"));
    cam->setFaultHook(nullptr);
    EXPECT_TRUE(cam->moving());
    clearTrace();
    advance(11s);
    ASSERT_TRUE(waitTrace("val=0e00 idx=0f00 len=4 data=00040004"));
    EXPECT_FALSE(cam->moving());
}

}  // namespace
}  // namespace quarvel::testing

namespace quarvel::testing {
namespace {

// A long request sequence (a firmware transfer) holds the channel: commands
// are not executable after a short wait, inquiries too, and nothing hangs.
TEST_F(BridgeTest, AChannelHeldByALongSequenceMakesCommandsNotExecutable) {
    startBridge(10s, [](remote::ViscaBridgeOptions& o) { o.channelWait = 100ms; });
    ViscaClient c(ViscaClient::Header, udpPort);
    std::promise<void> held, done;
    std::thread holder([&] {
        std::lock_guard<std::recursive_mutex> lock(ctrlLock());
        held.set_value();
        done.get_future().wait();
    });
    held.get_future().wait();
    const auto t = std::chrono::steady_clock::now();
    EXPECT_THAT(c.exchange("81 01 06 01 18 14 01 03 FF"), ElementsAre("90 41 FF", "90 61 41 FF"));
    EXPECT_THAT(c.exchange("81 09 06 12 FF"), ElementsAre("90 60 41 FF"));
    EXPECT_LT(std::chrono::steady_clock::now() - t, 1500ms);
    EXPECT_THAT(c.exchange("81 09 04 00 FF"), ElementsAre("90 50 02 FF"));
    done.set_value();
    holder.join();
    EXPECT_THAT(c.exchange("81 01 06 01 18 14 01 03 FF"), ElementsAreArray(kDone));
}

// A transfer that takes the camera (an upgrade from the console) stops the
// bridge's drive before its first packet; drives asked meanwhile are not
// executable, and move the lens again once it is over.
TEST_F(BridgeTest, ATransferStopsTheDriveAndRefusesNewOnesWhileItHoldsTheCamera) {
    startBridge(0ms);
    ViscaClient c(ViscaClient::Header, udpPort);
    ASSERT_THAT(c.exchange("81 01 06 01 18 14 02 03 FF"), ElementsAreArray(kDone));
    ASSERT_TRUE(cam->moving());
    EXPECT_EQ(lensMoveOwner(cam->facts().locationId, LensAxis::PanTilt), "the VISCA bridge");
    std::promise<void> held, done;
    std::thread upgrade([&] {
        ExclusiveTransfer transfer(ch);
        held.set_value();
        done.get_future().wait();
    });
    held.get_future().wait();
    EXPECT_FALSE(cam->moving());
    // Known before the camera is touched: refused in place of the ACK.
    EXPECT_THAT(c.exchange("81 01 06 01 18 14 01 03 FF"), ElementsAre("90 61 41 FF"));
    EXPECT_FALSE(cam->moving());
    done.set_value();
    upgrade.join();
    EXPECT_THAT(c.exchange("81 01 06 01 18 14 01 03 FF"), ElementsAreArray(kDone));
    EXPECT_TRUE(cam->moving());
}

}  // namespace
}  // namespace quarvel::testing
