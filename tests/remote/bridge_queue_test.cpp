// The bridge's queue over loopback against the demo camera, held inside a
// request so that work waits: replies in the order the controller sent its
// messages, stops that a full queue never refuses, Cancel, a controller that
// closes with commands queued, the TCP connections' limits, and the console's
// own requests among ten controllers'.
#include <gmock/gmock.h>
#include <netinet/tcp.h>

#include <filesystem>
#include <thread>

#include "bridge_fixture.h"

namespace quarvel::testing {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

TEST_F(BridgeTest, CommandsSentBeforeAHalfCloseRunInOrderAndTheirRepliesArrive) {
    startBridge();
    ViscaClient c(ViscaClient::Tcp, tcpPort);
    ASSERT_THAT(c.exchange("81 09 04 00 FF"), ElementsAre("90 50 02 FF"));
    const std::string name = bridge->controllers().at(0);
    clearTrace();
    holdCamera();
    // Zoom direct waits inside the camera; focus manual, a drive and an
    // inquiry queue behind it; then the controller says it sends no more.
    c.sendRaw(hex("81 01 04 47 02 00 00 00 FF 81 01 04 38 03 FF 81 01 06 01 18 14 01 03 FF 81 09 04 00 FF"));
    ASSERT_TRUE(waitHeld());
    c.shutdownWrite();
    ASSERT_TRUE(waitEvent("-" + name));
    releaseCamera();
    EXPECT_THAT(replies(c, 8), ElementsAre("90 41 FF", "90 51 FF", "90 41 FF", "90 51 FF", "90 41 FF", "90 51 FF",
                                           "90 50 02 FF"));
    // Then the stream ends, and the drive the closed controller left stops.
    EXPECT_FALSE(c.receive(1000ms));
    EXPECT_TRUE(c.atEnd());
    ASSERT_TRUE(waitTrace(kPanTiltStop));
    EXPECT_THAT(writes(), ElementsAre("val=0b00 idx=0100 len=2 data=fa00", "val=0800 idx=0100 len=1 data=00",
                                      "val=0e00 idx=0f00 len=4 data=ff080008", kPanTiltStop));
    EXPECT_FALSE(cam->moving());
}

TEST_F(BridgeTest, AStopIsNeverRefusedForAQueueOthersFilled) {
    startBridge(10s, [](remote::ViscaBridgeOptions& o) {
        o.queueCapacity = 4;
        o.perControllerCapacity = 2;
        o.perControllerLimit = 6;
    });
    ViscaClient s(ViscaClient::Tcp, tcpPort);
    ASSERT_THAT(s.exchange("81 01 06 01 18 14 01 03 FF"), ElementsAre("90 41 FF", "90 51 FF"));
    ASSERT_THAT(s.exchange("81 01 04 07 02 FF"), ElementsAre("90 41 FF", "90 51 FF"));
    clearTrace();
    holdCamera();
    // Two other controllers fill the queue; the third inquiry of each is
    // refused, in its turn after the two answered.
    ViscaClient a(ViscaClient::RawUdp, udpPort), b(ViscaClient::RawUdp, udpPort);
    a.sendRaw(hex("81 09 04 38 FF 81 09 04 38 FF 81 09 04 38 FF"));
    ASSERT_TRUE(waitHeld());
    b.sendRaw(hex("81 09 04 38 FF 81 09 04 38 FF 81 09 04 38 FF"));
    ASSERT_TRUE(waitLines("focus mode inquiry", 6));
    s.sendRaw(hex("81 01 06 01 18 14 03 03 FF 81 01 04 07 00 FF"));
    ASSERT_TRUE(waitLines("zoom stop", 1));
    releaseCamera();
    EXPECT_THAT(replies(s, 4), ElementsAre("90 41 FF", "90 51 FF", "90 41 FF", "90 51 FF"));
    for (auto* c : {&a, &b}) EXPECT_THAT(replies(*c, 3), ElementsAre("90 50 02 FF", "90 50 02 FF", "90 60 03 FF"));
    EXPECT_THAT(writes(), ElementsAre(kPanTiltStop, kZoomStop));
    EXPECT_FALSE(cam->moving());

    // However many stops a controller sends while the camera is busy, each
    // replaces the one before it: all are answered, none refused, and the
    // camera gets one.
    std::this_thread::sleep_for(50ms);
    clearTrace();
    holdCamera();
    a.send(hex("81 09 04 38 FF"));
    ASSERT_TRUE(waitHeld());
    for (int i = 0; i < 40; ++i) s.send(hex("81 01 06 01 18 14 03 03 FF"));
    ASSERT_TRUE(waitLines("pan-tilt drive", 2 + 40));
    releaseCamera();
    std::vector<std::string> all = replies(s, 80);
    EXPECT_EQ(all.size(), 80u);
    EXPECT_THAT(all, Each(::testing::AnyOf("90 41 FF", "90 51 FF")));
    EXPECT_THAT(writes(), ElementsAre(kPanTiltStop));
}

TEST_F(BridgeTest, RepliesComeInTheOrderOfTheMessagesAndCancelAnswersEveryCommandItDiscards) {
    startBridge(10s, [](remote::ViscaBridgeOptions& o) { o.perControllerCapacity = 3; });
    ViscaClient c(ViscaClient::RawUdp, udpPort);
    ASSERT_THAT(c.exchange("81 09 04 00 FF"), ElementsAre("90 50 02 FF"));
    clearTrace();
    holdCamera();
    // An inquiry in the camera; two commands and a fixed answer queued
    // behind it; a command refused (the controller's three places are
    // taken); then Cancel, which discards the queued commands only.
    c.sendRaw(hex("81 09 06 12 FF 81 01 04 38 03 FF 81 09 04 00 FF 81 01 04 38 02 FF 81 01 04 35 00 FF 81 21 FF"));
    ASSERT_TRUE(waitLines("cancel", 1));
    EXPECT_FALSE(c.receive(100ms)) << "nothing before the inquiry's answer";
    releaseCamera();
    EXPECT_THAT(replies(c, 7), ElementsAre("90 50 00 00 00 00 00 00 00 00 FF", "90 41 FF", "90 61 04 FF",
                                           "90 50 02 FF", "90 41 FF", "90 61 04 FF", "90 60 03 FF"));
    EXPECT_FALSE(c.receive(200ms));
    EXPECT_TRUE(writes().empty());  // the discarded commands never reached the camera

    // Nothing to discard: Cancel says so (no command in that socket), in
    // its turn behind the inquiry.
    holdCamera();
    c.sendRaw(hex("81 09 04 47 FF 81 21 FF"));
    ASSERT_TRUE(waitHeld());
    releaseCamera();
    EXPECT_THAT(replies(c, 2), ElementsAre("90 50 00 00 00 00 FF", "90 61 05 FF"));

    // A queued stop is not Cancel's to discard: the lens would keep moving.
    clearTrace();
    holdCamera();
    c.sendRaw(hex("81 09 04 47 FF 81 01 06 01 18 14 03 03 FF 81 21 FF"));
    ASSERT_TRUE(waitLines("cancel", 3));  // the two above, and this one
    releaseCamera();
    EXPECT_THAT(replies(c, 4), ElementsAre("90 50 00 00 00 00 FF", "90 41 FF", "90 51 FF", "90 61 05 FF"));
    EXPECT_THAT(writes(), ElementsAre(kPanTiltStop));
    clearTrace();

    // IF_Clear answers every message it drops: the queued command is
    // cancelled, the inquiry still answered; then its own answer.
    holdCamera();
    c.sendRaw(hex("81 09 04 47 FF"));
    ASSERT_TRUE(waitHeld());
    c.sendRaw(hex("81 01 04 38 03 FF 81 09 04 00 FF 81 01 00 01 FF"));
    ASSERT_TRUE(waitLines("IF_Clear", 1));
    releaseCamera();
    EXPECT_THAT(replies(c, 5), ElementsAre("90 50 00 00 00 00 FF", "90 41 FF", "90 61 04 FF", "90 50 02 FF",
                                           "90 50 FF"));
    EXPECT_FALSE(c.receive(200ms));
    EXPECT_TRUE(writes().empty());
}

// The socket of the bridge's side of a TCP connection from local port `peer`.
int serverSocketOf(uint16_t port, uint16_t peer) {
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(e.path().filename().string());
        sockaddr_in self{}, other{};
        socklen_t a = sizeof self, b = sizeof other;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&self), &a) != 0 || self.sin_family != AF_INET) continue;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&other), &b) != 0) continue;
        if (ntohs(self.sin_port) == port && ntohs(other.sin_port) == peer) return fd;
    }
    return -1;
}

