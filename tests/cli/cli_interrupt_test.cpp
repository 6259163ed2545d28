// quarvel-cli interrupted: a moving lens is stopped before the program ends
// with 130 (SIGINT) or 143 (SIGTERM); while the camera is being written the
// interrupt waits, with one notice, until the camera has finished; a fetch
// that only reads stops at once.
#include <gmock/gmock.h>
#include <signal.h>
#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_run.h"

namespace quarvel::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using namespace std::chrono_literals;

TEST(CliInterrupt, APtzMoveIsStoppedThenTheProgramEndsWithTheSignalsStatus) {
    const struct {
        int sig;
        int status;
    } kCases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};  // SIGHUP: the terminal closed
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
class CliInterruptFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir = ::testing::TempDir() + "cli_interrupt_" + std::to_string(getpid()) + "/";
        mkdir(dir.c_str(), 0755);
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    std::string file(const std::string& name, const std::string& bytes) {
        std::ofstream(dir + name, std::ios::binary) << bytes;
        return dir + name;
    }
    std::string contents(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') out.push_back(e->d_name);
            closedir(d);
        }
        return out;
    }

    std::string dir;
};

// The camera finishes flashing whatever is asked meanwhile; then the program
// stops at once, without waiting for the camera's return, and says what was
// done.
TEST_F(CliInterruptFiles, AnUpgradeStopsOnceTheCameraHasFlashed) {
    std::string bytes;
    for (int i = 0; i < 20000; ++i) bytes += static_cast<char>(i * 7);
    const std::string image = file("P8_V9.2.0.img", bytes);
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
    // The camera finished flashing; nobody waited for its return.
    EXPECT_THAT(r.err.substr(at), HasSubstr("   flash write:100.0% , please wait \n"));
    EXPECT_THAT(r.err, Not(HasSubstr("waiting for the camera")));
    EXPECT_EQ(r.out, "");  // no report: the camera was not seen back
    EXPECT_THAT(r.err, HasSubstr("\nquarvel-cli: Interrupted: the firmware image was written and flashed; the camera "
                                 "restarts with it."));
    EXPECT_THAT(r.err, Not(HasSubstr("quarvel-cli: Interrupted.\n")));

    // --json, SIGTERM, an archive too: the document says where it stopped.
    const std::string archive = file("settings.gz", bytes.substr(0, 4000));
    Child again({"--demo", "--json", "-v", "upgrade", image, "--config", archive, "--yes"});
    ASSERT_TRUE(again.waitForErr("send file:" + image + "\n"));
    again.signal(SIGTERM);
    r = again.finish();
    EXPECT_EQ(r.status, 143);
    auto d = document(r);
    EXPECT_EQ(d["error"], "Interrupted: the configuration archive was written, and the firmware image written and "
                          "flashed; the camera restarts with it. Check its version with quarvel-cli info once it is "
                          "back.");
    EXPECT_EQ(d["result"]["stoppedAt"], "waiting");

    // A dropped SSH session (SIGHUP) mid-flash: deferred as SIGTERM is.
    Child hungUp({"--demo", "-v", "upgrade", image, "--yes"});
    ASSERT_TRUE(hungUp.waitForErr("send file:" + image + "\n"));
    hungUp.signal(SIGHUP);
    r = hungUp.finish();
    EXPECT_EQ(r.status, 129);
    EXPECT_THAT(r.err, HasSubstr("   flash write:100.0% , please wait \n"));
    EXPECT_THAT(r.err, HasSubstr("\nquarvel-cli: Interrupted: the firmware image was written and flashed; the camera "
                                 "restarts with it."));
    EXPECT_EQ(d["result"].count("after"), 0u);
}

// A log fetch only reads: an interrupt ends it at the next packet, the
// earlier archive stays and nothing else is left in the folder.
TEST_F(CliInterruptFiles, ALogFetchStopsAndKeepsTheEarlierArchive) {
    const std::string earlier = file("zrn_log.tar.gz", "the earlier archive");
    const struct {
        int sig;
        int status;
        bool json;
    } kCases[] = {{SIGINT, 130, false}, {SIGTERM, 143, true}, {SIGHUP, 129, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.sig);
        std::vector<std::string> args{"--demo", "--trace", "log", dir};
        if (c.json) args.insert(args.begin(), "--json");
        Child child(args);
        // The log command went out: the camera packs its archive.
        ASSERT_TRUE(child.waitForErr("len=6 data=040000000000 rc=0\n"));
        child.signal(c.sig);
        Result r = child.finish();
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(contents(earlier), "the earlier archive");
        EXPECT_EQ(names(), std::vector<std::string>{"zrn_log.tar.gz"});
        const std::string sentence = "Interrupted: the camera's log archive was not fetched; nothing was written, and "
                                     "an earlier " + earlier + " is left as it was.";
        EXPECT_THAT(r.err, HasSubstr("quarvel-cli: " + sentence + "\n"));
        if (c.json) {
            auto d = document(r);
            EXPECT_EQ(d["error"], sentence);
            EXPECT_EQ(d["result"]["path"], nullptr);
        } else {
            EXPECT_EQ(r.out, "");  // no path
        }
    }
}

}  // namespace
}  // namespace quarvel::cli
