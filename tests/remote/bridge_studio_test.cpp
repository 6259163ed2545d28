// The bridge as studio controllers use it, against the demo camera: a burst
// of drives ended by a stop, retransmissions under Sony's header, focus
// drives on the camera's absolute focus, what is not executable before its
// ACK (no camera, an upgrade), the camera switched, unplugged and plugged
// back, and who may steer.
#include <gmock/gmock.h>

#include <future>

#include "bridge_fixture.h"
#include "remote/camera_finder.h"

namespace quarvel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

// The focus writes (camera terminal 6) in the trace.
std::vector<std::string> focusWrites(const std::vector<std::string>& writes) {
    std::vector<std::string> out;
    for (const auto& w : writes)
        if (w.rfind("val=0600 idx=0100", 0) == 0) out.push_back(w.substr(w.find("data=") + 5));
    return out;
}

TEST_F(BridgeTest, ABurstOfDrivesThenAStopInOneWriteEndsWithTheLensStopped) {
    startBridge();
    std::string burst;
    for (int i = 0; i < 32; ++i) burst += i % 2 ? "81 01 06 01 18 14 01 03 FF " : "81 01 06 01 10 10 02 01 FF ";
    burst += "81 01 06 01 18 14 03 03 FF";
    for (auto mode : {ViscaClient::Tcp, ViscaClient::RawUdp}) {
        ViscaClient c(mode, mode == ViscaClient::Tcp ? tcpPort : udpPort);
        clearTrace();
        c.sendRaw(hex(burst));
        // Each drive is answered as the camera answers it (a drive completes
        // at once); the stop replaced the queued ones, so the camera gets the
        // stop alone, in the worker's next pass.
        std::vector<std::string> expected;
        for (int i = 0; i < 33; ++i) expected.insert(expected.end(), kDone.begin(), kDone.end());
        EXPECT_THAT(replies(c, expected.size()), ElementsAreArray(expected));
        EXPECT_THAT(writes(), ElementsAre(kPanTiltStop));
        EXPECT_FALSE(cam->moving());
    }
}

TEST_F(BridgeTest, AStopRunsBeforeOtherControllersWaitingWork) {
    startBridge();
    ViscaClient mover(ViscaClient::Tcp, tcpPort), busy(ViscaClient::RawUdp, udpPort);
    ASSERT_THAT(mover.exchange("81 01 06 01 18 14 01 03 FF"), ElementsAreArray(kDone));
    ASSERT_THAT(mover.exchange("81 01 04 07 02 FF"), ElementsAreArray(kDone));
    clearTrace();
    holdCamera();
    // Another controller's command waits inside the camera, six more of its
    // commands behind it; the stops come after them and run first.
    busy.sendRaw(hex("81 01 04 35 00 FF"));
    ASSERT_TRUE(waitHeld());
    for (int i = 0; i < 6; ++i) busy.send(hex("81 01 04 38 03 FF"));
    ASSERT_TRUE(waitLines("focus manual", 6));
    mover.sendRaw(hex("81 01 06 01 18 14 03 03 FF 81 01 04 07 00 FF"));
    ASSERT_TRUE(waitLines("zoom stop", 1));
    releaseCamera();
    EXPECT_THAT(replies(mover, 4), ElementsAre("90 41 FF", "90 51 FF", "90 41 FF", "90 51 FF"));
    EXPECT_EQ(replies(busy, 14).size(), 14u);
    const auto w = writes();
    ASSERT_GE(w.size(), 3u);
    EXPECT_THAT(std::vector<std::string>(w.begin(), w.begin() + 3),
                ElementsAre("val=0b00 idx=0300 len=1 data=01", kPanTiltStop, kZoomStop));
    EXPECT_FALSE(cam->moving());
}

