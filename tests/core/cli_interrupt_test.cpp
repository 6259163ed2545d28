// quarvel-cli interrupted: a moving lens is stopped before the program ends
// with 130 (SIGINT) or 143 (SIGTERM); while the camera is being written the
// interrupt waits, with one notice, until the camera has finished.
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "cli_run.h"

namespace quarvel::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using namespace std::chrono_literals;

TEST(CliInterrupt, APtzMoveIsStoppedThenTheProgramEndsWithTheSignalsStatus) {
    const struct {
        int sig;
        int status;
    } kCases[] = {{SIGINT, 130}, {SIGTERM, 143}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.sig);
        Child child({"--demo", "--trace", "ptz", "left", "--ms", "5000"});
        ASSERT_TRUE(child.waitForErr("data=ff040000 rc=0\n"));  // the move started
        child.signal(c.sig);
        std::chrono::milliseconds took{};
        Result r = child.finish(&took);
        EXPECT_EQ(r.status, c.status);
        EXPECT_LT(took, 2000ms);  // not the 5 s of the move
        // The start, then the stop; nothing after it.
        EXPECT_THAT(r.err, MatchesRegex("trace: [^\n]* data=ff040000 rc=0\ntrace: [^\n]* data=00040000 rc=0\n"
                                        "quarvel-cli: Interrupted: the lens was stopped.\n"));
    }
    // --json: the document still comes, with the interrupt's status.
    Child child({"--demo", "--trace", "--json", "ptz", "in", "--ms", "5000"});
    ASSERT_TRUE(child.waitForErr("data=010000 rc=0\n"));
    child.signal(SIGINT);
    Result r = child.finish();
    EXPECT_EQ(r.status, 130);
    auto d = document(r);
    EXPECT_EQ(d["error"], "Interrupted: the lens was stopped.");
    EXPECT_THAT(r.err, HasSubstr("data=000000 rc=0\n"));
}

// The real timing of the demo camera (no QUARVEL_DEMO_QUICK): the transfer
// and the flashing take long enough to be interrupted in the middle.
TEST(CliInterrupt, AnUpgradeFinishesBeforeTheProgramEnds) {
    const std::string dir = ::testing::TempDir() + "cli_interrupt_" + std::to_string(getpid()) + "/";
    mkdir(dir.c_str(), 0755);
    const std::string image = dir + "P8_V9.2.0.img";
    {
        std::ofstream f(image, std::ios::binary);
        for (int i = 0; i < 20000; ++i) f.put(static_cast<char>(i * 7));
    }
    Child child({"--demo", "-v", "upgrade", image, "--yes"});
    ASSERT_TRUE(child.waitForErr("send file:" + image + "\n"));
    child.signal(SIGINT);
    std::this_thread::sleep_for(50ms);
    child.signal(SIGTERM);  // asked again: still deferred
    Result r = child.finish();
    EXPECT_EQ(r.status, 130);  // the first signal's
    const std::string notice = "quarvel-cli: Interrupt received while the camera is being written";
    const size_t at = r.err.find(notice);
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(notice, at + 1), std::string::npos) << "one notice";
    // The camera finished: flashed, reset and back with the new version.
    EXPECT_THAT(r.err.substr(at), HasSubstr("   flash write:100.0% , please wait \n"));
    EXPECT_THAT(r.out, HasSubstr("\nP8.V9.2.0 20261201\n"));
    EXPECT_THAT(r.err, HasSubstr("quarvel-cli: Interrupted.\n"));
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
}  // namespace quarvel::cli
