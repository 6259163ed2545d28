// One owner per lens move, across inputs: the last input that started a
// move owns it, its stop goes to the camera the move runs on, another
// input's stop cuts nothing of it, a recall takes the lens, an input whose
// source goes stops only what it owns. Two inputs on the virtual camera,
// the requests read back from the trace.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "control_channel/lens_moves.h"
#include "control_channel/ptz.h"
#include "tests/support/channel_fixture.h"

namespace quarvel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The relative writes in the trace: "14 01040000" (pan/tilt), "12 010000".
std::vector<std::string> moveWrites(const std::vector<std::string>& trace) {
    std::vector<std::string> out;
    for (const std::string& l : trace) {
        if (l.find("rt=21 rq=01") == std::string::npos || l.find("idx=0f00") == std::string::npos) continue;
        const std::string sel = l.substr(l.find("val=") + 4, 2);
        const size_t d = l.find("data=") + 5;
        out.push_back((sel == "0e" ? "14 " : "12 ") + l.substr(d, l.find(' ', d) - d));
    }
    return out;
}

class LensOwnerTest : public ChannelTest {
protected:
    std::vector<std::string> writes() { return moveWrites(std::exchange(out.trace, {})); }
    std::optional<std::string> owner(LensAxis a = LensAxis::PanTilt) { return lensMoveOwner(cam->facts().locationId, a); }
    const MoveSource a{"input A"}, b{"input B"};
};

// Each case: what A and B do in turn on the one camera, and what went out
// for each step (empty: nothing), then who owns pan and tilt and whether
// the lens moves.
TEST_F(LensOwnerTest, TheLastInputThatStartedAMoveOwnsItAndOnlyItsStopEndsIt) {
    enum Op { Start, Repeat, Stop };
    struct Step {
        const MoveSource* by;
        Op op;
        PtzCommand cmd;
        std::vector<std::string> sent;
    };
    const MoveSource* A = &a;
    const MoveSource* B = &b;
    const std::string right = "14 01040000", left = "14 ff040000", stop = "14 00040000";
    const struct {
        const char* what;
        std::vector<Step> steps;
        std::optional<std::string> owner;
        bool moving;
    } cases[] = {
        {"another input's stop cuts nothing",
         {{A, Start, PtzCommand::Right, {right}}, {B, Stop, PtzCommand::Right, {}}},
         "input A",
         true},
        {"the owner's stop ends it",
         {{A, Start, PtzCommand::Right, {right}}, {B, Stop, PtzCommand::Right, {}}, {A, Stop, PtzCommand::Right, {stop}}},
         std::nullopt,
         false},
        {"a start takes the move over; the first input's stop then cuts nothing",
         {{A, Start, PtzCommand::Right, {right}}, {B, Start, PtzCommand::Left, {left}}, {A, Stop, PtzCommand::Right, {}}},
         "input B",
         true},
        {"a hold's repeats stop once its move was taken over",
         {{A, Start, PtzCommand::Right, {right}},
          {A, Repeat, PtzCommand::Right, {right}},
          {B, Start, PtzCommand::Left, {left}},
          {A, Repeat, PtzCommand::Right, {}},
          {A, Stop, PtzCommand::Right, {}},
          {B, Stop, PtzCommand::Left, {stop}}},
         std::nullopt,
         false},
        {"a stop while nobody moves the lens goes out",
         {{B, Stop, PtzCommand::Left, {stop}}, {A, Repeat, PtzCommand::Left, {}}},
         std::nullopt,
         false},
        {"the axes have an owner each",
         {{A, Start, PtzCommand::Up, {"14 00000104"}},
          {B, Start, PtzCommand::ZoomIn, {"12 010000"}},
          {A, Stop, PtzCommand::ZoomIn, {}},
          {B, Stop, PtzCommand::Up, {}},
          {B, Stop, PtzCommand::ZoomIn, {"12 000000"}}},
         "input A",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Step& s : c.steps) {
            const int8_t rc = s.op == Repeat ? RepeatPtzCommand(ch, s.cmd, *s.by)
                                             : SendPtzCommand(ch, s.cmd, s.op == Start, *s.by);
            // A stop is always done; a repeat of a move that is no longer
            // the input's is not sent.
            EXPECT_EQ(rc, s.op == Repeat && s.sent.empty() ? 1 : 0);
            EXPECT_EQ(writes(), s.sent);
        }
        EXPECT_EQ(owner(), c.owner);
        EXPECT_EQ(cam->moving(), c.moving);
        stopLensMovesOf(a);
        stopLensMovesOf(b);
        ASSERT_FALSE(cam->moving());
        out.clear();
    }
}