TEST_F(BridgeTest, ARetransmissionWithTheSameSequenceNumberIsAnsweredAndNotRunTwice) {
    startBridge();
    ViscaClient c(ViscaClient::Header, udpPort);
    const Bytes right = hex("81 01 06 03 18 14 00 00 00 0A 00 00 00 00 FF");  // 1.0 degree right
    clearTrace();
    c.sendRaw(ViscaClient::framed(0x0100, 5, right));
    EXPECT_THAT(replies(c, 2), ElementsAreArray(kDone));
    // The ACK was lost: the controller sends it again with the same number
    // and gets the completion it had, nothing runs again.
    c.sendRaw(ViscaClient::framed(0x0100, 5, right));
    EXPECT_THAT(replies(c, 1), ElementsAre("90 51 FF"));
    EXPECT_EQ(c.lastSequence(), 5u);
    EXPECT_EQ(writes().size(), 1u);
    EXPECT_EQ(cam->position().pan, 3600);

    // Sent again while it still runs: its completion comes once, when it
    // completes, and it runs once.
    holdCamera();
    c.sendRaw(ViscaClient::framed(0x0100, 7, right));
    ASSERT_TRUE(waitHeld());
    c.sendRaw(ViscaClient::framed(0x0100, 7, right));
    c.sendRaw(ViscaClient::framed(0x0110, 8, hex("81 09 04 00 FF")));
    ASSERT_TRUE(waitLines("power inquiry", 1));
    releaseCamera();
    EXPECT_THAT(replies(c, 3), ElementsAre("90 41 FF", "90 51 FF", "90 50 02 FF"));
    EXPECT_EQ(c.lastSequence(), 8u);
    EXPECT_EQ(cam->position().pan, 7200);

    // Controllers that always send 0 (or 1) start anew each time: each
    // message runs.
    for (int i = 0; i < 2; ++i) {
        c.sendRaw(ViscaClient::framed(0x0100, 0, right));
        EXPECT_THAT(replies(c, 2), ElementsAreArray(kDone));
    }
    EXPECT_EQ(cam->position().pan, 14400);
}

TEST_F(BridgeTest, FocusNearFarAndStopStepTheCamerasFocusControl) {
    startBridge(10s);
    ViscaClient c(ViscaClient::Header, udpPort);
    ASSERT_THAT(c.exchange("81 01 04 38 03 FF"), ElementsAreArray(kDone));  // manual focus
    ASSERT_THAT(c.exchange("81 01 04 48 08 00 00 00 FF"), ElementsAreArray(kDone));  // the middle: 512
    clearTrace();
    // Near at the standard speed: a write of the absolute focus each 50 ms,
    // a quarter of the range a second (1023 / 80 a step).
    EXPECT_THAT(c.exchange("81 01 04 08 03 FF"), ElementsAreArray(kDone));
    EXPECT_TRUE(focusWrites(writes()).empty());
    for (int i = 0; i < 2; ++i) {
        advance(50ms);
        c.exchange("81 09 04 38 FF");  // through the worker: its due steps come first
    }
    EXPECT_THAT(focusWrites(writes()), ElementsAre("0d02", "1a02"));  // 525, 538
    // The stop ends the steps.
    EXPECT_THAT(c.exchange("81 01 04 08 00 FF"), ElementsAreArray(kDone));
    advance(50ms);
    c.exchange("81 09 04 38 FF");
    EXPECT_EQ(focusWrites(writes()).size(), 2u);

    // Far at speed 7: half the range a second.
    clearTrace();
    EXPECT_THAT(c.exchange("81 01 04 08 27 FF"), ElementsAreArray(kDone));
    advance(50ms);
    c.exchange("81 09 04 38 FF");
    EXPECT_THAT(focusWrites(writes()), ElementsAre("0002"));  // 538 - 1023 / 40 = 512

    // The controller's silence ends it as it ends any move.
    clearTrace();
    advance(11s);
    ASSERT_TRUE(waitLines("focus move timed out: stopped", 1));
    advance(50ms);
    c.exchange("81 09 04 38 FF");
    EXPECT_TRUE(focusWrites(writes()).empty());

    // At the end of the range the drive is over.
    c.exchange("81 01 04 48 0F 0F 00 00 FF");
    clearTrace();
    EXPECT_THAT(c.exchange("81 01 04 08 37 FF"), ElementsAreArray(kDone));
    for (int i = 0; i < 3; ++i) {
        advance(50ms);
        c.exchange("81 09 04 38 FF");
    }
    EXPECT_THAT(focusWrites(writes()), ElementsAre("ff03"));
}

