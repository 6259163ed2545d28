// gamepad: steers the camera with gamepads until interrupted, for a box
// without the console. One line per pad connected or gone, with --verbose
// one per move; the lens is stopped at the end.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/foreground.h"
#include "cli/parse.h"
#include "input/gamepad_service.h"
#include "input/pad_lens.h"
#include "input/pad_presets.h"
#include "input/virtual_pad.h"
#include "profiles/camera_store.h"

namespace quarvel::cli {

namespace {

struct GamepadArgs {
    std::string deadZoneText;
    std::vector<std::string> words;  // none are taken
};

// %g drops trailing zeros, so 15.0 prints as "15" and 12.5 as "12.5".
std::string numberText(double v) {
    char s[32];
    snprintf(s, sizeof s, "%g", v);
    return s;
}

int cmdGamepad(Context& ctx, const GamepadArgs& a) {
    const Command& self = *findCommand("gamepad");
    if (!a.words.empty())
        return usageError(self, "gamepad takes no arguments, only options (\"%s\").", a.words[0].c_str());
    double percent = input::kDefaultDeadZone * 100;
    // An empty text keeps the default. Up to here the value is a percentage; the service gets it
    // as a fraction further down.
    if (!a.deadZoneText.empty() && !parseDecimal(a.deadZoneText, input::kMaxDeadZone * 100, percent))
        return usageError(self, "--deadzone takes a percentage of the stick's travel from 0 to %g (default %g).",
                          input::kMaxDeadZone * 100, input::kDefaultDeadZone * 100);
    // Has to come before the first running line, or under --json that line would land in the
    // document on standard output.
    runningLinesTo(ctx.opts.json);

    Camera cam;
    int rc = kOk;
    if (!ctx.chooseCamera(true, cam, &rc)) return rc;
    auto ch = ctx.openChannel(cam, &rc);
    if (!ch) return rc;

    // The interrupt is waited for here; the pad thread takes no signal.
    StopSignals stopSignals;

    const input::PadCameraLink link{ch, profiles::cameraKeyAt(cam.locationId, cam.uniqueId)};
    // The link is captured by value, so every call yields the same camera and the shared pointer
    // keeps its channel open as long as a copy of the source lives.
    const input::PadCameraSource source = [link] { return link; };
    input::GamepadOptions o;
    o.deadZone = percent / 100;
    o.onPad = [](const input::PadInfo& pad, bool connected) {
        printRunningLine((connected ? "gamepad connected: " : "gamepad gone: ") + pad.name);
    };
    if (ctx.opts.verbose) o.onAction = printRunningDetail;
    o.onProblem = [](const std::string& sentence) { warning(untranslated(sentence)); };
    // One moves object goes to both the lens and the presets, so the two sides work on the same
    // state instead of each having its own.
    const auto moves = input::makeGamepadMoves();
    input::GamepadService service(std::make_shared<input::CorePadLens>(source, moves),
                                  std::make_shared<input::CorePadPresets>(source, profiles::CameraStore(), moves), o);
    // Rounded to one decimal for the result and the printed line only: 12.34 is shown as 12.3,
    // while the service still gets 0.1234.
    const double shownPercent = std::round(percent * 10) / 10;
    ctx.result["camera"] = cam.uniqueId;
    ctx.result["deadZone"] = shownPercent;
    printRunningLine("Gamepad steering for " + cam.name + " (" + cam.uniqueId + "), dead zone " + numberText(shownPercent) +
              " %; Ctrl+C ends.");
    std::string why;
    // The camera and dead zone are already in ctx.result at this point, so they remain there when
    // the start fails.
    if (!service.start(&why)) {
        error(untranslated(why));
        return kFailed;
    }
    // The demo camera's own pad, driven by lines on standard input (see
    // input/virtual_pad.h): a gamepad to try without one.
    if (const char* demoPad = getenv("QUARVEL_DEMO_PAD"); ctx.opts.demo && demoPad && strcmp(demoPad, "1") == 0)
        input::driveVirtualPad(service, std::make_shared<input::VirtualPad>(), STDIN_FILENO, o.onProblem);

    // Which signal ended the wait is not looked at; the steps below run the same way for each.
    stopSignals.wait();
    service.stop();  // the lens stops before the command returns
    printRunningLine("Gamepad steering stopped.");
    return kOk;
}

const CommandRegistrar kGamepad(
    {"gamepad", "[--deadzone PCT]",
     // xgettext:no-c-format (a percentage, no conversion)
     N_("Steers the camera with gamepads (Xbox, PlayStation, Switch, 8BitDo and the others SDL knows) until "
     "interrupted, also while another window has the focus: the left stick pans and tilts and the right stick or "
     "the triggers zoom, faster the further they are pushed past the dead zone (--deadzone, default 15 % of the "
     "travel); the D-pad steps; A, B, X and Y go to presets 1 to 4, with the right shoulder 5 to 8; with the left "
     "shoulder held they store an empty preset (a set one when held for 2 s); Start centres the lens and Back "
     "switches auto focus. Presets are the ones the console and `preset` keep for the camera. Prints one line per "
     "pad connected or gone, and with --verbose one per move. The lens is stopped at the end."),
     nullptr, N_("Steers the camera with gamepads."), [](CLI::App& app) -> Runner {
         // Shared because the parser fills these fields after this lambda has returned. The runner
         // holds the same object, which keeps the bound references valid through parsing and the
         // run.
         auto a = std::make_shared<GamepadArgs>();
         app.add_option("--deadzone", a->deadZoneText)->type_name("PCT");
         // Declared only so that stray words reach cmdGamepad, which refuses them with its own
         // sentence and the usage line.
         app.add_option("ARGS", a->words);
         return [a](Context& ctx) { return cmdGamepad(ctx, *a); };
     }});

}  // namespace

}  // namespace quarvel::cli
