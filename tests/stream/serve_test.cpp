// quarvel-cli serve on the demo camera, run through quarvel-cli as users run
// it (the helper from QUARVEL_EXEC_PATH): what ffprobe finds on both paths
// (the camera's own H.264, and MJPG or raw encoded once), clients sharing the
// stream, joining late and stalling, who may connect, and the end with the
// lens stopped. Every port is the system's choice.
#include <gmock/gmock.h>
#include <gst/gst.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "tests/cli/cli_run.h"
#include "tests/remote/visca_client.h"
#include "tests/stream/rtsp_clients.h"

namespace quarvel::stream {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using testing::RtspSession;
using testing::Viewer;
namespace fs = std::filesystem;

fs::path scratch(const std::string& name) {
    fs::path p = fs::path(::testing::TempDir()) / ("serve_" + std::to_string(getpid()) + "_" + name);
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

// quarvel-cli --demo serve in a child, on ports of the system's choice.
class Serve {
public:
    explicit Serve(std::vector<std::string> extra, std::vector<std::string> env = {},
                   const fs::path& config = scratch("config")) {
        std::vector<std::string> args{"--demo", "--trace", "serve", "--udp", "127.0.0.1:0", "--tcp", "127.0.0.1:0"};
        if (std::find(extra.begin(), extra.end(), "--rtsp") == extra.end()) extra.insert(extra.begin(), {"--rtsp", "127.0.0.1:0"});
        args.insert(args.end(), extra.begin(), extra.end());
        env.push_back(std::string("QUARVEL_EXEC_PATH=") + QUARVEL_EXEC_DIR);
        env.push_back("XDG_CONFIG_HOME=" + config.string());
        child_ = std::make_unique<cli::Child>(args, env);
    }
    // Waits for the server's first lines; false when it ended instead.
    bool ready() {
        if (!child_->waitForOut("Ctrl+C ends.\n", 30s)) return false;
        std::smatch m;
        const std::string out = child_->sofar().out;
        if (!std::regex_search(out, m, std::regex(R"(at (rtsp://127\.0\.0\.1:\d+)/DEMO0001, )"))) return false;
        base_ = m[1];
        if (std::regex_search(out, m, std::regex(R"(udp 127\.0\.0\.1:(\d+))"))) viscaPort_ = std::stoi(m[1]);
        return true;
    }
    std::string url(const std::string& path = "/camera") const { return base_ + path; }
    uint16_t viscaPort() const { return static_cast<uint16_t>(viscaPort_); }
    cli::Child& child() { return *child_; }
    cli::Result stop(int sig = SIGINT) {
        child_->signal(sig);
        return child_->finish();
    }

private:
    std::unique_ptr<cli::Child> child_;
    std::string base_;
    int viscaPort_ = 0;
};

struct Probe {
    int status = -1;
    nlohmann::json streams;
    std::string err;
};

// The rate is the one the H.264 stream declares (its sequence parameter
// set: -fpsprobesize 0), not ffprobe's guess from the first packets' times:
// those are aligned on each stream's first packet until the first sender
// report, then on the report's clock, and the jump between the two, as
// large as the streams' first packets are apart, makes the guess whatever
// the probe's few frames allow (90/1, 15000/1001).
Probe ffprobe(const std::string& url, const char* transport = "tcp") {
    const std::string errFile = ::testing::TempDir() + "ffprobe_" + std::to_string(getpid()) + ".txt";
    const std::string cmd = std::string("timeout 30 ffprobe -v error -fpsprobesize 0 -rtsp_transport ") + transport +
                            " -show_entries stream=codec_type,codec_name,width,height,r_frame_rate -of json '" + url +
                            "' 2>" + errFile;
    Probe p;
    std::string out;
    FILE* f = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    const int st = pclose(f);
    p.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream e(errFile);
    p.err.assign(std::istreambuf_iterator<char>(e), {});
    std::remove(errFile.c_str());
    const auto doc = nlohmann::json::parse(out, nullptr, false);
    if (!doc.is_discarded() && doc.contains("streams")) p.streams = doc["streams"];
    return p;
}

std::string describe(const nlohmann::json& s) {
    std::string out = s.value("codec_type", "") + " " + s.value("codec_name", "");
    if (s.value("codec_type", "") == "video")
        out += " " + std::to_string(s.value("width", 0)) + "x" + std::to_string(s.value("height", 0)) + " " +
               s.value("r_frame_rate", "");
    return out;
}

// Both ways to the picture report H.264 at the mode's size and rate, with
// the sound beside it, on both paths, over TCP and UDP.
TEST(Serve, FfprobeFindsTheModesPictureAndTheSound) {
    const struct {
        const char* modes;
        const char* size;
        const char* picture;
        const char* how;
    } cases[] = {
        {"", "640x480", "video h264 640x480 15/1", "the camera's own H.264 640x480 at 15 fps"},
        {"raw:320x240@15,mjpg:640x480@30", "320x240", "video h264 320x240 15/1", "H.264 encoded from BGRx 320x240"},
        {"raw:320x240@15,mjpg:640x480@30", "", "video h264 640x480 30/1", "H.264 encoded from MJPG 640x480 at 30 fps"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        std::vector<std::string> extra;
        if (*c.size) extra = {"--size", c.size};
        Serve serve(extra, *c.modes ? std::vector<std::string>{std::string("QUARVEL_DEMO_MODES=") + c.modes}
                                     : std::vector<std::string>{});
        ASSERT_TRUE(serve.ready()) << serve.child().sofar().out << serve.child().sofar().err;
        EXPECT_THAT(serve.child().sofar().out, HasSubstr(c.how));
        for (const auto& [path, transport] : {std::pair{"/camera", "tcp"}, {"/DEMO0001", "udp"}}) {
            const Probe p = ffprobe(serve.url(path), transport);
            ASSERT_EQ(p.status, 0) << path << " " << transport << ": " << p.err;
            std::vector<std::string> found;
            for (const auto& s : p.streams) found.push_back(describe(s));
            EXPECT_THAT(found, ::testing::UnorderedElementsAre(c.picture, "audio aac")) << path << " " << transport;
        }
        const cli::Result end = serve.stop();
        EXPECT_EQ(end.status, 0) << end.err;
    }
}

// Clients share the one stream: two at once, one leaving while the other
// goes on, one joining late that has its picture within two seconds of the
// stream (a key frame is asked for when it starts), counted in the pictures
// the other client decodes meanwhile (30 at 15 a second), not on the wall
// clock of a machine that may be loaded.
TEST(Serve, ClientsComeAndGoAndALateOneHasItsPictureAtOnce) {
    Serve serve({"--verbose"}, {"QUARVEL_DEMO_MODES=raw:640x480@15"});
    ASSERT_TRUE(serve.ready()) << serve.child().sofar().err;
    auto first = std::make_unique<Viewer>(serve.url("/camera"));
    auto second = std::make_unique<Viewer>(serve.url("/DEMO0001"), "udp");
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(first->frame()) << i;
        ASSERT_TRUE(second->frame()) << i;
    }
    first.reset();
    ASSERT_TRUE(serve.child().waitForOut("client gone: rtsp 127.0.0.1:"));
    for (int i = 0; i < 15; ++i) ASSERT_TRUE(second->frame()) << "after the first left, " << i;
    {
        const int before = second->decoded();
        Viewer late(serve.url("/camera"));
        ASSERT_TRUE(late.frame());
        EXPECT_LT(second->decoded() - before, 30);
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(second->frame());
    }
    second.reset();
    // One stream all along; the last client gone ends it (and its encoder),
    // not the bridge.
    const std::string out = serve.child().sofar().out;
    EXPECT_EQ(out.find("stream started"), out.rfind("stream started")) << out;
    ASSERT_TRUE(serve.child().waitForOut("stream ended: its last client is gone, the encoder stopped")) << out;
    testing::ViscaClient c(testing::ViscaClient::Header, serve.viscaPort());
    EXPECT_THAT(c.exchange("81 09 04 00 FF"), ::testing::ElementsAre("90 50 02 FF"));  // power inquiry
    EXPECT_EQ(serve.stop().status, 0);
}

// A client that stops reading (RTSP over TCP) fills its connection; the
// other client and the camera go on. Shown by counting, whatever the
// machine's load: while the stalled client reads nothing (what it has unread
// stays as it was), the other one keeps decoding pictures, three seconds'
// worth of the camera's 15 a second (a limit on each is only how long a
// failing run waits).
TEST(Serve, AStalledClientSlowsNoOne) {
    Serve serve({"--size", "640x480"});
    ASSERT_TRUE(serve.ready()) << serve.child().sofar().err;
    Viewer watching(serve.url("/camera"));
    if (!watching.frame(30s)) {
        const cli::Result r = serve.stop();
        FAIL() << r.out << "\n---\n" << r.err.substr(0, 3000);
    }
    // It plays the picture over RTSP/TCP, then never reads again.
    RtspSession stalled(serve.url("/camera"), 1024);
    ASSERT_TRUE(stalled.ok() && stalled.setup(0, RtspSession::Over::Tcp) && stalled.play());
    // Its receive buffer fills: from then on the server cannot send to it.
    for (int i = 0; stalled.unread() < 512; ++i) {
        ASSERT_TRUE(watching.frame(30s)) << "the picture stopped while the stalled client filled up";
        ASSERT_LT(i, 300) << "the stalled client never received anything";
    }
    for (int i = 0; i < 45; ++i) ASSERT_TRUE(watching.frame(30s)) << "picture " << i << " after the stall";
    EXPECT_EQ(serve.stop().status, 0);
}

// SIGINT ends the server and the bridge; a lens that a controller set moving
// is stopped on the way out.
TEST(Serve, AnInterruptEndsItWithTheLensStopped) {
    Serve serve({"--move-timeout", "0"});
    ASSERT_TRUE(serve.ready()) << serve.child().sofar().err;
    ASSERT_NE(serve.viscaPort(), 0);
    Viewer watching(serve.url());
    ASSERT_TRUE(watching.frame());
    testing::ViscaClient c(testing::ViscaClient::Header, serve.viscaPort());
    EXPECT_THAT(c.exchange("81 01 06 01 18 14 01 03 FF"), ::testing::ElementsAre("90 41 FF", "90 51 FF"));
    ASSERT_TRUE(serve.child().waitForOut("controller connected: udp 127.0.0.1:"));
    const cli::Result end = serve.stop(SIGINT);
    EXPECT_EQ(end.status, 0) << end.err;
    EXPECT_THAT(end.out, HasSubstr("Serving stopped.\n"));
    const auto drive = end.err.find("val=0e00 idx=0f00 len=4 data=ff080008");
    ASSERT_NE(drive, std::string::npos) << end.err;
    EXPECT_NE(end.err.find("val=0e00 idx=0f00 len=4 data=00040004", drive), std::string::npos) << end.err;
}

// The camera's service configuration for serve (--config FILE), written by
// the test: `text` and the file's mode bits.
fs::path serviceFile(const std::string& name, const std::string& text, fs::perms perms = fs::perms::owner_read |
                                                                                           fs::perms::owner_write) {
    const fs::path file = scratch(name) / "DEMO0001.conf";
    std::ofstream(file) << text;
    fs::permissions(file, perms);
    return file;
}

// A user and password from the camera's service configuration: clients
// without them are refused (401), the password is never printed, not even
// with --verbose; a key the command line gives replaces the file's (here
// rtsp, whose port 1 this test could not have).
TEST(Serve, WhoMayWatch) {
    const fs::path file = serviceFile("auth", "# the studio's camera\nmode=serve\nrtsp=127.0.0.1:1\nrtsp-user=studio\n"
                                              "rtsp-password=s3cret pass\nsize=640x480\n");
    Serve serve({"--config=" + file.string(), "--verbose"});
    ASSERT_TRUE(serve.ready()) << serve.child().sofar().err;
    EXPECT_THAT(serve.child().sofar().out, HasSubstr("the camera's own H.264 640x480"));
    EXPECT_THAT(serve.child().sofar().out, HasSubstr("for its user and password"));
    const Probe refused = ffprobe(serve.url());
    EXPECT_NE(refused.status, 0);
    EXPECT_THAT(refused.err, HasSubstr("401"));
    const Probe p = ffprobe("rtsp://studio:s3cret%20pass@" + serve.url().substr(7));
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(p.streams.size(), 2u);
    const cli::Result end = serve.stop();
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(end.out.find("s3cret"), std::string::npos);
    EXPECT_EQ(end.err.find("s3cret"), std::string::npos);
}

// The service's hand-over: the bridge's service runs visca --config FILE,
// and a file of mode=serve hands the camera to serve with the same file: the
// RTSP server at the file's address,
// for the file's user, and the VISCA bridge from the same file.
TEST(Serve, TheServiceHandsTheCameraToServe) {
    const fs::path file = serviceFile("handover", "mode=serve\nrtsp=127.0.0.1:0\nudp=127.0.0.1:0\ntcp=127.0.0.1:0\n"
                                                  "rtsp-user=studio\nrtsp-password=s3cret\nsize=640x480\n");
    cli::Child visca({"--demo", "visca", "--config=" + file.string()},
                     {std::string("QUARVEL_EXEC_PATH=") + QUARVEL_EXEC_DIR, "XDG_CONFIG_HOME=" + scratch("home").string()});
    ASSERT_TRUE(visca.waitForOut("Ctrl+C ends.\n", 30s)) << visca.sofar().out << visca.sofar().err;
    const std::string out = visca.sofar().out;
    // The file's address: a port of the system's choice, not serve's 8554.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(at rtsp://(127\.0\.0\.1:(\d+))/DEMO0001, )"))) << out;
    const std::string rtsp = m[1];
    EXPECT_NE(m[2], "8554");
    ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(udp 127\.0\.0\.1:(\d+))"))) << out;
    const Probe refused = ffprobe("rtsp://" + rtsp + "/camera");
    EXPECT_THAT(refused.err, HasSubstr("401"));
    const Probe p = ffprobe("rtsp://studio:s3cret@" + rtsp + "/DEMO0001");
    EXPECT_EQ(p.status, 0) << p.err;
    std::vector<std::string> found;
    for (const auto& s : p.streams) found.push_back(describe(s));
    EXPECT_THAT(found, ::testing::UnorderedElementsAre("video h264 640x480 15/1", "audio aac"));
    testing::ViscaClient c(testing::ViscaClient::Header, static_cast<uint16_t>(std::stoi(m[1])));
    EXPECT_THAT(c.exchange("81 09 04 00 FF"), ::testing::ElementsAre("90 50 02 FF"));
    visca.signal(SIGINT);
    const cli::Result end = visca.finish();
    EXPECT_EQ(end.status, 0) << end.err;
    EXPECT_EQ(end.err.find("s3cret"), std::string::npos);
}

// What serve refuses in its configuration, each with the file and line, and
// the password never among the words.
TEST(Serve, AConfigurationItCannotUseIsRefused) {
    const auto all = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
    const auto mine = fs::perms::owner_read | fs::perms::owner_write;
    const struct {
        const char* command;
        std::string text;
        fs::perms perms;
        int status;
        const char* said;  // after "FILE"
    } cases[] = {
        {"serve", "rtsp=0.0.0.0:8554\n", mine, 2,
         ":1: rtsp is a key of serve: set mode=serve to serve the camera's picture and sound."},
        {"visca", "mode=visca\nudp=127.0.0.1:0\nrtsp-password=s3cret\n", mine, 2,
         ":3: rtsp-password is a key of serve: set mode=serve to serve the camera's picture and sound."},
        {"serve", "mode=serve\nsize=big\n", mine, 2, ":2: size takes WIDTHxHEIGHT, e.g. 1280x720 (not \"big\")."},
        {"serve", "mode=serve\nrate=fast\n", mine, 2, ":2: rate takes frames a second, e.g. 30 or 29.97 (not \"fast\")."},
        {"serve", "mode=serve\nrtsp=nowhere:port\n", mine, 2, ":2: rtsp: "},
        {"serve", "mode=serve\nudp=127.0.0.1:99999\n", mine, 2, ":2: "},
        {"serve", "mode=serve\nmove-timeout=-1\n", mine, 2, ":2: move-timeout takes seconds from 0 (never) to 86400."},
        {"serve", "mode=serve\nrtsp-user=studio\n", mine, 2, " gives rtsp-user without rtsp-password: give both or neither."},
        {"serve", "mode=serve\nrtsp-password=s3cret\nrtsp-password=s3cret\n", mine, 2,
         ":3: rtsp-password is given twice (first on line 2)."},
        {"serve", "mode=serve\nrtsp-user=studio\nrtsp-password=s3cret\n", all, 1,
         " holds the RTSP password and others may read it: make it yours alone (chmod 600 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const fs::path file = serviceFile("refused", c.text, c.perms);
        cli::Child run({"--demo", c.command, "--config=" + file.string()},
                       {std::string("QUARVEL_EXEC_PATH=") + QUARVEL_EXEC_DIR});
        const cli::Result end = run.finish();
        EXPECT_EQ(end.status, c.status);
        EXPECT_THAT(end.err, HasSubstr(file.string() + c.said));
        EXPECT_EQ(end.err.find("s3cret"), std::string::npos) << end.err;
    }
    // No such file.
    cli::Child missing({"--demo", "serve", "--config=/nonexistent/DEMO0001.conf"},
                       {std::string("QUARVEL_EXEC_PATH=") + QUARVEL_EXEC_DIR});
    const cli::Result end = missing.finish();
    EXPECT_EQ(end.status, 1);
    EXPECT_THAT(end.err, HasSubstr("/nonexistent/DEMO0001.conf"));
}

// One --allow list for both servers: a peer outside it (127.0.0.2) has no
// RTSP session and no VISCA answer, each turned away with a line; one in it
// watches and steers.
TEST(Serve, TheAllowListKeepsOutsidersFromBothServers) {
    Serve serve({"--size", "640x480", "--allow", "127.0.0.1", "--allow", "::1"});
    ASSERT_TRUE(serve.ready()) << serve.child().sofar().err;
    RtspSession outsider(serve.url(), 0, "127.0.0.2");
    EXPECT_FALSE(outsider.ok());
    EXPECT_TRUE(serve.child().waitForOut("client turned away: rtsp 127.0.0.2:"));
    {
        testing::ViscaClient c(testing::ViscaClient::Header, serve.viscaPort(), "127.0.0.2");
        c.send(testing::hex("81 09 04 00 FF"));
        EXPECT_FALSE(c.receiveRaw(1s));
        EXPECT_TRUE(serve.child().waitForOut("refused: not an allowed address (nothing is answered to 127.0.0.2)"));
    }
    EXPECT_EQ(ffprobe(serve.url()).status, 0);
    testing::ViscaClient c(testing::ViscaClient::Header, serve.viscaPort());
    EXPECT_THAT(c.exchange("81 09 04 00 FF"), ::testing::ElementsAre("90 50 02 FF"));
    EXPECT_EQ(serve.stop().status, 0);
}

// Listening beyond this machine without --allow is said, for the RTSP
// address as for the bridge's.
TEST(Serve, ListeningBeyondThisMachineWithoutAllowIsSaid) {
    const struct {
        std::vector<std::string> args;
        bool said;
    } cases[] = {
        {{"--rtsp", "0.0.0.0:0"}, true},
        {{"--rtsp", "0.0.0.0:0", "--allow", "192.0.2.0/24"}, false},
        {{"--rtsp", "127.0.0.1:0"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        Serve serve(c.args);
        ASSERT_TRUE(serve.child().waitForOut("Ctrl+C ends.\n", 30s)) << serve.child().sofar().err;
        const cli::Result end = serve.stop();
        EXPECT_EQ(end.status, 0) << end.err;
        if (c.said)
            EXPECT_THAT(end.err, ::testing::ContainsRegex("warning: the RTSP server listens on 0\\.0\\.0\\.0:[1-9][0-9]*: any "
                                                          "host on that network can watch the camera \\(limit it with "
                                                          "--allow ADDR\\[/PREFIX\\]\\)\\."));
        else
            EXPECT_THAT(end.err, ::testing::Not(HasSubstr("can watch the camera")));
        EXPECT_THAT(end.err, ::testing::Not(HasSubstr("can steer the camera")));
    }
}

TEST(Serve, UsageErrorsAndModesTheCameraLacks) {
    const struct {
        std::vector<std::string> args;
        int status;
        const char* said;
    } cases[] = {
        {{"--size", "800x600"}, 2, "The camera has no such mode; it offers BGRx 640x480 at 15 fps, H.264 640x480"},
        {{"--rate", "60"}, 2, "The camera has no such mode"},
        {{"--size", "big"}, 2, "--size takes WIDTHxHEIGHT"},
        {{"--rate", "fast"}, 2, "--rate takes frames a second"},
        {{"--rtsp", "nowhere:port"}, 2, "--rtsp:"},
        {{"--allow", "everyone"}, 2, "--allow: \"everyone\""},
        {{"extra"}, 2, "serve takes no arguments"},
    };
    for (const auto& c : cases) {
        Serve serve(c.args);
        const cli::Result end = serve.child().finish();
        EXPECT_EQ(end.status, c.status) << c.args.front();
        EXPECT_THAT(end.err, HasSubstr(c.said)) << c.args.front();
    }
    Serve bad({}, {"QUARVEL_DEMO_MODES=yuv:1x1@1"});
    EXPECT_EQ(bad.child().finish().status, 2);
}

// An address another program holds is said plainly.
TEST(Serve, AnAddressInUseIsAFailure) {
    Serve first({"--size", "640x480"});
    ASSERT_TRUE(first.ready());
    const std::string hostPort = first.url().substr(7, first.url().find("/camera") - 7);
    cli::Child second({"--demo", "serve", "--rtsp", hostPort, "--udp", "127.0.0.1:0", "--tcp", "127.0.0.1:0"},
                      {std::string("QUARVEL_EXEC_PATH=") + QUARVEL_EXEC_DIR});
    const cli::Result end = second.finish();
    EXPECT_EQ(end.status, 1);
    EXPECT_THAT(end.err, HasSubstr("Cannot serve RTSP on " + hostPort + ": "));
    // The address once: GLib's own "Error binding to address ..." would name it again.
    EXPECT_EQ(end.err.find(hostPort), end.err.rfind(hostPort)) << end.err;
    EXPECT_EQ(first.stop().status, 0);
}

}  // namespace
}  // namespace quarvel::stream