TEST_F(BridgeTest, OnePushAutoFocusSwitchesAutoFocusOnForAMoment) {
    startBridge();
    ViscaClient c(ViscaClient::Header, udpPort);
    ASSERT_THAT(c.exchange("81 01 04 38 03 FF"), ElementsAreArray(kDone));
    clearTrace();
    EXPECT_THAT(c.exchange("81 01 04 18 01 FF"), ElementsAreArray(kDone));
    EXPECT_THAT(writes(), ElementsAre("val=0800 idx=0100 len=1 data=01"));
    // Meanwhile the camera focuses by itself: no focus drive.
    EXPECT_THAT(c.exchange("81 01 04 08 02 FF"), ElementsAre("90 61 41 FF"));
    advance(1500ms);
    // Through the worker: the end of the one push comes first.
    EXPECT_THAT(c.exchange("81 09 04 38 FF"), ElementsAre("90 50 03 FF"));
    EXPECT_THAT(writes(), ElementsAre("val=0800 idx=0100 len=1 data=01", "val=0800 idx=0100 len=1 data=00"));
}

TEST_F(BridgeTest, NoCameraOrACameraInAnUpgradeIsNotExecutableInPlaceOfTheAck) {
    startBridge();
    ViscaClient c(ViscaClient::Header, udpPort);
    // A maintenance transfer holds the camera: told at once, no ACK, no wait.
    {
        std::promise<void> held, done;
        std::thread upgrade([&] {
            ExclusiveTransfer t(ch);
            held.set_value();
            done.get_future().wait();
        });
        held.get_future().wait();
        EXPECT_THAT(c.exchange("81 01 06 01 18 14 01 03 FF"), ElementsAre("90 61 41 FF"));
        EXPECT_THAT(c.exchange("81 01 04 3F 01 00 FF"), ElementsAre("90 61 41 FF"));
        EXPECT_THAT(c.exchange("81 09 04 47 FF"), ElementsAre("90 60 41 FF"));
        done.set_value();
        upgrade.join();
    }
    EXPECT_THAT(c.exchange("81 01 04 07 02 FF"), ElementsAreArray(kDone));
    // Unplugged: the request that finds it gone fails after its ACK; from
    // then on the camera is known absent. A stop has nothing to stop.
    cam->setAttached(false);
    EXPECT_THAT(c.exchange("81 01 06 01 18 14 01 03 FF"), ElementsAre("90 41 FF", "90 61 41 FF"));
    EXPECT_THAT(c.exchange("81 01 06 01 18 14 01 03 FF"), ElementsAre("90 61 41 FF"));
    EXPECT_THAT(c.exchange("81 09 06 12 FF"), ElementsAre("90 60 41 FF"));
    EXPECT_THAT(c.exchange("81 01 06 01 18 14 03 03 FF"), ElementsAreArray(kDone));
    EXPECT_THAT(c.exchange("81 09 04 00 FF"), ElementsAre("90 50 02 FF"));
}

TEST_F(BridgeTest, ACameraUnpluggedAndPluggedBackIsFoundByItsSerialAndServed) {
    auto finder = std::make_shared<remote::CameraFinder>("serial:DEMO0001", remote::CameraLink{ch, 0x1209, 0x0001},
                                                         [this] { return base + std::chrono::milliseconds(offsetMs.load()); });
    source = [finder] { return finder->current(); };
    startBridge();
    ViscaClient c(ViscaClient::Tcp, tcpPort);
    ASSERT_THAT(c.exchange("81 01 06 01 18 14 01 03 FF"), ElementsAreArray(kDone));
    cam->setAttached(false);
    // The drive goes on in the camera as it leaves (a camera that keeps
    // moving through a replug); the next request finds it gone.
    EXPECT_THAT(c.exchange("81 01 04 07 02 FF"), ElementsAre("90 41 FF", "90 61 41 FF"));
    EXPECT_THAT(c.exchange("81 01 04 07 02 FF"), ElementsAre("90 61 41 FF"));
    ASSERT_TRUE(waitNotices("camera lost"));
    // Back, at another place on the bus: found by its serial number.
    auto f = cam->facts();
    f.locationId = 0x14500000;
    cam->setFacts(f);
    cam->setAttached(true);
    clearTrace();
    advance(remote::CameraFinder::kLookInterval);
    const auto where = c.exchange("81 09 06 12 FF");
    ASSERT_EQ(where.size(), 1u);
    EXPECT_THAT(where[0], ::testing::StartsWith("90 50 "));
    ASSERT_TRUE(waitNotices("camera found again"));
    // Lost while moving: the camera found again gets the stops first.
    EXPECT_FALSE(cam->moving());
    const auto w = writes();
    ASSERT_GE(w.size(), 2u);
    EXPECT_EQ(w[0], kPanTiltStop);
    EXPECT_EQ(w[1], kZoomStop);
    EXPECT_THAT(c.exchange("81 01 06 01 18 14 02 03 FF"), ElementsAreArray(kDone));
    EXPECT_TRUE(cam->moving());
    EXPECT_THAT(traceLines().back(), HasSubstr("rc=0"));
}

