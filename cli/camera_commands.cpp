// list, controls, get, set, ptz: the control channel's work for scripts. The
// controls, their addresses, widths and signedness come from the control
// table; values are checked against what the control can carry and what the
// camera reports as its range before anything is written.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <optional>

#include "cli/cli.h"
#include "cli/interrupt.h"
#include "cli/output.h"
#include "cli/parse.h"
#include "control_channel/control_table.h"
#include "control_channel/lens_moves.h"
#include "control_channel/ptz.h"
#include "control_channel/uvc_camera_control.h"
#include "profiles/profile.h"

namespace quarvel::cli {

namespace {

using Json = nlohmann::ordered_json;
using Words = std::vector<std::string>;

// On false, rc holds the exit code the command has to return. set and ptz pass writes as true,
// controls and get as false.
bool openCamera(Context& ctx, bool writes, std::shared_ptr<UVCCameraControl>& ch, int& rc) {
    Camera cam;
    if (!ctx.chooseCamera(writes, cam, &rc)) return false;
    ch = ctx.openChannel(cam, &rc);
    return ch != nullptr;
}

// A value as the listing and `get` write it: pan-tilt as two numbers with
// `sep` between them.
std::string valueText(const ControlEntry& c, const ControlValue& v, const char* sep) {
    if (c.form == ValueForm::PanTilt) return std::to_string(v.value) + sep + std::to_string(v.tilt);
    return std::to_string(v.value);
}

// A value that was not read becomes JSON null, so the key stays in the object instead of vanishing
// as it does from the text listing.
Json valueJson(const ControlEntry& c, const std::optional<ControlValue>& v) {
    if (!v) return nullptr;
    if (c.form == ValueForm::PanTilt) return Json{{"pan", v->value}, {"tilt", v->tilt}};
    return v->value;
}

// The return after the switch covers a value outside the enumerators. With no default case, a
// compiler can still warn when a new ControlType is not handled here.
const char* typeName(ControlType t) {
    switch (t) {
        case ControlType::Int: return "int";
        case ControlType::Bool: return "bool";
        case ControlType::Menu: return "menu";
        case ControlType::Text: return "str";
    }
    return "int";
}

// The control a script names, or a usage error.
const ControlEntry* controlArg(const Command& self, const std::string& text, int* rc) {
    const ControlEntry* c = findControlEntry(text);
    if (!c) *rc = usageError(self, "\"%s\" is no control (see quarvel-cli controls).", text.c_str());
    return c;
}

int cmdList(Context& ctx, const Words& args) {
    if (!args.empty()) return usageError(*findCommand("list"), "list takes no arguments.");
    auto cams = ctx.cameras();
    Json list = Json::array();
    // A missing node or serial number is null in the JSON and a dash in the text, so a line keeps
    // its six tab-separated fields.
    auto orNull = [](const std::string& s) { return s.empty() ? Json(nullptr) : Json(s); };
    for (const auto& c : cams) {
        list.push_back({{"index", c.index},
                        {"uniqueId", c.uniqueId},
                        {"name", c.name},
                        {"backend", c.backend},
                        {"node", orNull(c.node)},
                        {"serial", orNull(c.serial)}});
        if (!ctx.opts.json)
            printf("%d\t%s\t%s\t%s\t%s\t%s\n", c.index, c.uniqueId.c_str(), cameraText(c.name, stdout).c_str(),
                   c.backend.c_str(), c.node.empty() ? "-" : c.node.c_str(),
                   c.serial.empty() ? "-" : cameraText(c.serial, stdout).c_str());
    }
    ctx.result["cameras"] = std::move(list);
    return kOk;
}

// One line of the listing: what the camera reported of a control.
struct Listed {
    // Points to the table entry and does not own it. An empty optional below means the value was
    // not reported or was not asked for, as with a write-only control.
    const ControlEntry* control;
    std::optional<ControlValue> value, min, max, step, def;
    std::optional<std::string> text;
    bool failed = false;  // the camera did not answer its GET_CUR
};

// The items of a menu control the camera offers: within its GET_MIN and
// GET_MAX (all of them when it reports none), or, for a bitmap of modes,
// those whose bit its GET_RES sets.
std::vector<MenuItem> offeredItems(const Listed& l) {
    const ControlEntry& c = *l.control;
    std::vector<MenuItem> out;
    if (!l.value) return out;  // a camera that does not answer offers nothing
    for (const MenuItem& item : c.menu.items) {
        if (c.menu.offeredByResolution) {
            // With a GET_RES of 9 (bits 1 and 8), items 1 and 8 stay while 2 and 4 are dropped. If
            // GET_RES was not read, the whole menu stays.
            if (l.step && (l.step->value & item.value) == 0) continue;
        } else if (l.min && l.max && l.min->value <= l.max->value &&
                   (item.value < l.min->value || item.value > l.max->value)) {
            // A range of 0 to 2 drops item 3. A range whose minimum is above its maximum bounds
            // nothing, so the condition above lets the items through.
            continue;
        }
        out.push_back(item);
    }
    return out;
}

Listed listControl(const std::shared_ptr<UVCCameraControl>& ch, const ControlEntry& c) {
    Listed l{&c, {}, {}, {}, {}, {}, {}, false};
    // Nothing is asked of a write-only control, and failed stays false so that cmdControls does
    // not count it as unanswered.
    if (!c.readable()) return l;
    if (c.form == ValueForm::Text) {
        l.text = readControlText(ch, c);
        l.failed = !l.text;
        return l;
    }
    // Leaves `out` empty when the read fails, so a request the camera does not support never shows
    // up as a made-up 0.
    auto read = [&](uint8_t request, std::optional<ControlValue>& out) {
        ControlValue v;
        if (readControlValue(ch, c, request, &v)) out = v;
    };
    read(usb::UVC_GET_CUR, l.value);
    // Only the current value decides failure; a camera that reports no range, step or default
    // still counts as having answered.
    l.failed = !l.value;
    // What the camera reports, even a range that bounds nothing.
    read(usb::UVC_GET_MIN, l.min);
    read(usb::UVC_GET_MAX, l.max);
    read(usb::UVC_GET_RES, l.step);
    read(usb::UVC_GET_DEF, l.def);
    return l;
}

// NAME TYPE:ID (int|bool|menu) : min=N max=N step=N default=N value=N, as
// `v4l2-ctl -L` shows a control; what the camera did not report is left out.
std::string listingLine(const Listed& l, size_t nameWidth) {
    const ControlEntry& c = *l.control;
    // snprintf cuts the head at 95 characters instead of running past the buffer. The columns are
    // the name right-aligned to nameWidth, the address padded to 5 and the type to 6, which
    // "(bool)" and "(menu)" fill exactly.
    char head[96];
    const std::string addr = std::to_string(c.type) + ":" + std::to_string(c.id);
    snprintf(head, sizeof head, "%*s %-5s %-6s :", static_cast<int>(nameWidth), std::string(c.name).c_str(),
             addr.c_str(), (std::string("(") + typeName(c.listType) + ")").c_str());
    std::string s = head;
    if (!c.readable()) return s + " flags=write-only";
    // A text control whose read failed goes on past this line: all its numbers are empty, so its
    // line ends in value=-.
    if (l.text) return s + " value='" + cameraText(*l.text, stdout) + "'";
    auto field = [&](const char* key, const std::optional<ControlValue>& v) {
        if (v) s += std::string(" ") + key + "=" + valueText(c, *v, ",");
    };
    field("min", l.min);
    field("max", l.max);
    field("step", l.step);
    field("default", l.def);
    if (l.value) field("value", l.value);
    else s += " value=-";
    // A menu's items below it, as v4l2-ctl -L shows them.
    for (const MenuItem& item : offeredItems(l))
        s += "\n\t\t\t\t" + std::to_string(item.value) + ": " + std::string(item.name);
    return s;
}

Json listingJson(const Listed& l) {
    const ControlEntry& c = *l.control;
    Json j{{"name", c.name},
           {"address", std::to_string(c.type) + ":" + std::to_string(c.id)},
           {"type", typeName(c.listType)},
           {"readable", c.readable()},
           {"min", valueJson(c, l.min)},
           {"max", valueJson(c, l.max)},
           {"step", valueJson(c, l.step)},
           {"default", valueJson(c, l.def)},
           {"value", l.text ? Json(*l.text) : valueJson(c, l.value)},
           {"menu", nullptr}};
    // For a control that is no menu this key stays null; a menu control that did not answer gets
    // an empty array, since offeredItems returns nothing without a value.
    if (c.listType == ControlType::Menu) {
        Json items = Json::array();
        for (const MenuItem& item : offeredItems(l)) items.push_back({{"value", item.value}, {"name", item.name}});
        j["menu"] = std::move(items);
    }
    return j;
}

int cmdControls(Context& ctx, const Words& args) {
    if (!args.empty()) return usageError(*findCommand("controls"), "controls takes no arguments.");
    std::shared_ptr<UVCCameraControl> ch;
    int rc = kOk;
    if (!openCamera(ctx, false, ch, rc)) return rc;
    // The width comes from the whole table before the first read, so the lines align while each is
    // printed as soon as its control is read.
    size_t width = 0;
    for (const auto& c : controlTable()) width = std::max(width, c.name.size());
    Json list = Json::array();
    std::vector<std::string> unanswered;
    for (const auto& c : controlTable()) {
        // Checked between controls: an interrupt ends the reading, and the controls read so far
        // still go into the result.
        if (interrupt::pending()) break;
        const Listed l = listControl(ch, c);
        // A control that does not answer is noted and the listing goes on; the names are told
        // together in one error after the loop.
        if (l.failed) unanswered.emplace_back(c.name);
        list.push_back(listingJson(l));
        if (!ctx.opts.json) printf("%s\n", listingLine(l, width).c_str());
    }
    ctx.result["controls"] = std::move(list);
    if (unanswered.empty()) return kOk;
    std::string names;
    for (const auto& n : unanswered) names += (names.empty() ? "" : ", ") + n;
    error(pluralMessage(unanswered.size(), "The camera did not answer the read of %zu control: %s.",
                        "The camera did not answer the read of %zu controls: %s.", unanswered.size(), names.c_str()));
    return kFailed;
}

int cmdGet(Context& ctx, const Words& args) {
    // The name and its readability are settled before the camera is opened, so a wrong command
    // line is a usage error even with no camera attached.
    const Command& self = *findCommand("get");
    if (args.size() != 1) return usageError(self, "get takes one control.");
    int rc = kOk;
    const ControlEntry* c = controlArg(self, args[0], &rc);
    if (!c) return rc;
    if (!c->readable()) return usageError(self, "%s can only be written.", std::string(c->name).c_str());
    std::shared_ptr<UVCCameraControl> ch;
    if (!openCamera(ctx, false, ch, rc)) return rc;
    ctx.result["control"] = c->name;
    // Text and numeric controls have separate reads. For a text control v is never filled, so the
    // output below branches on the form again.
    const std::optional<std::string> text = c->form == ValueForm::Text ? readControlText(ch, *c) : std::nullopt;
    ControlValue v;
    const bool ok = c->form == ValueForm::Text ? text.has_value() : readControlValue(ch, *c, usb::UVC_GET_CUR, &v);
    if (!ok) {
        error("The camera did not answer the read of %s.", std::string(c->name).c_str());
        return kFailed;
    }
    if (c->form == ValueForm::Text) {
        ctx.result["value"] = *text;
        if (!ctx.opts.json) printf("%s\n", cameraText(*text, stdout).c_str());
    } else {
        ctx.result["value"] = valueJson(*c, v);
        // A space here, where the listing has a comma: pan-tilt prints as "3600 -7200", the two
        // words that `set pan-tilt` takes back (after -- because of the minus sign).
        if (!ctx.opts.json) printf("%s\n", valueText(*c, v, " ").c_str());
    }
    return kOk;
}

// The camera's own range, where it reports one: nothing outside it is
// written (a camera may take a value it cannot show and report another).
bool withinCamerasRange(const std::shared_ptr<UVCCameraControl>& ch, const ControlEntry& c, const ControlValue& v) {
    // A write-only control cannot be asked for its range, so its value passes with only the checks
    // made while parsing.
    if (!c.readable()) return true;
    Message why;
    // A camera that reports no usable range does not block the write: without one this test is
    // skipped.
    if (auto range = readControlRange(ch, c); range && !withinRange(c, *range, v, &why)) {
        error(why);
        return false;
    }
    // A bitmap of modes (the exposure mode): one of the modes its GET_RES
    // offers, one bit.
    ControlValue offered;
    // v & (v - 1) is 0 only for a single bit. With 9 offered, 8 passes (8 & 7 = 0, 8 & 9 = 8); 9
    // fails as two bits (9 & 8 = 8), and 2 fails as not offered (2 & 9 = 0). When GET_RES cannot
    // be read, the value is let through.
    if (c.menu.offeredByResolution && readControlValue(ch, c, usb::UVC_GET_RES, &offered) &&
        (v.value <= 0 || (v.value & (v.value - 1)) != 0 || (v.value & offered.value) == 0)) {
        std::string modes;
        for (const MenuItem& item : c.menu.items)
            if (item.value & offered.value)
                modes += (modes.empty() ? "" : ", ") + std::to_string(item.value) + " (" + std::string(item.name) + ")";
        error("%lld is no %s the camera offers: %s.", static_cast<long long>(v.value), std::string(c.name).c_str(),
              modes.c_str());
        return false;
    }
    return true;
}

// Whether writing `v` to a relative move starts the lens moving: a zoom
// direction, or a pan or tilt direction, that is not 0. A write with both
// directions 0 stops it.
bool startsMove(const ControlEntry& c, const ControlValue& v) {
    if (c.kind != ControlKind::RelativeMove) return false;
    // Byte i of the value, lowest first. The cast to unsigned makes the shift well defined for
    // negative values: -1 gives 0xFF in byte 0, which counts as a direction.
    const auto byte = [&v](int i) { return (static_cast<uint64_t>(v.value) >> (8 * i)) & 0xFF; };
    // Control 12 has its one direction in byte 0. The other relative move has directions in bytes
    // 0 and 2 and speeds in 1 and 3, and speeds alone start nothing: 0x0101 moves, 0x0100 does
    // not.
    return c.id == 12 ? byte(0) != 0 : byte(0) != 0 || byte(2) != 0;
}

// A run of `set` ends at once: a move it started would go on unattended,
// which it may only when asked to. A usage error when it is not.
int refuseUnattendedMove(const Command& self, const ControlEntry& c, const ControlValue& v, bool keepMoving) {
    // Needs only the parsed value, so both forms of `set` call it before they open the camera. A
    // stop, with its directions 0, passes without the option.
    if (keepMoving || !startsMove(c, v)) return kOk;
    return usageError(self,
                      "%s %s starts a move that nothing would stop: use quarvel-cli ptz for a timed move, or give "
                      "--keep-moving to leave the lens moving.",
                      std::string(c.name).c_str(), std::to_string(v.value).c_str());
}

// Called after a successful write. Since refuseUnattendedMove has already turned away moves
// without --keep-moving, the warning appears only when the option was given.
void warnKeptMoving(const ControlEntry& c, const ControlValue& v) {
    if (startsMove(c, v))
        warning("The lens keeps moving (quarvel-cli set %s 0 stops it).", std::string(c.name).c_str());
}

// One NAME=VALUE of `set`: pan-tilt's value is PAN,TILT.
struct Pair {
    // Not null in a Pair that parsePair returns; the entry belongs to the control table.
    const ControlEntry* control;
    ControlValue value;
};

// Each return of nullopt has *rc set first, which cmdSetPairs relies on to pass the exit code on.
// `before` holds the pairs already accepted, for finding repeats.
std::optional<Pair> parsePair(const Command& self, const std::string& word, const std::vector<Pair>& before, int* rc) {
    // Splits at the first equals sign; a later one stays in the value text and is left to
    // parseControlValue.
    const auto eq = word.find('=');
    if (eq == std::string::npos) {
        *rc = usageError(self, "\"%s\" is no NAME=VALUE: give every control as NAME=VALUE, or one control and its value.",
                         word.c_str());
        return std::nullopt;
    }
    const ControlEntry* c = controlArg(self, word.substr(0, eq), rc);
    if (!c) return std::nullopt;
    const std::string name(c->name);
    if (!c->writable()) {
        *rc = usageError(self, "%s can only be read.", name.c_str());
        return std::nullopt;
    }
    for (const auto& p : before) {
        // Compares table entries, not the words typed, so brightness=10 followed by 1:2=20 is
        // caught as the same control given twice.
        if (p.control != c) continue;
        *rc = usageError(self, "%s is given twice.", name.c_str());
        return std::nullopt;
    }
    const std::string text = word.substr(eq + 1);
    Words values{text};
    if (c->form == ValueForm::PanTilt) {
        const auto comma = text.find(',');
        if (comma == std::string::npos) {
            *rc = usageError(self, "pan-tilt takes pan and tilt in 1/3600 degree: pan-tilt=PAN,TILT.");
            return std::nullopt;
        }
        // pan-tilt=3600,-7200 becomes "3600" and "-7200", the same two words the single form of
        // `set` passes. Only the first comma splits, so in 1,2,3 the tilt text is "2,3".
        values = {text.substr(0, comma), text.substr(comma + 1)};
    }
    Message why;
    auto v = parseControlValue(*c, values, &why);
    if (!v) {
        *rc = usageError(self, why);
        return std::nullopt;
    }
    return Pair{c, *v};
}

// set NAME=VALUE ...: every pair is checked (the name, the value rules, the
// control's bytes, the camera's range) before the first write, then they go
// out in the safe order: automatic modes before the manual values they gate.
int cmdSetPairs(Context& ctx, const Words& args, bool keepMoving) {
    const Command& self = *findCommand("set");
    int rc = kOk;
    std::vector<Pair> pairs;
    for (const auto& word : args) {
        auto p = parsePair(self, word, pairs, &rc);
        if (!p) return rc;
        // Runs inside the parsing loop, so a move without --keep-moving ends the command before
        // the camera is opened.
        if (int refused = refuseUnattendedMove(self, *p->control, p->value, keepMoving); refused != kOk) return refused;
        pairs.push_back(*p);
    }
    std::shared_ptr<UVCCameraControl> ch;
    if (!openCamera(ctx, true, ch, rc)) return rc;
    // A loop of its own, ahead of the writes: checking each pair just before its write would leave
    // the camera half changed when a later pair is out of range.
    for (const auto& p : pairs)
        if (!withinCamerasRange(ch, *p.control, p.value)) return kUsage;
    // The last look at the interrupt. Once the first write is out the rest follow without another
    // check, so the set of writes is not cut short here.
    if (interrupt::pending()) return interrupt::exitCode();

    // Filled in the order of pairs, so the indices that safeWriteOrder returns for this list also
    // pick the right pair.
    std::vector<const ControlEntry*> controls;
    for (const auto& p : pairs) controls.push_back(p.control);
    Json steps = Json::array();
    std::string refused;
    // A refused write is told and the others still go out, as a profile's.
    for (size_t i : profiles::safeWriteOrder(controls)) {
        const Pair& p = pairs[i];
        // 0 means the write was taken; any other result is recorded as refused and the loop goes
        // on.
        const bool ok = writeControlValue(ch, *p.control, p.value) == 0;
        if (!ok) refused += (refused.empty() ? "" : ", ") + std::string(p.control->name);
        if (ok) warnKeptMoving(*p.control, p.value);
        // Steps are listed in the order written, which can differ from the command line:
        // exposure=100 exposure-mode=1 is reported with exposure-mode first.
        steps.push_back({{"control", p.control->name}, {"value", valueJson(*p.control, p.value)},
                         {"outcome", ok ? "written" : "refused"}});
    }
    ctx.result["steps"] = std::move(steps);
    if (refused.empty()) return kOk;
    error("The camera refused the write of %s.", refused.c_str());
    return kFailed;
}

// The raw words, not yet split; cmdSet decides from the first one which of the two forms was
// meant.
struct SetArgs {
    Words words;
    bool keepMoving = false;
};

int cmdSet(Context& ctx, const SetArgs& a) {
    const Command& self = *findCommand("set");
    const Words& args = a.words;
    // The first word alone chooses the form. `brightness=5 contrast` goes to the pairs and is
    // refused there, because its second word has no equals sign.
    if (!args.empty() && args[0].find('=') != std::string::npos) return cmdSetPairs(ctx, args, a.keepMoving);
    if (args.size() < 2) return usageError(self, "set takes a control and a value, or NAME=VALUE pairs.");
    int rc = kOk;
    const ControlEntry* c = controlArg(self, args[0], &rc);
    if (!c) return rc;
    const std::string name(c->name);
    if (!c->writable()) return usageError(self, "%s can only be read.", name.c_str());
    Message why;
    // All the words after the name go to the parser together, so pan-tilt gets its two values and
    // a surplus word is the parser's to judge.
    auto v = parseControlValue(*c, Words(args.begin() + 1, args.end()), &why);
    if (!v) return usageError(self, why);
    if (int refused = refuseUnattendedMove(self, *c, *v, a.keepMoving); refused != kOk) return refused;
    std::shared_ptr<UVCCameraControl> ch;
    if (!openCamera(ctx, true, ch, rc)) return rc;
    if (!withinCamerasRange(ch, *c, *v)) return kUsage;
    // The control and value are put in the result before the write, so they are there for a
    // refused write too.
    ctx.result["control"] = c->name;
    ctx.result["value"] = valueJson(*c, v);
    if (writeControlValue(ch, *c, *v) != 0) {
        error("The camera refused the write of %s.", name.c_str());
        return kFailed;
    }
    warnKeptMoving(*c, *v);
    return kOk;
}

// ms stays text so that an empty string can mean "not given" and a bad number gets this command's
// own message.
struct PtzArgs {
    Words words;
    std::string ms;
};

int cmdPtz(Context& ctx, const PtzArgs& a) {
    const Command& self = *findCommand("ptz");
    if (a.words.empty()) return usageError(self, "ptz needs a move.");
    if (a.words.size() > 1) return usageError(self, "ptz takes one move.");
    auto cmd = PtzCommandFromName(a.words[0]);
    if (!cmd) return usageError(self, "\"%s\" is no move (left, right, up, down, in, out, home).", a.words[0].c_str());
    // -1 stands for no duration. The defaults below replace it for timed moves, so after them only
    // home still has it and shows null as its ms.
    int64_t ms = -1;
    if (!a.ms.empty()) {
        if (*cmd == PtzCommand::Home) return usageError(self, "home is one write and takes no --ms.");
        if (!parseInt(a.ms, 1, 60000, ms)) return usageError(self, "--ms takes a duration from 1 to 60000 milliseconds.");
    }
    // Zoom gets 75 ms, pan and tilt 200 ms; a duration given with --ms is at least 1 and is left
    // alone.
    if (ms < 0 && *cmd != PtzCommand::Home) ms = IsZoomCommand(*cmd) ? 75 : 200;
    std::shared_ptr<UVCCameraControl> ch;
    int rc = kOk;
    if (!openCamera(ctx, true, ch, rc)) return rc;
    ctx.result["move"] = a.words[0];
    ctx.result["ms"] = ms >= 0 ? Json(ms) : Json(nullptr);
    // An interrupt that came while the camera was being opened ends the run before anything moves,
    // so no stop is needed.
    if (interrupt::pending()) return interrupt::exitCode();
    // The start and the stop are sent with the same source object, so both name the same sender;
    // being static, it lasts until the program exits.
    static const MoveSource kCliMoves("quarvel-cli ptz");
    bool ok = SendPtzCommand(ch, *cmd, true, kCliMoves) == 0;
    // Home has no duration and no stop, so it returns before the sleep and the stop below.
    if (*cmd == PtzCommand::Home) {
        if (!ok) error("The camera refused the move.");
        return ok ? kOk : kFailed;
    }
    bool interrupted = false;
    // Sleeps only after a start that was taken. An interrupt ends the wait early, and control
    // still reaches the stop on the next step.
    if (ok) interrupted = interrupt::sleepFor(std::chrono::milliseconds(ms));
    // The stop goes out even when the start failed or the user interrupted:
    // never leave a lens moving.
    const bool stopped = SendPtzCommand(ch, *cmd, false, kCliMoves) == 0;
    if (!ok) {
        // A move that did not start leaves nothing moving, whatever became
        // of its stop.
        error("The camera refused the move.");
        return interrupted ? interrupt::exitCode() : kFailed;
    }
    // Comes before the plain interrupt message, since a lens that may still be moving matters more
    // to the user; the exit status still tells of the interrupt.
    if (!stopped) {
        error("The camera refused the stop: the lens may still be moving (quarvel-cli ptz home brings it back).");
        return interrupted ? interrupt::exitCode() : kFailed;
    }
    if (interrupted) {
        error("Interrupted: the lens was stopped.");
        return interrupt::exitCode();
    }
    return kOk;
}

// The column order in this text is that of the printf in cmdList, so a change to one needs the
// other.
const CommandRegistrar kList({"list", "",
                              N_("Lists the attached cameras, one a line: INDEX, UNIQUE_ID, NAME, BACKEND, NODE (the "
                              "device node, - when none) and SERIAL (the USB serial number, - when none), separated "
                              "by tabs. Any of the node, the unique ID, the index, the serial number and the name "
                              "chooses the camera with --device."),
                              nullptr, N_("Lists the attached cameras."), wordArguments(cmdList)});
// The line format described here is built by listingLine, and the menu rules by offeredItems; keep
// the three in step.
const CommandRegistrar kControls(
    {"controls", "",
     N_("Lists the camera's controls, one a line, as v4l2-ctl -L does: NAME TYPE:ID (int|bool|menu) : min=N max=N "
     "step=N default=N value=N. The range, step and default are what the camera reports (GET_MIN, GET_MAX, "
     "GET_RES, GET_DEF); what it does not report is left out; pan-tilt shows pan,tilt. Under a menu control "
     "(power-line, exposure-mode, style) come the items the camera offers, one a line as VALUE: NAME (the exposure "
     "modes its GET_RES allows, the others within its range). Exit status 1 when the camera did not answer the "
     "read of a control."),
     nullptr, N_("Lists the camera's controls with range, step, default and value."), wordArguments(cmdControls)});
const CommandRegistrar kGet({"get", "CONTROL",
                             N_("Prints a control's value in the camera's own units (pan-tilt: pan then tilt in 1/3600 "
                             "degree; exposure in 100 us; device-info its text). CONTROL is a name from `controls` "
                             "or TYPE:ID (1:2 is brightness)."),
                             nullptr, N_("Prints a control's value."), wordArguments(cmdGet), {.first = "READABLE"}});
// The safe order told here comes from profiles::safeWriteOrder, and the refusals with exit status
// 2 from parsePair, withinCamerasRange and refuseUnattendedMove.
const CommandRegistrar kSet(
    {"set", "CONTROL VALUE | NAME=VALUE... [--keep-moving]",
     N_("Writes a control, the value in the form `get` prints (pan-tilt: two values, pan and tilt). A value is an "
     "optional sign and decimal digits (08 is 8), or 0x and hexadecimal digits. A value outside what the control "
     "carries, outside the range the camera reports, or an exposure mode its GET_RES does not offer, is refused "
     "(exit status 2) and nothing is written. Use -- "
     "before a value that could be taken for an option. Several controls at once as NAME=VALUE pairs "
     "(pan-tilt=PAN,TILT): every pair is checked first and nothing is written if one is bad; then they are written "
     "with each automatic mode before the manual value it gates (exposure-mode before exposure, "
     "white-balance-auto before white-balance, focus-auto before focus), restore-defaults first and the reboot "
     "switches last. A write the camera refuses is told (exit status 1) and the others are still written. A "
     "write of pan-tilt-relative or zoom-relative that starts a move is refused (use ptz for a timed move) unless "
     "--keep-moving is given; the lens then goes on moving after the run. What the values mean: exposure-mode 1 "
     "manual, 2 auto, 4 shutter priority, 8 aperture priority (the console's auto is 8); power-line 0 off, 1 50 Hz, "
     "2 60 Hz, 3 auto; style 0 normal, 1 clarity, 2 bright, 3 PC, 4 clarity LED, 5 face, 6 default (controls lists "
     "what the camera offers); exposure-comp-switch 0 on, 1 off (the camera's switch runs the other way); the other "
     "switches (white-balance-auto, focus-auto, flip-v, flip-h, h264, audio, audio-algo, anti-flicker) 1 on, 0 off; "
     "restore-defaults 1 restores the camera's factory picture; exposure in 100 us; pan-tilt in 1/3600 degree; "
     "zoom-relative 1 in, -1 out, 0 stop; pan-tilt-relative the bytes pan direction, pan speed, tilt direction, tilt "
     "speed, lowest first (direction 1 or 0xff, 0 stop)."),
     nullptr, N_("Writes a control, or several at once."), [](CLI::App& app) -> Runner {
         // CLI11 keeps references to these fields and fills them while parsing, after this
         // function has returned. The runner's captured shared_ptr keeps them alive until then and
         // through the command.
         auto a = std::make_shared<SetArgs>();
         app.add_option("ARGS", a->words);
         app.add_flag("--keep-moving", a->keepMoving);
         return [a](Context& ctx) { return cmdSet(ctx, *a); };
     },
     {.first = "WRITABLE"}});
// The limits and default durations in this text repeat the numbers in cmdPtz and have to change
// with them.
const CommandRegistrar kPtz(
    {"ptz", "left|right|up|down|in|out|home [--ms N]",
     N_("Moves the lens: a move starts, lasts N milliseconds (1 to 60000; default 200 for pan and tilt, 75 for zoom) "
     "and stops; home is one write. Interrupted (SIGINT, SIGTERM, SIGHUP), the move is stopped first, then the exit "
     "status is 130, 143 or 129."),
     nullptr, N_("Moves the lens for a time, or home."), [](CLI::App& app) -> Runner {
         auto a = std::make_shared<PtzArgs>();
         // Bound to a list although one move is allowed, so that cmdPtz itself can tell a missing
         // or a second move in its own words.
         app.add_option("MOVE", a->words);
         app.add_option("--ms", a->ms)->type_name("N");
         return [a](Context& ctx) { return cmdPtz(ctx, *a); };
     },
     {.actions = {{"left", "", {"--ms"}},
                  {"right", "", {"--ms"}},
                  {"up", "", {"--ms"}},
                  {"down", "", {"--ms"}},
                  {"in", "", {"--ms"}},
                  {"out", "", {"--ms"}},
                  {"home"}}}});

}  // namespace

}  // namespace quarvel::cli
