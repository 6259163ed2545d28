// quarvel-cli visca in a child process on the demo camera: its lines, a
// controller steering it, the interrupt that ends it with the lens stopped,
// and its usage errors.
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/remote/visca_client.h"

namespace quarvel::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// Runs the command line program as a child process and owns its pid and the read ends of its two
// output pipes. A test reads lines while the child runs, then reaps it once through wait() or
// signalAndWait(); the destructor covers tests that leave early.
class CliChild {
public:
    // Takes the arguments by value because execv wants writable char pointers, which a.data()
    // supplies from this copy. The strings must outlive argv, and they do, since a successful
    // execv replaces the process image.
    explicit CliChild(std::vector<std::string> args) {
        int out[2], err[2];
        EXPECT_EQ(pipe(out), 0);
        EXPECT_EQ(pipe(err), 0);
        pid_ = fork();
        if (pid_ == 0) {
            // Puts the pipes' write ends in place of standard output and standard error;
            // descriptors 1 and 2 survive execv, so the program writes into the pipes unawares.
            dup2(out[1], 1);
            dup2(err[1], 2);
            ::close(out[0]);
            ::close(err[0]);
            std::vector<char*> argv{const_cast<char*>(QUARVEL_CLI_PATH)};
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(QUARVEL_CLI_PATH, argv.data());
            // Reached only when execv fails. _exit skips the exit handlers and stdio buffers
            // inherited from the test process, and 127 differs from the 0, 1 and 2 expected below,
            // so a program that could not start shows up as a wrong status.
            _exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        // The parent has dropped its own write ends by now. If one stayed open, reads here would
        // not see end of file after the child's exit, and loops that read to the end would hang.
        out_ = fdopen(out[0], "r");
        err_ = fdopen(err[0], "r");
    }
    // A failed ASSERT returns from the test with the child still running, so it is killed and
    // reaped here. After wait() or signalAndWait() pid_ is -1 and no signal goes to a pid the
    // system may have reused.
    ~CliChild() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_) fclose(out_);
        if (err_) fclose(err_);
    }
    // The next line of standard output, none at its end.
    std::optional<std::string> line() {
        char buf[1024];
        // Blocks until the child prints a line or closes its output, so a test can use it to wait
        // for an event. A last line without a newline is still returned, and one over 1023
        // characters comes back in pieces.
        if (!fgets(buf, sizeof buf, out_)) return std::nullopt;
        std::string s = buf;
        if (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }
    // Reads to end of file, so it returns only once the child's end is closed. The tests call it
    // after reaping; what the child wrote stays readable in the pipe after its exit.
    std::string restOfStderr() {
        std::string s;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, err_)) > 0) s.append(buf, n);
        return s;
    }
    int signalAndWait(int sig) {
        kill(pid_, sig);
        int st = 0;
        waitpid(pid_, &st, 0);
        pid_ = -1;
        // A child ended by the signal itself gives -1, so an expected 0 proves that the program
        // caught the signal and exited on its own.
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    // For children expected to end by themselves, as on a usage error; with a bridge that keeps
    // running this would block.
    int wait() {
        int st = 0;
        waitpid(pid_, &st, 0);
        pid_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }

private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
    FILE* err_ = nullptr;
};

