// The bridge's controllers beside the other inputs of the lens (the
// console's pad, a gamepad: here an input of the test's own): one owner per
// move. A controller's stop cuts no other input's move and is done; a move
// another input took over is no longer the controller's to time out; a
// memory recall takes the lens as the controller's, whatever moved stopped
// first.
#include <gmock/gmock.h>

#include "bridge_fixture.h"
#include "control_channel/lens_moves.h"
#include "control_channel/ptz.h"

namespace quarvel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

const char* const kPanTiltStopCommand = "81 01 06 01 18 14 03 03 FF";

TEST_F(BridgeTest, AControllersStopCutsNoOtherInputsMoveAndATakenOverMoveDoesNotTimeOut) {
    startBridge(10s);
    const MoveSource gamepad("the gamepad");
    ViscaClient c(ViscaClient::Header, udpPort);
    ASSERT_EQ(SendPtzCommand(ch, PtzCommand::Left, true, gamepad), 0);
    clearTrace();
    EXPECT_THAT(c.exchange(kPanTiltStopCommand), ElementsAreArray(kDone));
    EXPECT_THAT(writes(), IsEmpty());
    EXPECT_TRUE(cam->moving());
    EXPECT_EQ(lensMoveOwner(cam->facts().locationId, LensAxis::PanTilt), "the gamepad");

    // The controller drives (it owns the move now), then the gamepad takes
    // it over: the controller's silence past the timeout stops nothing.
    ASSERT_THAT(c.exchange("81 01 06 01 18 14 02 03 FF"), ElementsAreArray(kDone));
    ASSERT_EQ(SendPtzCommand(ch, PtzCommand::Right, true, gamepad), 0);
    clearTrace();
    advance(11s);
    std::this_thread::sleep_for(50ms);
    EXPECT_THAT(writes(), IsEmpty());
    EXPECT_THAT(lineList(), ::testing::Not(::testing::Contains(::testing::HasSubstr("timed out"))));
    EXPECT_TRUE(cam->moving());
    // Nor does the controller's going: its moves are none.
    bridge->stop();
    EXPECT_THAT(writes(), IsEmpty());
    EXPECT_TRUE(cam->moving());
    ASSERT_EQ(SendPtzCommand(ch, PtzCommand::Right, false, gamepad), 0);
    EXPECT_FALSE(cam->moving());
}

TEST_F(BridgeTest, AMemoryRecallTakesTheLensFromAnotherInput) {
    startBridge();
    const MoveSource gamepad("the gamepad");
    ViscaClient c(ViscaClient::Tcp, tcpPort);
    ASSERT_THAT(c.exchange("81 01 04 3F 01 01 FF"), ElementsAreArray(kDone));  // memory set: preset 2
    ASSERT_EQ(SendPtzCommand(ch, PtzCommand::Up, true, gamepad), 0);
    ASSERT_EQ(SendPtzCommand(ch, PtzCommand::ZoomIn, true, gamepad), 0);
    clearTrace();
    ASSERT_THAT(c.exchange("81 01 04 3F 02 01 FF"), ElementsAreArray(kDone));
    const auto w = writes();
    ASSERT_GE(w.size(), 4u);
    // The gamepad's stops, then the preset's zoom and pan/tilt.
    EXPECT_THAT(std::vector<std::string>(w.begin(), w.begin() + 2),
                ElementsAre("val=0e00 idx=0f00 len=4 data=00000004", kZoomStop));
    EXPECT_EQ(w[2].substr(0, 18), "val=0b00 idx=0100 ");
    EXPECT_FALSE(cam->moving());
    // The gamepad's late stop cuts nothing of the recall.
    clearTrace();
    EXPECT_EQ(SendPtzCommand(ch, PtzCommand::Up, false, gamepad), 0);
    EXPECT_THAT(writes(), IsEmpty());
    EXPECT_EQ(lensMoveOwner(cam->facts().locationId, LensAxis::PanTilt), "the VISCA bridge");
}

}  // namespace
}  // namespace quarvel::testing
