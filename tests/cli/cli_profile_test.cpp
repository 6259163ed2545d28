// quarvel-cli's profiles, presets and several values at once: what reaches
// the camera (the trace), what a fresh camera reads back, what is kept in
// cameras.json across runs, and the files and pairs that are refused with
// nothing written.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "camera_sim/virtual_camera.h"
#include "cli/cli.h"
#include "cli_command.h"
#include "cli_run.h"
#include "control_channel/control_table.h"
#include "diagnostics/log.h"
#include "profiles/apply_lock.h"
#include "profiles/profile.h"
#include "tests/support/channel_fixture.h"
#include "usb/platform.h"

namespace quarvel::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using Json = nlohmann::json;
using testing::Collect;

// The names of the controls every SET_CUR of a trace writes, in order (the
// maintenance unit's registers, which reading the camera's model takes, are
// no control).
std::vector<std::string> writesIn(const std::string& trace) {
    // Looks at the bytes of each traced line, not at its result, so a write that the camera
    // refuses is listed as well. For example "val=0b00 idx=0100" gives selector 0x0b and unit
    // 0x01, which the control table resolves to zoom. A write whose unit and selector are in no
    // record of the table adds nothing to the list.
    std::vector<std::string> out;
    std::istringstream lines(trace);
    std::string l;
    while (std::getline(lines, l)) {
        // rt=21 is a class request to an interface, host to device, and rq=01 is SET_CUR, so reads
        // such as GET_CUR and GET_MIN drop out here.
        if (l.find("rt=21 rq=01") == std::string::npos) continue;
        // In UVC the selector is the high byte of wValue and the unit the high byte of wIndex. The
        // trace prints both in hex with the high byte first, so the two digits after "val=" and
        // "idx=" are enough.
        const int sel = std::stoi(l.substr(l.find("val=") + 4, 2), nullptr, 16);
        const int unit = std::stoi(l.substr(l.find("idx=") + 4, 2), nullptr, 16);
        // Unit and selector have to match together, because selectors are numbered separately
        // within each unit and the same number can stand for different controls.
        for (const auto& c : controlTable())
            if (c.record().selector == sel && c.record().unit == unit) out.emplace_back(c.name);
    }
    return out;
}
// Takes a trace kept as separate lines. Each line gets its newline back, because the other
// overload splits on it; without it the lines would run together and at most the first write would
// be found.
std::vector<std::string> writesIn(const std::vector<std::string>& trace) {
    std::string all;
    for (const auto& l : trace) all += l + "\n";
    return writesIn(all);
}

// A private configuration folder (cameras.json) for this process and the
// programs it runs, and a folder for profile files.
class CliSettings : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run in parallel, or one after
        // another, out of each other's folders. The config folder is only named here and not made,
        // so a test that writes the store by hand has to create its parent first, and the store
        // does not exist when a test begins.
        dir = fs::path(::testing::TempDir()) / ("cli_profile_" + std::to_string(getpid()) + "_" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "files");
        const char* old = getenv("XDG_CONFIG_HOME");
        // The value is copied before setenv runs, since that call may invalidate the pointer
        // getenv returned. hadConfig is kept apart because a variable set to the empty string is
        // not the same as one that is unset.
        if (old) savedConfig = old;
        hadConfig = old != nullptr;
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        store = dir / "config" / "quarvel" / "cameras.json";
        // The cameras' apply locks too.
        fs::create_directories(dir / "runtime");
        setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
    }
    void TearDown() override {
        // The bus is global to the process, so it is let go here for the derived fixture that sets
        // one; for tests that only run the program this changes nothing.
        usb::setBus(nullptr);
        if (hadConfig) setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_RUNTIME_DIR");
        fs::remove_all(dir);
    }
    // Writes the text under files/ and returns the full path. A second call with the same name
    // replaces the contents. The stream is a temporary that closes at the end of its statement, so
    // the text is on disk before a command opens the path.
    std::string file(const std::string& name, const std::string& text) const {
        const fs::path p = dir / "files" / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    // Parses without exceptions: a missing or malformed file gives a discarded value, so the
    // checks in the test fail rather than the parser throwing.
    static Json storeOf(const fs::path& p) {
        std::ifstream f(p);
        return Json::parse(f, nullptr, false);
    }

    fs::path dir, store;
    std::string savedConfig;
    bool hadConfig = false;
};

// Two cameras of the demo's kind on one bus: the first one changed, the
// second one fresh. Commands run in this process, where the cameras live.
class CliTwoCameras : public CliSettings {
protected:
    // The order of the two add calls decides the device numbers that on() takes: 0 for first, 1
    // for fresh. The second camera needs a location and serial number of its own, because settings
    // are kept by serial number and the two would otherwise share their presets.
    void SetUp() override {
        CliSettings::SetUp();
        sim::CameraFacts second;
        second.locationId = 0x01300000;
        second.serial = "DEMO0002";
        first = sim::makeDemoLikeCamera();
        fresh = sim::makeDemoLikeCamera(second);
        bus = std::make_shared<sim::VirtualBus>();
        bus->add(first);
        bus->add(fresh);
        usb::setBus(bus);
        // setLogSink hands back the sink that was in force, so quiet holds the previous sink and
        // not the silent one. TearDown has to return it, or later tests in this process would log
        // nothing.
        quiet = setLogSink([](const std::string&) {});
    }
    void TearDown() override {
        setLogSink(std::move(quiet));
        CliSettings::TearDown();
    }
    // One command on camera `device` (0 the first, 1 the fresh one).
    CommandRun on(int device, const std::string& name, std::vector<std::string> args, Json* result = nullptr) {
        // Each call builds a new Context, so two commands share only what lives in the camera, on
        // the bus or in the store, as two runs of the program would.
        Options o;
        o.device = std::to_string(device);
        Context ctx(o);
        auto r = runCommand(ctx, name, std::move(args));
        // The result is written out as text and parsed again to get a plain Json. It is filled in
        // for failed commands too, which lets tests look at the steps of a partly refused write.
        if (result) *result = Json::parse(ctx.result.dump());
        return r;
    }
    // Reads a control through the command itself, so a comparison of two cameras also covers the
    // reading path. A failed read is recorded with EXPECT and the test goes on, because ASSERT
    // cannot be used in a function that returns a value.
    Json value(int device, const std::string& control) {
        Json result;
        auto r = on(device, "get", {control}, &result);
        EXPECT_EQ(r.status, kOk) << control << ": " << r.err;
        return result["value"];
    }

    std::shared_ptr<sim::VirtualCamera> first, fresh;
    std::shared_ptr<sim::VirtualBus> bus;
    LogSink quiet;
};