// The stop of a move goes to the camera it runs on, whichever camera the
// input reaches now; a start or a repeat on another camera stops the one
// left behind first.
TEST_F(LensOwnerTest, AMovesStopGoesToItsCameraAndAStartElsewhereStopsItFirst) {
    sim::CameraFacts f;
    f.locationId = 0x14300000;
    auto second = sim::makeDemoLikeCamera(f);
    bus->add(second);
    auto ch2 = UVCCameraControl::initWithLocationID(f.locationId);
    ASSERT_TRUE(ch2->hasInterface());
    second->clearRequests();

    ASSERT_EQ(SendPtzCommand(ch, PtzCommand::Right, true, a), 0);
    EXPECT_EQ(SendPtzCommand(ch2, PtzCommand::Right, false, a), 0);
    EXPECT_FALSE(cam->moving());
    EXPECT_THAT(second->requests(), IsEmpty());
    // Without a channel at all (the console shows no camera) too.
    ASSERT_EQ(SendPtzCommand(ch, PtzCommand::ZoomIn, true, a), 0);
    EXPECT_EQ(SendPtzCommand(nullptr, PtzCommand::ZoomIn, false, a), 0);
    EXPECT_FALSE(cam->moving());

    ASSERT_EQ(SendPtzCommand(ch, PtzCommand::Left, true, a), 0);
    ASSERT_EQ(SendPtzCommand(ch2, PtzCommand::Left, true, a), 0);
    EXPECT_FALSE(cam->moving());
    EXPECT_TRUE(second->moving());
    EXPECT_FALSE(owner());
    EXPECT_EQ(lensMoveOwner(f.locationId, LensAxis::PanTilt), "input A");
    // A hold that outlives a switch of cameras goes on on the new one.
    EXPECT_EQ(RepeatPtzCommand(ch, PtzCommand::Left, a), 0);
    EXPECT_TRUE(cam->moving());
    EXPECT_FALSE(second->moving());
    EXPECT_TRUE(runsLensMove(a, LensAxis::PanTilt));
    stopLensMovesOf(a);
    EXPECT_FALSE(cam->moving());
    EXPECT_FALSE(runsLensMove(a, LensAxis::PanTilt));

    // Moving one camera's lens and then holding the other's by a recall:
    // the input's stop ends the move, wherever it is sent.
    ASSERT_EQ(SendPtzCommand(ch2, PtzCommand::Up, true, a), 0);
    ASSERT_TRUE(takeLens(a, ch));
    EXPECT_EQ(SendPtzCommand(ch, PtzCommand::Up, false, a), 0);
    EXPECT_FALSE(second->moving());
    stopLensMovesOf(a);
}

// A recall takes the lens as its input's: every move on the camera stops
// first, whoever started it; afterwards the inputs that moved cut nothing
// with their stops and their repeats send nothing, until one starts anew.
TEST_F(LensOwnerTest, ARecallTakesTheLensFromEveryInput) {
    const MoveSource recall("the recall's input");
    ASSERT_EQ(SendPtzCommand(ch, PtzCommand::Down, true, a), 0);
    ASSERT_EQ(SendPtzCommand(ch, PtzCommand::ZoomOut, true, b), 0);
    writes();
    ASSERT_TRUE(takeLens(recall, ch));
    EXPECT_THAT(writes(), ElementsAre("14 00000004", "12 000000"));
    EXPECT_FALSE(cam->moving());
    EXPECT_EQ(owner(LensAxis::PanTilt), "the recall's input");
    EXPECT_EQ(owner(LensAxis::Zoom), "the recall's input");
    EXPECT_FALSE(runsLensMove(recall, LensAxis::PanTilt));

    EXPECT_EQ(SendPtzCommand(ch, PtzCommand::Down, false, a), 0);
    EXPECT_EQ(RepeatPtzCommand(ch, PtzCommand::ZoomOut, b), 1);
    EXPECT_THAT(writes(), IsEmpty());
    // The recall's input going leaves the lens to reach its preset.
    stopLensMovesOf(recall);
    EXPECT_THAT(writes(), IsEmpty());
    EXPECT_FALSE(owner());

    ASSERT_TRUE(takeLens(recall, ch));
    ASSERT_EQ(SendPtzCommand(ch, PtzCommand::Up, true, b), 0);
    EXPECT_EQ(owner(LensAxis::PanTilt), "input B");
    EXPECT_EQ(owner(LensAxis::Zoom), "the recall's input");
    stopLensMovesOf(b);
    stopLensMovesOf(recall);
}

