// The configuration file of a camera's bridge service,
// $XDG_CONFIG_HOME/quarvel/visca/INSTANCE.conf: `key=value` lines, read by
// the program itself (never by a shell), so that a value only ever is the
// value of its key.
//
//   # the studio's second camera
//   mode=visca                  visca (the default) or serve
//   udp=0.0.0.0:52381           repeatable; as visca --udp
//   tcp=0.0.0.0:5678            repeatable; as visca --tcp
//   allow=192.168.10.0/24       repeatable; as visca --allow
//   move-timeout=5              as visca --move-timeout
//   rtsp=0.0.0.0:8554           serve's alone (mode=serve): as serve --rtsp
//   size=1280x720               as serve --size
//   rate=30                     as serve --rate
//   rtsp-user=studio            the RTSP clients' user and password (both or
//   rtsp-password=...           neither; the file then its owner's alone)
//
// Blanks around a key and its value are dropped; empty lines and lines that
// start with `#` are comments. With mode=serve the file goes to `serve`,
// which reads the bridge's keys and its own.
#pragma once

#include <string>
#include <vector>

#include "cli/cli.h"

namespace quarvel::cli {

struct ConfigEntry {
    std::string key, value;
    int line = 0;
};

// Every key=value of the file, in order. False with a sentence naming the
// file (and the line); `badFile` tells a file that was read but is no such
// file (or too large) from one that could not be read.
bool readConfigFile(const std::string& file, std::vector<ConfigEntry>* out, Message* error, bool* badFile);

// The service's keys, each entry with its line for the messages.
struct BridgeConfig {
    std::string mode = "visca";
    std::vector<ConfigEntry> udp, tcp, allow;
    std::vector<ConfigEntry> moveTimeout;  // at most one
    // serve's own, at most one each (only in a file of mode=serve).
    std::vector<ConfigEntry> rtsp, size, rate, rtspUser, rtspPassword;
};

// "FILE:LINE: ", the start of a sentence about an entry.
std::string placeOf(const std::string& file, const ConfigEntry& e);

// The keys of the file: one mode, the lists, one move-timeout, and serve's
// own. False with a sentence for an unknown key, a value given twice, a mode
// that is none, or a key of serve's in a file that does not hand the camera
// to serve. The values are the commands' to check.
bool bridgeConfigOf(const std::string& file, const std::vector<ConfigEntry>& entries, BridgeConfig* out,
                    Message* error);

// The command line that hands a bridge service with mode=serve to `serve`:
// this program's options, then `serve --config=FILE`.
std::vector<std::string> serveHandOver(const Options& opts, const std::string& file);

}  // namespace quarvel::cli