TEST_F(CliTwoCameras, AProfileSavedAfterChangingSeveralControlsGivesAFreshCameraTheSameReadBack) {
    // The pairs are deliberately given with some values ahead of their modes, such as
    // white-balance before white-balance-auto=0. A manual value can be held back while its
    // automatic mode is on, so this succeeds only if the command reorders them.
    auto r = on(0, "set", {"brightness=-20", "gamma=420", "white-balance=3300", "white-balance-auto=0",
                           "exposure=300", "exposure-mode=1", "red-gain=9", "flip-h=1", "exposure-comp=-2",
                           "nr3d=7", "h264=0", "audio=0"});
    ASSERT_EQ(r.status, kOk) << r.err;
    const std::string path = (dir / "files" / "room.json").string();
    Json saved;
    r = on(0, "profile", {"save", path}, &saved);
    ASSERT_EQ(r.status, kOk) << r.err;
    // An empty skipped list means the camera answered the read of each profile control, which the
    // size check below confirms against the control table.
    EXPECT_EQ(saved["skipped"], Json::array());
    EXPECT_EQ(saved["controls"]["white-balance"], 3300);

    std::vector<std::string> profileControls;
    for (const auto& c : controlTable())
        if (profiles::isProfileControl(c)) profileControls.emplace_back(c.name);
    ASSERT_EQ(saved["controls"].size(), profileControls.size());
    int differing = 0;
    // Adds one for each control whose value differs between the cameras. The set above gave 12
    // pairs, so 12 shows that each of them changed something and that each is part of a profile.
    // Without this count the final comparison could pass on two cameras that were equal from the
    // start.
    for (const auto& n : profileControls) differing += value(0, n) != value(1, n);
    EXPECT_EQ(differing, 12);  // the fresh camera starts elsewhere

    Json loaded;
    // h264 is a reboot switch, and a load leaves it out unless asked. Without the option its step
    // would not be "written" and the fresh camera would keep its own value, so both loops below
    // would fail.
    r = on(1, "profile", {"load", path, "--include-reboot"}, &loaded);
    ASSERT_EQ(r.status, kOk) << r.err;
    for (const auto& s : loaded["steps"]) EXPECT_EQ(s["outcome"], "written") << s.dump();
    for (const auto& n : profileControls) EXPECT_EQ(value(1, n), value(0, n)) << n;
    EXPECT_EQ(fresh->currentValue(1, 4), 300);  // the manual exposure went in after its mode
}

TEST_F(CliTwoCameras, LoadWritesModesFirstAndRebootSwitchesOnlyWhenAskedAndADryRunWritesNothing) {
    // exposure stands before exposure-mode in the file, and white-balance comes without
    // white-balance-auto. The load therefore has to reorder the first pair, and has to ask the
    // camera about its mode for the second.
    const std::string path = file("p.json", R"({"format": "quarvel-profile", "version": 1, "model": "P8",
        "software": "V9.1.7", "controls": {"brightness": 3, "exposure": 250, "exposure-mode": 1, "h264": 0,
        "white-balance": 5000}})");
    Collect out;
    Json result;
    auto r = on(1, "profile", {"load", path, "--dry-run"}, &result);
    EXPECT_EQ(r.status, kOk) << r.err;
    EXPECT_TRUE(writesIn(out.trace).empty());
    // exposure counts as writable because the same profile sets exposure-mode to 1 ahead of it.
    // white-balance is held back because nothing in the profile turns off the automatic mode that
    // the camera is in. The dry run has to reason about the state the earlier steps would leave,
    // not only about the camera as it is.
    EXPECT_EQ(r.out, "exposure-mode 1: would be written\nexposure 250: would be written\n"
                     "white-balance 5000: not written: white-balance-auto is automatic\n"
                     "brightness 3: would be written\n"
                     "h264 0: not written: a reboot switch: written only when asked for\n");
    EXPECT_EQ(result["dryRun"], true);
    EXPECT_EQ(result["steps"][0], Json::parse(R"({"control": "exposure-mode", "value": 1, "outcome": "would-write", "note": null})"));
    EXPECT_EQ(result["steps"][2]["outcome"], "gated");

    // The collected trace is emptied before each run, so that a list of writes belongs to one load
    // alone.
    out.clear();
    r = on(1, "profile", {"load", path}, &result);
    EXPECT_EQ(r.status, kOk) << r.err;
    EXPECT_THAT(writesIn(out.trace), ElementsAre("exposure-mode", "exposure", "brightness"));
    out.clear();
    r = on(1, "profile", {"load", path, "--include-reboot"});
    // The first three are written again although the camera already holds those values from the
    // load before: a load does not skip a value for being unchanged.
    EXPECT_THAT(writesIn(out.trace), ElementsAre("exposure-mode", "exposure", "brightness", "h264"));
    EXPECT_EQ(fresh->currentValue(16, 18), 0);
}

TEST_F(CliTwoCameras, ARefusedWriteIsNamedAndTheOthersAreStillWritten) {
    // The fresh camera stalls every write of its contrast.
    fresh->setFaultHook([](const usb::ControlRequest& q, uint64_t) -> std::optional<int32_t> {
        // wIndex 0x0300 is unit 3 and wValue 0x0300 is selector 3, the contrast. Only SET_CUR
        // stalls, so the control can still be read and its range checked, and the failure appears
        // at the write itself. Returning nullopt lets the simulated camera answer as usual.
        if (q.bRequest == usb::UVC_SET_CUR && q.wIndex == 0x0300 && q.wValue == 0x0300) return usb::kIOUSBPipeStalled;
        return std::nullopt;
    });
    Json result;
    auto r = on(1, "set", {"contrast=3", "brightness=9", "gamma=200"}, &result);
    EXPECT_EQ(r.status, kFailed);
    EXPECT_THAT(r.err, HasSubstr("The camera refused the write of contrast."));
    EXPECT_EQ(result["steps"][0], Json::parse(R"({"control": "contrast", "value": 3, "outcome": "refused"})"));
    EXPECT_EQ(fresh->currentValue(3, 2), 9);
    EXPECT_EQ(fresh->currentValue(3, 9), 200);

    const std::string path = file("p.json", R"({"format": "quarvel-profile", "version": 1, "model": "P8",
        "controls": {"contrast": 3, "brightness": 1000, "gamma": 150}})");
    // Three outcomes in one load: contrast is refused by the camera, brightness 1000 is held back
    // by the range check, and gamma 150 goes in. Brightness therefore still reads 9 from the set
    // command above.
    r = on(1, "profile", {"load", path}, &result);
    EXPECT_EQ(r.status, kFailed);  // the camera failing outweighs the bad value
    EXPECT_THAT(r.err, HasSubstr("The camera refused the write of contrast."));
    EXPECT_THAT(r.err, HasSubstr("1 value of the profile does not fit the camera and was not written: brightness 1000 "
                                 "(outside the camera's range -64..64)."));
    EXPECT_EQ(fresh->currentValue(3, 2), 9);
    EXPECT_EQ(fresh->currentValue(3, 9), 150);
    r = on(1, "profile", {"load", path, "--dry-run"});
    // A dry run sends no write, so the stall of contrast cannot show. Only the value out of range
    // is left to report, which is a usage error and not a failure of the camera.
    EXPECT_EQ(r.status, kUsage);
    EXPECT_THAT(r.err, HasSubstr("1 value of the profile does not fit the camera and would not be written: brightness "
                                 "1000 (outside the camera's range -64..64)."));

    // A control the camera does not answer for at all: named, the rest written.
    fresh->setFaultHook([](const usb::ControlRequest& q, uint64_t) -> std::optional<int32_t> {
        // This hook takes the place of the earlier one, so contrast can be written again. It
        // leaves bRequest out of its test, so reads of gamma stall as well as writes, and the
        // command sees a control that is not there rather than one that refuses a value.
        if (q.wIndex == 0x0300 && q.wValue == 0x0900) return usb::kIOUSBPipeStalled;
        return std::nullopt;
    });
    const std::string path2 = file("q.json", R"({"format": "quarvel-profile", "version": 1, "model": "P8",
        "controls": {"contrast": 3, "gamma": 150}})");
    r = on(1, "profile", {"load", path2}, &result);
    // A control the camera does not have is only a warning: the status stays kOk, unlike the
    // refused write above, which gave kFailed.
    EXPECT_EQ(r.status, kOk);
    EXPECT_THAT(r.err, HasSubstr("warning: The camera does not report 1 control of the profile, which was not "
                                 "written: gamma."));
    EXPECT_EQ(result["steps"][1], Json::parse(R"({"control": "gamma", "value": 150, "outcome": "not-reported", "note": "the camera does not report it"})"));
    EXPECT_EQ(r.out, "contrast 3: written\ngamma 150: not written: the camera does not report it\n");

    // Saved from it: without gamma, named.
    Json saved;
    // Saves over the file that was just loaded. That file contained gamma, so its absence from the
    // result comes from the camera's missing answer and not from what the file held before.
    r = on(1, "profile", {"save", path2}, &saved);
    EXPECT_EQ(r.status, kOk);
    EXPECT_THAT(r.err, HasSubstr("warning: The camera did not answer the read of 1 control: gamma; the profile was "
                                 "saved without it."));
    EXPECT_EQ(saved["skipped"], Json::array({"gamma"}));
    EXPECT_FALSE(saved["controls"].contains("gamma"));
}

