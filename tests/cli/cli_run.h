// Runs quarvel-cli (QUARVEL_CLI_PATH) in a child process and collects its
// output and exit status; a child can also be watched while it runs and sent
// a signal.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace quarvel::cli {

struct Result {
    int status;  // the exit status; 128 + N when killed by signal N
    std::string out, err;
};

// `args` as a shell sees them; `env` assignments ("A=1 B=2") before the program.
inline Result runCli(const std::string& args, const std::string& env = "") {
    // Tests run in parallel processes: each its own file.
    static int serial = 0;
    std::string errFile = ::testing::TempDir() + "cli_stderr_" + std::to_string(getpid()) + "_" +
                          std::to_string(++serial) + ".txt";
    std::string cmd = env + " " + std::string(QUARVEL_CLI_PATH) + " " + args + " 2>" + errFile + " </dev/null";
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

// Everything a descriptor gives until its writers are gone: the end of a
// pipe, or EIO from a terminal's master once no one holds its other side.
// A terminal hands on what was written in pieces, so one read() may return
// only the first of them.
inline std::string readToEnd(int fd) {
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR);)
        if (n > 0) out.append(buf, static_cast<size_t>(n));
    return out;
}

// The --json document of a run: exactly one, of the one shape, its keys in
// the documented order.
inline nlohmann::json document(const Result& r) {
    EXPECT_FALSE(r.out.empty()) << "no document; stderr:\n" << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    auto ordered = nlohmann::ordered_json::parse(r.out, nullptr, false);
    EXPECT_FALSE(ordered.is_discarded()) << "not JSON: " << r.out;
    if (ordered.is_discarded()) return nlohmann::json::object();
    std::vector<std::string> keys;
    for (auto& [k, v] : ordered.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"command", "ok", "exit", "code", "error", "result"})) << r.out;
    nlohmann::json d = nlohmann::json::parse(r.out);
    EXPECT_TRUE(d["command"].is_string());
    EXPECT_EQ(d["exit"], r.status);
    EXPECT_EQ(d["ok"], r.status == 0);
    EXPECT_TRUE(d["code"].is_null() || d["code"].is_number_integer());
    EXPECT_EQ(d["error"].is_null(), r.status == 0) << r.out;
    EXPECT_TRUE(d["result"].is_object());
    return d;
}

// quarvel-cli running in a child process, watched as it writes. With
// `input` its standard input is a pipe that send() writes to (else
// /dev/null).
class Child {
public:
    Child(const std::vector<std::string>& args, const std::vector<std::string>& env = {}, bool input = false) {
        int out[2], err[2], in[2] = {-1, -1};
        if (pipe(out) != 0 || pipe(err) != 0 || (input && pipe2(in, O_CLOEXEC) != 0)) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            dup2(err[1], 2);
            dup2(input ? in[0] : open("/dev/null", O_RDONLY), 0);
            for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> argv{const_cast<char*>(QUARVEL_CLI_PATH)};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(QUARVEL_CLI_PATH, argv.data());
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        outFd_ = out[0];
        errFd_ = err[0];
        if (input) close(in[0]);
        inFd_ = in[1];
    }
    ~Child() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (outFd_ >= 0) close(outFd_);
        if (errFd_ >= 0) close(errFd_);
        if (inFd_ >= 0) close(inFd_);
    }

    // Writes to the child's standard input (a Child made with `input`).
    void send(const std::string& text) { EXPECT_EQ(write(inFd_, text.data(), text.size()), ssize_t(text.size())); }

    // Reads until standard error (output) holds `part`; false when it never
    // does within `limit`.
    bool waitForErr(const std::string& part, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        return waitFor(&Result::err, part, limit);
    }
    bool waitForOut(const std::string& part, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        return waitFor(&Result::out, part, limit);
    }
    const Result& sofar() const { return r_; }
    void signal(int sig) { kill(pid_, sig); }

    // Everything until the child ends, its status, and how long that took.
    Result finish(std::chrono::milliseconds* took = nullptr) {
        const auto start = std::chrono::steady_clock::now();
        while (readSome(30000)) {
        }
        int st = 0;
        waitpid(pid_, &st, 0);
        reaped_ = true;
        if (took) *took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        r_.status = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
        return r_;
    }

private:
    bool waitFor(std::string Result::*stream, const std::string& part, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while ((r_.*stream).find(part) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readSome(static_cast<int>(left.count()))) return false;
        }
        return true;
    }

    // One read from whichever pipe has data; false when both are closed or
    // nothing came within `timeoutMs`.
    bool readSome(int timeoutMs) {
        pollfd p[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
        if (outFd_ < 0 && errFd_ < 0) return false;
        if (poll(p, 2, timeoutMs) <= 0) return false;
        char buf[4096];
        bool any = false;
        for (int i = 0; i < 2; ++i) {
            if (!p[i].revents) continue;
            int& fd = i == 0 ? outFd_ : errFd_;
            ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? r_.out : r_.err).append(buf, static_cast<size_t>(n));
                any = true;
            } else {
                close(fd);
                fd = -1;
                any = true;
            }
        }
        return any;
    }

    pid_t pid_ = -1;
    int outFd_ = -1, errFd_ = -1, inFd_ = -1;
    bool reaped_ = false;
    Result r_{-1, {}, {}};
};

}  // namespace quarvel::cli