TEST_F(BridgeTest, DeadTcpPeersAreProbedAndANewcomerTakesThePlaceIdleLongest) {
    startBridge();
    std::vector<std::unique_ptr<ViscaClient>> clients;
    for (size_t i = 0; i < remote::ViscaServer::kMaxStreams; ++i) {
        clients.push_back(std::make_unique<ViscaClient>(ViscaClient::Tcp, tcpPort));
        ASSERT_THAT(clients.back()->exchange("81 09 04 00 FF"), ElementsAre("90 50 02 FF")) << i;
    }
    // Keepalive probes after 30 s of silence, every 10 s, three unanswered
    // ones end the connection; a live controller answers them and stays.
    const int fd = serverSocketOf(tcpPort, clients[0]->localPort());
    ASSERT_GE(fd, 0);
    auto option = [fd](int level, int name) {
        int v = -1;
        socklen_t len = sizeof v;
        return getsockopt(fd, level, name, &v, &len) == 0 ? v : -1;
    };
    EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), 30);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPINTVL), 10);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPCNT), 3);

    // All places taken: a newcomer takes the place of the one idle longest
    // (the first; the second spoke again since), which is closed and told.
    ASSERT_THAT(clients[0]->exchange("81 09 04 00 FF"), ElementsAre("90 50 02 FF"));
    const uint16_t idle = clients[1]->localPort();
    ViscaClient next(ViscaClient::Tcp, tcpPort);
    EXPECT_THAT(next.exchange("81 09 04 00 FF"), ElementsAre("90 50 02 FF"));
    EXPECT_FALSE(clients[1]->receive(1000ms));
    EXPECT_TRUE(clients[1]->atEnd());
    EXPECT_THAT(clients[0]->exchange("81 09 04 00 FF"), ElementsAre("90 50 02 FF"));
    ASSERT_TRUE(waitNotices("idle longest"));
    EXPECT_THAT(noticeList(), ElementsAre(HasSubstr("tcp 127.0.0.1:" + std::to_string(idle) + ": closed for tcp")));
    EXPECT_TRUE(waitEvent("-tcp 127.0.0.1:" + std::to_string(idle)));
}