TEST_F(CliTwoCameras, APresetRecallsTheLensWhereItWasSaved) {
    ASSERT_EQ(on(0, "ptz", {"right", "--ms", "300"}).status, kOk);
    ASSERT_EQ(on(0, "ptz", {"up", "--ms", "150"}).status, kOk);
    ASSERT_EQ(on(0, "ptz", {"in", "--ms", "400"}).status, kOk);
    // Focus has to be manual for the preset to keep it. While focus is automatic the preset stores
    // none, which the listings of other tests show as "-".
    ASSERT_EQ(on(0, "set", {"focus-auto=0", "focus=700"}).status, kOk);
    const Json panTilt = value(0, "pan-tilt"), zoom = value(0, "zoom");
    // The three values must differ from the home position, where pan, tilt and zoom are 0.
    // Otherwise a recall that did nothing on a camera at home could look right.
    ASSERT_GT(panTilt["pan"], 0);
    ASSERT_GT(panTilt["tilt"], 0);
    ASSERT_GT(zoom, 0);

    Json saved;
    auto r = on(0, "preset", {"save", "2"}, &saved);
    ASSERT_EQ(r.status, kOk) << r.err;
    // The line has tabs between the preset's number, pan, tilt, zoom and focus. The position is
    // taken from the earlier reads, because it depends on how far the timed moves carried the
    // lens.
    EXPECT_EQ(r.out, "2\t" + std::to_string(panTilt["pan"].get<int>()) + "\t" +
                         std::to_string(panTilt["tilt"].get<int>()) + "\t" + std::to_string(zoom.get<int>()) + "\t700\n");
    EXPECT_EQ(saved["position"], Json({{"pan", panTilt["pan"]}, {"tilt", panTilt["tilt"]}, {"zoom", zoom}, {"focus", 700}}));

    // Away: another pan, tilt, zoom and focus.
    ASSERT_EQ(on(0, "ptz", {"left", "--ms", "500"}).status, kOk);
    ASSERT_EQ(on(0, "ptz", {"down", "--ms", "200"}).status, kOk);
    ASSERT_EQ(on(0, "ptz", {"out", "--ms", "200"}).status, kOk);
    ASSERT_EQ(on(0, "set", {"focus", "100"}).status, kOk);
    ASSERT_NE(value(0, "pan-tilt"), panTilt);
    ASSERT_NE(value(0, "zoom"), zoom);

    Collect out;
    r = on(0, "preset", {"recall", "2"});
    ASSERT_EQ(r.status, kOk) << r.err;
    // focus-auto is written ahead of focus although it is already off here. A camera that had gone
    // back to automatic focus could otherwise hold back the saved value.
    EXPECT_THAT(writesIn(out.trace), ElementsAre("zoom", "pan-tilt", "focus-auto", "focus"));
    EXPECT_EQ(value(0, "pan-tilt"), panTilt);
    EXPECT_EQ(value(0, "zoom"), zoom);
    EXPECT_EQ(value(0, "focus"), 700);

    // The presets are the camera's own: the other camera has none.
    Json list;
    r = on(1, "preset", {"list"}, &list);
    // The list has one entry for each of the nine numbers and null for an unset one, so preset N
    // is found at index N-1.
    EXPECT_EQ(list["presets"], Json(std::vector<Json>(9, nullptr)));
    EXPECT_EQ(list["camera"], "serial:DEMO0002");
}

// Persistence across runs: the preset saved here is the one the next program
// (the demo camera, with the same serial number) lists and recalls.
TEST_F(CliTwoCameras, PresetsPersistAcrossRunsInThePrivateConfiguration) {
    ASSERT_EQ(on(0, "set", {"pan-tilt=36000,-7200", "zoom=250"}).status, kOk);
    ASSERT_EQ(on(0, "preset", {"save", "4"}).status, kOk);
    ASSERT_TRUE(fs::exists(store));

    auto r = runCli("--demo preset list");
    EXPECT_EQ(r.status, 0) << r.err;
    // Preset 4 was saved with automatic focus untouched, so its focus column is "-". An unset
    // preset prints "-" in each column, as number 5 does.
    EXPECT_THAT(r.out, HasSubstr("\n4\t36000\t-7200\t250\t-\n5\t-\t-\t-\t-\n"));
    auto d = document(runCli("--demo --json preset list"));
    EXPECT_EQ(d["result"]["presets"][3], Json::parse(R"({"pan": 36000, "tilt": -7200, "zoom": 250, "focus": null})"));
    EXPECT_EQ(d["result"]["presets"][0], nullptr);

    // A fresh demo camera (at home) is moved there: zoom first, then pan/tilt.
    r = runCli("--demo --trace preset recall 4");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(writesIn(r.err), (std::vector<std::string>{"zoom", "pan-tilt"}));
    // Values travel with the low byte first: 250 is 0x00fa and appears as fa00.
    EXPECT_THAT(r.err, HasSubstr("val=0b00 idx=0100 len=2 data=fa00 rc=0"));
    // Two 32-bit values with the low byte first. Pan 36000 is 0x00008ca0, sent as a08c0000, and
    // tilt -7200 is 0xffffe3e0, sent as e0e3ffff.
    EXPECT_THAT(r.err, HasSubstr("val=0d00 idx=0100 len=8 data=a08c0000e0e3ffff rc=0"));

    // Saved by one run, cleared by another, seen here.
    r = runCli("--demo preset save 7");
    EXPECT_EQ(r.status, 0) << r.err;
    // Each run of the program starts its own demo camera at home, so the recall in the run before
    // has left no trace and preset 7 is saved as 0, 0, 0. Only the store carries over from run to
    // run.
    EXPECT_EQ(r.out, "7\t0\t0\t0\t-\n");
    Json list;
    on(0, "preset", {"list"}, &list);
    EXPECT_EQ(list["presets"][6]["zoom"], 0);
    EXPECT_EQ(runCli("--demo preset clear 4").status, 0);
    on(0, "preset", {"list"}, &list);
    // Clearing 4 must leave the other presets of the same camera alone, hence the second look at
    // preset 7.
    EXPECT_EQ(list["presets"][3], nullptr);
    EXPECT_EQ(list["presets"][6]["pan"], 0);
}

