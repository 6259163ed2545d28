// quarvel-cli's maintenance commands on the demo camera: the report, an
// upgrade after which the camera returns with the new version, the log
// archive, the serial number, packages, and clean failures on bad files.
#include <gmock/gmock.h>
#include <pty.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_run.h"

namespace quarvel::cli {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

class CliMaintenance : public ::testing::Test {
protected:
    void SetUp() override {
        // The demo camera resets at once and the host does not sit out the
        // fixed file waits: nothing here depends on them.
        setenv("QUARVEL_DEMO_QUICK", "1", 1);
        dir = ::testing::TempDir() + "cli_maint_" + std::to_string(getpid()) + "/";
        mkdir(dir.c_str(), 0755);
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    std::string file(const std::string& name, size_t size) {
        std::ofstream f(dir + name, std::ios::binary);
        for (size_t i = 0; i < size; ++i) f.put(static_cast<char>(i * 7 + (i >> 9)));
        return dir + name;
    }
    Result cli(const std::string& args) { return runCli("--demo " + args); }

    std::string dir;
};

const char* const kReportLines =
    "ZRN UVC Upgrade Version:1.02\n"
    "Device name:QUARVEL Pelo8 (demo)\n"
    "Soc Version:2.0.1\n"
    "P8.V9.1.7 20261201\n"
    "chip:0x3559a100, flash size:32M\n"
    "SN:DEMO0001\n"
    "vid:0x1209 pid:0x0001 bcd:0x0100\n"
    "usb speedmax:high-speed\n";

TEST_F(CliMaintenance, InfoPrintsTheReport) {
    auto r = cli("info");
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.out, EndsWith(kReportLines));
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 10);  // the report alone
    EXPECT_EQ(r.err, "");
    auto d = document(cli("--json info"));
    EXPECT_EQ(d["command"], "info");
    EXPECT_EQ(d["code"], 0);
    EXPECT_EQ(d["result"]["uniqueId"], "0x1420000012090001");
    EXPECT_THAT(d["result"]["device"]["report"].get<std::string>(), StartsWith("QUARVEL Webcam Console\n"));
    d["result"]["device"].erase("report");
    EXPECT_EQ(d["result"]["device"], nlohmann::json::parse(R"J({"upgradeVersion": "1.02", "deviceName":
        "QUARVEL Pelo8 (demo)", "socVersion": "2.0.1", "model": "P8", "software": ["V9.1.7", "20261201"],
        "chipId": 895066368, "flashSizeMiB": 32, "vendorId": 4617, "productId": 1, "bcdDevice": 256,
        "serial": "DEMO0001", "usbSpeed": "high-speed"})J"));
}

TEST_F(CliMaintenance, UpgradeWritesArchiveThenImageAndTheCameraReturnsWithTheNewVersion) {
    const std::string image = file("P8_V9.2.0.img", 20000);
    const std::string archive = file("settings.gz", 4000);
    // Standard output carries the new report alone.
    auto r = cli("upgrade " + image + " --config " + archive + " --yes");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, StartsWith("QUARVEL Webcam Console\n"));
    EXPECT_THAT(r.out, HasSubstr("\nP8.V9.2.0 20261201\n"));
    EXPECT_EQ(r.err, "");  // quiet: no protocol lines, and off a terminal no progress

    // --verbose: the protocol's lines on standard error, in order, every
    // progress line on a line of its own.
    r = cli("-v upgrade " + image + " --config " + archive + " --yes");
    EXPECT_EQ(r.status, 0) << r.err;
    const size_t cfg = r.err.find("send file:" + archive + "\n");
    const size_t img = r.err.find("send file:" + image + "\n");
    ASSERT_NE(cfg, std::string::npos) << r.err;
    ASSERT_NE(img, std::string::npos);
    EXPECT_LT(r.err.find("Config Upgrade ...\n"), cfg);
    EXPECT_LT(cfg, img);
    EXPECT_THAT(r.err, HasSubstr("\n  send file:100.0% , please wait\nsend file:" + image));
    EXPECT_THAT(r.err, HasSubstr("\n   flash write:40.0% , please wait \n"));
    EXPECT_THAT(r.err, HasSubstr("\nwaiting for the camera to come back\n"));
    EXPECT_THAT(r.err, Not(HasSubstr("\x1b")));
    EXPECT_THAT(r.out, Not(HasSubstr("send file:")));

    // --json: the document alone on standard output, the report before and after.
    auto d = document(cli("--json upgrade " + dir + "P8_V9.2.0.img --yes"));
    EXPECT_EQ(d["code"], 0);
    EXPECT_EQ(d["result"]["image"], image);
    EXPECT_EQ(d["result"]["config"], nullptr);
    EXPECT_EQ(d["result"]["before"]["software"][0], "V9.1.7");
    EXPECT_EQ(d["result"]["after"]["software"][0], "V9.2.0");
}

