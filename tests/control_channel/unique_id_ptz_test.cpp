// The unique-ID parse and split, and the pad's commands on the wire.
#include <gmock/gmock.h>

#include <thread>

#include "control_channel/lens_moves.h"
#include "control_channel/ptz.h"
#include "control_channel/unique_id.h"
#include "control_channel/uvc_camera_control.h"
#include "tests/support/channel_fixture.h"

namespace quarvel::testing {
namespace {

// Digits are shifted into 32 bits with no check on the text. A ninth digit pushes the first one
// out, so "100000000" gives 0, and eight Fs give -1. A byte that is no hex digit counts as its
// code less that of '0': 'x' is 120, and 120 - 48 is 72.
TEST(HexToInt, DigitsLettersAndOtherBytes) {
    struct Case {
        const char* text;
        int32_t value;
    };
    for (auto c : {Case{"1a2B", 6699}, Case{"00ff", 255}, Case{"", 0}, Case{"x", 72}, Case{"FFFFFFFF", -1},
                   Case{"100000000", 0}, Case{"7fffffff", 0x7fffffff}}) {
        EXPECT_EQ(HexToInt(c.text), c.value) << c.text;
    }
}

// The text is cut from its end: the last four digits are the product, the four before them the
// vendor, and whatever is left after "0x" the location.
TEST(SplitUniqueId, TheThreeNumbers) {
    UniqueIdParts p;
    ASSERT_TRUE(SplitUniqueId("0x142000001234abcd", p));
    EXPECT_EQ(p.locationId, 0x14200000);
    EXPECT_EQ(p.vendorId, 0x1234);
    EXPECT_EQ(p.productId, 0xABCD);

    // Nine digits of location: all of them count, and the result wraps.
    ASSERT_TRUE(SplitUniqueId("0x1142000001234abcd", p));
    // 0x114200000 needs 33 bits; the leading 1 falls away and 0x14200000 stays.
    EXPECT_EQ(p.locationId, 0x14200000);
    EXPECT_EQ(p.vendorId, 0x1234);

    // The shortest text that splits has no location digits.
    ASSERT_TRUE(SplitUniqueId("0x12090001", p));
    EXPECT_EQ(p.locationId, 0);
    EXPECT_EQ(p.vendorId, 0x1209);
    EXPECT_EQ(p.productId, 1);

    // A refused text must leave the caller's struct as it was. "0x1209000" is one digit short of
    // the eight that vendor and product need.
    UniqueIdParts untouched{7, 8, 9};
    for (const char* shortText : {"", "0x", "0x1209000"}) {
        EXPECT_FALSE(SplitUniqueId(shortText, untouched)) << shortText;
        EXPECT_EQ(untouched.locationId, 7);
    }
}

// A pan/tilt write is four bytes: pan direction, pan speed, tilt direction, tilt speed, with ff
// for -1. A stop keeps the speed and zeroes the direction, so its bytes depend on the command:
// Left ends with 00040000 but Up with 00000004. A stop must therefore name the move it ends.
TEST_F(ChannelTest, PadCommandsSendTheirBytes) {
    struct Case {
        PtzCommand cmd;
        const char* start;
        const char* stop;
    };
    const Case cases[] = {
        {PtzCommand::Left, "rt=21 rq=01 val=0e00 idx=0f00 len=4 data=ff040000", "data=00040000"},
        {PtzCommand::Right, "rt=21 rq=01 val=0e00 idx=0f00 len=4 data=01040000", "data=00040000"},
        {PtzCommand::Up, "rt=21 rq=01 val=0e00 idx=0f00 len=4 data=00000104", "data=00000004"},
        {PtzCommand::Down, "rt=21 rq=01 val=0e00 idx=0f00 len=4 data=0000ff04", "data=00000004"},
        {PtzCommand::ZoomIn, "rt=21 rq=01 val=0c00 idx=0f00 len=3 data=010000", "data=000000"},
        {PtzCommand::ZoomOut, "rt=21 rq=01 val=0c00 idx=0f00 len=3 data=ff0000", "data=000000"},
    };
    for (const auto& c : cases) {
        out.clear();
        EXPECT_EQ(SendPtzCommand(ch, c.cmd, true, testMoves()), 0);
        EXPECT_EQ(SendPtzCommand(ch, c.cmd, false, testMoves()), 0);
        ASSERT_EQ(out.trace.size(), 2u);
        EXPECT_THAT(out.trace[0], ::testing::HasSubstr(c.start));
        EXPECT_THAT(out.trace[1], ::testing::HasSubstr(c.stop));
    }
    out.clear();
    // Home is a single write of 0 to the absolute zoom control, with no stop to follow. The next
    // test shows the virtual camera recentring pan on it as well.
    EXPECT_EQ(SendPtzCommand(ch, PtzCommand::Home, true, testMoves()), 0);
    EXPECT_THAT(out.trace, ::testing::ElementsAre("trace: rt=21 rq=01 val=0b00 idx=0100 len=2 data=0000 rc=0"));
    EXPECT_EQ(SendPtzCommand(nullptr, PtzCommand::Left, true, testMoves()), 1);
}

TEST_F(ChannelTest, ALensMovesWhileAMoveRunsAndStopsOnTheStop) {
    auto t = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    // The clock reads t by reference, so the lens moves only when the test adds time, and the
    // positions below come out exact.
    cam->setClock([&] { return t; });
    ASSERT_EQ(SendPtzCommand(ch, PtzCommand::Right, true, testMoves()), 0);
    t += std::chrono::milliseconds(200);
    ASSERT_EQ(SendPtzCommand(ch, PtzCommand::Right, false, testMoves()), 0);
    // Five seconds after the stop must add nothing to the position.
    t += std::chrono::seconds(5);
    auto p = cam->position();
    // 40 degrees a second for 0.2 s is 8 degrees, and at 3600 units a degree that makes 28800.
    EXPECT_EQ(p.pan, 4 * 10 * 3600 / 5);  // 4 speed steps of 10 degrees a second, for 0.2 s
    EXPECT_EQ(p.tilt, 0);

    // Held for long, a move stops at the lens' limit.
    ASSERT_EQ(SendPtzCommand(ch, PtzCommand::Down, true, testMoves()), 0);
    t += std::chrono::seconds(60);
    EXPECT_EQ(cam->position().tilt, -sim::kTiltLimit);
    ASSERT_EQ(SendPtzCommand(ch, PtzCommand::Down, false, testMoves()), 0);

    ASSERT_EQ(SendPtzCommand(ch, PtzCommand::ZoomIn, true, testMoves()), 0);
    t += std::chrono::milliseconds(75);
    ASSERT_EQ(SendPtzCommand(ch, PtzCommand::ZoomIn, false, testMoves()), 0);
    // 75 ms of zoom gives 15, one unit for every 5 ms.
    EXPECT_EQ(cam->position().zoom, 15);

    // The absolute controls read back the positions; home recentres.
    uint8_t buf[8] = {};
    ASSERT_EQ(ctrlRead(ch, MSG_TYPE_CT, 11, buf, 8), 0);
    EXPECT_EQ(buf[0], 15);
    ASSERT_EQ(SendPtzCommand(ch, PtzCommand::Home, true, testMoves()), 0);
    EXPECT_EQ(cam->position().pan, 0);
    EXPECT_EQ(cam->position().zoom, 0);
    EXPECT_FALSE(cam->moving());
}

TEST(PtzCommandNames, CliWords) {
    EXPECT_EQ(PtzCommandFromName("in"), PtzCommand::ZoomIn);
    EXPECT_EQ(PtzCommandFromName("home"), PtzCommand::Home);
    EXPECT_FALSE(PtzCommandFromName("sideways"));
}

// A transfer that takes the camera (an upgrade) stops every move on it
// first, whoever started it, with the stop that move ends with; while it
// holds the camera, other threads' starts are refused before they reach it
// and their stops have nothing to stop. Afterwards moves start again.
TEST_F(ChannelTest, ATransferStopsEveryMoveFirstAndRefusesStartsWhileItHoldsTheCamera) {
    const MoveSource pad("the pad"), bridge("the VISCA bridge");
    const uint32_t here = cam->facts().locationId;
    ASSERT_EQ(SendPtzCommand(ch, PtzCommand::Up, true, pad), 0);
    ASSERT_EQ(SendPtzCommand(ch, PtzCommand::ZoomOut, true, bridge), 0);
    EXPECT_EQ(lensMoveOwner(here, LensAxis::PanTilt), "the pad");
    EXPECT_EQ(lensMoveOwner(here, LensAxis::Zoom), "the VISCA bridge");
    ASSERT_TRUE(cam->moving());

    out.clear();
    std::mutex m;
    std::condition_variable cv;
    bool holding = false, done = false;
    // The transfer runs on its own thread because its owner's requests would be let through. It is
    // built before holding is set, so once the test sees the flag the moves have already been
    // stopped. Waiting on cv frees the mutex but keeps the transfer.
    std::thread upgrade([&] {
        ExclusiveTransfer transfer(ch);
        std::unique_lock<std::mutex> l(m);
        holding = true;
        cv.notify_all();
        cv.wait(l, [&] { return done; });
    });
    {
        std::unique_lock<std::mutex> l(m);
        // The predicate covers a notify that came before this wait began.
        cv.wait(l, [&] { return holding; });
    }
    EXPECT_FALSE(cam->moving());
    EXPECT_THAT(out.trace, ::testing::ElementsAre("trace: rt=21 rq=01 val=0e00 idx=0f00 len=4 data=00000004 rc=0",
                                                  "trace: rt=21 rq=01 val=0c00 idx=0f00 len=3 data=000000 rc=0"));
    EXPECT_FALSE(lensMoveOwner(here, LensAxis::PanTilt));
    out.clear();
    EXPECT_EQ(SendPtzCommand(ch, PtzCommand::Left, true, pad), 1);
    EXPECT_EQ(SendPtzCommand(ch, PtzCommand::Left, false, pad), 0);  // nothing moves: done
    EXPECT_THAT(out.trace, ::testing::IsEmpty());
    // Exactly one log line: the refused start is reported under its input's name, while the stop,
    // having nothing to end, logs nothing.
    EXPECT_THAT(out.log, ::testing::ElementsAre("CameraControl Error: The camera is busy with a maintenance transfer; "
                                                "the move of the pad is refused"));
    EXPECT_FALSE(cam->moving());
    {
        // Set under the mutex, or the change could fall between the other thread's check and its
        // sleep, and the wake-up would be lost.
        std::lock_guard<std::mutex> l(m);
        done = true;
    }
    cv.notify_all();
    // The transfer is released as the thread's function returns, so the start below may only be
    // sent after the join.
    upgrade.join();
    EXPECT_EQ(SendPtzCommand(ch, PtzCommand::Left, true, pad), 0);
    EXPECT_TRUE(cam->moving());
    EXPECT_EQ(SendPtzCommand(ch, PtzCommand::Left, false, pad), 0);
    EXPECT_FALSE(cam->moving());
    EXPECT_FALSE(lensMoveOwner(here, LensAxis::PanTilt));
}

}  // namespace
}  // namespace quarvel::testing
