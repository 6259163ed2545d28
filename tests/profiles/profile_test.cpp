// Profiles against the virtual camera: what they keep, what they refuse and
// the order in which they write.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "control_channel/control_table.h"
#include "profiles/presets.h"
#include "profiles/profile.h"
#include "tests/support/channel_fixture.h"

namespace quarvel::testing {
namespace {

namespace fs = std::filesystem;
using namespace quarvel::profiles;
using ::testing::HasSubstr;

// The (type:id) of every SET_CUR in the trace, in order.
std::vector<std::string> writesIn(const std::vector<std::string>& trace) {
    std::vector<std::string> out;
    for (const auto& l : trace) {
        // Request type 21 with request 01 is the UVC class SET_CUR. Every other line is skipped,
        // so the GET requests made on the way to a write never show up in the expected orders.
        if (l.find("rt=21 rq=01") == std::string::npos) continue;
        // The high byte of wValue is the selector and the high byte of wIndex is the unit, so only
        // the first two hex digits are read. A write of wValue 0x0300 and wIndex 0x0300 gives
        // selector 3 on unit 3, which the table names contrast. A write that matches no table
        // entry adds nothing to the result.
        const auto val = l.substr(l.find("val=") + 4, 2), idx = l.substr(l.find("idx=") + 4, 2);
        for (const auto& c : controlTable())
            if (c.record().selector == std::stoi(val, nullptr, 16) && c.record().unit == std::stoi(idx, nullptr, 16))
                out.push_back(std::string(c.name));
    }
    return out;
}

// Passed to applyProfile as the identity of the camera written to. It equals what
// readCameraIdentity reports for the virtual camera, so a profile from profileOf meets neither the
// model refusal nor the version warning unless a test changes one of the two.
const CameraIdentity kP8{"P8", "V9.1.7"};

Profile profileOf(std::initializer_list<std::pair<const char*, int64_t>> values, std::string model = "P8") {
    Profile p{std::move(model), "V9.1.7", {}};
    // The values keep the order given here, so a test can hand them over in a wrong order on
    // purpose. Names must be in the control table, since the entry pointer is stored without a
    // check.
    for (auto [n, v] : values) p.controls.push_back({findControlEntry(n), v});
    return p;
}

class ProfileTest : public ChannelTest {
protected:
    void SetUp() override {
        // This override replaces the base fixture's SetUp, so it has to be called here for the
        // channel and the virtual camera to exist.
        ChannelTest::SetUp();
        setLogSink([](const std::string&) {});
    }
};

// Round trip: change the first camera, capture it, save to a file, load the file and apply it to a
// second camera. The changes switch white-balance-auto and exposure-mode to manual before writing
// the values these gate, since each write must succeed by itself.
TEST_F(ProfileTest, ASavedProfileGivesAFreshCameraTheSameReadBack) {
    auto id = readCameraIdentity(ch, nullptr);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->model, "P8");
    EXPECT_EQ(id->software, "V9.1.7");
    // Change several controls away from their defaults.
    for (auto [n, v] : {std::pair{"brightness", int64_t{-20}}, {"gamma", 420}, {"white-balance-auto", 0},
                        {"white-balance", 3300}, {"exposure-mode", 1}, {"exposure", 300}, {"red-gain", 9},
                        {"flip-h", 1}, {"exposure-comp", -2}, {"h264", 0}})
        ASSERT_EQ(writeControlValue(ch, *findControlEntry(n), {v, 0}), 0) << n;
    std::vector<std::string> skipped;
    Profile saved = captureProfile(ch, *id, &skipped);
    EXPECT_TRUE(skipped.empty());
    // The process id keeps test runs going on at the same time from sharing the file.
    const fs::path file = fs::temp_directory_path() / ("quarvel-profile-" + std::to_string(::getpid()) + ".json");
    std::string error;
    ASSERT_TRUE(saveProfileFile(file, saved, &error)) << error;

