// What quarvel-cli does for the user's services: its lines on standard error
// carry their priority when that is the journal's stream (and only then),
// a bridge's configuration file is read as KEY=VALUE lines, and a file that
// asks for `serve` hands the camera over with the program's options.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/journal.h"
#include "cli/service_config.h"

namespace quarvel::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Checks how lines on standard error get their journal priorities, and how a bridge's
// configuration file becomes settings or a command line for serve. The journal tests run the real
// program through a shell, with standard error in a file whose device and inode go into
// JOURNAL_STREAM. The configuration tests stay in this process: the fixture writes a file,
// readConfigFile splits it into entries with their line numbers, and bridgeConfigOf then judges
// those entries, so the two are called in that order. File names carry the process ID, because
// tests may run in parallel processes that share one temporary directory.
TEST(Journal, TheStreamIsNamedByItsDeviceAndInode) {
    EXPECT_TRUE(namesStream("64769:1234", 64769, 1234));
    // Each of these is wrong in one way: another inode or device, a half left out, a sign, a
    // blank, or text after the number. A parser that stops at the first non-digit would take
    // "64769:1234x" for a match, so the whole string has to be checked.
    for (const char* other : {"64769:1235", "1:1234", "64769", "64769:", ":1234", "64769:1234x", "x:1", "-1:1234",
                              "64769 :1234", ""})
        EXPECT_FALSE(namesStream(other, 64769, 1234)) << other;
}

// quarvel-cli with standard error in a file that JOURNAL_STREAM names (as
// systemd names the journal's socket), or names wrongly.
std::string stderrWithStream(const std::string& args, bool named, const std::string& env = "") {
    // One name per process is enough, since each call removes its file before it returns.
    const fs::path err = fs::path(::testing::TempDir()) / ("journal_" + std::to_string(getpid()) + ".log");
    // The file has to exist before the command is put together, because its device and inode go
    // into that command.
    std::ofstream{err};
    struct stat st {};
    EXPECT_EQ(stat(err.c_str(), &st), 0);
    // With `named` false only the inode is off by one while the device still matches, so comparing
    // the device alone would not pass.
    const std::string stream = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino + (named ? 0 : 1));
    // The shell opens the file that exists already, so descriptor 2 of the program has the inode
    // taken above. The assignments stand before the program and hold for this one command.
    const std::string cmd = env + " JOURNAL_STREAM=" + stream + " " QUARVEL_CLI_PATH " " + args + " 2>>" + err.string() +
                            " >/dev/null </dev/null";
    (void)!std::system(cmd.c_str());
    std::ifstream f(err);
    std::stringstream ss;
    ss << f.rdbuf();
    fs::remove(err);
    return ss.str();
}

TEST(Journal, EachLineOnTheJournalCarriesItsPriority) {
    // Both XDG directories point to a place of the test's own, so a profile kept by the user
    // running the tests cannot change the "no profile is kept" answer.
    const std::string dir = ::testing::TempDir() + "journal_cfg_" + std::to_string(getpid());
    const std::string env = "XDG_CONFIG_HOME=" + dir + " XDG_RUNTIME_DIR=" + dir;
    // An error and its usage line.
    EXPECT_EQ(stderrWithStream("--demo profile frob", true),
              "<3>quarvel-cli: \"frob\" is no profile action (save, load, show, auto, apply).\n"
              "<3>usage: quarvel-cli [OPTIONS] profile save|load|show|auto FILE [--dry-run] [--include-reboot] | "
              "auto --off | apply\n");
    // A notice asked for with --verbose; the trace is detail.
    EXPECT_THAT(stderrWithStream("-v --demo profile apply", true, env),
                HasSubstr("<6>quarvel-cli: Nothing applied: no profile is kept"));
    const std::string traced = stderrWithStream("--demo --trace get brightness", true);
    // The priority comes before the "trace:" word, at the very start of the line. The three levels
    // seen in this test are 3 for errors, 6 for notices and 7 for detail.
    EXPECT_THAT(traced, ::testing::StartsWith("<7>trace: rt=a1 rq=81 val=0200 idx=0300 len=2"));
    // Standard error elsewhere (a terminal, a pipe, a file the variable does
    // not name): plain lines.
    EXPECT_EQ(stderrWithStream("--demo profile frob", false).substr(0, 12), "quarvel-cli:");
    // This is no error when the directory was never made, so it does not matter whether the
    // program created it.
    fs::remove_all(dir);
}

class ConfigFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name keeps two tests of this fixture apart even within one process.
        path = ::testing::TempDir() + "bridge_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".conf";
    }
    // Runs after a failed ASSERT too, which leaves only the test's body.
    void TearDown() override { fs::remove(path); }
    // Binary mode keeps carriage returns and NUL bytes as given. The stream is a temporary, closed
    // at the end of the statement, so the text is in the file before anyone reads it; a second
    // call replaces the first text.
    void write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::string path;
};

