// quarvel-cli-gamepad on the demo camera, in a child process: the demo pad
// (a virtual pad driven by lines on standard input) steers it, --trace shows
// the requests, and every end of the program stops the lens.
#include <gmock/gmock.h>
#include <signal.h>

#include <filesystem>
#include <regex>

#include "cli_run.h"
#include "helper_options.h"

namespace quarvel::cli {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The relative moves among the trace lines: "0e 01080000" (pan/tilt),
// "0c 000000" (zoom).
std::vector<std::string> tracedMoves(const std::string& err) {
    static const std::regex line("trace: rt=21 rq=01 val=(0e|0c)00 idx=0f00 len=[0-9]+ data=([0-9a-f]+) rc=0");
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(err.begin(), err.end(), line); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1].str() + " " + (*it)[2].str());
    return out;
}

class CliGamepad : public ::testing::Test {
protected:
    void SetUp() override {
        config = std::filesystem::path(::testing::TempDir()) / ("gamepad_cli_" + std::to_string(getpid()));
        std::filesystem::create_directories(config);
    }
    void TearDown() override { std::filesystem::remove_all(config); }
    std::unique_ptr<Child> demo(std::vector<std::string> args) {
        args.insert(args.begin(), {"--demo", "--trace"});
        auto c = std::make_unique<Child>(
            args, std::vector<std::string>{"QUARVEL_DEMO_PAD=1", "SDL_VIDEODRIVER=dummy", "XDG_CONFIG_HOME=" + config.string()},
            true);
        // Under --json the running lines go to standard error.
        const bool json = std::find(args.begin(), args.end(), "--json") != args.end();
        const char* connected = "gamepad connected: QUARVEL demo pad";
        EXPECT_TRUE(json ? c->waitForErr(connected) : c->waitForOut(connected));
        return c;
    }
    std::filesystem::path config;
};

TEST_F(CliGamepad, DemoPadSteersTheDemoCamera) {
    auto c = demo({"--verbose", "gamepad", "--deadzone", "12.5"});
    c->send("axis leftx 32767\n");
    ASSERT_TRUE(c->waitForOut("pan right 8\n"));
    c->send("axis leftx 0\n");
    ASSERT_TRUE(c->waitForOut("pan/tilt stop\n"));
    c->send("axis righty -32768\n");
    ASSERT_TRUE(c->waitForOut("zoom in 7\n"));
    c->send("press a\n");  // preset 1 is empty: the zoom stops, nothing else moves
    ASSERT_TRUE(c->waitForErr("Preset 1 is not set for this camera: nothing was moved."));
    c->send("no such line\n");
    ASSERT_TRUE(c->waitForErr("The demo pad cannot read \"no such line\""));
    c->send("unplug\n");
    ASSERT_TRUE(c->waitForOut("gamepad gone: QUARVEL demo pad\n"));
    c->signal(SIGINT);
    const Result r = c->finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("dead zone 12.5 %; Ctrl+C ends.\n"));
    EXPECT_THAT(r.out, ::testing::EndsWith("Gamepad steering stopped.\n"));
    EXPECT_THAT(tracedMoves(r.err), ElementsAre("0e 01080000", "0e 00040000", "0c 010007", "0c 000000"));
}

TEST_F(CliGamepad, EveryEndOfTheProgramStopsTheLens) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        auto c = demo({"--json", "gamepad"});
        c->send("axis lefty 32767\n");
        ASSERT_TRUE(c->waitForErr("data=0000ff08"));  // tilting down at the camera's fastest
        c->signal(sig);
        const Result r = c->finish();
        EXPECT_EQ(r.status, 0) << sig << r.err;
        EXPECT_THAT(tracedMoves(r.err), ElementsAre("0e 0000ff08", "0e 00040000")) << sig;
        const auto d = document(r);
        EXPECT_EQ(d["command"], "gamepad");
        EXPECT_EQ(d["result"]["deadZone"], 15);
    }
}

TEST_F(CliGamepad, UsageErrors) {
    struct Case {
        const char* args;
        const char* says;
    } cases[] = {
        {"gamepad --deadzone 91", "--deadzone takes a percentage of the stick's travel from 0 to 90 (default 15)."},
        {"gamepad --deadzone -5", "--deadzone takes a percentage"},
        {"gamepad --deadzone 1e1", "--deadzone takes a percentage"},
        {"gamepad left", "gamepad takes no arguments, only options (\"left\")."},
    };
    for (const Case& c : cases) {
        const Result r = runCli(std::string("--demo ") + c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_THAT(r.err, HasSubstr(c.says)) << c.args;
    }
}

// quarvel-cli completes the helper's options from its own table.
TEST(CliGamepadTable, HelperTableHasItsOptions) { expectHelperTableHasItsOptions("gamepad"); }

}  // namespace
}  // namespace quarvel::cli
