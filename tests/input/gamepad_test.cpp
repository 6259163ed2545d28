// The gamepad on the virtual camera: speed bytes from the sticks, one
// request per change, the dead zone, the stops (centre, pad gone, node hung
// up, camera switched, service stopped), the D-pad's steps, presets stored
// and recalled from the buttons with the 2 s rule, and the one move owner
// shared with the other inputs of the lens.
#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "control_channel/control_table.h"
#include "control_channel/lens_moves.h"
#include "control_channel/ptz.h"
#include "input/pad_mapping.h"
#include "pad_rig.h"
#include "profiles/camera_store.h"
#include "tests/support/thread_names.h"

namespace quarvel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr auto kLeftX = SDL_CONTROLLER_AXIS_LEFTX;
constexpr auto kLeftY = SDL_CONTROLLER_AXIS_LEFTY;
constexpr auto kRightY = SDL_CONTROLLER_AXIS_RIGHTY;
constexpr auto kRightTrigger = SDL_CONTROLLER_AXIS_TRIGGERRIGHT;

// The demo camera's fastest speed bytes: pan and tilt 8, zoom 7.
const char* const kStop = "pt 00040000";

TEST(PadSpeed, CurveGivesFineControlNearTheCentre) {
    struct Case {
        double t;
        uint8_t max, speed;
    } cases[] = {{0.001, 8, 1}, {0.25, 8, 1}, {0.5, 8, 3}, {0.75, 8, 5}, {1.0, 8, 8}, {1.0, 7, 7},
                 {0.5, 1, 1},   {0.9, 0, 0},  {1.5, 8, 8}};
    for (const Case& c : cases) EXPECT_EQ(input::speedForDeflection(c.t, c.max), c.speed) << c.t << " of " << int(c.max);
    // A speed running now holds until a quarter of a step past the border
    // (3.5 between 3 and 4 on the curve 1 + 7 t^2).
    auto at = [](double onCurve) { return std::sqrt((onCurve - 1) / 7); };
    EXPECT_EQ(input::speedForDeflection(at(3.6), 8, 3), 3);
    EXPECT_EQ(input::speedForDeflection(at(3.8), 8, 3), 4);
    EXPECT_EQ(input::speedForDeflection(at(3.4), 8, 4), 4);
    EXPECT_EQ(input::speedForDeflection(at(3.2), 8, 4), 3);
}

TEST_F(PadRig, AStickTremblingOnASpeedsBorderSendsOneRequest) {
    start();
    auto pad = plug();
    // 21562 is the border of speeds 3 and 4 with the default dead zone.
    for (int i = 0; i < 20; ++i) axis(*pad, kLeftX, i % 2 ? 21500 : 21620);
    EXPECT_THAT(moves(), ElementsAre("pt 01040000"));
    EXPECT_EQ(take(actions).size(), 1u);
}

TEST_F(PadRig, SweepSendsOneRequestPerSpeedAndStopsAtTheCentre) {
    start();
    auto pad = plug();
    for (int v = 0; v <= 32767; v += 512) axis(*pad, kLeftX, v);
    axis(*pad, kLeftX, 32767);
    // Nothing inside the dead zone, speed 1 just past it, each speed once,
    // the camera's 8 at the end of the travel.
    EXPECT_THAT(moves(), ElementsAre("pt 01010000", "pt 01020000", "pt 01030000", "pt 01040000", "pt 01050000",
                                     "pt 01060000", "pt 01070000", "pt 01080000"));
    cams[0]->clearRequests();
    for (int v = 32767; v >= -32768; v -= 4096) axis(*pad, kLeftX, v);
    axis(*pad, kLeftX, -32768);
    const auto back = moves();
    ASSERT_FALSE(back.empty());
    // On the way back it stops once, inside the dead zone, then runs left.
    EXPECT_EQ(std::count(back.begin(), back.end(), kStop), 1);
    EXPECT_EQ(back.back(), "pt ff080000");
    axis(*pad, kLeftX, 0);
    EXPECT_EQ(moves().back(), kStop);
}