TEST_F(CliSettings, AnEmptyPresetOrABadNumberMovesNothing) {
    // The status tells two kinds of failure apart: 1 for a well-formed request for a preset that
    // is not set, 2 for a command line that is wrong in itself.
    const struct {
        const char* args;
        int status;
        const char* says;
    } kCases[] = {
        {"preset recall 3", 1, "Preset 3 is not set for this camera: nothing was moved."},
        {"preset recall 0", 2, "\"0\" is no preset: the presets are 1 to 9."},
        {"preset save 10", 2, "\"10\" is no preset"},
        {"preset recall x", 2, "\"x\" is no preset"},
        {"preset recall", 2, "preset recall takes one preset number."},
        {"preset list 1", 2, "preset list takes no number."},
        {"preset goto 1", 2, "\"goto\" is no preset action"},
        {"preset", 2, "preset needs an action"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args);
        auto r = runCli(std::string("--demo --trace ") + c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_THAT(r.err, HasSubstr(c.says));
        // Stricter than writesIn, which passes over registers that are no control: here no SET_CUR
        // of any kind may have gone out, so these mistakes are found before the camera's model is
        // even asked for.
        EXPECT_THAT(r.err, Not(HasSubstr("rq=01")));
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(fs::exists(store));  // nothing was kept either
}

// A damaged cameras.json is named and kept; a change moves it aside first.
TEST_F(CliSettings, ADamagedStoreIsNamedAndKeptAside) {
    fs::create_directories(store.parent_path());
    std::ofstream(store) << "{ not json";
    auto r = runCli("--demo preset list");
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("cameras.json is damaged"));
    r = runCli("--demo preset recall 1");
    EXPECT_EQ(r.status, 1);
    // Read after both the list and the recall, to show that commands which only read the store
    // leave a damaged one as it was, byte for byte.
    std::ifstream f(store);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "{ not json");

    r = runCli("--demo preset save 1");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("quarvel-cli: warning: "));
    EXPECT_THAT(r.err, HasSubstr("It was kept as "));
    int aside = 0;
    // rfind with position 0 matches only at the start of the name, so this counts the names that
    // begin with the prefix. Exactly one copy may exist: the listing and the recall before must
    // not have set one aside.
    for (const auto& e : fs::directory_iterator(store.parent_path()))
        aside += e.path().filename().string().rfind("cameras.json.damaged-", 0) == 0;
    EXPECT_EQ(aside, 1);
    EXPECT_TRUE(storeOf(store)["cameras"]["serial:DEMO0001"]["presets"].contains("1"));
}

// The prefix that runs a program as an unprivileged user (uid 65534); empty
// when that user cannot reach the program (a private build folder).
std::string asNobody() {
    // Clearing the supplementary groups matters, since root's groups would stay with the process
    // and could still grant access that the user does not have.
    const std::string prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    // Only root may change to another user, so the effective uid is checked before anything is
    // run. "test -x" runs as the unprivileged user and so covers each folder on the way to the
    // program; a missing setpriv also ends in a non-zero status and an empty prefix.
    if (::geteuid() != 0 || std::system((prefix + " test -x " QUARVEL_CLI_PATH).c_str()) != 0) return "";
    return prefix;
}

// Returns the bytes as they are, for tests that must prove a file untouched; comparing parsed JSON
// would hide a rewrite with other spacing. A file that cannot be opened gives an empty string.
std::string textOf(const fs::path& p) {
    std::ifstream f(p);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// profile save FILE replaces a file and nothing else: through a link to its
// target (whose mode stays), never over a device or FIFO, never into a
// folder it makes; a failure names the file given.
TEST_F(CliSettings, ProfileSaveWritesThroughALinkAndRefusesWhatIsNoFile) {
    const fs::path files = dir / "files";
    fs::create_directories(dir / "dotfiles");
    std::ofstream(dir / "dotfiles" / "room.json") << "old";
    // Mode 0640 is one that the umask 022 of the run below would not give to a newly made file, so
    // finding it again afterwards shows that the target's own mode was kept.
    ASSERT_EQ(::chmod((dir / "dotfiles" / "room.json").c_str(), 0640), 0);
    fs::create_symlink(dir / "dotfiles" / "room.json", files / "room.json");
    auto r = runCli("--demo profile save " + (files / "room.json").string(), "umask 022;");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(files / "room.json")));
    profiles::Profile p;
    std::string why;
    // The target started as "old", which is no profile, so loading it proves that the new contents
    // went to the far end of the link.
    EXPECT_TRUE(profiles::loadProfileFile(dir / "dotfiles" / "room.json", &p, &why)) << why;
    EXPECT_EQ(fs::status(dir / "dotfiles" / "room.json").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    ASSERT_EQ(::mkfifo((files / "fifo").c_str(), 0644), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::mknod((files / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);  // as /dev/full
    }
    // The link's target is relative and is resolved from the folder that holds the link. The
    // message is therefore expected to name files/nowhere.json in full and not the bare text of
    // the link.
    fs::create_symlink("nowhere.json", files / "dangling");
    const struct {
        std::string file;
        std::string says;
    } kCases[] = {
        {"fifo", "Cannot write " + (files / "fifo").string() + ": it is a FIFO, not a regular file. Nothing was written."},
        {"full", root ? ": it is a character device, not a regular file." : "Cannot write"},
        {"dangling", " is a symbolic link to " + (files / "nowhere.json").string() + ", which does not exist"},
        {"newdir/x.json", "The folder " + (files / "newdir").string() + " does not exist: " +
                              (files / "newdir" / "x.json").string() + " was not written."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        r = runCli("--demo profile save " + (files / c.file).string());
        EXPECT_EQ(r.status, 1);
        EXPECT_THAT(r.err, HasSubstr(c.says));
    }
    // A save that renamed a new file over the path would leave a regular file here, so the kind of
    // each entry is checked as well as the message.
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(files / "fifo")));
    if (root) {
        EXPECT_TRUE(fs::is_character_file(fs::symlink_status(files / "full")));
    }
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(files / "dangling")));
    EXPECT_FALSE(fs::exists(files / "newdir"));

    // A folder the user may not write to: the file given is named, not the
    // temporary beside it.
    const std::string nobody = asNobody();
    // The checks above have run by this point, so the skip drops only the permission case. That
    // case needs an ordinary user, because root may write to a folder whatever its mode.
    if (nobody.empty()) GTEST_SKIP() << "no unprivileged user to run " QUARVEL_CLI_PATH " as";
    fs::create_directories(files / "ro");
    r = runCli("--demo profile save " + (files / "ro" / "a.json").string(), nobody);
    EXPECT_EQ(r.status, 1);
    // The whole of standard error is compared and not a part of it, so a temporary file's name
    // anywhere in the message would fail the test.
    EXPECT_EQ(r.err, "quarvel-cli: Cannot write " + (files / "ro" / "a.json").string() + ": Permission denied.\n");
}