    // The second camera gets its own location ID, so that both can sit on the bus and ch2 opens
    // this one.
    auto fresh = sim::makeDemoLikeCamera([] { sim::CameraFacts f; f.locationId = 0x01300000; return f; }());
    bus->add(fresh);
    auto ch2 = UVCCameraControl::initWithLocationID(0x01300000);
    Profile loaded;
    ASSERT_TRUE(loadProfileFile(file, &loaded, &error)) << error;
    // h264 was changed above and is one of the reboot switches, so without includeReboot it would
    // not be written and the comparison below would differ.
    auto result = applyProfile(ch2, loaded, kP8, {.includeReboot = true});
    EXPECT_TRUE(result.ok()) << result.error;
    // Compares all profile controls, not just the changed ones, so a value disturbed by applying
    // the others would also show.
    for (const auto& c : controlTable()) {
        if (!isProfileControl(c)) continue;
        ControlValue a, b;
        ASSERT_TRUE(readControlValue(ch, c, usb::UVC_GET_CUR, &a));
        ASSERT_TRUE(readControlValue(ch2, c, usb::UVC_GET_CUR, &b));
        EXPECT_EQ(a.value, b.value) << c.name;
    }
    fs::remove(file);
}

TEST_F(ProfileTest, ModesGoBeforeTheValuesTheyGateAndRebootSwitchesLastOnlyWhenAsked) {
    out.clear();
    auto r = applyProfile(ch, profileOf({{"brightness", 5}, {"white-balance", 4000}, {"exposure", 200},
                                         {"white-balance-auto", 0}, {"exposure-mode", 1}, {"audio", 0}}),
                          kP8);
    // Leaving out a reboot switch that was not asked for is no failure: audio gets a step with
    // outcome Reboot and the result stays ok.
    EXPECT_TRUE(r.ok());
    EXPECT_THAT(writesIn(out.trace),
                ::testing::ElementsAre("exposure-mode", "exposure", "white-balance-auto", "white-balance", "brightness"));
    EXPECT_EQ(r.steps.back().outcome, ApplyStep::Outcome::Reboot);
    // Automatic modes: the manual values they gate stay out; the switch comes last when asked for.
    out.clear();
    // Exposure mode 8 sets the exposure time automatically, so exposure 200 is gated just as
    // white-balance 4000 is by white-balance-auto 1. Of six values four are written and two are
    // reported as Gated.
    r = applyProfile(ch, profileOf({{"white-balance", 4000}, {"white-balance-auto", 1}, {"exposure", 200},
                                    {"exposure-mode", 8}, {"audio", 0}, {"contrast", 3}}),
                     kP8, {.includeReboot = true});
    EXPECT_THAT(writesIn(out.trace), ::testing::ElementsAre("exposure-mode", "white-balance-auto", "contrast", "audio"));
    int gated = 0;
    for (const auto& s : r.steps) gated += s.outcome == ApplyStep::Outcome::Gated;
    EXPECT_EQ(gated, 2);
    // A gated value whose mode the profile leaves out follows the camera's mode (automatic here).
    out.clear();
    // The apply before this one left white-balance-auto at 1, and that is the mode the lone
    // white-balance value meets.
    applyProfile(ch, profileOf({{"white-balance", 4000}}), kP8);
    EXPECT_TRUE(writesIn(out.trace).empty());
}

// The one order of several writes, shared by profiles and `set` with several values.
TEST(SafeWriteOrder, ActionFirstModesBeforeWhatTheyGateRebootSwitchesLast) {
    // A mode and the value it gates also move ahead of ungated values given earlier: brightness is
    // given first in the first case and written last. Ungated values keep their given order among
    // themselves, as contrast and brightness do in the third.
    const struct {
        std::vector<const char*> given;
        std::vector<const char*> written;
    } kCases[] = {
        {{"brightness", "white-balance", "white-balance-auto"}, {"white-balance-auto", "white-balance", "brightness"}},
        {{"exposure", "focus", "h264", "zoom", "focus-auto", "exposure-mode"},
         {"exposure-mode", "exposure", "focus-auto", "focus", "zoom", "h264"}},
        {{"audio", "contrast", "restore-defaults", "brightness"}, {"restore-defaults", "contrast", "brightness", "audio"}},
        {{"white-balance"}, {"white-balance"}},  // a gated value without its mode
        {{"pan-tilt", "gamma", "flip-h"}, {"pan-tilt", "gamma", "flip-h"}},  // nothing to reorder: as given
        {{}, {}},
    };
    for (const auto& c : kCases) {
        std::vector<const ControlEntry*> specs;
        for (const char* n : c.given) specs.push_back(findControlEntry(n));
        std::vector<std::string> got;
        // safeWriteOrder returns positions in the given list, not entries, so a caller can use the
        // same index for the value that belongs to each control.
        for (size_t i : safeWriteOrder(specs)) got.emplace_back(specs[i]->name);
        EXPECT_EQ(got, std::vector<std::string>(c.written.begin(), c.written.end())) << ::testing::PrintToString(got);
    }
    // Compared by address: gatingMode has to return the table's own entry, the one
    // findControlEntry finds.
    EXPECT_EQ(gatingMode(*findControlEntry("focus")), findControlEntry("focus-auto"));
    EXPECT_EQ(gatingMode(*findControlEntry("brightness")), nullptr);
    // Mode 4 is shutter priority, where the exposure time is set by hand; mode 8 is aperture
    // priority, where the camera picks it. The answer therefore depends on the mode's value and
    // not just on automatic against manual.
    EXPECT_TRUE(modeAllowsManual(*findControlEntry("exposure-mode"), 4));
    EXPECT_FALSE(modeAllowsManual(*findControlEntry("exposure-mode"), 8));
}

// A camera that reports no range still gets nothing its control's bytes cannot carry.
TEST_F(ProfileTest, AValueBeyondTheControlsBytesIsNotWrittenWhenTheCameraReportsNoRange) {
    // A status returned from the hook fails the request with it, while nullopt lets the request
    // through. With both GET_MIN and GET_MAX stalled, the width of the control is the only limit
    // left to check.
    cam->setFaultHook([](const usb::ControlRequest& r, uint64_t) -> std::optional<int32_t> {
        if (r.bRequest == usb::UVC_GET_MIN || r.bRequest == usb::UVC_GET_MAX) return usb::kIOUSBPipeStalled;
        return std::nullopt;
    });
    out.clear();
    // Brightness is signed, so its two bytes end at 32767 and 40000 does not fit, though it would
    // fit an unsigned field. For nr2d, 256 is one more than a single byte holds. Contrast lies
    // between them and must still be written.
    auto r = applyProfile(ch, profileOf({{"brightness", 40000}, {"contrast", 3}, {"nr2d", 256}}), kP8);
    EXPECT_THAT(writesIn(out.trace), ::testing::ElementsAre("contrast"));
    ASSERT_EQ(r.steps.size(), 3u);
    EXPECT_EQ(describeStep(r.steps[0]), "brightness 40000: not written: more than the control's 2 bytes carry");
    EXPECT_EQ(r.steps[2].outcome, ApplyStep::Outcome::OutOfRange);
    // Unit 3, selector 2 is brightness, which still holds its earlier value.
    EXPECT_EQ(cam->currentValue(3, 2), 7);
}

TEST_F(ProfileTest, OutOfRangeValuesAndRefusedWritesAreReportedAndTheRestStillWritten) {
    cam->setFaultHook([](const usb::ControlRequest& r, uint64_t) -> std::optional<int32_t> {
        // Unit 3, selector 3 is contrast. Only its SET_CUR stalls, so its range can still be read
        // and the write is really tried.
        if (r.bRequest == usb::UVC_SET_CUR && r.wIndex == 0x0300 && r.wValue == 0x0300) return usb::kIOUSBPipeStalled;
        return std::nullopt;
    });
    out.clear();
    auto r = applyProfile(ch, profileOf({{"brightness", 1000}, {"contrast", 3}, {"gamma", 200}}), kP8);
    EXPECT_FALSE(r.ok());
    EXPECT_THAT(writesIn(out.trace), ::testing::ElementsAre("contrast", "gamma"));  // contrast went out and failed
    ASSERT_EQ(r.steps.size(), 3u);
    // Brightness is stopped by the range check and never sent, while contrast is sent and turned
    // down by the camera. The two outcomes differ, yet neither keeps gamma from being written.
    EXPECT_EQ(r.steps[0].outcome, ApplyStep::Outcome::OutOfRange);
    EXPECT_EQ(describeStep(r.steps[0]), "brightness 1000: not written: outside the camera's range -64..64");
    EXPECT_EQ(r.steps[1].outcome, ApplyStep::Outcome::Refused);
    EXPECT_EQ(r.steps[2].outcome, ApplyStep::Outcome::Written);
    EXPECT_EQ(cam->currentValue(3, 9), 200);
}

// A minimum above the maximum is no range: the value is written as for a
// camera that reports none (pan-tilt: either field's range inverted).
TEST_F(ProfileTest, ARangeWithItsMinimumAboveItsMaximumRefusesNothing) {
    // This is a copy, so the swapped limits take effect only once setControl puts it back.
    auto gamma = *cam->control(3, 9);
    std::swap(gamma.min, gamma.max);
    cam->setControl(3, 9, gamma);
    out.clear();
    // With the minimum above the maximum no value could pass a range check, so a written 50 shows
    // that the check was dropped.
    auto r = applyProfile(ch, profileOf({{"gamma", 50}}), kP8);
    ASSERT_EQ(r.steps.size(), 1u);
    EXPECT_EQ(describeStep(r.steps[0]), "gamma 50: written");
    EXPECT_EQ(cam->currentValue(3, 9), 50);
    EXPECT_FALSE(readControlRange(ch, tableControl("gamma")));
    auto panTilt = *cam->control(1, 13);
    // Bytes 0 to 3 hold pan and 4 to 7 hold tilt. Pan's range stays in order, so this shows that
    // one inverted field is enough for the whole control to count as having no range.
    std::swap(panTilt.min[4], panTilt.max[4]);  // the tilt's low bytes: its minimum now above its maximum
    std::swap(panTilt.min[5], panTilt.max[5]);
    std::swap(panTilt.min[6], panTilt.max[6]);
    std::swap(panTilt.min[7], panTilt.max[7]);
    cam->setControl(1, 13, panTilt);
    EXPECT_FALSE(readControlRange(ch, tableControl("pan-tilt")));
}

TEST_F(ProfileTest, AnotherModelOrABusyCameraWritesNothingAndADryRunOnlyChecks) {
    out.clear();
    auto r = applyProfile(ch, profileOf({{"brightness", 3}}, "P9"), kP8);
    EXPECT_THAT(r.error, HasSubstr("P9"));
    EXPECT_EQ(r.refusal, ApplyResult::Refusal::OtherModel);
    r = applyProfile(ch, profileOf({{"brightness", 3}, {"gamma", 9999}}), kP8, {.dryRun = true});
    // The trace was last cleared before the P9 profile, so this covers both the refused model and
    // the dry run.
    EXPECT_TRUE(writesIn(out.trace).empty());
    EXPECT_EQ(r.steps[0].outcome, ApplyStep::Outcome::WouldWrite);
    // A dry run still checks values against the camera's range.
    EXPECT_EQ(r.steps[1].outcome, ApplyStep::Outcome::OutOfRange);
    // Another software version is only a warning.
    Profile older = profileOf({{"brightness", 3}});
    older.software = "V8.0.2";
    r = applyProfile(ch, older, kP8);
    EXPECT_TRUE(r.ok());
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_THAT(r.warnings[0], HasSubstr("V8.0.2"));
    // A maintenance transfer on another thread holds the camera.
    std::atomic<bool> held{false}, done{false};
    // The two flags fix the order: the main thread goes on only once the transfer is held, and the
    // transfer lives until done is set. Without the wait on held, the profile could be applied
    // before the camera is busy.
    std::thread t([&] {
        ExclusiveTransfer transfer(ch);
        held = true;
        while (!done) std::this_thread::yield();
    });
    while (!held) std::this_thread::yield();
    out.clear();
    r = applyProfile(ch, profileOf({{"brightness", 4}}), kP8);
    // Must be set before the join, or the thread would spin forever. The checks on the result come
    // after the join, so a failing one cannot leave the thread running.
    done = true;
    t.join();
    EXPECT_THAT(r.error, HasSubstr("busy"));
    EXPECT_EQ(r.refusal, ApplyResult::Refusal::Busy);
    // The whole trace is empty, not just its writes: a busy camera is not even asked for a range.
    EXPECT_TRUE(out.trace.empty());
}

// Past the first text, which is cut-off JSON, each one breaks a single rule. pan-tilt and
// restore-defaults are known controls that a profile may not hold, whereas 1:2 is not accepted as
// a name at all. 18446744073709551615 is a whole number but does not fit int64_t. A format that is
// a number must give the same sentence as a wrong string.
TEST(ProfileFiles, BadFilesGiveAClearSentence) {
    struct Case {
        const char* text;
        const char* says;
    } cases[] = {
        {"{", "not JSON"},
        {R"({"format": "other", "version": 1, "model": "P8", "controls": {}})", "not a profile"},
        {R"({"format": "quarvel-profile", "version": 2, "model": "P8", "controls": {}})", "version"},
        {R"({"format": "quarvel-profile", "version": 1, "controls": {}})", "model"},
        {R"({"format": "quarvel-profile", "version": 1, "model": "P8", "controls": {"sparkle": 1}})", "unknown control"},
        {R"({"format": "quarvel-profile", "version": 1, "model": "P8", "controls": {"pan-tilt": 1}})", "not a picture"},
        {R"({"format": "quarvel-profile", "version": 1, "model": "P8", "controls": {"restore-defaults": 1}})",
         "not a picture"},
        {R"({"format": "quarvel-profile", "version": 1, "model": "P8", "controls": {"1:2": 1}})", "unknown control"},
        {R"({"format": "quarvel-profile", "version": 1, "model": "P8", "controls": {"gamma": 1.5}})", "whole number"},
        {R"({"format": "quarvel-profile", "version": 1, "model": "P8", "controls": {"gamma": "1"}})", "whole number"},
        {R"({"format": "quarvel-profile", "version": 1, "model": "P8", "controls": {"gamma": 18446744073709551615}})",
         "whole number"},
        {R"({"format": 1, "version": 1, "model": "P8", "controls": {}})", "not a profile"},
    };
    for (const auto& c : cases) {
        Profile p;
        std::string error;
        EXPECT_FALSE(parseProfile(c.text, &p, &error)) << c.text;
        EXPECT_THAT(error, HasSubstr(c.says)) << c.text;
    }
    Profile p;
    // The error pointer may be null. Gamma comes first in the text, which lets the check on the
    // order below tell table order from file order.
    ASSERT_TRUE(parseProfile(
        R"({"format": "quarvel-profile", "version": 1, "model": "P8", "controls": {"gamma": 300, "brightness": -3}})",
        &p, nullptr));
    ASSERT_EQ(p.controls.size(), 2u);
    EXPECT_EQ(p.controls[0].control->name, "brightness");  // the table's order
    // Over 1 MiB: refused before it is parsed.
    const fs::path big = fs::temp_directory_path() / ("quarvel-big-" + std::to_string(::getpid()) + ".json");
    { std::ofstream(big) << std::string(kMaxProfileBytes + 1, ' '); }
    std::string error;
    bool bad = false;
    // The file holds nothing but spaces, one byte over the limit. Parsing it would give the "not
    // JSON" sentence, so "larger than" shows that the size is checked first.
    EXPECT_FALSE(loadProfileFile(big, &p, &error, &bad));
    EXPECT_THAT(error, HasSubstr("larger than"));
    EXPECT_TRUE(bad);
    // With the file gone, the same path now serves as one that cannot be opened.
    fs::remove(big);
    // A file that cannot be read is no bad profile: it failed.
    EXPECT_FALSE(loadProfileFile(big, &p, &error, &bad));
    // The flag was still true from the call before, so the load must set it to false itself.
    EXPECT_FALSE(bad);
}

TEST_F(ProfileTest, PresetsReadTheLensAndRecallZoomThenPanTiltThenFocus) {
    // Pan and tilt are in arc seconds, 3600 to a degree: 10 degrees of pan and -2 of tilt.
    ASSERT_EQ(writeControlValue(ch, *findControlEntry("pan-tilt"), {36000, -7200}), 0);
    ASSERT_EQ(writeControlValue(ch, *findControlEntry("zoom"), {250, 0}), 0);
    auto p = readPresetPosition(ch, nullptr);
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, (PresetPosition{36000, -7200, 250, std::nullopt}));  // auto focus on: no focus
    // Auto focus goes off first because it gates focus. From here on the position read back
    // carries a focus value.
    ASSERT_EQ(writeControlValue(ch, *findControlEntry("focus-auto"), {0, 0}), 0);
    ASSERT_EQ(writeControlValue(ch, *findControlEntry("focus"), {700, 0}), 0);
    p = readPresetPosition(ch, nullptr);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->focus, 700);

    // Moves the lens away and turns auto focus back on, so that the recall has something to change
    // in each control and must switch auto focus off before it can write focus.
    ASSERT_EQ(writeControlValue(ch, *findControlEntry("pan-tilt"), {0, 0}), 0);
    ASSERT_EQ(writeControlValue(ch, *findControlEntry("zoom"), {0, 0}), 0);
    ASSERT_EQ(writeControlValue(ch, *findControlEntry("focus-auto"), {1, 0}), 0);
    out.clear();
    std::string error;
    ASSERT_TRUE(recallPresetPosition(ch, *p, &error)) << error;
    EXPECT_THAT(writesIn(out.trace), ::testing::ElementsAre("zoom", "pan-tilt", "focus-auto", "focus"));
    EXPECT_EQ(*readPresetPosition(ch, nullptr), *p);
}

