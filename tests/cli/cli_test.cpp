// quarvel-cli as a script sees it: output, exit status, one-sentence errors,
// the shell's conventions, values checked before they reach the camera.
#include <gmock/gmock.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>

#include "camera_sim/virtual_camera.h"
#include "cli/cli.h"
#include "cli/output.h"
#include "cli/suggest.h"
#include "cli_command.h"
#include "cli_run.h"
#include "tests/support/channel_fixture.h"
#include "usb/platform.h"

namespace quarvel::cli {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;

// The nearest word is offered only when it is near and alone.
TEST(CliSuggest, NearestWordOnlyWhenNearAndAlone) {
    // How far is too far depends on the word's length: "prst" lacks two of the six letters of
    // preset and is accepted, while "pre" lacks three of six and "ls" two of the four of list, and
    // both get no suggestion.
    const std::vector<std::string> commands{"list", "get", "set", "ptz", "preset", "profile", "controls"};
    const struct {
        const char* typed;
        const char* meant;
    } cases[] = {
        {"lsit", "list"},       // neighbours swapped
        {"LIST", "list"},       // case
        {"presets", "preset"},  // one more letter
        {"prst", "preset"},     // two of six letters
        {"controsl", "controls"},
        {"et", ""},     // get and set are as near
        {"pre", ""},    // half of preset is missing
        {"x", ""},      // anything is near a letter
        {"frobnicate", ""},
        {"ls", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(nearestWord(c.typed, commands), c.meant) << c.typed;
    // The missing hyphen is one edit, which is what lets --dryrun lead to --dry-run.
    EXPECT_EQ(editDistance("dry-run", "dryrun"), 1u);
    // From an empty word each letter has to be added, so the distance is the other word's length.
    EXPECT_EQ(editDistance("", "abc"), 3u);
}

TEST(Cli, ListsTheDemoCamera) {
    auto r = runCli("--demo list");
    EXPECT_EQ(r.status, 0);
    // The demo camera has no device node.
    EXPECT_EQ(r.out, "0\t0x1420000012090001\tQUARVEL Pelo8 (demo)\tsim\t-\tDEMO0001\n");
    // document() checks the shape shared by all JSON runs and the exit status, so only the command
    // and its result are left to compare here.
    auto d = document(runCli("--demo --json list"));
    EXPECT_EQ(d["command"], "list");
    // The whole array is compared, so a field added, lost or renamed fails the test. The missing
    // node is null here where the plain listing prints "-".
    EXPECT_EQ(d["result"]["cameras"], nlohmann::json::parse(R"J([{"index": 0, "uniqueId": "0x1420000012090001", "name": "QUARVEL Pelo8 (demo)", "backend": "sim", "node": null, "serial": "DEMO0001"}])J"));
}

TEST(Cli, GetAndSetInTheCamerasUnits) {
    EXPECT_EQ(runCli("--demo get device-info").out, "V9.1.7 SOC:V2.0.1\n");
    // A control can be given by its address as well as by its name.
    EXPECT_EQ(runCli("--demo get 2:4").out, "167\n");
    EXPECT_EQ(runCli("--demo get pan-tilt").out, "0 0\n");
    auto d = document(runCli("--demo --json get brightness"));
    EXPECT_EQ(d["result"], nlohmann::json::parse(R"J({"control": "brightness", "value": 7})J"));
    d = document(runCli("--demo --json get pan-tilt"));
    // The plain output gives the two numbers in a row, "0 0"; JSON names them, so a script need
    // not know their order.
    EXPECT_EQ(d["result"]["value"], nlohmann::json::parse(R"J({"pan": 0, "tilt": 0})J"));
    d = document(runCli("--demo --json get device-info"));
    EXPECT_EQ(d["result"]["value"], "V9.1.7 SOC:V2.0.1");
    auto r = runCli("--demo --trace set brightness -10");
    EXPECT_EQ(r.status, 0);
    // The data goes low byte first: -10 as a signed 16-bit number is 0xfff6, sent as f6 ff. The
    // value is also taken as a value although it starts with a dash.
    EXPECT_THAT(r.err, HasSubstr("trace: rt=21 rq=01 val=0200 idx=0300 len=2 data=f6ff rc=0\n"));
    r = runCli("--demo --trace set pan-tilt 3600 -7200");
    // Two signed 32-bit numbers, pan before tilt, each low byte first: 3600 is 0x00000e10, sent as
    // 10 0e 00 00, and -7200 is 0xffffe3e0, sent as e0 e3 ff ff.
    EXPECT_THAT(r.err, HasSubstr("len=8 data=100e0000e0e3ffff rc=0"));
    r = runCli("--demo --trace set exposure-comp -3");
    // This value is one signed byte: -3 is fd, and the second byte stays 00. A 16-bit -3 would
    // show as fdff.
    EXPECT_THAT(r.err, HasSubstr("rt=21 rq=01 val=0b00 idx=1000 len=2 data=fd00 rc=0"));
}

// Values are decimal (leading zeros too) or 0x-hexadecimal, nothing else.
TEST(Cli, ValuesAreDecimalOrHexadecimal) {
    // The data is low byte first: 300 is 0x012c and goes out as 2c 01, and "contrast 010" is ten,
    // 0a 00, where octal would send 08 00. Quotes in `args` are for the shell, so ' 5' reaches the
    // program with its blank and '' as an empty argument.
    const struct {
        const char* args;
        const char* sent;  // the SET_CUR's data, or null when nothing may go out
    } kCases[] = {
        {"gamma 0300", "2c01"},  // 300, not octal 192
        {"contrast 08", "0800"},
        {"contrast 010", "0a00"},
        {"gamma 0x12C", "2c01"},
        {"gamma 0X12c", "2c01"},
        {"brightness +5", "0500"},
        {"brightness -0", "0000"},
        {"pan-tilt 07200 -03600", "201c0000f0f1ffff"},
        {"brightness ' 5'", nullptr},
        {"brightness '5 '", nullptr},
        {"brightness -0x5", nullptr},
        {"brightness 0x", nullptr},
        {"brightness 1e1", nullptr},
        {"brightness 0b1", nullptr},
        {"brightness 5.0", nullptr},
        {"brightness ''", nullptr},
        {"brightness 99999999999999999999", nullptr},
        {"pan-tilt 0 0x", nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args);
        auto r = runCli(std::string("--demo --trace set ") + c.args);
        if (c.sent) {
            EXPECT_EQ(r.status, 0) << r.err;
            // The part between the request and its data may not cross a newline, so both have to
            // be on the same trace line.
            EXPECT_THAT(r.err, ContainsRegex(std::string("rt=21 rq=01 [^\n]* data=") + c.sent + " rc=0"));
        } else {
            // Being empty, malformed or too large for any integer all end the same way, as a usage
            // error.
            EXPECT_EQ(r.status, 2);
            EXPECT_THAT(r.err, HasSubstr("is no value for"));
            EXPECT_THAT(r.err, Not(HasSubstr("trace:")));  // nothing reached the camera
        }
    }
    // --ms follows the same rules.
    EXPECT_EQ(runCli("--demo ptz left --ms 010").status, 0);
    // A prefix with no digits after it is no number, here as in a control's value.
    EXPECT_EQ(runCli("--demo ptz left --ms 0x").status, 2);
}

TEST(Cli, ValuesOutsideTheCamerasRangeAreRefusedAndNotWritten) {
    // The first five values fit the control's bytes and fail against the range of the camera; the
    // last three do not fit the bytes at all, such as 40000 in a signed 16-bit number or 256 in
    // one byte. For pan-tilt the message says which of the two numbers is wrong.
    const struct {
        const char* args;
        const char* message;
    } kCases[] = {
        {"brightness 1000", "1000 is outside the camera's range for brightness: -64 to 64."},
        {"brightness -65", "-65 is outside the camera's range for brightness: -64 to 64."},
        {"exposure-comp -5", "-5 is outside the camera's range for exposure-comp: -3 to 3."},
        {"pan-tilt 700000 0", "700000 is outside the camera's range for pan-tilt's pan: -612000 to 612000."},
        {"pan-tilt 0 -200000", "-200000 is outside the camera's range for pan-tilt's tilt: -108000 to 108000."},
        // What the bytes cannot carry is refused before the camera is asked.
        {"brightness 40000", "it takes a whole number from -32768 to 32767"},
        {"style 256", "it takes a whole number from 0 to 255"},
        {"pan-tilt 0 2147483648", "pan-tilt's tilt: it takes a whole number from -2147483648 to 2147483647"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args);
        auto r = runCli(std::string("--demo --trace set ") + c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_THAT(r.err, HasSubstr(c.message));
        // Only the write request, rq=01, must be missing. Reads may show in the trace, since the
        // range comes from the camera.
        EXPECT_THAT(r.err, Not(HasSubstr("rq=01")));
    }
    // The edges are inside.
    EXPECT_EQ(runCli("--demo set brightness 64").status, 0);
    // Pan at its lowest and tilt at its highest in one write, so each number is held against its
    // own limits.
    EXPECT_EQ(runCli("--demo set pan-tilt -612000 108000").status, 0);
}

TEST(Cli, ControlsListsTheCamerasControlsAsV4l2CtlDoes) {
    auto r = runCli("--demo controls");
    EXPECT_EQ(r.status, 0) << r.err;
    // 35 controls and, under each menu, the items the camera offers.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 35 + 3 + 2 + 7);
    // Only this pattern also allows the start of the output, since the others need a newline
    // before their control. The blanks before a name are the listing's alignment.
    EXPECT_THAT(r.out, ContainsRegex("(^|\n) *brightness 1:2 +\\(int\\) +: min=-64 max=64 step=1 default=7 value=7\n"));
    EXPECT_THAT(r.out, ContainsRegex("\n *white-balance-auto 1:11 +\\(bool\\) +: min=0 max=1 step=1 default=1 value=1\n"));
    // The pattern runs on to the name of the next control, which proves that the menu ends after
    // its third item.
    EXPECT_THAT(r.out, ContainsRegex("\n *power-line 1:5 +\\(menu\\) +: min=0 max=2 step=1 default=1 value=1\n"
                                     "\t\t\t\t0: Disabled\n\t\t\t\t1: 50 Hz\n\t\t\t\t2: 60 Hz\n *zoom "));
    // The exposure modes GET_RES offers (0x09: manual, aperture priority).
    EXPECT_THAT(r.out, ContainsRegex("\n *exposure-mode 2:2 +\\(menu\\) +: min=1 max=8 step=9 default=8 value=8\n"
                                     "\t\t\t\t1: Manual Mode\n\t\t\t\t8: Aperture Priority Mode\n *exposure "));
    EXPECT_THAT(r.out, HasSubstr("\t\t\t\t5: Face\n\t\t\t\t6: Default\n"));
    // A control with two numbers gives each of its fields as a pair, pan first.
    EXPECT_THAT(r.out, ContainsRegex("\n *pan-tilt 2:13 +\\(int\\) +: min=-612000,-108000 max=612000,108000 "
                                     "step=3600,3600 default=0,0 value=0,0\n"));
    EXPECT_THAT(r.out, ContainsRegex("\n *exposure-comp 0:11 +\\(int\\) +: min=-3 max=3 step=1 default=0 value=0\n"));
    EXPECT_THAT(r.out, ContainsRegex("\n *device-info 0:9 +\\(str\\) +: value='V9.1.7 SOC:V2.0.1'\n"));
    // A control that cannot be read has neither a range nor a value to print, only the flag.
    EXPECT_THAT(r.out, ContainsRegex("\n *zoom-relative 10:12 +\\(int\\) +: flags=write-only\n"));

    auto d = document(runCli("--demo --json controls"));
    // A reference into `d`, which therefore has to stay alive and unchanged while the list is
    // used.
    const auto& list = d["result"]["controls"];
    ASSERT_EQ(list.size(), 35u);
    // Returns a copy of the control's object, or a null value when no control has that name. Both
    // returns are of type nlohmann::json, as a lambda without a stated return type requires.
    auto named = [&](const std::string& n) {
        for (const auto& c : list)
            if (c["name"] == n) return c;
        return nlohmann::json();
    };
    // The complete object is compared, so this also fixes which keys a control has, among them a
    // menu that is null where there is none.
    EXPECT_EQ(named("brightness"), nlohmann::json::parse(R"J({"name": "brightness", "address": "1:2", "type": "int", "readable": true, "min": -64, "max": 64, "step": 1, "default": 7, "value": 7, "menu": null})J"));
    EXPECT_EQ(named("exposure-mode")["menu"], nlohmann::json::parse(R"J([{"value": 1, "name": "Manual Mode"}, {"value": 8, "name": "Aperture Priority Mode"}])J"));
    EXPECT_EQ(named("power-line")["menu"].size(), 3u);
    EXPECT_EQ(named("pan-tilt")["max"], nlohmann::json::parse(R"J({"pan": 612000, "tilt": 108000})J"));
    EXPECT_EQ(named("device-info")["value"], "V9.1.7 SOC:V2.0.1");
    EXPECT_EQ(named("pan-tilt-relative")["value"], nullptr);
}

// A camera that answers nothing: the listing cannot report success.
TEST(CliCommands, ControlsFailsWhenTheCameraDoesNotAnswer) {
    // This runs the command inside the test process on a bus of its own, since the faults are set
    // on the camera object directly, which a child process could not share.
    auto bus = std::make_shared<sim::VirtualBus>();
    auto cam = sim::makeDemoLikeCamera();
    bus->add(cam);
    usb::setBus(bus);
    // The hook answers every request with a timeout, whatever is asked.
    cam->setFaultHook([](const usb::ControlRequest&, uint64_t) { return std::optional<int32_t>(usb::kIOReturnTimeout); });
    Context ctx{Options{}};
    auto r = runCommand(ctx, "controls", {});
    EXPECT_EQ(r.status, kFailed);
    // The demo lists 35 controls but only 33 reads can fail, because controls that can only be
    // written, such as zoom-relative, are not read. The failures are gathered into one sentence
    // rather than one for each control.
    EXPECT_THAT(r.err, HasSubstr("The camera did not answer the read of 33 controls: brightness, contrast"));
    // The listing is still printed, with "-" in place of the value, so a failure does not cost the
    // user the rest of the output.
    EXPECT_THAT(r.out, HasSubstr(" value=-\n"));
    EXPECT_EQ(ctx.result["controls"][0]["value"], nullptr);

    // One control the camera lacks is one failure too.
    cam->setFaultHook([](const usb::ControlRequest& q, uint64_t) {
        // The high byte of wIndex and the high byte of wValue pick out a single control, as
        // brightness is traced with idx=0300 and val=0200. An empty optional leaves the request to
        // the camera, so only hue fails.
        return (q.wIndex >> 8) == 3 && (q.wValue >> 8) == 6 ? std::optional<int32_t>(usb::kIOUSBPipeStalled)
                                                           : std::nullopt;
    });
    // A new Context, because the first still holds the result of its own run.
    Context again{Options{}};
    r = runCommand(again, "controls", {});
    EXPECT_EQ(r.status, kFailed);
    // One control gives the singular, "1 control", and the list ends with its name.
    EXPECT_THAT(r.err, HasSubstr("read of 1 control: hue."));
    // The bus is shared by the whole process, so it is taken away before another test runs.
    usb::setBus(nullptr);
}

TEST(Cli, ErrorsAreOneSentenceAndTheirStatus) {
    // The list in the loop below needs elements of a named type, which is why this is no unnamed
    // struct as in the other tests.
    struct Case {
        const char* args;
        int status;
        const char* message;
    };
    // Status 2 means that the command line itself is wrong; the one case with status 1 is well
    // formed but finds no camera. The cases with P8.img are about their options, and the message
    // has to name the option, not the file.
    for (auto c : {Case{"--demo get 9:1", 2, "\"9:1\" is no control"}, Case{"--demo get 10:14", 2, "can only be written"},
                   Case{"--demo set device-info 3", 2, "can only be read"},
                   Case{"--demo set brightness ten", 2, "\"ten\" is no value for brightness"},
                   Case{"--demo set brightness 1 2", 2, "brightness takes one value."},
                   // Within GET_MIN..GET_MAX, but no mode the demo's GET_RES offers.
                   Case{"--demo set exposure-mode 2", 2,
                        "2 is no exposure-mode the camera offers: 1 (Manual Mode), 8 (Aperture Priority Mode)."},
                   Case{"--demo set exposure-mode=4", 2, "4 is no exposure-mode the camera offers"},
                   Case{"--demo set pan-tilt 1", 2, "pan-tilt takes two values"},
                   Case{"--demo ptz sideways", 2, "is no move"}, Case{"--demo ptz home --ms 5", 2, "takes no --ms"},
                   Case{"--demo ptz left --ms", 2, "--ms needs a value."},
                   // An empty value is none, whichever way it is given.
                   Case{"--demo ptz left --ms ''", 2, "--ms needs a value."},
                   Case{"--demo ptz left --ms=''", 2, "--ms needs a value."},
                   Case{"--demo upgrade P8.img --config '' --dry-run", 2, "--config needs a value."},
                   Case{"--demo visca --move-timeout ''", 2, "--move-timeout needs a value."},
                   Case{"--demo --backend '' list", 2, "--backend needs a value."},
                   Case{"--demo ptz left --fast", 2, "Unknown option --fast."},
                   Case{"--demo frobnicate", 2, "Unknown command \"frobnicate\""},
                   Case{"--demo --frobnicate list", 2, "Unknown option --frobnicate"},
                   // A slip of the keys: the command or option meant.
                   Case{"--demo prset list", 2, "Unknown command \"prset\" (did you mean \"preset\"?)."},
                   Case{"help prfile", 2, "Unknown command \"prfile\" (did you mean \"profile\"?)."},
                   Case{"gamepd", 2, "Unknown command \"gamepd\" (did you mean \"gamepad\"?)."},
                   Case{"--demo upgrade P8.img --dryrun", 2, "Unknown option --dryrun (did you mean --dry-run?)."},
                   Case{"--demo upgrade P8.img --asume-yes=1", 2, "(did you mean --assume-yes?)."},
                   Case{"--demo --jsn list", 2, "Unknown option --jsn (did you mean --json?)."},
                   Case{"--demo list --verbos", 2, "Unknown option --verbos (did you mean --verbose?)."},
                   // A command's own option before the command: said where it goes.
                   Case{"--demo --ms 500 ptz left", 2, "--ms is an option of ptz: give it after the command."},
                   Case{"--demo --keep-moving set zoom-relative 0", 2,
                        "--keep-moving is an option of set: give it after the command."},
                   Case{"--demo", 2, "A command is needed"},
                   Case{"--backend carrier-pigeon list", 2, "Unknown backend"},
                   Case{"--demo --device 0x0000000012340001 get brightness", 1, "No camera matches"},
                   Case{"--demo --backend v4l2 list", 2, "cannot be combined"}}) {
        auto r = runCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_THAT(r.err, HasSubstr(c.message)) << c.args;
        // The sentence has to come first, with no warning or trace ahead of it.
        EXPECT_THAT(r.err, StartsWith("quarvel-cli: ")) << c.args;
        // A failed run leaves standard output empty, so a script that reads it does not take an
        // error for a result.
        EXPECT_EQ(r.out, "") << c.args;
    }
    // The camera chosen by index, unique ID or name, in every form of the option.
    for (const char* dev : {"--device 0", "--device=0", "-d 0", "-d0", "-d 0x1420000012090001",
                            "--device 'QUARVEL Pelo8 (demo)'", "-d DEMO0001", "-d 0X1420000012090001"})
        EXPECT_EQ(runCli(std::string("--demo ") + dev + " get contrast").out, "7\n") << dev;
}

// A write of a relative move starts a move that the run would leave going:
// refused with the way to a timed move, unless --keep-moving says so. A
// stop of it is a plain write.
TEST(Cli, ASetThatStartsAMoveIsRefusedUnlessAskedToKeepMoving) {
    // Numbers are sent low byte first, so 0x04010000 goes out as 00 00 01 04, the same bytes with
    // which "ptz up" starts its move. The last case also sets brightness.
    for (const char* args : {"set zoom-relative 1", "set pan-tilt-relative 0x0401", "set zoom-relative=-1",
                             "set pan-tilt-relative=0x04010000 brightness=3"}) {
        SCOPED_TRACE(args);
        auto r = runCli(std::string("--demo --trace ") + args);
        EXPECT_EQ(r.status, 2);
        EXPECT_THAT(r.err, HasSubstr("starts a move that nothing would stop: use quarvel-cli ptz for a timed move, or "
                                     "give --keep-moving to leave the lens moving."));
        // No write at all may go out, so a refused move also holds back the brightness=3 given
        // beside it.
        EXPECT_THAT(r.err, Not(HasSubstr("rq=01")));
    }
    // A stop need not be zero: 0x04000400 is 00 04 00 04, where the bytes that are 01 in the moves
    // above are 00. What counts is whether the value starts a move, not whether it is 0.
    for (const char* args : {"set zoom-relative 0", "set pan-tilt-relative 0x04000400"}) {
        SCOPED_TRACE(args);
        auto r = runCli(std::string("--demo ") + args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
    auto r = runCli("--demo --trace set zoom-relative 1 --keep-moving");
    EXPECT_EQ(r.status, 0) << r.err;
    // The write goes out as asked, and the value 1 takes the first of three bytes.
    EXPECT_THAT(r.err, HasSubstr("data=010000 rc=0\n"));
    // Success comes with a warning that names the command to stop the lens, as the program itself
    // will not.
    EXPECT_THAT(r.err, HasSubstr("quarvel-cli: warning: The lens keeps moving (quarvel-cli set zoom-relative 0 stops it)."));
    // The option is accepted for a control that starts no move, so a script can give it without
    // looking at the control.
    EXPECT_EQ(runCli("--demo set brightness 3 --keep-moving").status, 0);
}

TEST(Cli, FollowsTheShellsConventions) {
    // No --demo here: the version is given without any camera.
    auto r = runCli("--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "quarvel-cli 1.0.0.0\n");
    // With --json even this answer comes as the usual document, and the option may follow
    // --version.
    EXPECT_EQ(document(runCli("--version --json"))["result"]["version"], "1.0.0.0");

    for (const char* help : {"--help", "-h", "help"}) {
        r = runCli(help);
        EXPECT_EQ(r.status, 0) << help;
        EXPECT_THAT(r.out, StartsWith("usage: quarvel-cli [OPTIONS] COMMAND [ARGS]\n")) << help;
        // One line for every command, and the exit codes.
        for (const char* line : {"\n  list       Lists the attached cameras.\n",
                                 "\n  upgrade    Upgrades the camera's firmware (and configuration).\n",
                                 "\n  help       Describes a command", "\n  3    refused by the camera's protocol",
                                 "\n  2    usage, a bad value or a bad profile file\n",
                                 "\n  129  hung up (SIGHUP",
                                 "\n  130  interrupted (SIGINT); 143: terminated (SIGTERM)\n"
                                 "       (visca, serve and gamepad end with 0 on any of these: an interrupt is\n"
                                 "       their normal end)\n"})
            EXPECT_THAT(r.out, HasSubstr(line)) << help;
    }
    // The three ways to ask for a command's help have to give that command's own usage, not the
    // general one tested above.
    for (const char* cmd : {"list", "controls", "get", "set", "ptz"}) {
        for (const std::string& args : {std::string(cmd) + " --help", std::string(cmd) + " -h", "help " + std::string(cmd)}) {
            r = runCli(args);
            EXPECT_EQ(r.status, 0) << args;
            EXPECT_THAT(r.out, StartsWith(std::string("usage: quarvel-cli [OPTIONS] ") + cmd)) << args;
        }
    }
    r = runCli("help frobnicate");
    // Help for an unknown command is a usage error, although help by itself succeeds.
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("Unknown command \"frobnicate\""));

    // Options after the command, short forms, and -- before a value that
    // looks like an option.
    EXPECT_EQ(document(runCli("--demo get brightness -j"))["result"]["value"], 7);
    r = runCli("--demo --trace set exposure-comp -- -3");
    EXPECT_EQ(r.status, 0) << r.err;
    // The -3 after the marker is still the number, with the same data as without the marker.
    EXPECT_THAT(r.err, HasSubstr("data=fd00 rc=0"));
    EXPECT_EQ(runCli("--demo -- get contrast").out, "7\n");  // the command after `--`
    // A marker with nothing after it changes nothing.
    EXPECT_EQ(runCli("--demo get contrast --").out, "7\n");
    r = runCli("--demo -- get contrast --json");  // after `--` an option is an argument
    // The --json counts as a second control here, so get refuses two arguments and no JSON is
    // written.
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("get takes one control."));
    // Two command names: the second is an argument of the first.
    r = runCli("--demo get list");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("\"list\" is no control"));
}

// What the option parser would take silently is a usage error: a flag
// given a value, an empty camera, an option given twice.
TEST(Cli, OptionQuirksAreUsageErrors) {
    // Each case runs after "--demo --trace". "--demo= list" thus names the option a second time,
    // yet the complaint has to be about the value; "-d 0 -d 0" is reported under the long name
    // even with the same camera given twice.
    const struct {
        const char* args;
        const char* message;
    } kCases[] = {
        {"--json=0 list", "--json takes no value."},
        {"list --json=true", "--json takes no value."},
        {"--verbose=1 list", "--verbose takes no value."},
        {"--trace=yes list", "--trace takes no value."},
        {"--demo= list", "--demo takes no value."},
        {"upgrade P8.img --yes=1", "--yes takes no value."},
        {"upgrade P8.img --dry-run=", "--dry-run takes no value."},
        {"-d '' list", "--device needs a camera"},
        {"--device '' list", "--device needs a camera"},
        {"--device= list", "--device needs a camera"},
        {"ptz left --ms 5 --ms 6", "--ms was given twice."},
        {"-d 0 -d 0 list", "--device was given twice."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args);
        auto r = runCli(std::string("--demo --trace ") + c.args);
        EXPECT_EQ(r.status, 2);
        // The message has to be the first thing written, ahead of any other complaint about the
        // same command line.
        EXPECT_THAT(r.err, StartsWith(std::string("quarvel-cli: ") + c.message));
        EXPECT_THAT(r.err, Not(HasSubstr("trace:")));  // nothing reached the camera
        // Asked for with a value, the JSON document still comes, with the error.
        if (std::string(c.args).find("--json") != std::string::npos)
            EXPECT_THAT(r.out, HasSubstr("\"ok\":false,\"exit\":2"));
        else
            EXPECT_EQ(r.out, "");
    }
    // Demo faults are tokens as they stand: none empty, none padded.
    for (const char* faults : {"bad-crc,,busy-forever", "' bad-crc'", "bad-crc,"}) {
        // The quotes around ' bad-crc' are taken off by the shell, which leaves a token with a
        // blank in front. The other two lists give an empty token, one in the middle and one after
        // the last comma.
        auto r = runCli("--demo list", std::string("QUARVEL_DEMO_FAULTS=") + faults);
        EXPECT_EQ(r.status, 2) << faults;
        EXPECT_THAT(r.err, HasSubstr("is not one of stop-after=N, bad-crc")) << faults;
    }
}

// As the shell's tools: a result that could not be written is a failure.
TEST(Cli, WriteErrorsOnStandardOutputFail) {
    // The redirections in `args` are carried out by the shell that runCli starts, and they take
    // standard output away from the pipe it reads. Writes to /dev/full fail with "No space left on
    // device", while ">&-" starts the program with no standard output at all.
    const struct {
        const char* args;
        int status;
        const char* reason;  // null: nothing to write, nothing said
    } kCases[] = {
        {"get brightness >/dev/full", 1, "No space left on device"},
        {"-j controls >/dev/full", 1, "No space left on device"},
        {"controls >/dev/full", 1, "No space left on device"},
        {"--help >/dev/full", 1, "No space left on device"},
        {"get brightness >&-", 1, "Bad file descriptor"},
        {"-j get 9:1 >/dev/full", 2, "No space left on device"},  // the failure's own status stays
        {"set brightness 5 >&-", 0, nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args);
        auto r = runCli(std::string("--demo ") + c.args);
        // A write error turns success into 1 but does not replace a status that already tells of a
        // failure, as the 2 for "get 9:1" shows.
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.reason) {
            // The write error has to be the last line; the command's own error sentence may stand
            // before it.
            EXPECT_THAT(r.err, ::testing::EndsWith(std::string("quarvel-cli: write error: ") + c.reason + "\n"));
        } else {
            // A command with no output to write succeeds even when standard output is closed.
            EXPECT_EQ(r.err, "");
        }
    }
}

// The platform log's lines only with --verbose; --trace whatever the level.
TEST(Cli, QuietUnlessVerbose) {
    auto r = runCli("--demo set brightness 10");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    r = runCli("--demo -v set brightness 10");
    // The same command as above, which was silent without the option.
    EXPECT_THAT(r.err, HasSubstr("brightness 10"));
    r = runCli("--demo --trace set brightness 10");
    // The expression has to match the whole text, and none of its parts can cross a newline, so
    // there are exactly three trace lines and nothing else. The write is the last of them, with 10
    // sent as 0a 00.
    EXPECT_THAT(r.err, MatchesRegex("trace: [^\n]*\ntrace: [^\n]*\ntrace: [^\n]* data=0a00 rc=0\n"));
}

// Every --json run: one document of one shape, whatever happens.
TEST(Cli, JsonIsOneDocumentOnEveryPath) {
    // `command` is the word given as the command, even an unknown one, and is empty when none was
    // found. The cases stop at different stages: in the options, at the backend, while choosing a
    // camera, at the value, or not at all.
    const struct {
        const char* args;
        int status;
        const char* command;
    } kCases[] = {
        {"--json", 2, ""},
        {"--json frobnicate", 2, "frobnicate"},
        {"--json --frobnicate", 2, ""},
        {"-j --demo set", 2, "set"},
        {"-vj --demo set brightness ten", 2, "set"},
        {"--json --demo ptz left --ms", 2, "ptz"},
        {"--json --demo --device 7 get brightness", 1, "get"},
        {"--json --demo set brightness 1000", 2, "set"},
        {"--json --demo set brightness 5", 0, "set"},
        {"--json --demo ptz home", 0, "ptz"},
        {"--json --backend carrier-pigeon list", 2, "list"},
        {"--json --help", 0, ""},
        {"--json help get", 0, "help"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args);
        auto r = runCli(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        // Checks the single line, the order of the keys and that "exit" and "ok" agree with the
        // real exit status.
        auto d = document(r);
        EXPECT_EQ(d["command"], c.command);
        // The code stays null in all of these cases, including the failures, so a script has to
        // look at "ok" or "exit" for those.
        EXPECT_EQ(d["code"], nullptr);
        if (c.status != 0) {
            // The document and standard error carry the same sentence, so neither reader learns
            // less than the other.
            EXPECT_THAT(r.err, HasSubstr(d["error"].get<std::string>()));
        }
    }
    auto d = document(runCli("--json --demo set brightness 1000"));
    EXPECT_EQ(d["error"], "1000 is outside the camera's range for brightness: -64 to 64.");
    d = document(runCli("--json --demo set brightness 5"));
    // The result of a write names the control and the value written, in the same form as that of a
    // read.
    EXPECT_EQ(d["result"], nlohmann::json::parse(R"J({"control": "brightness", "value": 5})J"));
    EXPECT_THAT(document(runCli("--json help get"))["result"]["help"].get<std::string>(),
                StartsWith("usage: quarvel-cli [OPTIONS] get CONTROL"));
}

TEST(CliOutput, TextsThatAreNotUtf8BecomeBackslashX) {
    EXPECT_EQ(jsonText("plain"), "plain");
    // Valid sequences of two, three and four bytes pass unchanged. The literal is split before the
    // "e" because a hexadecimal escape takes in every hex digit that follows, and "e" is one.
    EXPECT_EQ(jsonText("Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x93\xb7"), "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x93\xb7");
    // Only the bad byte is replaced, by four plain characters, and the text around it stays.
    EXPECT_EQ(jsonText("A\xff" "B"), "A\\xffB");
    EXPECT_EQ(jsonText("\xc3"), "\\xc3");                      // cut short
    EXPECT_EQ(jsonText("\xc0\xaf"), "\\xc0\\xaf");             // overlong
    EXPECT_EQ(jsonText("\xed\xa0\x80"), "\\xed\\xa0\\x80");    // a surrogate
    EXPECT_EQ(jsonText("\xf4\x90\x80\x80"), "\\xf4\\x90\\x80\\x80");  // above U+10FFFF
    // The length is given because a string made from the bare literal would end at the NUL byte.
    EXPECT_EQ(jsonText(std::string("a\0b", 3)), std::string("a\0b", 3));  // JSON escapes it itself
    // Bad bytes are placed in the command, in a value of the result and in an array inside it, so
    // the texts have to be converted at every depth. Without that the JSON library could not write
    // them out.
    Document d{"serial\xfe", 0, 0, nlohmann::ordered_json{{"serial", "AB\x01\xff"}, {"list", {"\x80"}}}};
    auto parsed = nlohmann::json::parse(documentText(d));
    EXPECT_EQ(parsed["command"], "serial\\xfe");
    // The byte 01 is valid UTF-8 and comes back as itself after parsing, while ff has become the
    // text \xff.
    EXPECT_EQ(parsed["result"]["serial"], "AB\x01\\xff");
    EXPECT_EQ(parsed["result"]["list"][0], "\\x80");
}

// What a terminal shows of a camera's text: its control characters escaped.
TEST(CliOutput, CameraTextsAreEscapedOnATerminal) {
    // A pseudo-terminal is used because the output has to be a real terminal for the escaping to
    // apply.
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // The stream takes over the descriptor, so fclose(tty) closes the slave side and only the
    // master is closed by hand.
    FILE* tty = fdopen(slave, "w");
    FILE* file = tmpfile();
    const std::string evil = "AB\x01\x1b[31mC\n\tZ\x7f\xc3\xa9";
    // Newline, tab and DEL are escaped along with the escape character, since a newline in a name
    // could fake a line of the listing. The two bytes of the accented letter are no control
    // characters and stay.
    EXPECT_EQ(cameraText(evil, tty), "AB\\x01\\x1b[31mC\\x0a\\x09Z\\x7f\xc3\xa9");
    // In a file the same text stays byte for byte, so a script gets what the camera said.
    EXPECT_EQ(cameraText(evil, file), evil);
    fclose(file);
    fclose(tty);
    close(master);
}

TEST(CliCommands, ACamerasNameReachesTheTerminalEscaped) {
    auto bus = std::make_shared<sim::VirtualBus>();
    sim::CameraFacts f;
    // An escape sequence that would set the terminal's title if it were printed as it is.
    f.name = "Cam\x1b]0;owned\x07";
    bus->add(sim::makeDemoLikeCamera(f));
    usb::setBus(bus);
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // Text still buffered from before has to go out now, or it would end up in the terminal and in
    // `shown`.
    fflush(stdout);
    // Keeps the real standard output so that it can be put back after the command.
    const int saved = dup(1);
    dup2(slave, 1);
    Context ctx{Options{}};
    const Command* list = findCommand("list");
    CLI::App app("list");
    // The command is declared and run directly, without parsing a command line, so that it writes
    // to this process's own descriptor 1.
    Runner runner = list->declare(app);
    EXPECT_EQ(runner(ctx), kOk);
    // Flushed while descriptor 1 is still the terminal; afterwards the buffered output would go to
    // the real standard output. Putting that back also drops one hold on the terminal, which has
    // to be gone for readToEnd to reach an end.
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(slave);  // the command has ended: no one writes to the terminal any more
    const std::string shown = readToEnd(master);
    close(master);
    // The tabs between the fields are the program's own and are not escaped; only the camera's
    // text is.
    EXPECT_THAT(shown, HasSubstr("\tCam\\x1b]0;owned\\x07\tsim"));
    EXPECT_EQ(ctx.result["cameras"][0]["name"], f.name);  // JSON carries the text itself
    usb::setBus(nullptr);
}

TEST(Cli, PtzMovesStartAndStop) {
    auto r = runCli("--demo --trace ptz up");
    EXPECT_EQ(r.status, 0);
    // A move is two writes, a start and a stop: the third byte goes from 01 to 00 while the last
    // stays 04.
    EXPECT_THAT(r.err, MatchesRegex("trace: .* data=00000104 rc=0\ntrace: .* data=00000004 rc=0\n"));
    r = runCli("--demo --trace ptz out --ms 10");
    // The first byte ff is -1, the opposite direction to the 01 of "zoom-relative 1", and the stop
    // is all zeros.
    EXPECT_THAT(r.err, MatchesRegex("trace: .* data=ff0000 rc=0\ntrace: .* data=000000 rc=0\n"));
    r = runCli("--demo --trace ptz home");
    // Compared as a whole: home is a single write with no stop after it, as it is not a timed
    // move.
    EXPECT_EQ(r.err, "trace: rt=21 rq=01 val=0b00 idx=0100 len=2 data=0000 rc=0\n");
}

// Several cameras: reads take the first, writes need --device.
TEST(CliContext, SeveralCamerasNeedADeviceToWrite) {
    auto bus = std::make_shared<sim::VirtualBus>();
    sim::CameraFacts second;
    // Its own location keeps the two cameras apart, and it goes into the unique ID: 01240000
    // followed by 12090001 gives the ID expected further down.
    second.locationId = 0x01240000;
    second.name = "Second camera";
    bus->add(sim::makeDemoLikeCamera());
    bus->add(sim::makeDemoLikeCamera(second));
    usb::setBus(bus);
    Options o;
    Context ctx(o);
    Camera cam;
    int rc = 0;
    ::testing::internal::CaptureStderr();
    // The first argument says whether the camera is to be written to. With two cameras and no
    // --device the choice fails and `rc` holds the exit status.
    EXPECT_FALSE(ctx.chooseCamera(true, cam, &rc));
    EXPECT_EQ(rc, kFailed);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("Several cameras are attached"));
    EXPECT_TRUE(ctx.chooseCamera(false, cam, &rc));
    // A read has no such risk and settles for the first camera on the bus.
    EXPECT_EQ(cam.index, 0);
    // The options are changed in the same Context, so the next call has to choose again and not
    // keep the camera found before.
    ctx.opts.device = "Second camera";
    EXPECT_TRUE(ctx.chooseCamera(true, cam, &rc));
    EXPECT_EQ(cam.uniqueId, "0x0124000012090001");
    // An empty bus, with the device name still set: now even a read finds nothing, and the message
    // repeats the name that was asked for.
    usb::setBus(std::make_shared<sim::VirtualBus>());
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(ctx.chooseCamera(false, cam, &rc));
    EXPECT_EQ(rc, kFailed);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "quarvel-cli: No camera matches \"Second camera\" (see quarvel-cli list).\n");
    usb::setBus(nullptr);
}

// A node the user may not open: the sentence names it and the fix.
TEST(CliContext, AccessDeniedNamesTheNodeAndTheFix) {
    // A scripted bus that can pass for either backend, because the advice to the user differs
    // between them.
    class NamedBus : public testing::ScriptedBus {
    public:
        explicit NamedBus(std::string n) : n_(std::move(n)) {}
        std::string name() const override { return n_; }

    private:
        std::string n_;
    };
    const struct {
        const char* backend;
        const char* node;
        const char* fix;
    } kCases[] = {
        {"v4l2", "/dev/video2", "Add yourself to the video group (sudo usermod -aG video \"$USER\")"},
        {"libusb", "/dev/bus/usb/001/007", "TAG+=\"uaccess\""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.backend);
        auto bus = std::make_shared<NamedBus>(c.backend);
        auto iface = std::make_shared<testing::ScriptedInterface>();
        usb::DeviceEntry e;
        e.vendorId = 0x1234;
        e.productId = 0xabcd;
        // Opening this device's interface fails as not permitted, and the error carries the path
        // of the node that the message has to name.
        e.device = std::make_shared<testing::ScriptedDevice>(
            0x01240000, iface, usb::InterfaceError{usb::InterfaceError::PlugIn, usb::kIOReturnNotPermitted, true, c.node});
        bus->entries.push_back(e);
        usb::setBus(bus);
        // The sink is replaced so that log lines do not reach the output. The former one is kept
        // and put back right after the command, before the checks.
        auto quiet = setLogSink([](const std::string&) {});  // as without --verbose
        Context ctx{Options{}};
        auto r = runCommand(ctx, "get", {"brightness"});
        setLogSink(std::move(quiet));
        EXPECT_EQ(r.status, kFailed);
        EXPECT_THAT(r.err, HasSubstr(std::string("quarvel-cli: Permission denied: cannot open ") + c.node + "."));
        EXPECT_THAT(r.err, HasSubstr(c.fix));
        // The user gets the sentence and the remedy, but neither the return code nor any other
        // hexadecimal number.
        EXPECT_THAT(r.err, Not(ContainsRegex("e00002e2|0x")));
    }
    // Each case sets its own bus over the previous one, so clearing it once after the loop is
    // enough.
    usb::setBus(nullptr);
}

}  // namespace
}  // namespace quarvel::cli