// A cameras.json that a dotfile manager links: written through the link,
// which stays; a link that leads nowhere is named and left as it is.
TEST_F(CliSettings, ALinkedStoreIsWrittenThroughAndADanglingOneIsRefused) {
    const fs::path real = dir / "dotfiles" / "cameras.json";
    fs::create_directories(real.parent_path());
    fs::create_directories(store.parent_path());
    fs::create_symlink(real, store);
    auto r = runCli("--demo preset save 1");
    // The store's folder and link exist but the linked file does not. The command may neither
    // create the target nor put a regular file in place of the link, which the next checks
    // confirm.
    ASSERT_EQ(r.status, 1);  // nothing there yet: the link leads nowhere
    EXPECT_THAT(r.err, HasSubstr(store.string() + " is a symbolic link to " + real.string() +
                                 ", which does not exist: nothing was written."));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(store)));
    EXPECT_FALSE(fs::exists(real));

    std::ofstream(real) << R"({"format": "quarvel-cameras", "version": 1, "cameras": {}})";
    // Saving twice matters: had the first save replaced the link with a file, the second would
    // have gone there, and the linked file would not hold both presets.
    for (const char* n : {"1", "2"}) {
        r = runCli(std::string("--demo preset save ") + n);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(store)));
    EXPECT_EQ(storeOf(real)["cameras"]["serial:DEMO0001"]["presets"].size(), 2u);
}

// A cameras.json that links to a file that is no camera settings file (a
// mistaken link, say to /etc/passwd) is never written through, nor copied.
TEST_F(CliSettings, AStoreLinkedToAnotherKindOfFileIsNeverWrittenThrough) {
    const fs::path other = dir / "passwd";
    const std::string text = "root:x:0:0:root:/root:/bin/bash\n";
    std::ofstream(other) << text;
    fs::create_directories(store.parent_path());
    fs::create_symlink(other, store);
    auto r = runCli("--demo preset save 1");
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr(store.string() + " is a symbolic link to " + other.string() +
                                 ", which is not a camera settings file: nothing was written."));
    EXPECT_EQ(textOf(other), text);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(store)));
    size_t files = 0;
    // The lock file is left out of the count because the command may create it before it looks at
    // the store. The comparison gives 0 or 1, so the sum is the number of other entries.
    for (const auto& e : fs::directory_iterator(store.parent_path())) files += e.path().filename() != "cameras.json.lock";
    EXPECT_EQ(files, 1u);  // the link alone: no copy kept aside
    EXPECT_EQ(runCli("--demo preset list").status, 1);
}

// A field of a wrong type or beyond its range in a camera's entry is damage:
// the reading commands tell it, a save keeps the file aside before it writes.
TEST_F(CliSettings, AWrongFieldInTheStoreIsDamageToldByEveryCommand) {
    fs::create_directories(store.parent_path());
    // Each entry is valid JSON with one thing wrong: presets that are no object, a pan given as
    // text, a pan of 1e30, an entry that is no object, an autoProfile that is a number, or a focus
    // given as text. The autoProfile case shows that a preset command checks the whole entry and
    // not only the part it uses.
    for (const char* entry : {R"({"presets": "x"})", R"({"presets": {"1": {"pan": "0", "tilt": 0, "zoom": 0}}})",
                              R"({"presets": {"1": {"pan": 1e30, "tilt": 0, "zoom": 0}}})", R"("x")",
                              R"({"autoProfile": 5})",
                              R"({"presets": {"1": {"pan": 0, "tilt": 0, "zoom": 0, "focus": "near"}}})"}) {
        SCOPED_TRACE(entry);
        // The second camera's entry is sound. It is there to show later that damage in one entry
        // does not cost another camera its presets.
        const std::string text = std::string(R"({"format": "quarvel-cameras", "version": 1, "cameras": {"serial:DEMO0001": )") +
                                 entry + R"(, "serial:OTHER": {"presets": {"3": {"pan": 1, "tilt": 2, "zoom": 3}}}}})";
        std::ofstream(store) << text;
        for (const char* args : {"preset list", "preset recall 1"}) {
            auto r = runCli(std::string("--demo --trace ") + args);
            EXPECT_EQ(r.status, 1) << args;
            EXPECT_THAT(r.err, HasSubstr(store.string() + " is damaged: ")) << args;
            EXPECT_THAT(r.err, Not(HasSubstr("rq=01"))) << args;
        }
        EXPECT_EQ(textOf(store), text);

        // The save repairs as it goes: it keeps the old text aside, drops what is wrong in this
        // camera's entry, carries the other camera's entry over and adds the new preset.
        auto r = runCli("--demo preset save 2");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.err, HasSubstr("quarvel-cli: warning: " + store.string() + " is damaged: "));
        std::vector<fs::path> aside;
        for (const auto& e : fs::directory_iterator(store.parent_path()))
            if (e.path().filename().string().rfind("cameras.json.damaged-", 0) == 0) aside.push_back(e.path());
        // Stops the round if the count is not one, because the next line reads the first element.
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(textOf(aside[0]), text);
        const Json kept = storeOf(store);
        EXPECT_TRUE(kept["cameras"]["serial:DEMO0001"]["presets"].contains("2"));
        EXPECT_EQ(kept["cameras"]["serial:OTHER"]["presets"]["3"], Json::parse(R"({"pan": 1, "tilt": 2, "zoom": 3})"));
        EXPECT_EQ(runCli("--demo preset list").status, 0);
        // Each round begins without a copy set aside, or the count of one above would fail from
        // the second entry on.
        fs::remove(aside[0]);
    }
}

// A cameras.json that cannot be read (left by a sudo run) is no damage: the
// command fails with the reason, and nothing is moved or written.
TEST_F(CliSettings, AStoreThatCannotBeReadIsAnErrorAndNothingIsMovedOrWritten) {
    const std::string nobody = asNobody();
    if (nobody.empty()) GTEST_SKIP() << "no unprivileged user to run " QUARVEL_CLI_PATH " as";
    fs::create_directories(store.parent_path());
    const std::string text = R"({"format": "quarvel-cameras", "version": 1, "cameras": {"serial:DEMO0001":
        {"presets": {"1": {"pan": 1, "tilt": 2, "zoom": 3}}}}})";
    std::ofstream(store) << text;
    ASSERT_EQ(::chmod(store.c_str(), 0600), 0);  // root's
    // The folders are given to the unprivileged user, since renaming or creating a file needs
    // rights on its folder and not on the file. That user could thus move the unreadable store
    // away and write a new one, which makes it meaningful that neither happens.
    for (const fs::path& d : {dir / "config", store.parent_path()}) ASSERT_EQ(::chown(d.c_str(), 65534, 65534), 0);
    // Two commands that change the store and two that only read it must end alike. A save that
    // took the unreadable file for a damaged one would move it aside and lose the user's presets
    // from view.
    for (const char* args : {"preset save 2", "preset clear 1", "preset list", "preset recall 1"}) {
        auto r = runCli(std::string("--demo --trace ") + args, nobody);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_THAT(r.err, HasSubstr("quarvel-cli: Cannot read " + store.string() + ": Permission denied.")) << args;
        EXPECT_THAT(r.err, Not(HasSubstr("rq=01"))) << args;
    }
    EXPECT_EQ(textOf(store), text);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(store.parent_path())) names.push_back(e.path().filename());
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared. The exact list rules out a copy set aside as well as a leftover temporary file.
    std::sort(names.begin(), names.end());
    EXPECT_THAT(names, ElementsAre("cameras.json", "cameras.json.lock"));
}

