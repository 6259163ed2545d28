// quarvel-cli and its helper programs (serve, gamepad), as git runs its
// subcommands: the helper gets the arguments exactly as given, from
// QUARVEL_EXEC_PATH; without it the command names the package to install;
// the help works either way.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "cli_run.h"

namespace quarvel::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace fs = std::filesystem;

// A folder with a stand-in helper that prints its arguments one a line.
struct HelperFolder {
    fs::path dir = fs::path(::testing::TempDir()) / ("helpers_" + std::to_string(getpid()));
    explicit HelperFolder(const char* program) {
        fs::create_directories(dir);
        const fs::path p = dir / program;
        std::ofstream(p) << "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '[%s]\\n' \"$a\"; done\nexit 7\n";
        fs::permissions(p, fs::perms::owner_all);
    }
    ~HelperFolder() { fs::remove_all(dir); }
};

TEST(CliHelpers, TheHelperGetsTheArgumentsAsGiven) {
    HelperFolder helpers("quarvel-cli-gamepad");
    const std::string env = "QUARVEL_EXEC_PATH=" + helpers.dir.string();
    // Options before and after the command, a value with a space, `--`.
    Result r = runCli("--demo -d 0 gamepad --deadzone 5 'two words' -- --json", env);
    EXPECT_EQ(r.status, 7);  // the helper's own
    EXPECT_EQ(r.out, "[" + (helpers.dir / "quarvel-cli-gamepad").string() +
                         "]\n[--demo]\n[-d]\n[0]\n[gamepad]\n[--deadzone]\n[5]\n[two words]\n[--]\n[--json]\n");
    EXPECT_EQ(r.err, "");
}

TEST(CliHelpers, WithoutTheHelperTheCommandNamesItsPackage) {
    const std::string env = "QUARVEL_EXEC_PATH=" + ::testing::TempDir() + "no-helpers-here";
    for (const auto& [command, package] : {std::pair{"serve", "quarvel-serve"}, {"gamepad", "quarvel-gamepad"}}) {
        Result r = runCli(std::string("--demo ") + command + " --rtsp 127.0.0.1:0", env);
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string("quarvel-cli: The ") + command + " command comes with the package " + package +
                             ", which is not installed (sudo apt install " + package + ").\n");
        r = runCli(std::string("--json ") + command, env);
        const auto doc = document(r);
        EXPECT_EQ(doc["command"], command);
        EXPECT_EQ(doc["exit"], 1);
        EXPECT_THAT(doc["error"].get<std::string>(), HasSubstr(package));
    }
}

TEST(CliHelpers, TheirHelpComesFromTheTable) {
    const std::string env = "QUARVEL_EXEC_PATH=" + ::testing::TempDir() + "no-helpers-here";
    const struct {
        const char* args;
        const char* usage;
    } cases[] = {
        {"help serve", "usage: quarvel-cli [OPTIONS] serve [--device D] [--rtsp ADDR:PORT]"},
        {"serve --help", "usage: quarvel-cli [OPTIONS] serve [--device D] [--rtsp ADDR:PORT]"},
        {"help gamepad", "usage: quarvel-cli [OPTIONS] gamepad [--device D] [--deadzone PCT]\n"},
        {"gamepad -h", "usage: quarvel-cli [OPTIONS] gamepad [--device D] [--deadzone PCT]\n"},
    };
    for (const auto& c : cases) {
        Result r = runCli(c.args, env);
        EXPECT_EQ(r.status, 0) << c.args << r.err;
        EXPECT_THAT(r.out, StartsWith(c.usage)) << c.args;
    }
    EXPECT_THAT(runCli("help gamepad", env).out, HasSubstr("one line per pad connected or gone"));
    EXPECT_THAT(runCli("help serve", env).out, HasSubstr("package quarvel-serve"));
    // The command list names them with their packages.
    const Result top = runCli("--help", env);
    EXPECT_THAT(top.out, HasSubstr("\n  serve      Serves the picture and sound over RTSP (package quarvel-serve).\n"));
    EXPECT_THAT(top.out, HasSubstr("\n  gamepad    Steers the lens with a game controller (package quarvel-gamepad).\n"));
}

}  // namespace
}  // namespace quarvel::cli
