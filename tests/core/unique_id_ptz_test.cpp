// The unique-ID parse and split, and the pad's commands on the wire.
#include <gmock/gmock.h>

#include "channel_fixture.h"
#include "control_channel/ptz.h"
#include "control_channel/unique_id.h"

namespace quarvel::testing {
namespace {

TEST(HexToInt, DigitsLettersAndOtherBytes) {
    struct Case {
        const char* text;
        int32_t value;
    };
    // A byte that is no hex digit is not refused: "x" counts as its ASCII code less that of "0",
    // 120 - 48 = 72. The result keeps the low 32 bits, so eight Fs give -1 and the leading 1 of
    // "100000000" is shifted out.
    for (auto c : {Case{"1a2B", 6699}, Case{"00ff", 255}, Case{"", 0}, Case{"x", 72}, Case{"FFFFFFFF", -1},
                   Case{"100000000", 0}, Case{"7fffffff", 0x7fffffff}}) {
        EXPECT_EQ(HexToInt(c.text), c.value) << c.text;
    }
}

TEST(SplitUniqueId, TheThreeNumbers) {
    UniqueIdParts p;
    // The text is split from its end: the last four digits are the product, the four before them
    // the vendor, and what is left after "0x" the location.
    ASSERT_TRUE(SplitUniqueId("0x142000001234abcd", p));
    EXPECT_EQ(p.locationId, 0x14200000);
    EXPECT_EQ(p.vendorId, 0x1234);
    EXPECT_EQ(p.productId, 0xABCD);

    // Nine digits of location: all of them count, and the result wraps.
    ASSERT_TRUE(SplitUniqueId("0x1142000001234abcd", p));
    EXPECT_EQ(p.locationId, 0x14200000);
    EXPECT_EQ(p.vendorId, 0x1234);

    // The shortest text that splits has no location digits.
    ASSERT_TRUE(SplitUniqueId("0x12090001", p));
    EXPECT_EQ(p.locationId, 0);
    EXPECT_EQ(p.vendorId, 0x1209);
    EXPECT_EQ(p.productId, 1);

    // Values no split here would give, so a write on failure shows. "0x1209000" is one digit short
    // of a vendor and a product.
    UniqueIdParts untouched{7, 8, 9};
    for (const char* shortText : {"", "0x", "0x1209000"}) {
        EXPECT_FALSE(SplitUniqueId(shortText, untouched)) << shortText;
        EXPECT_EQ(untouched.locationId, 7);
    }
}

TEST_F(ChannelTest, PadCommandsSendTheirBytes) {
    struct Case {
        PtzCommand cmd;
        const char* start;
        const char* stop;
    };
    // A direction byte is 01 or ff, which is -1, and 00 stands still. The stop repeats the speed 4
    // of the same axis with its direction cleared; zoom has its own three-byte control.
    const Case cases[] = {
        {PtzCommand::Left, "rt=21 rq=01 val=0e00 idx=0f00 len=4 data=ff040000", "data=00040000"},
        {PtzCommand::Right, "rt=21 rq=01 val=0e00 idx=0f00 len=4 data=01040000", "data=00040000"},
        {PtzCommand::Up, "rt=21 rq=01 val=0e00 idx=0f00 len=4 data=00000104", "data=00000004"},
        {PtzCommand::Down, "rt=21 rq=01 val=0e00 idx=0f00 len=4 data=0000ff04", "data=00000004"},
        {PtzCommand::ZoomIn, "rt=21 rq=01 val=0c00 idx=0f00 len=3 data=010000", "data=000000"},
        {PtzCommand::ZoomOut, "rt=21 rq=01 val=0c00 idx=0f00 len=3 data=ff0000", "data=000000"},
    };
    for (const auto& c : cases) {
        // Each round starts with an empty trace, so entry 0 is the start and entry 1 the stop.
        out.clear();
        EXPECT_EQ(SendPtzCommand(ch, c.cmd, true), 0);
        EXPECT_EQ(SendPtzCommand(ch, c.cmd, false), 0);
        ASSERT_EQ(out.trace.size(), 2u);
        EXPECT_THAT(out.trace[0], ::testing::HasSubstr(c.start));
        EXPECT_THAT(out.trace[1], ::testing::HasSubstr(c.stop));
    }
    out.clear();
    EXPECT_EQ(SendPtzCommand(ch, PtzCommand::Home, true), 0);
    EXPECT_THAT(out.trace, ::testing::ElementsAre("trace: rt=21 rq=01 val=0b00 idx=0100 len=2 data=0000 rc=0"));
    // Without a channel the command returns 1 instead of 0.
    EXPECT_EQ(SendPtzCommand(nullptr, PtzCommand::Left, true), 1);
}

TEST_F(ChannelTest, ALensMovesWhileAMoveRunsAndStopsOnTheStop) {
    auto t = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    // The camera reads t by reference, so adding to t moves the lens with no real waiting.
    cam->setClock([&] { return t; });
    ASSERT_EQ(SendPtzCommand(ch, PtzCommand::Right, true), 0);
    t += std::chrono::milliseconds(200);
    ASSERT_EQ(SendPtzCommand(ch, PtzCommand::Right, false), 0);
    // Time after the stop must add nothing: the pan stays at 28800, which is 8 degrees.
    t += std::chrono::seconds(5);
    auto p = cam->position();
    EXPECT_EQ(p.pan, 4 * 10 * 3600 / 5);  // 4 speed steps of 10 degrees a second, for 0.2 s
    EXPECT_EQ(p.tilt, 0);

    // Held for long, a move stops at the lens' limit.
    ASSERT_EQ(SendPtzCommand(ch, PtzCommand::Down, true), 0);
    // At 40 degrees a second this would be 2400 degrees; the position is held at the limit even
    // before the stop is sent.
    t += std::chrono::seconds(60);
    EXPECT_EQ(cam->position().tilt, -sim::kTiltLimit);
    ASSERT_EQ(SendPtzCommand(ch, PtzCommand::Down, false), 0);

    ASSERT_EQ(SendPtzCommand(ch, PtzCommand::ZoomIn, true), 0);
    // The zoom runs at 200 units a second, so 0.075 s gives 15.
    t += std::chrono::milliseconds(75);
    ASSERT_EQ(SendPtzCommand(ch, PtzCommand::ZoomIn, false), 0);
    EXPECT_EQ(cam->position().zoom, 15);

    // The absolute controls read back the positions; home recentres.
    uint8_t buf[8] = {};
    // Control 11 is the absolute zoom, the one that home writes; its low byte comes first, so 15
    // is in buf[0].
    ASSERT_EQ(ctrlRead(ch, MSG_TYPE_CT, 11, buf, 8), 0);
    EXPECT_EQ(buf[0], 15);
    // Home writes only zoom 0, yet the pan returns to 0 too, at once and without t moving on.
    ASSERT_EQ(SendPtzCommand(ch, PtzCommand::Home, true), 0);
    EXPECT_EQ(cam->position().pan, 0);
    EXPECT_EQ(cam->position().zoom, 0);
    EXPECT_FALSE(cam->moving());
}

TEST(PtzCommandNames, CliWords) {
    EXPECT_EQ(PtzCommandFromName("in"), PtzCommand::ZoomIn);
    EXPECT_EQ(PtzCommandFromName("home"), PtzCommand::Home);
    // An unknown word gives an empty result, not some default move.
    EXPECT_FALSE(PtzCommandFromName("sideways"));
}

}  // namespace
}  // namespace quarvel::testing
