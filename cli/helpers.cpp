/*
 * Describes commands that live in separate programs and runs one by replacing the current process
 * with it. A table entry supplies the program's name, the folder comes from the environment or the
 * install layout, and the arguments are passed on. Control returns from execHelper only when the
 * exec failed; its errno is what helperFailed turns into a sentence and an exit status.
 */
#include "cli/helpers.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/cli.h"

#ifndef QUARVEL_LIBEXEC_DIR
#error "QUARVEL_LIBEXEC_DIR comes from the install layout"
#endif

namespace quarvel::cli {

const std::vector<HelperCommand>& helperCommands() {
    // The option lists are separate from the usage texts and feed the shell completions, so a new
    // option has to be added to both. An empty value marks a flag, as for --help. --device stands
    // only in the usage because it is an option of the program itself.
    static const std::vector<HelperCommand> table = {
        {"serve", "quarvel-serve", "quarvel-cli-serve",
         "[--device D] [--rtsp ADDR:PORT] [--size WxH] [--rate FPS] [--udp ADDR:PORT]... [--tcp ADDR:PORT]... "
         "[--allow ADDR[/PREFIX]]... [--move-timeout S] [--config FILE]",
         N_("Makes the camera a network camera until interrupted: its picture (H.264) and sound (AAC) over RTSP at "
         "rtsp://ADDR:PORT/SERIAL and rtsp://ADDR:PORT/camera (default 127.0.0.1:8554, this machine only), with the "
         "VISCA over IP bridge of the same camera beside it (--udp, --tcp and --move-timeout as for visca). The "
         "camera's own H.264 is sent as it comes when the camera offers it; else its MJPG or raw picture is encoded "
         "once for every client. --size and --rate pick another of the camera's modes. --allow lets only those "
         "addresses and networks connect (to both servers; more than once for several). --config FILE reads the "
         "camera's service configuration (KEY=VALUE lines, as visca --config): the bridge's keys, and "
         "rtsp, size and rate as the options (an option given replaces its key); rtsp-user and rtsp-password, both "
         "or neither, have clients log in (digest): the password comes from that file alone, never from the "
         "command line or the environment, is never shown, and the file must be its owner's alone (chmod 600). The "
         "bridge's service quarvel-visca@CAMERA runs serve with its file when that says mode=serve. Prints one line per client "
         "and controller seen and gone. With --demo, QUARVEL_DEMO_MODES (e.g. raw:1280x720@30,h264:640x480@15) "
         "gives the demo camera other modes and QUARVEL_DEMO_CLOCK=1 draws its clock into the picture. The lens "
         "is stopped at the end."),
         N_("Serves the picture and sound over RTSP (package quarvel-serve)."),
         {{{"-h", "--help"}, ""},
          {{"--udp"}, "ADDR:PORT"},
          {{"--tcp"}, "ADDR:PORT"},
          {{"--allow"}, "ADDR[/PREFIX]"},
          {{"--move-timeout"}, "S"},
          {{"--rtsp"}, "ADDR:PORT"},
          {{"--size"}, "WxH"},
          {{"--rate"}, "FPS"},
          {{"--config"}, "FILE"}}},
        {"gamepad", "quarvel-gamepad", "quarvel-cli-gamepad", "[--device D] [--deadzone PCT]",
         N_("Steers the camera with a game controller until interrupted: the sticks pan, tilt and zoom, and a pad "
         "that is let go, unplugged or silent stops the lens. Prints one line per pad connected or gone, and with "
         "--verbose one per move. --deadzone sets how far a stick must move (percent of its travel) before the "
         "lens does. The lens is stopped at the end."),
         N_("Steers the lens with a game controller (package quarvel-gamepad)."),
         {{{"-h", "--help"}, ""}, {{"--deadzone"}, "PCT"}}},
    };
    return table;
}

// The pointer leads into the static table, so it stays valid for the rest of the run and is not to
// be freed. An unknown name gives null.
const HelperCommand* findHelperCommand(const std::string& name) {
    for (const auto& h : helperCommands())
        if (h.name == name) return &h;
    return nullptr;
}

// An empty QUARVEL_EXEC_PATH counts as unset. With it set to /opt/q, serve is looked for at
// /opt/q/quarvel-cli-serve.
std::string helperFolder() {
    const char* path = getenv("QUARVEL_EXEC_PATH");
    return path && *path ? path : QUARVEL_LIBEXEC_DIR;
}

int execHelper(const HelperCommand& helper, int argc, char** argv) {
    const std::string program = helperFolder() + "/" + helper.program;
    // A successful exec discards this process's stdio buffers, so pending output has to be written
    // out first.
    fflush(nullptr);
    // Only argv[0] is replaced, by the full path; the command word stays. For "quarvel-cli serve
    // --demo" the helper gets its path, "serve" and "--demo". The strings are borrowed, so program
    // must live until the exec.
    std::vector<char*> args{const_cast<char*>(program.c_str())};
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    // execv finds the end of the arguments by this null pointer.
    args.push_back(nullptr);
    execv(program.c_str(), args.data());
    return errno;
}

int helperFailed(const HelperCommand& helper, int err) {
    // Both codes mean there is no such file at that path, which is taken as the package being
    // absent. Others, such as EACCES, are reported with the path and the system's own text.
    if (err == ENOENT || err == ENOTDIR) {
        error("The %s command comes with the package %s, which is not installed (sudo apt install %s).",
              helper.name.c_str(), helper.package.c_str(), helper.package.c_str());
    } else {
        error("Cannot run %s/%s: %s.", helperFolder().c_str(), helper.program.c_str(), strerror(err));
    }
    return kFailed;
}

}  // namespace quarvel::cli