// A preset edited by hand beyond the camera's range moves nothing.
TEST_F(CliSettings, APresetOutsideTheCamerasRangeIsRefusedAndNothingMoves) {
    fs::create_directories(store.parent_path());
    // Pan 99999999 is an acceptable number for the store, unlike the 1e30 that counts as damage,
    // so only the camera's range can reject it. The limit 612000 is 170 degrees in units of 1/3600
    // degree. In both presets the zoom is valid and zoom is the first thing a recall writes, so
    // each field has to be checked before any write.
    std::ofstream(store) << R"({"format": "quarvel-cameras", "version": 1, "cameras": {"serial:DEMO0001": {"presets": {
        "1": {"pan": 99999999, "tilt": 0, "zoom": 100}, "2": {"pan": 0, "tilt": 0, "zoom": 100, "focus": 5000}}}}})";
    const struct {
        const char* n;
        const char* says;
    } kCases[] = {
        {"1", "quarvel-cli: The preset's pan 99999999 is outside the camera's range -612000..612000: nothing was moved."},
        {"2", "quarvel-cli: The preset's focus 5000 is outside the camera's range 0..1023: nothing was moved."},
    };
    for (const auto& c : kCases) {
        auto r = runCli(std::string("--demo --trace preset recall ") + c.n);
        EXPECT_EQ(r.status, 1);
        EXPECT_THAT(r.err, HasSubstr(c.says));
        EXPECT_EQ(writesIn(r.err), std::vector<std::string>{}) << c.n;
    }
}

// A FIFO (or any file that is not a regular one) as a profile or standing as
// cameras.json is refused at once: an open that waited for a writer would
// hang the command past SIGTERM. (Each run is killed after 20 s, so that a
// hang fails here rather than stalls the suite.)
TEST_F(CliSettings, AFifoIsRefusedAtOnceAsAProfileAndAsTheStore) {
    const fs::path fifo = dir / "files" / "pipe.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // SIGKILL cannot be caught or put off, so the run ends even if the program does not react to
    // milder signals while it is stuck in an open.
    const std::string guard = "timeout -s KILL 20";
    for (const char* action : {"show", "load", "load --dry-run", "auto"}) {
        SCOPED_TRACE(action);
        auto r = runCli(std::string("--demo profile ") + action + " " + fifo.string(), guard);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "quarvel-cli: " + fifo.string() + " is a FIFO, not a regular file.\n");
    }
    fs::create_directories(store.parent_path());
    ASSERT_EQ(::mkfifo(store.c_str(), 0644), 0);
    // Covers reading and changing commands alike, including the removal of an automatic profile,
    // since each of them has to open the store first. None of them may take the FIFO for a damaged
    // file and move it aside, as the last check of the test shows.
    for (const char* args : {"preset list", "preset save 1", "preset recall 1", "preset clear 1", "profile auto --off"}) {
        SCOPED_TRACE(args);
        auto r = runCli(std::string("--demo --trace ") + args, guard);
        EXPECT_EQ(r.status, 1);
        EXPECT_THAT(r.err, HasSubstr(store.string() + " is a FIFO, not a regular file."));
        EXPECT_EQ(writesIn(r.err), std::vector<std::string>{});
    }
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(store)));
}

TEST_F(CliSettings, BadProfileFilesAreRefusedAndNothingIsWritten) {
    // The header fields without their braces, so that each case can add its own controls and
    // differ from a valid profile in one point.
    const std::string good = R"("format": "quarvel-profile", "version": 1, "model": "P8", "software": "V9.1.7")";
    const struct {
        std::string text;  // the file's contents
        const char* says;
        bool againstTheCamera;  // only a camera tells it (show cannot)
    } kCases[] = {
        {"{\"format\": ", "The file is not JSON.", false},
        {R"({"format": "quarvel-preset", "version": 1, "model": "P8", "controls": {}})", "is not a profile", false},
        {R"({"format": "quarvel-profile", "version": 2, "model": "P8", "controls": {}})", "version is not 1", false},
        {"{" + good + R"(, "controls": {"sparkle": 1}})", "unknown control \"sparkle\"", false},
        {"{" + good + R"(, "controls": {"zoom": 100}})", "\"zoom\" is not a picture or tuning setting", false},
        {"{" + good + R"(, "controls": {"gamma": "high"}})", "is not a whole number", false},
        {std::string(profiles::kMaxProfileBytes + 1, ' '), "is larger than 1 MiB", false},
        {R"({"format": "quarvel-profile", "version": 1, "model": "P12", "controls": {"gamma": 200}})",
         "The profile is for the model P12, not for this camera (P8): nothing was written.", true},
    };
    // Each bad file goes through the three actions that would use it on a camera, and they have to
    // agree: status 2, no control written and nothing on standard output. The oversized file holds
    // only spaces, one byte past the limit, and is reported for its size and not as bad JSON, so
    // the size is judged before the text is parsed.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.says);
        const std::string path = file("bad.json", c.text);
        for (const char* action : {"load", "load --dry-run", "auto"}) {
            auto r = runCli(std::string("--demo --trace profile ") + action + " " + path);
            EXPECT_EQ(r.status, 2) << action;
            EXPECT_THAT(r.err, HasSubstr(c.says)) << action;
            EXPECT_EQ(writesIn(r.err), std::vector<std::string>{}) << action;
            EXPECT_EQ(r.out, "") << action;
        }
        // show runs without a camera, so a profile for another model is still a good file to it
        // and gives 0, while the faults in the file itself give 2 here too.
        auto r = runCli("profile show " + path);
        EXPECT_EQ(r.status, c.againstTheCamera ? 0 : 2);
        if (!c.againstTheCamera) {
            EXPECT_THAT(r.err, HasSubstr(c.says));
        }
    }
    EXPECT_FALSE(fs::exists(store));

    // A camera that answers nothing: one document, and the maintenance
    // unit's lines on standard error.
    const std::string path0 = file("ok.json", "{" + good + R"(, "controls": {"contrast": 3}})");
    // The two faults strike at different steps. With stop-after=0 not even the device information
    // is read; with stop-after=2 the command gets further and fails at the software record. Each
    // message names the step that failed.
    auto failed = runCli("--demo --json profile load " + path0, "QUARVEL_DEMO_FAULTS=stop-after=0");
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(document(failed)["error"], "The camera did not answer the read of its device information.");
    failed = runCli("--demo --json profile save " + path0, "QUARVEL_DEMO_FAULTS=stop-after=2");
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(document(failed)["error"], "The camera did not give its software record.");
    EXPECT_THAT(failed.err, HasSubstr("error"));

    // A file that cannot be read failed (1); it is no bad profile.
    auto r = runCli("--demo profile load " + (dir / "files" / "missing.json").string());
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("Cannot read"));
    // A folder can be named but not read as a file, so it counts as a failure (1) like the missing
    // file, and not as a bad profile (2).
    EXPECT_EQ(runCli("--demo profile show " + dir.string()).status, 1);

    // A value out of range: nothing of that control, the rest written.
    const std::string path = file("range.json", "{" + good + R"(, "controls": {"brightness": 1000, "contrast": 3}})");
    r = runCli("--demo --trace profile load " + path);
    // The status is 2 even though contrast was written: one value that does not fit is enough to
    // report the load as wrong.
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("brightness 1000 (outside the camera's range -64..64)"));
    EXPECT_EQ(writesIn(r.err), std::vector<std::string>{"contrast"});
    EXPECT_THAT(r.out, HasSubstr("brightness 1000: not written: outside the camera's range -64..64\n"));

    // Another software version: a warning, and the profile is applied.
    const std::string older = file("older.json", R"({"format": "quarvel-profile", "version": 1, "model": "P8",
        "software": "V8.0.2", "controls": {"contrast": 3}})");
    r = runCli("--demo --json --trace profile load " + older);
    auto d = document(r);
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.err, HasSubstr("quarvel-cli: warning: The profile was saved from software V8.0.2; this camera runs V9.1.7."));
    // The warning has to be in the JSON document as well as on standard error, so that a program
    // reading only the document does not miss it.
    EXPECT_EQ(d["result"]["warnings"], Json::array({"The profile was saved from software V8.0.2; this camera runs V9.1.7."}));
    EXPECT_EQ(writesIn(r.err), std::vector<std::string>{"contrast"});
}

