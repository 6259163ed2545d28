// quarvel-cli as a script sees it: output, exit status, one-sentence errors.
#include <gmock/gmock.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "camera_sim/virtual_camera.h"
#include "cli/cli.h"
#include "cli_run.h"
#include "usb/platform.h"

namespace quarvel::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// The unique ID holds location, vendor and product in fixed hex places: 14200000, 1209 and 0001.
TEST(Cli, ListsTheDemoCamera) {
    auto r = runCli("--demo list");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0\t0x1420000012090001\tQUARVEL Pelo8 (demo)\tsim\n");
    r = runCli("--demo --json list");
    EXPECT_EQ(r.out,
              "[{\"index\": 0, \"uniqueId\": \"0x1420000012090001\", \"name\": \"QUARVEL Pelo8 (demo)\", "
              "\"backend\": \"sim\"}]\n");
}

TEST(Cli, GetAndSetInTheCamerasUnits) {
    EXPECT_EQ(runCli("--demo get device-info").out, "V9.1.7 SOC:V2.0.1\n");
    EXPECT_EQ(runCli("--demo get 2:4").out, "167\n");
    EXPECT_EQ(runCli("--demo get pan-tilt").out, "0 0\n");
    EXPECT_EQ(runCli("--demo --json get brightness").out, "{\"control\": \"brightness\", \"value\": \"7\"}\n");
    // The payload is little-endian two's complement: -10 in two bytes is 0xfff6, sent as f6 ff.
    auto r = runCli("--demo --trace set brightness -10");
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.err, HasSubstr("trace: rt=21 rq=01 val=0200 idx=0300 len=2 data=f6ff rc=0\n"));
    // Both values share one request, four bytes each, pan first: 3600 is 0x00000e10, sent as
    // 100e0000, and -7200 is 0xffffe3e0, sent as e0e3ffff.
    r = runCli("--demo --trace set pan-tilt 3600 -7200");
    EXPECT_THAT(r.err, HasSubstr("len=8 data=100e0000e0e3ffff rc=0"));
    // Here the sign stays in the low byte: -3 goes out as fd 00, where a sign-extended value would
    // be fd ff.
    r = runCli("--demo --trace set exposure-comp -3");
    EXPECT_THAT(r.err, HasSubstr("rt=21 rq=01 val=0b00 idx=1000 len=2 data=fd00 rc=0"));
}

// The bytes are pan direction, pan speed, tilt direction, tilt speed. A stop clears the direction
// and leaves the speed, so up is 00000104 and its stop 00000004. Without --ms the command still
// sends its own stop.
TEST(Cli, PtzMovesStartAndStop) {
    auto r = runCli("--demo --trace ptz up");
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.err, MatchesRegex("trace: .* data=00000104 rc=0\ntrace: .* data=00000004 rc=0\n"));
    r = runCli("--demo --trace ptz out --ms 10");
    EXPECT_THAT(r.err, MatchesRegex("trace: .* data=ff0000 rc=0\ntrace: .* data=000000 rc=0\n"));
    // Home is one absolute write with no stop after it, hence the comparison of the whole output.
    r = runCli("--demo --trace ptz home");
    EXPECT_EQ(r.err, "trace: rt=21 rq=01 val=0b00 idx=0100 len=2 data=0000 rc=0\n");
}

TEST(Cli, ControlsListsEveryCataloguedControl) {
    auto r = runCli("--demo controls");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 35);
    EXPECT_THAT(r.out, HasSubstr("brightness            1:2    size 2  value 7  min -64  max 64\n"));
    EXPECT_THAT(r.out, HasSubstr("device-info           0:9    size 2  value V9.1.7 SOC:V2.0.1\n"));
    EXPECT_THAT(r.out, HasSubstr("zoom-relative         10:12  size 3  value -\n"));
    // A pair is one string with a space between, in units of 1/3600 degree: 612000 is 170 degrees,
    // 108000 is 30.
    r = runCli("--demo --json controls");
    EXPECT_THAT(r.out, HasSubstr("{\"name\": \"pan-tilt\", \"address\": \"2:13\", \"size\": 8, \"value\": \"0 0\", "
                                 "\"min\": \"-612000 -108000\", \"max\": \"612000 108000\"}"));
}

