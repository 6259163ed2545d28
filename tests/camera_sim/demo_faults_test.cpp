// The demo camera's faults as the programs take them from the environment:
// the list's parsing and what each fault does to the demo camera.
#include <gmock/gmock.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "camera_sim/demo_faults.h"
#include "camera_sim/virtual_camera.h"
#include "control_channel/uvc_camera_control.h"
#include "diagnostics/log.h"
#include "maintenance/packets.h"
#include "maintenance/registers.h"
#include "maintenance/status.h"
#include "maintenance/upgrade.h"
#include "usb/platform.h"

namespace quarvel::sim {
namespace {

using ::testing::HasSubstr;

// Feeds fault lists to the demo camera's parser, then applies single faults and watches how real
// maintenance calls fail on that camera. The parser test looks only at the returned flag and the
// error text. The fixture puts the demo bus in place before it opens a channel, and collects the
// host code's status lines, so that a fault is recognised by the message it causes. Faults, sinks,
// timing and bus are set through free functions and outlast a test, so they have to be put back;
// an empty list clears the faults.
TEST(DemoFaults, TheListIsParsedWholeOrNotAtAll) {
    for (const char* good : {"", "bad-crc", "bad-crc,no-return", "stop-after=0", "stop-after=12,busy-forever",
                             "error-after-packet=3", "vanish-after-packet=1"}) {
        // Filled beforehand to show that an accepted list leaves the caller's text untouched.
        std::string error = "unchanged";
        EXPECT_TRUE(applyDemoFaults(good, &error)) << good;
        EXPECT_EQ(error, "unchanged");
    }
    // The error pointer may be null, for accepted and for refused lists. This call leaves a fault
    // set, which the empty list at the end of the test clears.
    ASSERT_TRUE(applyDemoFaults("stop-after=1000000", nullptr));
    const struct {
        const char* list;
        const char* token;
    } kBad[] = {
        {"bogus", "bogus"},
        {"stop-after", "stop-after"},
        {"stop-after=x", "stop-after=x"},
        {"stop-after=-1", "stop-after=-1"},
        {"stop-after=3s", "stop-after=3s"},
        {"error-after-packet=0", "error-after-packet=0"},
        {"vanish-after-packet=", "vanish-after-packet="},
        {"bad-crc=1", "bad-crc=1"},
        {"busy-forever,nope", "nope"},
        {"BAD-CRC", "BAD-CRC"},
        // Tokens as they stand: blanks are part of them, and none is empty.
        {" bad-crc", " bad-crc"},
        {"bad-crc ,no-return", "bad-crc "},
        {"bad-crc,,busy-forever", ""},
        {"bad-crc,", ""},
        {",", ""},
    };
    for (const auto& c : kBad) {
        SCOPED_TRACE(c.list);
        std::string error;
        EXPECT_FALSE(applyDemoFaults(c.list, &error));
        // The token is looked for with its quotes, so an empty one must show up as a bare pair of
        // quotes and a trailing blank stays visible inside them.
        EXPECT_THAT(error, HasSubstr(std::string("\"") + c.token + "\""));
        for (const char* valid : {"stop-after=N", "bad-crc", "busy-forever", "error-after-packet=K",
                                  "vanish-after-packet=K", "no-return"}) {
            EXPECT_THAT(error, HasSubstr(valid));
            EXPECT_THAT(demoFaultTokens(), HasSubstr(valid));
        }
        EXPECT_EQ(std::count(error.begin(), error.end(), '.'), 1) << error;  // one sentence
    }
    EXPECT_FALSE(applyDemoFaults("bogus", nullptr));
    EXPECT_TRUE(applyDemoFaults("", nullptr));
}

class DemoFaultsOnTheCamera : public ::testing::Test {
protected:
    void SetUp() override {
        // The bus comes first, because the channel is looked up on it by the demo camera's
        // location.
        usb::setBus(demoBus());
        ch = UVCCameraControl::initWithLocationID(demoCamera()->facts().locationId);
        ASSERT_TRUE(ch->hasInterface());
        // The sink writes into this fixture's lines, so TearDown has to put the old one back
        // before the fixture is gone.
        oldSink = setStatusSink([this](const std::string& l) { lines.push_back(l); });
        oldEcho = setStatusEcho([](const std::string&) {});
        setLogSink([](const std::string&) {});
        MaintenanceTiming t;
        t.fileSettle = std::chrono::milliseconds(0);
        t.stallLimit = std::chrono::milliseconds(50);
        oldTiming = setMaintenanceTiming(t);
        // The process id keeps test programs running side by side from sharing the file. The
        // ending matters: the maintenance unit refuses a configuration that is not named .gz,
        // while this content is only 9000 times the letter x.
        path = ::testing::TempDir() + "demo_faults_" + std::to_string(getpid()) + ".gz";
        std::vector<char> data(9000, 'x');
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        fwrite(data.data(), 1, data.size(), f);
        fclose(f);
    }
    void TearDown() override {
        // Faults go first and the camera is plugged in again, since the next test gets the same
        // demo camera.
        applyDemoFaults("", nullptr);
        demoCamera()->setAttached(true);
        setStatusSink(oldSink);
        setStatusEcho(oldEcho);
        setLogSink(nullptr);
        setMaintenanceTiming(oldTiming);
        ch.reset();
        usb::setBus(nullptr);
        std::remove(path.c_str());
    }
    // A handle on the camera as it is now (the channel may have to be new).
    UpgradeHandlePtr open() {
        ch = UVCCameraControl::initWithLocationID(demoCamera()->facts().locationId);
        // Dropping earlier lines makes last() and the Contains checks speak of this opening and
        // what follows it.
        lines.clear();
        return OpenUpgradeHandle(ch, -1, -1, 1);
    }
    std::string last() const { return lines.empty() ? "" : lines.back(); }