// Ten controllers keep the worker's queue full; a write of the console's own
// (a slider's, from another thread) that waits for the channel goes before
// the queue's next request, every time.
TEST_F(BridgeTest, TheConsolesRequestGoesBeforeTheNextOfTenControllersRequests) {
    startBridge();
    std::vector<std::unique_ptr<ViscaClient>> controllers;
    for (int i = 0; i < 10; ++i) controllers.push_back(std::make_unique<ViscaClient>(ViscaClient::RawUdp, udpPort));
    for (uint8_t round = 1; round <= 3; ++round) {
        holdCamera();
        for (auto& c : controllers)
            for (int k = 0; k < 3; ++k) c->send(hex("81 09 06 12 FF"));  // pan-tilt position
        ASSERT_TRUE(waitHeld());
        ASSERT_TRUE(waitLines("(81 09 06 12 FF)", 30u * round));  // all of them queued
        clearTrace();
        int rc = -1;
        std::thread console([&] {
            const uint8_t zoom[2] = {uint8_t(40 + round), 0};
            rc = ctrlWrite(ch, MSG_TYPE_CT, 11, zoom, 2);
        });
        const auto until = std::chrono::steady_clock::now() + 2s;
        while (ctrlLockWaiters() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        ASSERT_EQ(ctrlLockWaiters(), 1);
        releaseCamera();
        console.join();
        EXPECT_EQ(rc, 0);
        for (auto& c : controllers) EXPECT_EQ(replies(*c, 3).size(), 3u);
        // The request the camera held, the console's write, then the queue.
        const auto t = traceLines();
        ASSERT_EQ(t.size(), 31u);
        EXPECT_THAT(t[0], HasSubstr("rt=a1 rq=81 val=0d00 idx=0100"));
        char zoom[16];
        snprintf(zoom, sizeof zoom, "data=%02x00", 40 + round);
        EXPECT_THAT(t[1], HasSubstr(std::string("rt=21 rq=01 val=0b00 idx=0100 len=2 ") + zoom));
    }
}

}  // namespace
}  // namespace quarvel::testing