TEST_F(CliMaintenance, BadFilesFailCleanlyWithTheProtocolsLines) {
    const std::string good = file("P8_V9.2.0.img", 100);
    file("fw.IMG", 100);
    file("x_r12.img", 100);
    file("P8_all.pkg", 100);
    file("other.pkg", 100);
    file("notes.txt", 100);
    mkdir((dir + "P8_dir.img").c_str(), 0755);
    file("P8_empty.pkg", 0);
    mkdir((dir + "P8_dir.pkg").c_str(), 0755);
    mkfifo((dir + "P8_fifo.pkg").c_str(), 0644);
    const struct Case {
        std::string args;
        int status;
        std::vector<std::string> lines;  // in order, on standard output
        std::string sentence;
    } kCases[] = {
        {"upgrade " + dir + "fw.IMG --yes", 3, {"file type error\n", "MTD Upgrade Error!\n"}, "fw.IMG is not a .img file."},
        {"upgrade " + dir + "x_r12.img --yes", 3, {"device model error! FileName:x_r12, device model:P8\n"},
         "x_r12.img is not made for this camera's model P8."},
        {"upgrade " + dir + "P8_gone.img --yes", 1,
         {"fp error,path:" + dir + "P8_gone.img\n", "MTD_Upgrade SendFile error\n"}, "P8_gone.img cannot be opened: No such file or directory."},
        {"upgrade " + dir + "P8_dir.img --yes", 1, {"fp error,path:" + dir + "P8_dir.img\n"}, "P8_dir.img is not a regular file."},
        // A rejected archive stops the upgrade before the image is sent.
        {"upgrade " + good + " --config " + dir + "notes.txt --yes", 3,
         {"Config Upgrade ...\n", "file type error\n", "Config Upgrade Error!\n"}, "notes.txt is not a .gz file."},
        {"upgrade " + good + " --config " + dir + "none.gz --yes", 1, {"fp error,path:" + dir + "none.gz\n"},
         "none.gz cannot be opened"},
        // A refused name is told with its reason, as an upgrade's file is.
        {"package " + dir + "other.pkg", 3, {"device model error! FileName:other, device model:P8\n"},
         "The package " + dir + "other.pkg is not made for this camera's model P8."},
        {"package " + good, 3, {"file type error\n"}, "The package " + good + " is not a .pkg file."},
        // A package's file is checked as an upgrade's, before anything is sent.
        {"package " + dir + "P8_none.pkg", 1, {"fp error,path:" + dir + "P8_none.pkg\n"},
         "The package " + dir + "P8_none.pkg cannot be opened: No such file or directory."},
        {"package " + dir + "P8_empty.pkg", 1, {"file size error,path:" + dir + "P8_empty.pkg\n"},
         "The package " + dir + "P8_empty.pkg is empty."},
        {"package " + dir + "P8_dir.pkg", 1, {"fp error,path:" + dir + "P8_dir.pkg\n"},
         "The package " + dir + "P8_dir.pkg is not a regular file."},
        {"package " + dir + "P8_fifo.pkg", 1, {"fp error,path:" + dir + "P8_fifo.pkg\n"},
         "The package " + dir + "P8_fifo.pkg is not a regular file."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args);
        auto r = cli(c.args);
        EXPECT_EQ(r.status, c.status);
        // The protocol's lines of the failed command on standard error, then
        // the sentence; standard output stays empty.
        size_t at = 0;
        for (const auto& line : c.lines) {
            at = r.err.find(line, at);
            EXPECT_NE(at, std::string::npos) << line << "\nin:\n" << r.err;
        }
        EXPECT_EQ(r.out, "");
        EXPECT_THAT(r.err, Not(HasSubstr("send file:")));
        EXPECT_THAT(r.err, HasSubstr("\nquarvel-cli: "));
        EXPECT_THAT(r.err, HasSubstr(c.sentence));
        EXPECT_THAT(r.err.substr(r.err.find("quarvel-cli: ")), Not(HasSubstr("\n"+ c.lines.front())));
    }
    auto r = cli("package " + dir + "P8_all.pkg");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    r = cli("-v package " + dir + "P8_all.pkg");
    EXPECT_THAT(r.err, HasSubstr("send file:" + dir + "P8_all.pkg\n"));
    auto d = document(cli("--json package " + dir + "other.pkg"));
    EXPECT_EQ(d["exit"], 3);
    EXPECT_EQ(d["code"], 22);
    EXPECT_EQ(d["error"], "The package " + dir + "other.pkg is not made for this camera's model P8.");
    EXPECT_EQ(d["result"]["file"], dir + "other.pkg");
}