TEST_F(PadRig, BothAxesGoInOneWriteAndUpIsUp) {
    start();
    auto pad = plug();
    axis(*pad, kLeftY, -32768);  // pushed away: up
    axis(*pad, kLeftX, -32768);
    axis(*pad, kLeftY, 0);
    axis(*pad, kLeftX, 1000);  // inside the dead zone: the stop
    EXPECT_THAT(moves(), ElementsAre("pt 00000108", "pt ff080108", "pt ff080000", kStop));
    EXPECT_THAT(take(actions), ElementsAre("tilt up 8", "pan left 8, tilt up 8", "pan left 8", "pan/tilt stop"));
}

TEST_F(PadRig, DeadZoneIsSettable) {
    struct Case {
        double deadZone;
        int inside, past;  // the last value that moves nothing, the first that moves
    } cases[] = {{input::kDefaultDeadZone, 4915, 4916}, {0.30, 9830, 9831}, {0.0, 0, 1}};
    for (const Case& c : cases) {
        input::GamepadOptions o;
        o.deadZone = c.deadZone;
        start(o);
        auto pad = plug();
        axis(*pad, kLeftX, c.inside);
        EXPECT_THAT(moves(), IsEmpty()) << c.deadZone;
        axis(*pad, kLeftX, c.past);
        EXPECT_THAT(moves(), ElementsAre("pt 01010000")) << c.deadZone;
        service->stop();
    }
    // And while running: a wider one leaves the same deflection inside.
    start();
    auto pad = plug();
    service->setDeadZone(0.5);
    axis(*pad, kLeftX, 15000);
    EXPECT_THAT(moves(), IsEmpty());
}