TEST_F(BridgeTest, SwitchingCamerasStopsTheMovesOnTheOldOneAtOnce) {
    sim::CameraFacts f;
    f.locationId = 0x14300000;
    f.serial = "DEMO0002";
    auto second = sim::makeDemoLikeCamera(f);
    auto bus = std::make_shared<sim::VirtualBus>();
    bus->add(cam);
    bus->add(second);
    usb::setBus(bus);
    auto ch2 = UVCCameraControl::initWithLocationID(f.locationId);
    auto current = std::make_shared<std::pair<std::mutex, std::shared_ptr<UVCCameraControl>>>();
    current->second = ch;
    source = [current] {
        std::lock_guard<std::mutex> lock(current->first);
        return remote::CameraLink{current->second, 0x1209, 0x0001};
    };
    startBridge();
    ViscaClient c(ViscaClient::Header, udpPort);
    ASSERT_THAT(c.exchange("81 01 06 01 18 14 01 03 FF"), ElementsAreArray(kDone));
    ASSERT_THAT(c.exchange("81 01 04 07 03 FF"), ElementsAreArray(kDone));
    {
        std::lock_guard<std::mutex> lock(current->first);
        current->second = ch2;
    }
    bridge->cameraChanged();
    ASSERT_TRUE(waitTrace(std::string("rt=21 rq=01 ") + kZoomStop));
    EXPECT_FALSE(cam->moving());
    EXPECT_FALSE(second->moving());
    EXPECT_THAT(c.exchange("81 01 06 01 18 14 02 03 FF"), ElementsAreArray(kDone));
    EXPECT_TRUE(second->moving());
    EXPECT_FALSE(cam->moving());
}

TEST_F(BridgeTest, OnlyAllowedHostsAreAnsweredAndOthersAreToldOnce) {
    startBridge(10s, [](remote::ViscaBridgeOptions& o) {
        std::string why;
        ASSERT_TRUE(o.allow.add("127.0.0.2", &why)) << why;
        ASSERT_TRUE(o.allow.add("fd00::/8", &why)) << why;
    });
    ViscaClient stranger(ViscaClient::RawUdp, udpPort, "127.0.0.1");
    ViscaClient allowed(ViscaClient::RawUdp, udpPort, "127.0.0.2");
    for (int i = 0; i < 3; ++i) stranger.send(hex("81 09 04 00 FF"));
    ViscaClient strangerTcp(ViscaClient::Tcp, tcpPort, "127.0.0.1");
    ASSERT_TRUE(waitNotices("127.0.0.1"));
    EXPECT_THAT(allowed.exchange("81 09 04 00 FF"), ElementsAre("90 50 02 FF"));
    // The stranger's datagrams came first and got nothing; its connection is
    // closed unanswered.
    EXPECT_FALSE(stranger.receive(100ms));
    EXPECT_FALSE(strangerTcp.receive(1000ms));
    EXPECT_TRUE(strangerTcp.atEnd());
    EXPECT_THAT(noticeList(), ElementsAre(HasSubstr("udp 127.0.0.1:")));
    EXPECT_THAT(bridge->controllers(), ElementsAre(HasSubstr("127.0.0.2")));
}

}  // namespace
}  // namespace quarvel::testing