TEST_F(CliSettings, ShowPrintsTheControlsAsSetTakesThem) {
    const std::string path = file("p.json", R"({"format": "quarvel-profile", "version": 1, "model": "P8",
        "software": "V9.1.7", "controls": {"gamma": 420, "brightness": -20, "exposure-mode": 1}})");
    auto r = runCli("profile show " + path);
    EXPECT_EQ(r.status, 0) << r.err;
    // The order of the output is neither that of the file, where gamma comes first, nor
    // alphabetical, nor the order of a load, which would put exposure-mode ahead.
    EXPECT_EQ(r.out, "model: P8\nsoftware: V9.1.7\nbrightness=-20\ngamma=420\nexposure-mode=1\n");
    auto d = document(runCli("--json profile show " + path));
    EXPECT_EQ(d["result"]["controls"], Json::parse(R"({"brightness": -20, "gamma": 420, "exposure-mode": 1})"));
}

TEST_F(CliSettings, AutoKeepsTheCheckedProfileForThisCameraAndOffRemovesIt) {
    const std::string path = file("room.json", R"({"format": "quarvel-profile", "version": 1, "model": "P8",
        "software": "V9.1.7", "controls": {"brightness": 12}})");
    auto r = runCli("--demo --trace profile auto " + path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(writesIn(r.err), std::vector<std::string>{});  // kept, not applied
    Json kept = storeOf(store)["cameras"]["serial:DEMO0001"]["autoProfile"];
    // The path is kept in its normal form, so the expected value is normalized too; the temporary
    // folder's own path may contain doubled slashes or dots.
    EXPECT_EQ(kept["source"], fs::path(path).lexically_normal().string());
    EXPECT_EQ(kept["profile"]["controls"], Json::parse(R"({"brightness": 12})"));
    profiles::Profile p;
    std::string why;
    // The store holds the profile itself and not only its path. The kept part has to pass the same
    // parser as a profile file, since it is what gets applied later.
    EXPECT_TRUE(profiles::parseProfile(kept["profile"].dump(), &p, &why)) << why;

    // A value this camera would refuse: not kept, the one before stays.
    const std::string wide = file("wide.json", R"({"format": "quarvel-profile", "version": 1, "model": "P8",
        "controls": {"brightness": 99}})");
    r = runCli("--demo profile auto " + wide);
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("brightness 99 (outside the camera's range -64..64); it was not kept."));
    // The whole entry is compared with the earlier one, so a refused profile may change neither
    // the kept controls nor the source path.
    EXPECT_EQ(storeOf(store)["cameras"]["serial:DEMO0001"]["autoProfile"], kept);

    auto d = document(runCli("--demo --json profile auto --off"));
    EXPECT_EQ(d["result"]["autoProfile"], nullptr);
    EXPECT_EQ(d["result"]["camera"], "serial:DEMO0001");
    EXPECT_FALSE(storeOf(store)["cameras"]["serial:DEMO0001"].contains("autoProfile"));

    for (const char* args : {"profile auto", "profile auto --off x.json", "profile save --off x.json",
                             "profile show x.json --include-reboot", "profile frob x.json", "profile"})
        EXPECT_EQ(runCli(std::string("--demo ") + args).status, 2) << args;
}

// set NAME=VALUE ...: one bad pair and nothing at all is written.
TEST(CliSetPairs, OneBadPairWritesNothing) {
    // In nearly all cases a good pair stands before the bad one, so a command that wrote as it
    // read would already have sent the brightness; one case has the bad pair first. In the pair
    // 1:2=6 the control is named in another way and is still recognized as brightness, so
    // duplicates are found by control and not by spelling.
    const struct {
        const char* pairs;
        const char* says;
    } kCases[] = {
        {"brightness=5 contrast=99", "99 is outside the camera's range for contrast: 0 to 14."},
        {"brightness=5 pan-tilt=0,200000", "200000 is outside the camera's range for pan-tilt's tilt"},
        {"brightness=5 sparkle=1", "\"sparkle\" is no control"},
        {"brightness=5 contrast=ten", "\"ten\" is no value for contrast"},
        {"brightness=5 contrast=", "\"\" is no value for contrast"},
        {"brightness=5 style=256", "it takes a whole number from 0 to 255"},
        {"brightness=5 1:2=6", "brightness is given twice."},
        {"brightness=5 device-info=x", "device-info can only be read."},
        {"brightness=5 contrast 3", "\"contrast\" is no NAME=VALUE"},
        {"pan-tilt=3600 brightness=5", "pan-tilt takes pan and tilt in 1/3600 degree: pan-tilt=PAN,TILT."},
        {"brightness=5 =3", "\"\" is no control"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pairs);
        auto r = runCli(std::string("--demo --trace set ") + c.pairs);
        EXPECT_EQ(r.status, 2);
        EXPECT_THAT(r.err, HasSubstr(c.says));
        EXPECT_THAT(r.err, Not(HasSubstr("rq=01")));
    }
    // All good: written in the safe order, as one document says.
    auto r = runCli("--demo --json --trace set h264=0 brightness=-5 white-balance=4000 white-balance-auto=0 "
                    "restore-defaults=1 pan-tilt=3600,-3600");
    EXPECT_EQ(r.status, 0) << r.err;
    // The order is independent of the command line. restore-defaults goes first so that it cannot
    // undo the values that follow, white-balance-auto goes before the white balance it would hold
    // back, and the reboot switch h264 comes last, after everything else has been sent.
    EXPECT_EQ(writesIn(r.err), (std::vector<std::string>{"restore-defaults", "white-balance-auto", "white-balance",
                                                         "brightness", "pan-tilt", "h264"}));
    // Brightness is unit 3, selector 2, and -5 as a signed 16-bit value is 0xfffb, sent with the
    // low byte first as fbff.
    EXPECT_THAT(r.err, HasSubstr("val=0200 idx=0300 len=2 data=fbff rc=0"));
    auto d = document(r);
    // Steps are listed in the order of writing, so pan-tilt, given last, is at index 4. Its value
    // is an object with two fields, while the other controls have a plain number.
    EXPECT_EQ(d["result"]["steps"][4], Json::parse(R"({"control": "pan-tilt", "value": {"pan": 3600, "tilt": -3600}, "outcome": "written"})"));
    // The form of one control stays as it was.
    EXPECT_EQ(document(runCli("--demo --json set brightness 5"))["result"], Json::parse(R"({"control": "brightness", "value": 5})"));
}