TEST_F(ConfigFile, KeysAndValuesWithBlanksAndCommentsDropped) {
    write("# studio camera 2\n\n  udp = 0.0.0.0:52382\t\r\ntcp=0.0.0.0:5679\n   # the control room\nallow=10.0.0.0/8\n"
          "allow = fd00::/8\nmove-timeout=1.5");
    std::vector<ConfigEntry> entries;
    Message why;
    bool bad = false;
    ASSERT_TRUE(readConfigFile(path, &entries, &why, &bad)) << why.source;
    BridgeConfig c;
    ASSERT_TRUE(bridgeConfigOf(path, entries, &c, &why)) << why.source;
    // The file has no mode key, so this is the default.
    EXPECT_EQ(c.mode, "visca");
    ASSERT_EQ(c.udp.size(), 1u);
    EXPECT_EQ(c.udp[0].value, "0.0.0.0:52382");
    EXPECT_EQ(c.udp[0].line, 3);
    // allow may be given more than once, and its values keep the order of the file.
    ASSERT_EQ(c.allow.size(), 2u);
    EXPECT_EQ(c.allow[1].value, "fd00::/8");
    ASSERT_EQ(c.moveTimeout.size(), 1u);
    EXPECT_EQ(c.moveTimeout[0].value, "1.5");
    EXPECT_EQ(c.moveTimeout[0].line, 8);
}

TEST_F(ConfigFile, WhatIsNoBridgeSettingIsRefusedWithItsLine) {
    // `said` is what follows the path in the message. The text with the NUL byte gives its length,
    // 8, because a string made from the bare literal would end after "udp=1".
    const struct {
        std::string text;
        const char* said;
        bool readable;  // read as KEY=VALUE lines, refused by the bridge
    } cases[] = {
        {"udp=127.0.0.1:0\nthe camera\n", ":2: not a KEY=VALUE line.", false},
        {"=5\n", ":1: not a KEY=VALUE line.", false},
        {std::string("udp=1\0x\n", 8), ":1: a NUL byte.", false},
        {"\n# c\nalow=10.0.0.1\n",
         ":3: unknown key \"alow\" (mode, udp, tcp, allow, move-timeout; with mode=serve also rtsp, size, rate, "
         "rtsp-user, rtsp-password).",
         true},
        {"rtsp=0.0.0.0:8554\n", ":1: rtsp is a key of serve: set mode=serve to serve the camera's picture and sound.",
         true},
        {"mode=visca\nrtsp-password=s3cret\n",
         ":2: rtsp-password is a key of serve: set mode=serve to serve the camera's picture and sound.", true},
        {"mode=serve\nrtsp-user=a\nrtsp-user=b\n", ":3: rtsp-user is given twice (first on line 2).", true},
        {"move-timeout=1\nmove-timeout=2\n", ":2: move-timeout is given twice (first on line 1).", true},
        {"mode=visca\nmode=serve\n", ":2: mode is given twice (first on line 1).", true},
        {"mode=rtsp\n", ":1: mode is visca or serve, not \"rtsp\".", true},
        {"udp=\n", ":1: udp needs a value.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        write(c.text);
        std::vector<ConfigEntry> entries;
        Message why;
        bool bad = false;
        if (!c.readable) {
            EXPECT_FALSE(readConfigFile(path, &entries, &why, &bad));
            // `bad` is checked where the lines themselves cannot be read as KEY=VALUE.
            EXPECT_TRUE(bad);
        } else {
            ASSERT_TRUE(readConfigFile(path, &entries, &why, &bad)) << why.source;
            BridgeConfig b;
            EXPECT_FALSE(bridgeConfigOf(path, entries, &b, &why));
        }
        // The whole message is compared, so it has to begin with the path and line, and a refused
        // rtsp-password is named without its value.
        EXPECT_EQ(why.source, path + c.said);
    }
    // A file of serve's: its keys, whose values are serve's to judge.
    write("mode=serve\nrtsp=0.0.0.0:8554\nsize=1280x720\nrate=30\nrtsp-user=studio\nrtsp-password=s3cret\n");
    std::vector<ConfigEntry> entries;
    Message why;
    bool bad = false;
    ASSERT_TRUE(readConfigFile(path, &entries, &why, &bad));
    BridgeConfig b;
    EXPECT_TRUE(bridgeConfigOf(path, entries, &b, &why)) << why.source;
    EXPECT_EQ(b.mode, "serve");
    ASSERT_EQ(b.rtspPassword.size(), 1u);
    EXPECT_EQ(b.rtspPassword[0].value, "s3cret");
    EXPECT_EQ(b.rtspPassword[0].line, 6);
}

TEST(ServeHandOver, TheProgramsOptionsThenServeWithTheFile) {
    Options o;
    // Options left at their defaults add nothing to the command line.
    EXPECT_THAT(serveHandOver(o, "/c/cam.conf"), ElementsAre("quarvel-cli", "serve", "--config=/c/cam.conf"));
    // A value that starts with a dash and holds a blank stays one argument, joined to its option
    // by "=", so it cannot be taken for an option itself.
    o.device = "-CAM 1";
    o.backend = "sim";
    o.verbose = o.trace = o.json = o.demo = true;
    // The program's options come before the word serve and the file after it; the file's path is
    // joined by "=" for the same reason as the device.
    EXPECT_THAT(serveHandOver(o, "/c/-x.conf"),
                ElementsAre("quarvel-cli", "--device=-CAM 1", "--demo", "--backend=sim", "--json", "--verbose",
                            "--trace", "serve", "--config=/c/-x.conf"));
}

}  // namespace
}  // namespace quarvel::cli