// A preset edited by hand beyond the lens's reach is refused before the
// first write; one at the very limits goes.
TEST_F(ProfileTest, APresetOutsideTheCamerasRangeIsRefusedAndNothingMoves) {
    // Each case has one field out of range and the rest within it. The last three are just one
    // step beyond a limit.
    const struct {
        PresetPosition p;
        const char* says;
    } kCases[] = {
        {{99999999, 0, 0, {}}, "The preset's pan 99999999 is outside the camera's range -612000..612000: nothing was moved."},
        {{0, -108001, 0, {}}, "The preset's tilt -108001 is outside the camera's range -108000..108000"},
        {{0, 0, 501, {}}, "The preset's zoom 501 is outside the camera's range 0..500"},
        {{0, 0, 0, 1024}, "The preset's focus 1024 is outside the camera's range 0..1023"},
    };
    for (const auto& c : kCases) {
        out.clear();
        std::string error;
        EXPECT_FALSE(recallPresetPosition(ch, c.p, &error));
        EXPECT_THAT(error, HasSubstr(c.says));
        // Even with only the focus wrong, zoom and pan-tilt are not written, so all fields are
        // checked before the first write.
        EXPECT_THAT(writesIn(out.trace), ::testing::IsEmpty()) << c.says;
    }
    std::string error;
    // The limits themselves are allowed, at the low end for pan and the high end for tilt, zoom
    // and focus.
    EXPECT_TRUE(recallPresetPosition(ch, {-612000, 108000, 500, 1023}, &error)) << error;
    EXPECT_EQ(*readPresetPosition(ch, nullptr), (PresetPosition{-612000, 108000, 500, 1023}));
    // A range the camera does not report is not checked: the camera judges.
    cam->setFaultHook([](const usb::ControlRequest& q, uint64_t) -> std::optional<int32_t> {
        // Unit 1, selector 0x0b is the absolute zoom. Only its maximum stalls: a range with one
        // end missing counts as not reported.
        if (q.bRequest == usb::UVC_GET_MAX && q.wIndex == 0x0100 && q.wValue == 0x0b00) return usb::kIOUSBPipeStalled;
        return std::nullopt;
    });
    out.clear();
    // The same zoom of 501 was stopped before any write above; now it is sent. Zoom is first in
    // the recall order, so its failure keeps pan-tilt from being written.
    EXPECT_FALSE(recallPresetPosition(ch, {0, 0, 501, {}}, &error));
    EXPECT_THAT(writesIn(out.trace), ::testing::ElementsAre("zoom"));  // which the camera refuses: nothing follows
}

}  // namespace
}  // namespace quarvel::testing

namespace quarvel::testing {
namespace {

TEST_F(ChannelTest, ACameraIsKnownByTheSerialNumberItsDeviceReports) {
    // The serial number wins even though a unique ID is passed as well. The second call finds no
    // serial number at its location and falls back to the ID it was given, under another prefix so
    // that the two kinds of key cannot be mixed up.
    EXPECT_EQ(profiles::cameraKeyAt(cam->facts().locationId, cam->facts().uniqueId()), "serial:DEMO0001");
    EXPECT_EQ(profiles::cameraKeyAt(0x7F000000, "0x7f00000012090001"), "id:0x7f00000012090001");
}

}  // namespace
}  // namespace quarvel::testing
