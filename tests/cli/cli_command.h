// Runs one command of quarvel-cli's table in this process, on whatever bus
// the test has set: for cameras no backend offers (one that answers nothing,
// one whose node is locked).
#pragma once

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace quarvel::cli {

struct CommandRun {
    int status;
    std::string out, err;
};

inline CommandRun runCommand(Context& ctx, const std::string& name, std::vector<std::string> args) {
    const Command* cmd = findCommand(name);
    EXPECT_NE(cmd, nullptr) << name;
    if (!cmd || !cmd->declare) return {-1, {}, {}};
    CLI::App app(name);
    Runner runner = cmd->declare(app);
    std::reverse(args.begin(), args.end());  // CLI11 takes them last first
    app.parse(args);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    CommandRun r;
    r.status = runner(ctx);
    fflush(stdout);
    r.out = ::testing::internal::GetCapturedStdout();
    r.err = ::testing::internal::GetCapturedStderr();
    return r;
}

}  // namespace quarvel::cli
