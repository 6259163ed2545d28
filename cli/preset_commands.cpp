// preset list|save|recall|clear: the nine lens positions kept per camera in
// cameras.json, the same presets as the console's 1 to 9 and the VISCA
// bridge's memories. A preset is the absolute pan/tilt (camera terminal 13),
// the zoom (11) and, when auto focus is off, the focus (6), as the camera
// reads them back; a recall writes zoom, then pan/tilt, then focus.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>

#include "cli/cli.h"
#include "cli/interrupt.h"
#include "profiles/camera_store.h"
#include "profiles/presets.h"

namespace quarvel::cli {

namespace {

using Json = nlohmann::ordered_json;
using Words = std::vector<std::string>;
using profiles::PresetPosition;

// A null in place of the whole position means an empty preset; a null focus inside a position
// means that the preset holds no focus.
Json positionJson(const std::optional<PresetPosition>& p) {
    if (!p) return nullptr;
    return Json{{"pan", p->pan}, {"tilt", p->tilt}, {"zoom", p->zoom}, {"focus", p->focus ? Json(*p->focus) : Json(nullptr)}};
}

// N, pan, tilt, zoom and focus separated by tabs; "-" for what is not kept.
void printPosition(int n, const std::optional<PresetPosition>& p) {
    // An empty preset still prints five columns, so a script can split each line the same way.
    if (!p) {
        printf("%d\t-\t-\t-\t-\n", n);
        return;
    }
    printf("%d\t%d\t%d\t%d\t%s\n", n, p->pan, p->tilt, p->zoom, p->focus ? std::to_string(*p->focus).c_str() : "-");
}

// Checks the words completely before choosing a camera, so a usage error never opens one. After
// that the paths part: list and recall read the stored settings, while save and clear share the
// update at the end. ctx.result is filled along the way, so a late failure still leaves the
// action, camera key and store path in it.
int cmdPreset(Context& ctx, const Words& words) {
    const Command& self = *findCommand("preset");
    if (words.empty()) return usageError(self, "preset needs an action: list, save, recall or clear.");
    const std::string& action = words[0];
    const bool list = action == "list";
    if (!list && action != "save" && action != "recall" && action != "clear")
        return usageError(self, "\"%s\" is no preset action (list, save, recall, clear).", action.c_str());
    int64_t n = 0;
    if (list && words.size() != 1) return usageError(self, "preset list takes no number.");
    if (!list && words.size() != 2) return usageError(self, "preset %s takes one preset number.", action.c_str());
    // The range check also makes the later cast to int and the index number - 1 valid. For list, n
    // stays 0 and is not used as an index.
    if (!list && !parseInt(words[1], 1, profiles::kPresetCount, n))
        return usageError(self, "\"%s\" is no preset: the presets are 1 to %d.", words[1].c_str(), profiles::kPresetCount);
    const int number = static_cast<int>(n);
    ctx.result["action"] = action;

    // Every action but the listing concerns one camera: with several, it is
    // named.
    Camera cam;
    int rc = kOk;
    if (!ctx.chooseCamera(!list, cam, &rc)) return rc;
    // The channel is opened for all four actions, so list and clear also end here when that fails,
    // though they use only the store afterwards.
    auto ch = ctx.openChannel(cam, &rc);
    if (!ch) return rc;
    const std::string key = profiles::cameraKeyAt(cam.locationId, cam.uniqueId);
    profiles::CameraStore store;
    ctx.result["camera"] = key;
    ctx.result["store"] = store.file().string();
    if (!list) ctx.result["preset"] = number;

    profiles::CameraSettings settings;
    std::string why;
    // save and clear skip this read because store.update hands the settings to their callback.
    if (list || action == "recall") {
        if (!store.read(key, &settings, &why)) {
            error(untranslated(why));
            return kFailed;
        }
    }
    if (list) {
        Json presets = Json::array();
        for (int i = 0; i < profiles::kPresetCount; ++i) {
            // Slots count from 0 and presets from 1: slot 0 is printed as preset 1, and recall 9
            // reads slot 8.
            const auto& p = settings.presets[static_cast<size_t>(i)];
            presets.push_back(positionJson(p));
            if (!ctx.opts.json) printPosition(i + 1, p);
        }
        ctx.result["presets"] = std::move(presets);
        return kOk;
    }
    if (action == "recall") {
        const auto& p = settings.presets[static_cast<size_t>(number - 1)];
        // Set before the test for an empty preset, so a refused recall reports its position as
        // null.
        ctx.result["position"] = positionJson(p);
        if (!p) {
            error("Preset %d is not set for this camera: nothing was moved.", number);
            return kFailed;
        }
        // The last look at a pending interrupt before the lens is asked to move; from here on the
        // command leaves the recall to run its course.
        if (interrupt::pending()) return interrupt::exitCode();
        if (!profiles::recallPresetPosition(ch, *p, &why)) {
            error("%s The lens did not reach preset %d.", why.c_str(), number);
            return kFailed;
        }
        return kOk;
    }

    // Stays empty for clear, which is how the update below empties the slot: save and clear differ
    // only in what this holds.
    std::optional<PresetPosition> position;
    if (action == "save") {
        // The lens is read before the store is touched, so a failed read leaves the old preset in
        // place.
        position = profiles::readPresetPosition(ch, &why);
        if (!position) {
            error("%s Preset %d was not changed.", why.c_str(), number);
            return kFailed;
        }
    }
    std::string note;
    // The callback replaces one slot and leaves the other presets as update passed them in. A note
    // is independent of the outcome: it is shown as a warning even when the update succeeded.
    const bool kept = store.update(
        key, [&](profiles::CameraSettings& s) { s.presets[static_cast<size_t>(number - 1)] = position; }, &why, &note);
    if (!note.empty()) warning(untranslated(note));
    if (!kept) {
        error(untranslated(why));
        return kFailed;
    }
    // Reached only once the store has accepted the change, so the reported position is the one
    // kept. It is null after clear, which prints no line.
    ctx.result["position"] = positionJson(position);
    if (position && !ctx.opts.json) printPosition(number, position);
    return kOk;
}

// The name has to stay equal to the one cmdPreset gives findCommand, whose result it dereferences.
// The action words are spelled out both in this entry and in cmdPreset's own comparisons, so a new
// action needs both places changed, along with the usage text and the help.
const CommandRegistrar kPreset(
    {"preset", "list | save N | recall N | clear N",
     N_("The camera's nine lens presets (N is 1 to 9), kept per camera in cameras.json and shared with the console "
     "and the VISCA bridge. list prints them, one a line: N, PAN, TILT, ZOOM and FOCUS separated by tabs, - for "
     "what is not kept (an empty preset, or the focus while auto focus was on). save N keeps where the lens is now, "
     "as the camera reads it back, and prints it. recall N moves the lens there: zoom, then pan and tilt, then the "
     "focus when the preset has one; an empty preset exits with status 1 and moves nothing. clear N empties it."),
     nullptr, N_("Lists, saves, recalls and clears the lens presets."), wordArguments(cmdPreset),
     {.actions = {{"list"}, {"save", "PRESET"}, {"recall", "PRESET"}, {"clear", "PRESET"}}}});

}  // namespace

}  // namespace quarvel::cli
