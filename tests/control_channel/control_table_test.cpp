// The controls as data, their reads and writes of every request code, and
// maintenance transfers holding their camera, against the virtual camera.
#include <gmock/gmock.h>

#include <set>
#include <thread>

#include "control_channel/control_table.h"
#include "tests/support/channel_fixture.h"

namespace quarvel::testing {
namespace {

using ::testing::ElementsAre;

// A distinct address on each row, a controlFor hit for each and a count equal to kUvcControls
// together make the table a one-to-one match. Dropping the count check would let a missing row
// pass, and dropping the sets would let a duplicate make up for one.
TEST(ControlTable, OneRowForEveryCatalogueRecordFoundByNameAndAddress) {
    std::set<std::pair<int32_t, int32_t>> seen;
    std::set<std::string_view> names;
    for (const auto& c : controlTable()) {
        ASSERT_TRUE(controlFor(c.type, c.id)) << c.name;
        EXPECT_TRUE(seen.insert({c.type, c.id}).second) << c.name;
        EXPECT_TRUE(names.insert(c.name).second) << c.name;
        // Compares addresses, not contents: both spellings, the name and "type:id", must lead to
        // the table's own row and not to a copy of it.
        EXPECT_EQ(findControlEntry(c.name), &c);
        EXPECT_EQ(findControlEntry(std::to_string(c.type) + ":" + std::to_string(c.id)), &c);
        // Width is the size of a numeric value, not of any reply: device-info passes here although
        // its text reply is 24 bytes long.
        EXPECT_LE(c.width, 8);
    }
    EXPECT_EQ(seen.size(), kUvcControls.size());
    // The lookup is exact. Half an address, a third number, a sign or a letter is refused, and so
    // is 256, which one byte would wrap to 0. "0:8" is well formed but has no row, and names match
    // neither by prefix nor in another case.
    for (const char* bad : {"", "1:", ":2", "1:2:3", "01:x", "-1:2", "1:256", "0:8", "bright", "Brightness"})
        EXPECT_EQ(findControlEntry(bad), nullptr) << bad;
    EXPECT_EQ(findControlEntry("0:11")->name, "exposure-comp");
    EXPECT_EQ(findControlEntry("1:2")->name, "brightness");
}

// The kind is pinned by control name, so moving a row to another kind fails here even while its
// reads and writes still pass. Note that absolute pan-tilt and its relative twin differ in kind.
TEST(ControlTable, KindsThatProfilesAndPresetsRelyOn) {
    auto kind = [](const char* n) { return findControlEntry(n)->kind; };
    EXPECT_EQ(kind("brightness"), ControlKind::Value);
    EXPECT_EQ(kind("red-gain"), ControlKind::Value);
    EXPECT_EQ(kind("pan-tilt"), ControlKind::Position);
    EXPECT_EQ(kind("zoom"), ControlKind::Position);
    EXPECT_EQ(kind("focus"), ControlKind::Position);
    EXPECT_EQ(kind("pan-tilt-relative"), ControlKind::RelativeMove);
    EXPECT_EQ(kind("restore-defaults"), ControlKind::Action);
    EXPECT_EQ(kind("h264"), ControlKind::RebootSwitch);
    EXPECT_EQ(kind("audio"), ControlKind::RebootSwitch);
    EXPECT_EQ(kind("device-info"), ControlKind::Maintenance);
    // These two go one way only, which is why the tests below expect a write to device-info and a
    // read of a relative move to send nothing.
    EXPECT_FALSE(findControlEntry("device-info")->writable());
    EXPECT_FALSE(findControlEntry("zoom-relative")->readable());
}

// How many bytes count and whether they are signed depends on the row, so the same bytes can mean
// different numbers. Here FD 00 is -3 from its first byte alone; taken as 16 bits it would be 253.
TEST(ControlTable, RepliesDecodeInTheControlsForm) {
    const uint8_t negByte[] = {0xFD, 0x00};
    EXPECT_EQ(decodeControlValue(*findControlEntry("exposure-comp"), negByte, 2).value, -3);
    const uint8_t highByte[] = {0xC8, 0x01};  // a tuning value is its first byte
    // Unsigned, unlike exposure-comp: C8 gives 200 and not -56, and the 01 after it is ignored,
    // where a 16-bit reading would give 456.
    EXPECT_EQ(decodeControlValue(*findControlEntry("drc"), highByte, 2).value, 200);
    const uint8_t negGain[] = {0xF6, 0x00};  // the colour gains run from -10
    EXPECT_EQ(decodeControlValue(*findControlEntry("red-gain"), negGain, 2).value, -10);
    const uint8_t neg16[] = {0xF6, 0xFF};
    // Brightness uses both bytes, low byte first: F6 FF is 0xFFF6, which is -10 as a signed 16-bit
    // number.
    EXPECT_EQ(decodeControlValue(*findControlEntry("brightness"), neg16, 2).value, -10);
    // Two signed 32-bit halves, pan first: 10 0E 00 00 is 0x0E10, or 3600, and F0 F1 FF FF is
    // 0xFFFFF1F0, or -3600.
    const uint8_t pt[] = {0x10, 0x0E, 0, 0, 0xF0, 0xF1, 0xFF, 0xFF};
    EXPECT_EQ(decodeControlValue(*findControlEntry("pan-tilt"), pt, 8), (ControlValue{3600, -3600}));
    // With a length of 0 the bytes in the buffer must not be looked at: the result is 0 although
    // F6 FF is still there.
    EXPECT_EQ(decodeControlValue(*findControlEntry("brightness"), neg16, 0).value, 0);
}

// In a trace, val and idx are printed as numbers, with the control's id in val's high byte and the
// unit in idx's, while data shows the bytes in wire order. So c0ff is 0xFFC0, the minimum of -64.
TEST_F(ChannelTest, EveryReadRequestCodeOfAControl) {
    const auto& b = *findControlEntry("brightness");
    ControlValue v;
    struct Case {
        uint8_t request;
        int64_t expect;
        const char* trace;
    } cases[] = {
        {usb::UVC_GET_CUR, 7, "trace: rt=a1 rq=81 val=0200 idx=0300 len=2 data=0700 rc=0"},
        {usb::UVC_GET_MIN, -64, "trace: rt=a1 rq=82 val=0200 idx=0300 len=2 data=c0ff rc=0"},
        {usb::UVC_GET_MAX, 64, "trace: rt=a1 rq=83 val=0200 idx=0300 len=2 data=4000 rc=0"},
        {usb::UVC_GET_RES, 1, "trace: rt=a1 rq=84 val=0200 idx=0300 len=2 data=0100 rc=0"},
        {usb::UVC_GET_DEF, 7, "trace: rt=a1 rq=87 val=0200 idx=0300 len=2 data=0700 rc=0"},
    };
    for (const auto& c : cases) {
        // Cleared in each round so that ElementsAre also proves that one read makes exactly one
        // request.
        out.clear();
        ASSERT_TRUE(readControlValue(ch, b, c.request, &v)) << int(c.request);
        EXPECT_EQ(v.value, c.expect) << int(c.request);
        EXPECT_THAT(out.trace, ElementsAre(c.trace));
    }
    // GET_INFO is one byte on every unit, the tuning unit too: no GET_LEN first.
    uint8_t info[24] = {};
    int32_t len = 0;
    out.clear();
    // Room for 24 bytes is offered, yet one is requested, and len reports what came back.
    ASSERT_EQ(ctrlQuery(ch, usb::UVC_GET_INFO, MSG_TYPE_VENDOR, 13, info, 24, &len), 0);
    EXPECT_EQ(len, 1);
    EXPECT_THAT(out.trace, ElementsAre("trace: rt=a1 rq=86 val=0d00 idx=1000 len=1 data=03 rc=0"));
    // The tuning unit: GET_LEN, then the reported length; the value is the first byte.
    out.clear();
    // The GET_LEN reply 0200 means 2, and that becomes the len of the request after it. The value
    // then comes from fd alone, which is -3.
    ASSERT_TRUE(readControlValue(ch, *findControlEntry("exposure-comp"), usb::UVC_GET_MIN, &v));
    EXPECT_EQ(v.value, -3);
    EXPECT_THAT(out.trace, ElementsAre("trace: rt=a1 rq=85 val=0b00 idx=1000 len=24 data=0200 rc=0",
                                       "trace: rt=a1 rq=82 val=0b00 idx=1000 len=2 data=fd00 rc=0"));
    // Nothing readable, nothing sent.
    out.clear();
    // Three different reasons to refuse: a control that can only be written, one that holds text
    // and is read with readControlText instead, and no channel.
    EXPECT_FALSE(readControlValue(ch, *findControlEntry("pan-tilt-relative"), usb::UVC_GET_CUR, &v));
    EXPECT_FALSE(readControlValue(ch, *findControlEntry("device-info"), usb::UVC_GET_CUR, &v));
    EXPECT_FALSE(readControlValue(nullptr, b, usb::UVC_GET_CUR, &v));
    EXPECT_TRUE(out.trace.empty());
}

// The length reply 1800 is 24, but the text has 17 characters, so what follows the first zero byte
// is cut off. The data is matched only up to "data=", which leaves those bytes open.
TEST_F(ChannelTest, ATextControlReadsUpToItsFirstZeroByte) {
    out.clear();
    EXPECT_EQ(readControlText(ch, tableControl("device-info")), "V9.1.7 SOC:V2.0.1");
    EXPECT_THAT(out.trace, ElementsAre("trace: rt=a1 rq=85 val=0900 idx=1000 len=24 data=1800 rc=0",
                                       ::testing::StartsWith("trace: rt=a1 rq=81 val=0900 idx=1000 len=24 data=")));
    out.clear();
    // No channel gives nullopt, which a caller can tell apart from a camera that answered with an
    // empty text.
    EXPECT_EQ(readControlText(nullptr, tableControl("device-info")), std::nullopt);
    EXPECT_TRUE(out.trace.empty());
}

TEST_F(ChannelTest, RangesComeFromTheCamera) {
    auto r = readControlRange(ch, *findControlEntry("pan-tilt"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->min, (ControlValue{-612000, -108000}));
    EXPECT_EQ(r->max, (ControlValue{612000, 108000}));
    // The limits belong to the range: a tilt of 108000 is in and 108001 is out. Pan is 0 in both
    // calls, so only the second half of the value can decide.
    EXPECT_TRUE(r->contains({0, 108000}, true));
    EXPECT_FALSE(r->contains({0, 108001}, true));
    auto g = readControlRange(ch, *findControlEntry("gamma"));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->min.value, 100);
    EXPECT_EQ(g->max.value, 500);
    // Only GET_MAX stalls; nullopt lets the other requests through. One failed limit must void the
    // whole range, or a caller would check values against half of one.
    cam->setFaultHook([](const usb::ControlRequest& r, uint64_t) -> std::optional<int32_t> {
        if (r.bRequest == usb::UVC_GET_MAX) return usb::kIOUSBPipeStalled;
        return std::nullopt;
    });
    setLogSink([](const std::string&) {});
    EXPECT_FALSE(readControlRange(ch, *findControlEntry("gamma")));
}

// The width comes from the row, not from the size of the number: 156 is sent as 9c000000 for
// exposure, in four bytes. The tuning unit asks for its length first, and -2 goes out as fe00,
// with the second byte zero and not a sign extension.
TEST_F(ChannelTest, WritesCarryTheValueInTheControlsWidthLittleEndian) {
    struct Case {
        const char* name;
        ControlValue v;
        std::vector<std::string> trace;
    } cases[] = {
        {"brightness", {-10, 0}, {"trace: rt=21 rq=01 val=0200 idx=0300 len=2 data=f6ff rc=0"}},
        {"exposure", {156, 0}, {"trace: rt=21 rq=01 val=0400 idx=0100 len=4 data=9c000000 rc=0"}},
        {"pan-tilt", {3600, -3600}, {"trace: rt=21 rq=01 val=0d00 idx=0100 len=8 data=100e0000f0f1ffff rc=0"}},
        {"exposure-comp", {-2, 0},
         {"trace: rt=a1 rq=85 val=0b00 idx=1000 len=2 data=0200 rc=0",
          "trace: rt=21 rq=01 val=0b00 idx=1000 len=2 data=fe00 rc=0"}},
        {"pan-tilt-relative", {0x04FF, 0}, {"trace: rt=21 rq=01 val=0e00 idx=0f00 len=4 data=ff040000 rc=0"}},
    };
    setLogSink([](const std::string&) {});
    // The relative move at the end starts the lens: with the camera's clock
    // standing still the absolute position written before stays to be read.
    const sim::TimePoint still = cam->now();
    cam->setClock([still] { return still; });
    for (const auto& c : cases) {
        out.clear();
        EXPECT_EQ(writeControlValue(ch, *findControlEntry(c.name), c.v), 0) << c.name;
        EXPECT_EQ(out.trace, c.trace) << c.name;
        // The string_view makes this compare characters; two const char pointers would compare
        // addresses.
        if (c.name == std::string_view("pan-tilt")) {
            // Read before the relative move of the last case sets the lens going.
            EXPECT_EQ(cam->position().pan, 3600);
            EXPECT_EQ(cam->position().tilt, -3600);
        }
    }
    out.clear();
    // Both are refused with 1 before anything is sent: the first because the control is read-only,
    // the second because 9 bytes is wider than any row may be.
    EXPECT_EQ(writeControlValue(ch, *findControlEntry("device-info"), {1, 0}), 1);
    EXPECT_EQ(ctrlWriteValue(ch, MSG_TYPE_PU, 2, 1, 9), 1);
    EXPECT_TRUE(out.trace.empty());
}

TEST_F(ChannelTest, AMaintenanceTransferHoldsItsCameraAgainstOtherThreads) {
    // A second channel object on the same camera is held too: the key is the camera.
    auto other = UVCCameraControl::initWithLocationID(cam->facts().locationId);
    ASSERT_TRUE(other->hasInterface());
    const auto& b = *findControlEntry("brightness");
    // The read needs a thread of its own, since the thread that owns the transfer is let through.
    // The join makes sure ok is set before it is returned.
    auto readFromAnotherThread = [&](const std::shared_ptr<UVCCameraControl>& c) {
        bool ok = false;
        std::thread([&] { ok = readControlValue(c, b, usb::UVC_GET_CUR, nullptr); }).join();
        return ok;
    };
    {
        // The block sets how long the camera is held: the transfer ends at its closing brace, and
        // the checks after it rely on that.
        ExclusiveTransfer transfer(ch);
        ASSERT_TRUE(transfer.held());
        EXPECT_TRUE(transferRunningOn(other));
        ExclusiveTransfer nested(ch);  // the owner may nest
        EXPECT_TRUE(nested.held());
        out.clear();
        EXPECT_FALSE(readFromAnotherThread(ch));
        EXPECT_FALSE(readFromAnotherThread(other));
        EXPECT_TRUE(out.trace.empty());  // refused before anything went out
        EXPECT_THAT(out.log, ::testing::Each(::testing::HasSubstr("busy with a maintenance transfer")));
        // The owner's own requests go through, and a second transfer elsewhere cannot start.
        EXPECT_TRUE(readControlValue(other, b, usb::UVC_GET_CUR, nullptr));
        // Starts as true so that only a refusal seen by the thread can turn it false.
        bool secondHeld = true;
        std::thread([&] { secondHeld = ExclusiveTransfer(ch).held(); }).join();
        EXPECT_FALSE(secondHeld);
    }
    EXPECT_FALSE(transferRunningOn(ch));
    EXPECT_TRUE(readFromAnotherThread(ch));
    // Without a camera there is nothing to hold.
    auto none = UVCCameraControl::initWithLocationID(0x7F000000);
    // held() is true here, so code that runs a transfer needs no separate case for a missing
    // camera.
    EXPECT_TRUE(ExclusiveTransfer(none).held());
}

}  // namespace
}  // namespace quarvel::testing