TEST(Cli, ErrorsAreOneSentenceAndTheirStatus) {
    struct Case {
        const char* args;
        int status;
        const char* message;
    };
    // Status 2 is a refused command line, 1 a camera that is not found. The range in a message
    // follows the control's size, not the camera's limits: two bytes take -32768 to 65535, signed
    // and unsigned together, though brightness runs from -64 to 64.
    for (auto c : {Case{"--demo get 9:1", 2, "\"9:1\" is no control"}, Case{"--demo get 10:14", 2, "can only be written"},
                   Case{"--demo set device-info 3", 2, "can only be read"},
                   Case{"--demo set brightness ten", 2, "takes a whole number from -32768 to 65535"},
                   Case{"--demo set style 256", 2, "from 0 to 255"}, Case{"--demo ptz sideways", 2, "is no move"},
                   Case{"--demo ptz home --ms 5", 2, "takes no --ms"}, Case{"--demo frobnicate", 2, "Unknown command"},
                   Case{"--backend carrier-pigeon list", 2, "Unknown backend"},
                   Case{"--demo --device 0x0000000012340001 get brightness", 1, "No camera matches"},
                   Case{"--demo --backend v4l2 list", 2, "cannot be combined"}}) {
        auto r = runCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_THAT(r.err, HasSubstr(c.message)) << c.args;
        EXPECT_THAT(r.err, ::testing::StartsWith("quarvel-cli: ")) << c.args;
    }
    // The camera chosen by index, unique ID or name.
    for (const char* dev : {"0", "0x1420000012090001", "'QUARVEL Pelo8 (demo)'"})
        EXPECT_EQ(runCli(std::string("--demo --device ") + dev + " get contrast").out, "7\n") << dev;
}

TEST(Cli, HelpForEveryCommand) {
    for (const char* cmd : {"list", "controls", "get", "set", "ptz"}) {
        auto r = runCli(std::string(cmd) + " --help");
        EXPECT_EQ(r.status, 0) << cmd;
        EXPECT_THAT(r.out, HasSubstr(std::string("usage: quarvel-cli [OPTIONS] ") + cmd)) << cmd;
    }
    EXPECT_EQ(runCli("").status, 2);
    EXPECT_THAT(runCli("--help").out, HasSubstr("commands:"));
}

// Several cameras: reads take the first, writes need --device.
TEST(CliContext, SeveralCamerasNeedADeviceToWrite) {
    // The cameras sit on a bus inside this process, so Context is driven directly: a child started
    // by runCli would not see them.
    auto bus = std::make_shared<sim::VirtualBus>();
    sim::CameraFacts second;
    second.locationId = 0x01240000;
    second.name = "Second camera";
    bus->add(sim::makeDemoLikeCamera());
    bus->add(sim::makeDemoLikeCamera(second));
    usb::setBus(bus);
    Options o;
    Context ctx(o);
    Camera cam;
    int rc = 0;
    testing::internal::CaptureStderr();
    // True asks for a camera to write to. With two attached and none named that is refused as a
    // usage error, while the same call for reading takes index 0.
    EXPECT_FALSE(ctx.chooseCamera(true, cam, &rc));
    EXPECT_EQ(rc, kUsage);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Several cameras are attached"));
    EXPECT_TRUE(ctx.chooseCamera(false, cam, &rc));
    EXPECT_EQ(cam.index, 0);
    ctx.opts.device = "Second camera";
    EXPECT_TRUE(ctx.chooseCamera(true, cam, &rc));
    EXPECT_EQ(cam.uniqueId, "0x0124000012090001");
    // The bus is now empty but the device is still named, so the failure is kFailed and the
    // message repeats the name.
    usb::setBus(std::make_shared<sim::VirtualBus>());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ctx.chooseCamera(false, cam, &rc));
    EXPECT_EQ(rc, kFailed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "quarvel-cli: No camera matches \"Second camera\" (see quarvel-cli list).\n");
    // The checks above are EXPECT, not ASSERT, so a failed one still reaches this line and the
    // empty bus is not left set for a later test.
    usb::setBus(nullptr);
}

}  // namespace
}  // namespace quarvel::cli