TEST(CliProfileHelp, EveryNewCommandDescribesItself) {
    for (const char* cmd : {"profile", "preset"}) {
        auto r = runCli(std::string("help ") + cmd);
        EXPECT_EQ(r.status, 0);
        EXPECT_THAT(r.out, ::testing::StartsWith(std::string("usage: quarvel-cli [OPTIONS] ") + cmd + " "));
        // The line break and two spaces before the name tie the match to an entry in the list of
        // commands, and not to a mention somewhere in the text.
        EXPECT_THAT(runCli("--help").out, HasSubstr(std::string("\n  ") + cmd + " "));
    }
    EXPECT_THAT(runCli("help set").out, HasSubstr("NAME=VALUE"));
}

// --- profile apply: the kept profile, as the service writes it at a plug ----

// A profile of manual exposure and white balance, kept for the demo camera.
class CliApply : public CliSettings {
protected:
    // Only writes the profile file. Keeping it is left to keep(), because one test first needs a
    // camera for which nothing is kept.
    void SetUp() override {
        CliSettings::SetUp();
        profile = file("room.json", R"({"format": "quarvel-profile", "version": 1, "model": "P8",
            "software": "V9.1.7", "controls": {"brightness": 10, "white-balance": 4000, "white-balance-auto": 0,
            "exposure": 300, "exposure-mode": 1, "h264": 1}})");
    }
    // A failed ASSERT leaves only this function and not the test that called it, so the caller
    // goes on and then fails at its own checks.
    void keep() {
        auto r = runCli("--demo profile auto " + profile);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // The order of the writes expected from an apply: modes before the values they govern, then
    // the brightness that the file lists first. h264 is in the file but not here, because an apply
    // leaves reboot switches alone.
    static std::vector<std::string> safeOrder() {
        return {"exposure-mode", "exposure", "white-balance-auto", "white-balance", "brightness"};
    }
    std::string profile;
    // The name under which this camera's settings are kept, and also the key of its apply lock and
    // of its connected mark. It has to match the serial number of the demo camera that the program
    // creates.
    static constexpr const char* kKey = "serial:DEMO0001";
};

TEST_F(CliApply, WritesTheKeptProfileInTheSafeOrderAndNothingWithoutOneOrWithoutACamera) {
    // Nothing kept: nothing written, nothing said but with --verbose.
    auto r = runCli("--demo --trace profile apply");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(writesIn(r.err), ::testing::IsEmpty());
    // The trace goes to standard error too, so the stream cannot simply be compared with an empty
    // string; the program's own messages are recognized by their prefix.
    EXPECT_THAT(r.err, Not(HasSubstr("quarvel-cli:")));
    r = runCli("--demo -v profile apply");
    EXPECT_THAT(r.err, HasSubstr("quarvel-cli: Nothing applied: no profile is kept for QUARVEL Pelo8 (demo)"));
    Json d = document(runCli("--demo --json profile apply"));
    EXPECT_EQ(d["result"]["applied"], false);
    EXPECT_EQ(d["result"]["reason"], "no-profile");
    EXPECT_EQ(d["result"]["camera"], kKey);

    keep();
    r = runCli("--demo --trace profile apply");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(writesIn(r.err), safeOrder());
    EXPECT_THAT(r.out, HasSubstr("exposure 300: written\n"));
    EXPECT_THAT(r.out, HasSubstr("h264 1: not written: a reboot switch"));
    d = document(runCli("--demo --json profile apply"));
    EXPECT_EQ(d["result"]["applied"], true);
    EXPECT_EQ(d["result"]["autoProfile"], profile);
    // The six steps are the five writes and h264, which is listed although it was not written.
    EXPECT_EQ(d["result"]["steps"].size(), 6u);

    // A camera that is not there (a node of a camera that is none of this
    // program's, gone again): nothing to do.
    r = runCli("--demo --device 9 --trace profile apply");
    EXPECT_EQ(r.status, 0) << r.err;
    // Empty in spite of --trace: with no matching camera not a single request is sent, and the
    // reason is told only with -v.
    EXPECT_EQ(r.err, "");
    r = runCli("--demo --device 9 -v profile apply");
    EXPECT_THAT(r.err, HasSubstr("Nothing applied. No camera matches \"9\""));
    d = document(runCli("--demo --device 9 --json profile apply"));
    EXPECT_EQ(d["result"]["reason"], "no-camera");

    // apply uses the profile in the store and takes no file, so an argument is a usage error.
    EXPECT_EQ(runCli("--demo profile apply room.json").status, 2);
}

TEST_F(CliApply, WaitsForTheConsolesApplyAndLeavesTheCameraToAConnectedConsole) {
    keep();
    std::string why;
    // This process plays the console: while it holds the camera's apply lock, the program it
    // starts has to wait.
    auto consoles = profiles::CameraLock::apply(kKey, &why);
    ASSERT_TRUE(consoles) << why;
    {
        Child apply({"--demo", "--trace", "-v", "profile", "apply"});
        // The lock may be released only after the child has said that it is waiting. Released
        // earlier, it could be free by the time the child asks for it, and the waiting would not
        // be tested.
        ASSERT_TRUE(apply.waitForErr("Waiting for the profile being applied to QUARVEL Pelo8 (demo)"));
        consoles.reset();
        const Result r = apply.finish();
        EXPECT_EQ(r.status, 0) << r.err;
        // Cuts the output at the waiting message: nothing may be written before it, and the whole
        // profile has to follow once the lock is free.
        const auto waited = r.err.find("Waiting for");
        EXPECT_THAT(writesIn(r.err.substr(0, waited)), ::testing::IsEmpty());
        EXPECT_EQ(writesIn(r.err.substr(waited)), safeOrder());
    }
    {
        // Stopped while it waits (the service stopped): at once, nothing written.
        consoles = profiles::CameraLock::apply(kKey, &why);
        Child apply({"--demo", "--trace", "-v", "profile", "apply"});
        ASSERT_TRUE(apply.waitForErr("Waiting for the profile"));
        apply.signal(SIGTERM);
        const Result r = apply.finish();
        // 128 + 15, the usual shell status for a program ended by SIGTERM.
        EXPECT_EQ(r.status, 143);
        EXPECT_THAT(writesIn(r.err), ::testing::IsEmpty());
        // The lock is kept until the child has ended, so the child can have stopped only because
        // of the signal and not because its turn came.
        consoles.reset();
    }
    // While the console is connected to the camera, its apply is the one.
    auto mark = profiles::CameraLock::markConnected(kKey, &why);
    ASSERT_TRUE(mark) << why;
    EXPECT_TRUE(profiles::consoleConnected(kKey));
    auto r = runCli("--demo --trace -v profile apply");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("Nothing applied: the console is connected to QUARVEL Pelo8 (demo)"));
    EXPECT_THAT(writesIn(r.err), ::testing::IsEmpty());
    mark.reset();
    // Letting go of the mark is enough to end the connected state, so a later apply would no
    // longer stand back for this console.
    EXPECT_FALSE(profiles::consoleConnected(kKey));
}

}  // namespace
}  // namespace quarvel::cli
