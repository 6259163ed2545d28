// Runs quarvel-cli (QUARVEL_CLI_PATH) in a child process and collects its
// output and exit status.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace quarvel::cli {

struct Result {
    int status;
    std::string out, err;
};

inline Result runCli(const std::string& args) {
    // Tests run in parallel processes: each its own file.
    static int serial = 0;
    std::string errFile = ::testing::TempDir() + "cli_stderr_" + std::to_string(getpid()) + "_" +
                          std::to_string(++serial) + ".txt";
    std::string cmd = std::string(QUARVEL_CLI_PATH) + " " + args + " 2>" + errFile;
    Result r;
    FILE* p = popen(cmd.c_str(), "r");
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream f(errFile);
    std::stringstream ss;
    ss << f.rdbuf();
    r.err = ss.str();
    std::remove(errFile.c_str());
    return r;
}

}  // namespace quarvel::cli
