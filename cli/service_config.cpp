/*
 * Turns a configuration file into settings in two steps, and builds the command line for a file
 * that belongs to serve. readConfigFile splits the text into key, value and line number without
 * knowing any key; bridgeConfigOf takes those entries, checks the keys and sorts them into a
 * BridgeConfig. Both stop at the first fault and report it behind the same file and line prefix.
 * Apart from mode, values are passed on as text, checked only for being empty.
 */
#include "cli/service_config.h"

#include <string_view>

#include "profiles/files.h"

namespace quarvel::cli {

namespace {

constexpr size_t kMaxConfigBytes = 64u << 10;

// The result is a view into the caller's text, not a copy, so it must not outlive that text.
// Counting '\r' as blank lets files with CRLF line ends work: "rate=30\r" yields the value "30".
std::string_view trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::string at(const std::string& file, int line) { return file + ":" + std::to_string(line) + ": "; }

// A sentence about a line of the file, after "FILE:LINE: ".
Message at(const std::string& file, int line, const Message& m) {
    Message out = untranslated(at(file, line));
    out += m;
    return out;
}

}  // namespace

bool readConfigFile(const std::string& file, std::vector<ConfigEntry>* out, Message* error, bool* badFile) {
    *badFile = false;
    out->clear();
    std::string text, why;
    bool tooLarge = false;
    // A file over the limit counts as a bad file; any other failure here leaves badFile false.
    if (!profiles::readSmallFile(file, kMaxConfigBytes, &text, &why, nullptr, &tooLarge)) {
        *error = untranslated(why);
        *badFile = tooLarge;
        return false;
    }
    int number = 0;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        // A last line without a newline ends at the text's end; from then becomes size + 1, which
        // ends the loop.
        if (end == std::string::npos) end = text.size();
        const std::string_view line = trimmed(std::string_view(text).substr(from, end - from));
        from = end + 1;
        // Counted before blank and comment lines are skipped, so the numbers match what an editor
        // shows.
        ++number;
        if (line.empty() || line.front() == '#') continue;
        // A C string ends at its first NUL, so a value holding one would be cut short wherever
        // c_str() is used, as in the messages below.
        if (line.find('\0') != std::string_view::npos) {
            *error = at(file, number, message("a NUL byte."));
            *badFile = true;
            return false;
        }
        const size_t eq = line.find('=');
        const std::string_view key = eq == std::string_view::npos ? line : trimmed(line.substr(0, eq));
        if (eq == std::string_view::npos || key.empty()) {
            *error = at(file, number, message("not a KEY=VALUE line."));
            *badFile = true;
            return false;
        }
        // Only the first '=' splits, so "rtsp-password=a=b" keeps the value "a=b". A '#' after the
        // value is part of it. Empty values are stored too; bridgeConfigOf refuses them.
        out->push_back({std::string(key), std::string(trimmed(line.substr(eq + 1))), number});
    }
    return true;
}

bool bridgeConfigOf(const std::string& file, const std::vector<ConfigEntry>& entries, BridgeConfig* out,
                    Message* error) {
    *out = BridgeConfig{};
    // The mode is settled in a pass of its own, so that a key of serve's may stand above the
    // mode=serve line.
    const ConfigEntry* mode = nullptr;
    for (const auto& e : entries) {
        if (e.key != "mode") continue;
        if (mode) {
            *error = at(file, e.line, message("mode is given twice (first on line %d).", mode->line));
            return false;
        }
        if (e.value != "visca" && e.value != "serve") {
            *error = at(file, e.line, message("mode is visca or serve, not \"%s\".", e.value.c_str()));
            return false;
        }
        mode = &e;
        out->mode = e.value;
    }
    struct Single {
        const char* key;
        std::vector<ConfigEntry>* entries;
        bool serves;  // serve's alone
    };
    // The pointers lead into *out, so a push through the table fills the result directly.
    const Single singles[] = {{"move-timeout", &out->moveTimeout, false}, {"rtsp", &out->rtsp, true},
                              {"size", &out->size, true},                 {"rate", &out->rate, true},
                              {"rtsp-user", &out->rtspUser, true},        {"rtsp-password", &out->rtspPassword, true}};
    for (const auto& e : entries) {
        // An empty mode needs no check here: the first pass has already refused it.
        if (e.value.empty() && e.key != "mode") {
            *error = at(file, e.line, message("%s needs a value.", e.key.c_str()));
            return false;
        }
        if (e.key == "udp") out->udp.push_back(e);
        else if (e.key == "tcp") out->tcp.push_back(e);
        else if (e.key == "allow") out->allow.push_back(e);
        else if (e.key == "mode") continue;
        else {
            const Single* single = nullptr;
            for (const auto& s : singles)
                if (e.key == s.key) single = &s;
            if (!single) {
                *error = at(file, e.line,
                            message("unknown key \"%s\" (mode, udp, tcp, allow, move-timeout; with mode=serve also rtsp, "
                                    "size, rate, rtsp-user, rtsp-password).",
                                    e.key.c_str()));
                return false;
            }
            if (single->serves && out->mode != "serve") {
                *error = at(file, e.line,
                            message("%s is a key of serve: set mode=serve to serve the camera's picture and sound.",
                                    e.key.c_str()));
                return false;
            }
            // The list doubles as the "already seen" mark, and its one entry supplies the line
            // number of the first use.
            if (!single->entries->empty()) {
                *error = at(file, e.line,
                            message("%s is given twice (first on line %d).", e.key.c_str(), single->entries->front().line));
                return false;
            }
            single->entries->push_back(e);
        }
    }
    return true;
}

std::string placeOf(const std::string& file, const ConfigEntry& e) { return at(file, e.line); }

// Options that are empty or off are left out: device "A" with json set gives quarvel-cli
// --device=A --json serve --config=FILE.
std::vector<std::string> serveHandOver(const Options& opts, const std::string& file) {
    std::vector<std::string> argv{"quarvel-cli"};
    // `=` forms: a value is never taken for an option of its own.
    if (!opts.device.empty()) argv.push_back("--device=" + opts.device);
    if (opts.demo) argv.emplace_back("--demo");
    if (!opts.backend.empty()) argv.push_back("--backend=" + opts.backend);
    if (opts.json) argv.emplace_back("--json");
    if (opts.verbose) argv.emplace_back("--verbose");
    if (opts.trace) argv.emplace_back("--trace");
    argv.emplace_back("serve");
    argv.push_back("--config=" + file);
    return argv;
}

}  // namespace quarvel::cli