    std::shared_ptr<UVCCameraControl> ch;
    std::vector<std::string> lines;
    std::string path;
    StatusSink oldSink, oldEcho;
    MaintenanceTiming oldTiming;
};

// Each applied list replaces the one before: the used-up stop-after no longer acts once bad-crc is
// set. Steps that take the camera off the bus must attach it again before the next opening.
TEST_F(DemoFaultsOnTheCamera, EachFaultShowsWhereItShould) {
    ASSERT_TRUE(open());
    uint8_t v[2];
    ASSERT_TRUE(applyDemoFaults("stop-after=2", nullptr));
    // The count starts when the fault is applied, not at the opening before it: with N = 2 two
    // reads pass, and the third and fourth fail.
    EXPECT_EQ(ctrlRead(ch, 1, 2, v, 2), 0);
    EXPECT_EQ(ctrlRead(ch, 1, 2, v, 2), 0);
    EXPECT_NE(ctrlRead(ch, 1, 2, v, 2), 0);
    EXPECT_NE(ctrlRead(ch, 1, 2, v, 2), 0);

    ASSERT_TRUE(applyDemoFaults("bad-crc", nullptr));
    EXPECT_FALSE(open());
    EXPECT_THAT(lines, ::testing::Contains("crc error\n"));
    ASSERT_TRUE(applyDemoFaults("busy-forever", nullptr));
    EXPECT_FALSE(open());
    EXPECT_THAT(lines, ::testing::Contains("GetUsbData error\n"));

    ASSERT_TRUE(applyDemoFaults("error-after-packet=2", nullptr));
    auto h = open();
    ASSERT_TRUE(h);
    EXPECT_EQ(Config_Upgrade(h.get(), path.c_str()), -1);
    EXPECT_EQ(last(), "error_status :ERROR_STATUS_WRITE\n");

    ASSERT_TRUE(applyDemoFaults("vanish-after-packet=1", nullptr));
    // The new handle is opened while h still holds the old one, which is let go only by the
    // assignment.
    h = open();
    ASSERT_TRUE(h);
    EXPECT_EQ(Config_Upgrade(h.get(), path.c_str()), -1);
    EXPECT_EQ(last(), "SetUsbData error\n");
    EXPECT_FALSE(demoCamera()->attached());
    demoCamera()->setAttached(true);

    ASSERT_TRUE(applyDemoFaults("no-return", nullptr));
    h = open();
    ASSERT_TRUE(h);
    // The reboot call itself succeeds; the fault shows only in the camera staying away, so a
    // second look follows 300 ms later.
    EXPECT_EQ(Reboot(h.get()), 0);
    EXPECT_FALSE(demoCamera()->attached());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(demoCamera()->attached());
    demoCamera()->setAttached(true);

    // Cleared: the camera behaves again.
    ASSERT_TRUE(applyDemoFaults("", nullptr));
    h = open();
    ASSERT_TRUE(h);
    // The same file that failed twice above is now accepted, so those failures came from the
    // faults.
    EXPECT_EQ(Config_Upgrade(h.get(), path.c_str()), 0);
}

TEST(DemoFaults, QuickTimingSkipsTheHostsFixedWaits) {
    // The timing is shared by the program, so the old values are kept and put back.
    const MaintenanceTiming old = maintenanceTiming();
    useQuickDemoTiming();
    EXPECT_EQ(maintenanceTiming().fileSettle.count(), 0);
    EXPECT_LE(maintenanceTiming().returnPoll.count(), 10);
    setMaintenanceTiming(old);
}

}  // namespace
}  // namespace quarvel::sim