TEST_F(PadRig, ZoomFromTheRightStickOrTheTriggersAndReleasedStops) {
    start();
    auto pad = plug();
    axis(*pad, kRightY, -32768);  // up: tele at the camera's fastest
    axis(*pad, kRightY, 0);
    axis(*pad, kRightTrigger, 32767);
    axis(*pad, kRightTrigger, 20000);
    axis(*pad, kRightTrigger, 0);
    axis(*pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    axis(*pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
    EXPECT_THAT(moves(), ElementsAre("zoom 010007", "zoom 000000", "zoom 010007", "zoom 010003", "zoom 000000",
                                     "zoom ff0007", "zoom 000000"));
}

TEST_F(PadRig, PadGoneMidMoveStopsWhatItStarted) {
    start();
    auto pad = plug();
    axis(*pad, kLeftX, 32767);
    axis(*pad, kRightTrigger, 32767);
    service->run([&] { pad->unplug(); });
    EXPECT_THAT(moves(), ElementsAre("pt 01080000", "zoom 010007", kStop, "zoom 000000"));
    EXPECT_THAT(take(padLines), ElementsAre("connected: Test pad", "gone: Test pad"));
}

TEST_F(PadRig, NodeHangingUpStopsAtOnce) {
    // A pipe stands for the pad's evdev node: its writer closing is the node
    // hanging up as the pad is unplugged (before SDL hears of it).
    int node[2];
    ASSERT_EQ(pipe2(node, O_CLOEXEC | O_NONBLOCK), 0);
    input::GamepadOptions o;
    o.openNode = [&](const input::PadInfo&, const char*) { return node[0]; };
    start(o);
    auto pad = plug();
    axis(*pad, kLeftX, 32767);
    ::close(node[1]);
    service->run([] {});
    EXPECT_EQ(moves().back(), kStop);
    // The pad's later events move nothing.
    axis(*pad, kLeftX, -32768);
    EXPECT_EQ(moves().back(), kStop);
}

TEST_F(PadRig, AStopFromAnotherPadDoesNotCutTheMove) {
    start();
    auto one = plug("One");
    auto two = plug("Two");
    axis(*one, kLeftX, 32767);
    axis(*two, kLeftX, 3000);  // a twitch inside the dead zone: no stop
    axis(*two, kLeftX, 0);
    EXPECT_THAT(moves(), ElementsAre("pt 01080000"));
    axis(*two, kLeftY, 32767);  // the last pad that moved owns the move
    axis(*one, kLeftX, 0);      // so this stop is not its to give
    axis(*two, kLeftY, 0);
    EXPECT_THAT(moves(), ElementsAre("pt 01080000", "pt 0000ff08", kStop));
}

// The gamepad beside another input of the lens (the console's pad): the
// last that started a move owns it. A stick back at its centre gives no
// stop to a move the console's pad took over, and the pad's release gives
// none to the stick's move.
TEST_F(PadRig, AStopCutsNoMoveAnotherInputStartedLast) {
    start();
    auto pad = plug();
    const MoveSource console("the console's pad");
    axis(*pad, kLeftX, 32767);
    ASSERT_EQ(SendPtzCommand(channels[0], PtzCommand::Up, true, console), 0);
    axis(*pad, kLeftX, 0);
    EXPECT_THAT(moves(), ElementsAre("pt 01080000", "pt 00000104"));
    EXPECT_TRUE(cams[0]->moving());

    axis(*pad, kLeftX, -32768);
    ASSERT_EQ(SendPtzCommand(channels[0], PtzCommand::Up, false, console), 0);
    EXPECT_THAT(moves(), ElementsAre("pt 01080000", "pt 00000104", "pt ff080000"));
    EXPECT_TRUE(cams[0]->moving());
    axis(*pad, kLeftX, 0);
    EXPECT_EQ(moves().back(), kStop);
    EXPECT_FALSE(cams[0]->moving());
}

TEST_F(PadRig, CameraSwitchStopsTheOldCameraAndWaitsForTheCentre) {
    start();
    auto pad = plug();
    axis(*pad, kLeftX, 32767);
    axis(*pad, kRightY, 32767);
    useCamera(1);
    service->cameraChanged();  // taken in turn: the next pass has seen it
    service->run([] {});
    EXPECT_THAT(moves(0), ElementsAre("pt 01080000", "zoom ff0007", kStop, "zoom 000000"));
    // The stick still held: the new camera does not move until it has been
    // back to the centre.
    axis(*pad, kLeftX, 30000);
    EXPECT_THAT(moves(1), IsEmpty());
    axis(*pad, kLeftX, 0);
    axis(*pad, kLeftX, 32767);
    EXPECT_THAT(moves(1), ElementsAre("pt 01080000"));
    EXPECT_EQ(moves(0).size(), 4u);
}

TEST_F(PadRig, StickHeldWhenThePadConnectsMovesNothing) {
    start();
    auto pad = std::make_shared<VirtualPad>("Held");
    service->run([&] {
        ASSERT_TRUE(pad->plug());
        pad->setAxis(kLeftX, 32767);
    });
    axis(*pad, kLeftX, 30000);
    EXPECT_THAT(moves(), IsEmpty());
    axis(*pad, kLeftX, 0);
    axis(*pad, kLeftX, 32767);
    EXPECT_THAT(moves(), ElementsAre("pt 01080000"));
}

TEST_F(PadRig, ServiceStoppingStopsTheLensAndEndsItsThread) {
    start();
    EXPECT_TRUE(threadNames().count("Gamepad"));
    auto pad = plug();
    axis(*pad, kLeftX, 32767);
    axis(*pad, kRightY, -32768);
    service->stop();
    EXPECT_THAT(moves(), ElementsAre("pt 01080000", "zoom 010007", kStop, "zoom 000000"));
    EXPECT_FALSE(cams[0]->moving());
    EXPECT_FALSE(threadNames().count("Gamepad"));
}

TEST_F(PadRig, DpadStepsLikeThePadsClick) {
    start();
    auto pad = plug();
    press(*pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    advance(199ms);
    EXPECT_THAT(moves(), ElementsAre("pt ff040000"));
    advance(1ms);
    press(*pad, SDL_CONTROLLER_BUTTON_DPAD_UP);
    advance(200ms);
    EXPECT_THAT(moves(), ElementsAre("pt ff040000", kStop, "pt 00000104", kStop));
    // While the stick moves the lens, a step would cut its move: none.
    axis(*pad, kLeftX, 32767);
    press(*pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    advance(200ms);
    EXPECT_EQ(moves().back(), "pt 01080000");
}

class PadPresets : public PadRig {
protected:
    profiles::CameraSettings stored() {
        profiles::CameraSettings s;
        std::string why;
        EXPECT_TRUE(profiles::CameraStore(storeFile).read(profiles::cameraKey("PAD0", ""), &s, &why)) << why;
        return s;
    }
    // The lens pointed by the camera's own absolute controls (zoom first:
    // zoom 0 also centres it).
    void pointAt(int32_t pan, int32_t tilt, int32_t zoom) {
        ASSERT_EQ(writeControlValue(channels[0], tableControl("zoom"), {zoom, 0}), 0);
        ASSERT_EQ(writeControlValue(channels[0], tableControl("pan-tilt"), {pan, tilt}), 0);
    }
    profiles::PresetPosition where() {
        const auto p = cams[0]->position();
        return {p.pan, p.tilt, p.zoom, std::nullopt};
    }
};

TEST_F(PadPresets, StoreAnEmptyPresetAndRecallIt) {
    start();
    auto pad = plug();
    pointAt(36000, -3600, 120);
    button(*pad, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
    press(*pad, SDL_CONTROLLER_BUTTON_A);  // preset 1
    button(*pad, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
    press(*pad, SDL_CONTROLLER_BUTTON_Y);  // preset 8
    button(*pad, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false);
    button(*pad, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false);
    const profiles::PresetPosition p1{36000, -3600, 120, std::nullopt};
    EXPECT_EQ(stored().presets[0], p1);
    EXPECT_EQ(stored().presets[7], p1);
    EXPECT_THAT(take(actions), ElementsAre("preset 1 stored", "preset 8 stored"));

    // A recall stops the pad's own move first, then goes there.
    pointAt(0, 0, 0);
    axis(*pad, kLeftX, 32767);
    press(*pad, SDL_CONTROLLER_BUTTON_A);
    EXPECT_THAT(moves(), ElementsAre("pt 01080000", kStop));
    EXPECT_EQ(where(), p1);
    EXPECT_THAT(take(actions), ElementsAre("pan right 8", "pan/tilt stop", "preset 1"));

    // An empty preset moves nothing and says so.
    button(*pad, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
    press(*pad, SDL_CONTROLLER_BUTTON_B);  // preset 6
    EXPECT_THAT(take(problems), ElementsAre("Preset 6 is not set for this camera: nothing was moved."));
    EXPECT_EQ(where(), p1);
}

// A recall from the pad's buttons takes the lens from any input: another
// input's zoom stops first, and that input's late stop cuts nothing.
TEST_F(PadPresets, ARecallTakesTheLensFromAnotherInput) {
    start();
    auto pad = plug();
    pointAt(-7200, 3600, 50);
    button(*pad, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
    press(*pad, SDL_CONTROLLER_BUTTON_X);  // preset 3
    button(*pad, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false);
    pointAt(0, 0, 0);
    const MoveSource console("the console's pad");
    ASSERT_EQ(SendPtzCommand(channels[0], PtzCommand::ZoomIn, true, console), 0);
    cams[0]->clearRequests();
    press(*pad, SDL_CONTROLLER_BUTTON_X);
    EXPECT_THAT(moves(), ElementsAre("zoom 000000"));
    EXPECT_FALSE(cams[0]->moving());
    const profiles::PresetPosition p3{-7200, 3600, 50, std::nullopt};
    EXPECT_EQ(where(), p3);
    EXPECT_EQ(SendPtzCommand(channels[0], PtzCommand::ZoomIn, false, console), 0);
    EXPECT_THAT(moves(), ElementsAre("zoom 000000"));
    EXPECT_EQ(lensMoveOwner(cams[0]->facts().locationId, LensAxis::Zoom), "the gamepad");
}

TEST_F(PadPresets, ASetPresetIsReplacedOnlyWhenHeldTwoSeconds) {
    start();
    auto pad = plug();
    pointAt(3600, 0, 10);
    button(*pad, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
    press(*pad, SDL_CONTROLLER_BUTTON_B);  // preset 2, empty: stored at once
    const profiles::PresetPosition first{3600, 0, 10, std::nullopt};
    ASSERT_EQ(stored().presets[1], first);

    // Released before its time: kept, and said.
    pointAt(7200, 0, 20);
    button(*pad, SDL_CONTROLLER_BUTTON_B, true);
    advance(1999ms);
    button(*pad, SDL_CONTROLLER_BUTTON_B, false);
    advance(5000ms);
    EXPECT_EQ(stored().presets[1], first);
    EXPECT_THAT(take(problems), ElementsAre("Preset 2 is set and was kept: hold its button for 2 s to replace it."));

    // So is a press whose left shoulder goes up first.
    button(*pad, SDL_CONTROLLER_BUTTON_B, true);
    button(*pad, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false);
    advance(3000ms);
    button(*pad, SDL_CONTROLLER_BUTTON_B, false);
    EXPECT_EQ(stored().presets[1], first);

    // Held for 2 s: replaced then, while still held.
    button(*pad, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
    button(*pad, SDL_CONTROLLER_BUTTON_B, true);
    advance(1999ms);
    EXPECT_EQ(stored().presets[1], first);
    advance(1ms);
    const profiles::PresetPosition second{7200, 0, 20, std::nullopt};
    EXPECT_EQ(stored().presets[1], second);
    EXPECT_THAT(take(actions), ::testing::Contains("preset 2 replaced"));
}

TEST_F(PadPresets, StartGoesHomeAndBackTogglesAutoFocus) {
    start();
    auto pad = plug();
    pointAt(36000, 3600, 200);
    const int64_t autoFocus = cams[0]->currentValue(1, 8);
    press(*pad, SDL_CONTROLLER_BUTTON_START);
    EXPECT_EQ(cams[0]->currentValue(1, 11), 0);  // the console's home: the widest zoom, centred
    press(*pad, SDL_CONTROLLER_BUTTON_BACK);
    EXPECT_EQ(cams[0]->currentValue(1, 8), autoFocus ? 0 : 1);
    press(*pad, SDL_CONTROLLER_BUTTON_BACK);
    EXPECT_EQ(cams[0]->currentValue(1, 8), autoFocus);
    EXPECT_THAT(take(actions), ElementsAre("home", autoFocus ? "auto focus off" : "auto focus on",
                                           autoFocus ? "auto focus on" : "auto focus off"));
}

TEST(PadMapping, EveryControlIsShownOnceInTheTablesOrderAndTheReadmeShowsTheTable) {
    std::ifstream f(QUARVEL_SOURCE_DIR "/README.md");
    const std::string readme((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<std::string> controls;
    for (const auto& l : input::padMappingLines()) {
        EXPECT_FALSE(l.does.empty()) << l.control;
        EXPECT_NE(readme.find("\n| " + l.control + " | " + l.does + " |\n"), std::string::npos) << l.control;
        controls.push_back(l.control);
    }
    EXPECT_THAT(controls, ElementsAre("Left stick", "Right stick up/down", "Right trigger", "Left trigger", "D-pad",
                                      "A, B, X, Y", "Right shoulder + A, B, X, Y",
                                      "Left shoulder held + a preset's buttons", "Start", "Back"));
}

}  // namespace
}  // namespace quarvel::testing