// An input whose source went stops what it owns, on every camera, and no
// other input's move.
TEST_F(LensOwnerTest, AnInputGoingStopsOnlyWhatItOwns) {
    ASSERT_EQ(SendPtzCommand(ch, PtzCommand::Left, true, a), 0);
    ASSERT_EQ(SendPtzCommand(ch, PtzCommand::ZoomIn, true, b), 0);
    writes();
    stopLensMovesOf(a);
    EXPECT_THAT(writes(), ElementsAre("14 00040000"));
    EXPECT_TRUE(cam->moving());
    EXPECT_EQ(owner(LensAxis::Zoom), "input B");
    stopLensMovesOf(b);
    EXPECT_THAT(writes(), ElementsAre("12 000000"));
    EXPECT_FALSE(cam->moving());
}

// A start the camera refused takes nothing over (the move that ran goes on
// with its owner); a stop it refused leaves the move its input's, whose
// next stop still reaches it, and lets any other input's stop end it.
TEST_F(LensOwnerTest, RefusedWritesChangeNoOwnerAndARefusedStopLetsAnyInputStop) {
    for (const MoveSource* stopper : {&a, &b}) {
        SCOPED_TRACE(stopper->name());
        ASSERT_EQ(SendPtzCommand(ch, PtzCommand::Right, true, a), 0);
        cam->setFaultHook([](const usb::ControlRequest&, uint64_t) -> std::optional<int32_t> {
            return usb::kIOReturnExclusiveAccess;
        });
        EXPECT_EQ(SendPtzCommand(ch, PtzCommand::Left, true, b), 1);
        EXPECT_EQ(SendPtzCommand(ch, PtzCommand::Right, false, a), 1);
        cam->setFaultHook(nullptr);
        EXPECT_EQ(owner(), "input A");
        EXPECT_TRUE(runsLensMove(a, LensAxis::PanTilt));
        EXPECT_TRUE(cam->moving());
        writes();
        EXPECT_EQ(SendPtzCommand(ch, PtzCommand::Right, false, *stopper), 0);
        EXPECT_THAT(writes(), ElementsAre("14 00040000"));
        EXPECT_FALSE(cam->moving());
        EXPECT_FALSE(owner());
    }
}

// Two inputs on two threads start, repeat and stop moves of one axis as
// fast as they can: the owner kept is always the one whose write the camera
// took last, so once each has stopped its own moves the lens is still.
TEST_F(LensOwnerTest, TwoInputsRacingLeaveNoRunawayOnceEachHasStopped) {
    auto steer = [&](const MoveSource& by, PtzCommand dir) {
        for (int i = 0; i < 300; ++i) {
            SendPtzCommand(ch, dir, true, by);
            RepeatPtzCommand(ch, dir, by);
            if (i % 3 == 2) SendPtzCommand(ch, dir, false, by);
        }
        SendPtzCommand(ch, dir, false, by);
    };
    std::thread first([&] { steer(a, PtzCommand::Left); });
    std::thread other([&] { steer(b, PtzCommand::Right); });
    first.join();
    other.join();
    EXPECT_FALSE(owner());
    EXPECT_FALSE(cam->moving());
}

}  // namespace
}  // namespace quarvel::testing