// Everything is checked before the first byte goes out; a dry run says what
// would be written and writes nothing.
TEST_F(CliMaintenance, DryRunChecksEverythingAndWritesNothing) {
    const std::string image = file("P8_V9.2.0.img", 20000);
    const std::string archive = file("settings.gz", 4000);
    auto r = cli("-v upgrade --dry-run " + image + " --config=" + archive);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "The upgrade would write, in this order:\n"
                     "  configuration archive " + archive + "  4000 bytes  MD5 b0fc35bcd7303ab97d239813c5b7f17c\n"
                     "  firmware image        " + image + "  20000 bytes  MD5 b5cf30bc61a6d4207e8e35f2e05eca76\n"
                     "Image: model P8, version 9.2.0.\n"
                     "Camera: QUARVEL Pelo8 (demo) (0x1420000012090001), model P8, flash 33554432 bytes (32 MiB).\n"
                     "Dry run: every check passed; nothing was written.\n");
    EXPECT_THAT(r.err, Not(HasSubstr("send file:")));  // nothing went out

    auto d = document(cli("--json upgrade --dry-run " + image));
    EXPECT_EQ(d["code"], 0);
    EXPECT_EQ(d["result"]["dryRun"], true);
    EXPECT_EQ(d["result"]["plan"], nlohmann::json::parse(R"J({"files": [{"kind": "image", "path": ")J" + image +
                                                          R"J(", "size": 20000, "md5": "b5cf30bc61a6d4207e8e35f2e05eca76"}],
        "imageModel": "P8", "imageVersion": "9.2.0", "cameraModel": "P8", "flashSize": 33554432})J"));
    EXPECT_EQ(d["result"].count("after"), 0u);

    // Refusals come from the same checks, before anything is written: an
    // image for another model does not let the archive go out first.
    const std::string other = file("P9_other_model.img", 100);
    r = cli("-v upgrade --dry-run " + other + " --config " + archive);
    EXPECT_EQ(r.status, 3);
    EXPECT_THAT(r.err, HasSubstr("P9_other_model.img is not made for this camera's model P8."));
    r = cli("-v upgrade " + other + " --config " + archive + " --yes");
    EXPECT_EQ(r.status, 3);
    EXPECT_THAT(r.err, Not(HasSubstr("send file:")));
    EXPECT_THAT(r.err, HasSubstr("device model error! FileName:P9_other_model, device model:P8\n"));
}

// The demo camera's misbehaviours from outside: the error paths as a user
// meets them.
TEST_F(CliMaintenance, DemoFaultsReachTheErrorPaths) {
    auto r = runCli("--demo list", "QUARVEL_DEMO_FAULTS=bad-crc,sometimes");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("\"sometimes\""));
    for (const char* token : {"stop-after=N", "bad-crc", "busy-forever", "error-after-packet=K",
                              "vanish-after-packet=K", "no-return"})
        EXPECT_THAT(r.err, HasSubstr(token));
    EXPECT_EQ(document(runCli("--json --demo list", "QUARVEL_DEMO_FAULTS=x"))["exit"], 2);
    // Without --demo the variable means nothing: no real camera gets faults.
    EXPECT_EQ(runCli("--backend sim list", "QUARVEL_DEMO_FAULTS=x").status, 0);

    // A camera that answers nothing: no listing reports success.
    r = runCli("--demo controls", "QUARVEL_DEMO_FAULTS=stop-after=0");
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("The camera did not answer the read of 33 controls"));
    r = runCli("--demo get brightness", "QUARVEL_DEMO_FAULTS=stop-after=0");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quarvel-cli: The camera did not answer the read of brightness.\n");
    // A move that never started is no lens left moving.
    r = runCli("--demo ptz left", "QUARVEL_DEMO_FAULTS=stop-after=0");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quarvel-cli: The camera refused the move.\n");
    r = runCli("--demo info", "QUARVEL_DEMO_FAULTS=bad-crc");
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("did not answer on its maintenance unit"));

    // The image sent whole, then the camera no longer answers while it
    // flashes: said as it is, not as an image never written. The request
    // that first reads the flash progress is found in a traced run.
    const std::string image = file("P8_V9.2.0.img", 20000);
    r = cli("--trace upgrade " + image + " --yes");
    ASSERT_EQ(r.status, 0) << r.err;
    size_t requests = 0, at = 0;
    for (size_t next; (next = r.err.find("trace: ", at)) != std::string::npos; at = next + 1) {
        if (r.err.compare(next, 41, "trace: rt=a1 rq=81 val=0700 idx=1700 len=") == 0) break;
        ++requests;
    }
    r = runCli("--demo upgrade " + image + " --yes",
               "QUARVEL_DEMO_QUICK=1 QUARVEL_DEMO_FAULTS=stop-after=" + std::to_string(requests));
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("quarvel-cli: The firmware image was sent, but the camera did not confirm the end of "
                                 "its flashing"));
    EXPECT_THAT(r.err, HasSubstr("Leave it connected and powered"));
    EXPECT_THAT(r.err, Not(HasSubstr("was not written")));
    auto d = document(runCli("--json --demo upgrade " + image + " --yes",
                             "QUARVEL_DEMO_QUICK=1 QUARVEL_DEMO_FAULTS=stop-after=" + std::to_string(requests)));
    EXPECT_EQ(d["result"]["flashUnconfirmed"], true);
    EXPECT_EQ(d["result"]["failedAt"], "image");
    EXPECT_EQ(d["result"]["configWritten"], false);
    EXPECT_EQ(d["code"], -1);

    // The archive written whole, then the image fails: the camera has the new
    // configuration with the old firmware, and is told so.
    const std::string archive = file("settings.gz", 5000);
    const std::string faults = "QUARVEL_DEMO_QUICK=1 QUARVEL_DEMO_FAULTS=error-after-packet=3";
    r = runCli("--demo upgrade " + image + " --config " + archive + " --yes", faults);
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("quarvel-cli: The configuration archive was written, but the firmware image was not "
                                 "written: the camera now has the new configuration with its old firmware. Keep it "
                                 "connected and run the upgrade again to write the image.\n"));
    d = document(runCli("--json --demo upgrade " + image + " --config " + archive + " --yes", faults));
    EXPECT_EQ(d["result"]["configWritten"], true);
    EXPECT_EQ(d["result"]["failedAt"], "image");
}