TEST(CliVisca, RunsUntilInterruptedAndLeavesTheLensStopped) {
    // Port 0 lets the system choose a free port, so runs don't collide; the port actually bound is
    // read from the first line printed.
    CliChild cli({"--demo", "--trace", "visca", "--udp", "127.0.0.1:0", "--tcp", "127.0.0.1:0", "--verbose",
                  "--move-timeout", "1.5"});
    auto first = cli.line();
    ASSERT_TRUE(first);
    EXPECT_THAT(*first, HasSubstr("QUARVEL Pelo8 (demo)"));
    auto at = first->find("udp 127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << *first;
    const uint16_t port = static_cast<uint16_t>(std::stoul(first->substr(at + 14)));

    ViscaClient c(ViscaClient::Header, port);
    // A pan-tilt drive to the left, answered by an acknowledgement and then a completion. The move
    // goes on after that, so the lens is still driving when the interrupt comes.
    EXPECT_THAT(c.exchange("81 01 06 01 18 14 01 03 FF"), ::testing::ElementsAre("90 41 FF", "90 51 FF"));
    auto seen = cli.line();
    ASSERT_TRUE(seen);
    EXPECT_THAT(*seen, ::testing::StartsWith("controller connected: udp 127.0.0.1:"));
    auto verbose = cli.line();
    ASSERT_TRUE(verbose);
    EXPECT_THAT(*verbose, HasSubstr("pan-tilt drive (81 01 06 01 18 14 01 03 FF)"));

    EXPECT_EQ(cli.signalAndWait(SIGINT), 0);
    std::vector<std::string> rest;
    while (auto l = cli.line()) rest.push_back(*l);
    EXPECT_THAT(rest, ::testing::Contains("VISCA over IP stopped."));
    // The drive, then its stop as the command ended.
    const std::string err = cli.restOfStderr();
    const auto drive = err.find("val=0e00 idx=0f00 len=4 data=ff080008");
    ASSERT_NE(drive, std::string::npos) << err;
    // The search starts at the drive's position, so a stop logged before it doesn't count.
    EXPECT_NE(err.find("val=0e00 idx=0f00 len=4 data=00040004", drive), std::string::npos) << err;
}

TEST(CliVisca, APositiveMoveTimeoutBelowAMillisecondStillStopsTheMove) {
    // 0.0004 s is 0.4 ms, which would become 0 if cut to whole milliseconds, and 0 means never.
    // The move must time out all the same.
    CliChild cli({"--demo", "visca", "--udp", "127.0.0.1:0", "--tcp", "127.0.0.1:0", "--verbose", "--move-timeout",
                  "0.0004"});
    auto first = cli.line();
    ASSERT_TRUE(first);
    auto at = first->find("udp 127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << *first;
    ViscaClient c(ViscaClient::Header, static_cast<uint16_t>(std::stoul(first->substr(at + 14))));
    EXPECT_THAT(c.exchange("81 01 06 01 18 14 01 03 FF"), ::testing::ElementsAre("90 41 FF", "90 51 FF"));
    // Leaves time for the timeout to fire before the interrupt, which ends the command and would
    // otherwise come first.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(cli.signalAndWait(SIGINT), 0);
    std::vector<std::string> rest;
    while (auto l = cli.line()) rest.push_back(*l);
    EXPECT_THAT(rest, ::testing::Contains("pan-tilt move timed out: stopped"));
}

TEST(CliVisca, UsageErrors) {
    // The first element spells out its type because the list's element type is deduced from it;
    // the bare braces after it convert to that type. 86401 is one second past the accepted
    // maximum.
    for (std::vector<std::string> args : {std::vector<std::string>{"--demo", "visca", "--udp", "nowhere"},
                                          {"--demo", "visca", "--tcp"},
                                          {"--demo", "visca", "--move-timeout", "-1"},
                                          {"--demo", "visca", "--move-timeout", "soon"},
                                          // Seconds are digits with an optional fraction, nothing else.
                                          {"--demo", "visca", "--move-timeout", " 5"},
                                          {"--demo", "visca", "--move-timeout", "5 "},
                                          {"--demo", "visca", "--move-timeout", "1e3"},
                                          {"--demo", "visca", "--move-timeout", "+5"},
                                          {"--demo", "visca", "--move-timeout", "0x10"},
                                          {"--demo", "visca", "--move-timeout", "1."},
                                          {"--demo", "visca", "--move-timeout", ".5"},
                                          {"--demo", "visca", "--move-timeout", "inf"},
                                          {"--demo", "visca", "--move-timeout", "86401"},
                                          {"--demo", "visca", "--allow", "camera.local"},
                                          {"--demo", "visca", "--allow", "10.0.0.0/33"},
                                          {"--demo", "visca", "--allow"},
                                          {"--demo", "visca", "--frobnicate"}}) {
        CliChild cli(args);
        // Status 2 marks a usage error, as against 1 for a failure at run time such as an address
        // in use.
        EXPECT_EQ(cli.wait(), 2) << args.back();
        EXPECT_THAT(cli.restOfStderr(), HasSubstr("usage: quarvel-cli [OPTIONS] visca")) << args.back();
    }
}

TEST(CliVisca, OnlyAllowedHostsAreAnsweredAndLoopbackNeedsNoWarning) {
    CliChild cli({"--demo", "visca", "--udp", "127.0.0.1:0", "--tcp", "127.0.0.1:0", "--allow", "127.0.0.2",
                  "--allow", "::1"});
    auto first = cli.line();
    ASSERT_TRUE(first);
    auto at = first->find("udp 127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << *first;
    const uint16_t port = static_cast<uint16_t>(std::stoul(first->substr(at + 14)));
    ViscaClient stranger(ViscaClient::RawUdp, port, "127.0.0.1");
    stranger.send(hex("81 09 04 00 FF"));
    // Waiting for this line shows that the stranger's packet has been handled, so the later check
    // for silence isn't merely too early.
    auto told = cli.line();
    ASSERT_TRUE(told);
    EXPECT_THAT(*told, HasSubstr("refused: not an allowed address"));
    ViscaClient allowed(ViscaClient::RawUdp, port, "127.0.0.2");
    EXPECT_THAT(allowed.exchange("81 09 04 00 FF"), ::testing::ElementsAre("90 50 02 FF"));
    EXPECT_FALSE(stranger.receive(100ms));
    EXPECT_EQ(cli.signalAndWait(SIGTERM), 0);
    EXPECT_THAT(cli.restOfStderr(), ::testing::Not(HasSubstr("warning")));
}

TEST(CliVisca, AnAddressInUseIsAFailure) {
    CliChild a({"--demo", "visca", "--udp", "127.0.0.1:0", "--tcp", "127.0.0.1:0"});
    auto first = a.line();
    ASSERT_TRUE(first);
    auto at = first->find("tcp 127.0.0.1:");
    ASSERT_NE(at, std::string::npos);
    const std::string taken = first->substr(at + 4, first->find(';', at) - at - 4);
    // The first child must still be running here, as it is what holds the address.
    CliChild b({"--demo", "visca", "--tcp", taken});
    EXPECT_EQ(b.wait(), 1);
    EXPECT_THAT(b.restOfStderr(), HasSubstr("Cannot listen on tcp " + taken));
    EXPECT_EQ(a.signalAndWait(SIGTERM), 0);
}

// A bridge's configuration file (the service's), in the test's folder.
std::string configFile(const std::string& name, const std::string& text) {
    // The process id keeps test processes running at the same time from overwriting each other's
    // files.
    const std::string path = ::testing::TempDir() + "visca_" + std::to_string(getpid()) + "_" + name + ".conf";
    // The temporary stream closes at the end of this statement, so the text is on file before a
    // child opens it.
    std::ofstream(path) << text;
    return path;
}

TEST(CliVisca, AConfigurationFileGivesTheAddressesAndWhoMaySteerAndAnOptionReplacesItsKey) {
    const std::string file = configFile("studio", "# the studio's camera\nudp = 127.0.0.1:0\ntcp=127.0.0.1:0\n"
                                                  "allow=127.0.0.2\nmove-timeout=2\n");
    for (bool replaced : {false, true}) {
        std::vector<std::string> args{"--demo", "visca", "--config", file};
        if (replaced) args.insert(args.end(), {"--allow", "127.0.0.1"});
        CliChild cli(args);
        auto first = cli.line();
        ASSERT_TRUE(first);
        const auto at = first->find("udp 127.0.0.1:");
        ASSERT_NE(at, std::string::npos) << *first;
        EXPECT_NE(first->find(", tcp 127.0.0.1:"), std::string::npos) << *first;
        ViscaClient c(ViscaClient::RawUdp, static_cast<uint16_t>(std::stoul(first->substr(at + 14))), "127.0.0.1");
        if (replaced) {
            EXPECT_THAT(c.exchange("81 09 04 00 FF"), ::testing::ElementsAre("90 50 02 FF"));
        } else {
            c.send(hex("81 09 04 00 FF"));
            auto told = cli.line();
            ASSERT_TRUE(told);
            EXPECT_THAT(*told, HasSubstr("refused: not an allowed address"));
        }
        EXPECT_EQ(cli.signalAndWait(SIGTERM), 0);
    }
    std::filesystem::remove(file);
}

TEST(CliVisca, AConfigurationFileThatCannotBeUsedIsRefused) {
    const struct {
        const char* name;
        const char* text;
        std::vector<std::string> more;
        int status;
        // Part of the message expected on standard error. Where it holds ".conf:2:", the number is
        // the line of the file at fault, counted from 1.
        const char* said;
    } cases[] = {
        {"address", "tcp=127.0.0.1:0\nudp=nowhere:x\n", {}, 2, ".conf:2: \"nowhere:x\" has no port"},
        {"allow", "allow=10.0.0.0/33\n", {}, 2, ".conf:1: allow: "},
        {"timeout", "move-timeout=soon\n", {}, 2, ".conf:1: move-timeout takes seconds from 0 (never) to 86400."},
        {"key", "port=52381\n", {}, 2, ".conf:1: unknown key \"port\""},
        {"serve", "mode=serve\n", {"--udp", "127.0.0.1:0"}, 2, "hands the camera to serve (mode=serve)"},
    };
    for (const auto& c : cases) {
        const std::string file = configFile(c.name, c.text);
        // The joined form with an equals sign; the test above passes the path as a separate
        // argument, so both spellings are exercised.
        std::vector<std::string> args{"--demo", "visca", "--config=" + file};
        args.insert(args.end(), c.more.begin(), c.more.end());
        CliChild cli(args);
        EXPECT_EQ(cli.wait(), c.status) << c.name;
        EXPECT_THAT(cli.restOfStderr(), HasSubstr(c.said)) << c.name;
        std::filesystem::remove(file);
    }
    // A file that can't be opened gives status 1, unlike the 2 for a file whose contents are
    // wrong.
    CliChild missing({"--demo", "visca", "--config", ::testing::TempDir() + "no-such.conf"});
    EXPECT_EQ(missing.wait(), 1);
    EXPECT_THAT(missing.restOfStderr(), HasSubstr("no-such.conf: No such file or directory"));
}

}  // namespace
}  // namespace quarvel::testing