// The first bytes of the file after gunzip, or empty.
std::string gunzipHead(const std::string& path, size_t n) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return {};
    std::string out(n, '\0');
    int got = gzread(f, out.data(), static_cast<unsigned>(n));
    gzclose(f);
    out.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return out;
}

TEST_F(CliMaintenance, LogStoresTheCamerasArchive) {
    // The directory without its separator: the archive still lands inside.
    const std::string sub = dir + "logs";
    mkdir(sub.c_str(), 0755);
    auto r = cli("log " + sub);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string archive = sub + "/zrn_log.tar.gz";
    EXPECT_EQ(r.out, archive + "\n");
    const std::string tar = gunzipHead(archive, 512);
    ASSERT_EQ(tar.size(), 512u);
    EXPECT_EQ(tar.substr(257, 5), "ustar");  // a tar header, inside gzip
    auto d = document(cli("--json log " + sub + "/"));
    EXPECT_EQ(d["result"]["path"], archive);

    for (const std::string& bad : {dir + "missing", archive}) {
        r = cli("log " + bad);
        EXPECT_EQ(r.status, 1) << bad;
        EXPECT_EQ(r.err, "quarvel-cli: " + bad + " is no directory.\n");
    }

    // A file that cannot be made or put in place: the protocol's line, then
    // the reason.
    const std::string taken = dir + "taken";
    mkdir(taken.c_str(), 0755);
    mkdir((taken + "/zrn_log.tar.gz").c_str(), 0755);
    r = cli("log " + taken);
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, EndsWith("\nfp error,path:" + taken + "/zrn_log.tar.gz\n"
                                "quarvel-cli: The camera's log archive was not fetched: Is a directory.\n"));
    const std::string locked = dir + "locked";
    mkdir(locked.c_str(), 0555);
    // Root writes anywhere: the fetch runs as nobody then.
    const std::string as = getuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    r = runCli("--demo log " + locked, "QUARVEL_DEMO_QUICK=1 " + as);
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("quarvel-cli: The camera's log archive was not fetched: Permission denied.\n"));
}

TEST_F(CliMaintenance, SerialNumberIsWrittenWithinItsLimits) {
    const std::string longest(63, 'S');
    auto r = cli("serial " + longest);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "SN:" + longest + "\n");
    auto d = document(cli("--json serial QV-0042"));
    EXPECT_EQ(d["result"]["serial"], "QV-0042");
    r = cli("serial " + std::string(64, 'S'));
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, StartsWith("strlen error!\nquarvel-cli: The serial number was rejected"));
    r = cli("--json serial ''");
    EXPECT_EQ(r.status, 3);
    d = document(r);
    EXPECT_EQ(d["code"], 22);
    EXPECT_THAT(r.err, HasSubstr("SN strings error!\n"));

    // Only printable ASCII: no terminal escapes, no newline or tab, no bytes
    // that are not text; nothing of it reaches the terminal raw.
    // (as the shell's printf writes them: octal escapes)
    for (const char* bad : {"AB\\001\\033[31mC", "A\\nB", "A\\tB", "Gr\xc3\xbc\xc3\x9f", "Q\\377", "DEL\\177"}) {
        SCOPED_TRACE(bad);
        r = cli(std::string("serial \"$(printf '") + bad + "')\"");
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.out, "");
        EXPECT_THAT(r.err, StartsWith("SN strings error!\nquarvel-cli: The serial number was rejected"));
        EXPECT_THAT(r.err, Not(HasSubstr("\x1b")));
    }
    d = document(cli("--json serial \"$(printf 'Q\\377')\""));
    EXPECT_EQ(d["code"], 22);
}

// A file name that is not UTF-8 still makes a valid document.
TEST_F(CliMaintenance, NamesThatAreNotUtf8InTheDocument) {
    auto d = document(cli("--json upgrade \"$(printf '" + dir + "P8_\\377.img')\" --yes"));
    EXPECT_EQ(d["exit"], 1);
    EXPECT_EQ(d["result"]["image"], dir + "P8_\\xff.img");
    EXPECT_THAT(d["error"].get<std::string>(), HasSubstr("P8_\\xff.img cannot be opened"));
}

// A sentence is never cut, however long the name in it (nor in the middle
// of a character).
TEST_F(CliMaintenance, LongSentencesAreWhole) {
    std::string folder;
    for (int i = 0; i < 600; ++i) folder += "\xc3\xa9";  // é: one component of 1200 bytes
    const std::string image = dir + folder + "/P8_V9.2.0.img";
    const std::string sentence = "The firmware image " + image + " cannot be opened: File name too long.";
    auto r = cli("upgrade '" + image + "' --yes");
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("\nquarvel-cli: " + sentence + "\n"));
    auto d = document(cli("--json upgrade '" + image + "' --yes"));
    EXPECT_EQ(d["error"], sentence);
}

TEST_F(CliMaintenance, UsageAndHelp) {
    for (const char* args : {"upgrade", "upgrade a.img b.img", "upgrade a.img --force", "upgrade a.img --config",
                             "package", "log", "serial", "serial a b", "info now"}) {
        auto r = cli(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_THAT(r.err, HasSubstr("usage: quarvel-cli [OPTIONS] ")) << args;
    }
    for (const char* cmd : {"info", "upgrade", "package", "log", "serial"}) {
        auto r = runCli(std::string(cmd) + " --help");
        EXPECT_EQ(r.status, 0) << cmd;
        EXPECT_THAT(r.out, StartsWith(std::string("usage: quarvel-cli [OPTIONS] ") + cmd)) << cmd;
    }
}

// quarvel-cli on a terminal: `answer` typed at the prompt; what the terminal
// showed and the exit status.
Result onTerminal(const std::string& args, const std::string& answer) {
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", (std::string(QUARVEL_CLI_PATH) + " " + args).c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    Result r{-1, {}, {}};
    if (pid < 0) return r;
    if (!answer.empty() && write(master, answer.data(), answer.size()) < 0) return r;
    r.out = readToEnd(master);
    close(master);
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

TEST_F(CliMaintenance, OnATerminalItAsksFirstAndRedrawsOneProgressLine) {
    const std::string image = file("P8_V9.2.0.img", 20000);
    auto r = onTerminal("--demo upgrade " + image, "n\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.out, HasSubstr("MTD: " + image));
    EXPECT_THAT(r.out, HasSubstr("The upgrade was cancelled"));
    EXPECT_THAT(r.out, Not(HasSubstr("send file:")));

    r = onTerminal("--demo upgrade " + image, "y\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_THAT(r.out, HasSubstr("\r\x1b[K  send file:15.4% , please wait\r\x1b[K  send file:30.7% , please wait"));
    EXPECT_THAT(r.out, HasSubstr("\r\x1b[K   flash write:20.0% , please wait \r\x1b[K"));
    EXPECT_THAT(r.out, HasSubstr("\r\x1b[Kwaiting for the camera to come back"));
    EXPECT_THAT(r.out, HasSubstr("P8.V9.2.0 20261201"));
    // --yes: no question.
    r = onTerminal("--demo upgrade " + image + " --yes", "");
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.out, Not(HasSubstr("[y/N]")));
}

}  // namespace
}  // namespace quarvel::cli
