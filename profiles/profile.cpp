/*
 * Turns a camera's settings into a JSON document and back, and writes them into a camera.
 * Capturing walks the control table and keeps what the camera answers; parsing accepts the same
 * set of controls and restores the table's order, so both routes give the same kind of profile.
 * Applying first checks the profile as a whole against the camera's identity, then holds the
 * camera for one sequence and records one step per control, written or not. The gate table drives
 * both the order of writing and the decision to leave a manual value out.
 */
#include "profiles/profile.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "control_channel/uvc_camera_control.h"
#include "maintenance/packets.h"
#include "maintenance/registers.h"
#include "maintenance/report.h"
#include "profiles/files.h"
#include "usb/platform.h"

namespace quarvel::profiles {

using nlohmann::json;

namespace {

// formatProfile writes both constants and parseProfile demands them, so changing either makes
// existing files unreadable. The error sentences there spell the two values out and have to change
// along with them.
constexpr const char* kFormat = "quarvel-profile";
constexpr int kVersion = 1;

// The automatic modes, each with the manual value it gates and the mode
// values under which that manual value applies.
struct Gate {
    std::string_view mode;
    std::string_view manualValue;
    bool (*isManual)(int64_t mode);
};
// Names must match the control table's. A new row is enough for safeWriteOrder to place the pair
// and for applyProfile to gate its value.
const Gate kGates[] = {
    // Exposure time applies in manual (1) and shutter priority (4) modes.
    {"exposure-mode", "exposure", [](int64_t m) { return m == 1 || m == 4; }},
    {"white-balance-auto", "white-balance", [](int64_t m) { return m == 0; }},
    {"focus-auto", "focus", [](int64_t m) { return m == 0; }},
};

const Gate* gateOfMode(const ControlEntry& c) {
    for (const auto& g : kGates)
        if (g.mode == c.name) return &g;
    return nullptr;
}
const Gate* gateOfValue(const ControlEntry& c) {
    for (const auto& g : kGates)
        if (g.manualValue == c.name) return &g;
    return nullptr;
}

// Only spaces separate words. For " V9.1.7 P8" the word starts at 1 and the next space is at 7, so
// six characters are taken: "V9.1.7". With no later space, `find` gives npos and the huge length
// makes substr stop at the end of the text.
std::string firstWord(const std::string& s) {
    auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find(' ', b) - b);
}

}  // namespace

// The integer form is required because a profile entry holds a single number, which cannot carry a
// pan/tilt pair. Parsing refuses what fails this test; capturing passes over it.
bool isProfileControl(const ControlEntry& c) {
    return (c.kind == ControlKind::Value || c.kind == ControlKind::RebootSwitch) && c.readable() &&
           c.form == ValueForm::Integer;
}

// Runs passes over the list, each adding the indices it wants that no earlier pass took, so the
// earliest matching pass decides a control's place. Three value controls given as brightness,
// exposure, exposure-mode come out as 2, 1, 0: the mode, its manual value, then the rest.
std::vector<size_t> safeWriteOrder(std::span<const ControlEntry* const> controls) {
    std::vector<size_t> order;
    order.reserve(controls.size());
    auto take = [&](auto&& wanted) {
        for (size_t i = 0; i < controls.size(); ++i)
            if (wanted(*controls[i]) && std::find(order.begin(), order.end(), i) == order.end()) order.push_back(i);
    };
    take([](const ControlEntry& c) { return c.kind == ControlKind::Action; });
    for (const auto& g : kGates) {
        take([&](const ControlEntry& c) { return c.name == g.mode; });
        take([&](const ControlEntry& c) { return c.name == g.manualValue; });
    }
    take([](const ControlEntry& c) { return c.kind != ControlKind::RebootSwitch; });
    // Only reboot switches are left by now. Matching everything ensures that no index is lost.
    take([](const ControlEntry&) { return true; });
    return order;
}

const ControlEntry* gatingMode(const ControlEntry& manual) {
    const Gate* g = gateOfValue(manual);
    return g ? &tableControl(g->mode) : nullptr;
}

// A control that is not a mode in the gate table holds nothing back, so the answer for it is true.
bool modeAllowsManual(const ControlEntry& mode, int64_t modeValue) {
    const Gate* g = gateOfMode(mode);
    return !g || g->isManual(modeValue);
}

// Computes the range from the width: one byte carries 0..255 unsigned or -128..127 signed. A
// pan/tilt value counts as 32 signed bits, whatever the entry's width says.
bool fitsControl(const ControlEntry& c, int64_t value) {
    const int bits = c.form == ValueForm::PanTilt ? 32 : 8 * c.width;
    // Must come before the shifts below, which would overflow int64_t at 64 bits. Any int64_t fits
    // a signed control this wide; an unsigned one refuses just the negatives.
    if (bits >= 64) return c.isSigned || value >= 0;
    const bool isSigned = c.isSigned || c.form == ValueForm::PanTilt;
    const int64_t min = isSigned ? -(int64_t{1} << (bits - 1)) : 0;
    const int64_t max = isSigned ? (int64_t{1} << (bits - 1)) - 1 : (int64_t{1} << bits) - 1;
    return value >= min && value <= max;
}

std::string formatProfile(const Profile& p) {
    // In the order a reader looks for: what it is, for which camera, then the
    // controls in the control table's order.
    nlohmann::ordered_json controls = nlohmann::ordered_json::object();
    for (const auto& e : p.controls) controls[std::string(e.control->name)] = e.value;
    nlohmann::ordered_json doc = {{"format", kFormat},     {"version", kVersion},  {"model", p.model},
                                  {"software", p.software}, {"controls", controls}};
    // The `replace` handler puts a replacement character where a text is not valid UTF-8; the
    // default handler would throw.
    return doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// `out` is assigned only after the last check, so a refused text leaves the caller's profile as it
// was.
bool parseProfile(std::string_view text, Profile* out, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    // The last argument turns exceptions off: broken JSON comes back as a discarded value, tested
    // next.
    json doc = json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded()) return fail("The file is not JSON.");
    // `contains` has to come before the subscript, which on a missing key would insert a null.
    if (!doc.is_object() || !doc.contains("format") || doc["format"] != kFormat)
        return fail("The file is not a profile (its \"format\" is not \"quarvel-profile\").");
    // Only a JSON integer passes: 1.0 and "1" are both refused.
    if (!doc.contains("version") || !doc["version"].is_number_integer() || doc["version"].get<int64_t>() != kVersion)
        return fail("The profile's version is not 1, the one this program reads.");
    if (!doc.contains("model") || !doc["model"].is_string()) return fail("The profile names no camera model.");
    if (doc.contains("software") && !doc["software"].is_string())
        return fail("The profile's \"software\" is not a text.");
    if (!doc.contains("controls") || !doc["controls"].is_object())
        return fail("The profile has no \"controls\" object.");
    Profile p;
    p.model = doc["model"].get<std::string>();
    // The software text may be absent; it is then empty, and applyProfile makes no version
    // comparison.
    p.software = doc.value("software", "");
    for (const auto& [name, value] : doc["controls"].items()) {
        const ControlEntry* c = findControlEntry(name);
        // The exact comparison holds the file to the table's own spelling, whatever else the
        // lookup may accept.
        if (!c || c->name != name) return fail("The profile names an unknown control \"" + name + "\".");
        if (!isProfileControl(*c)) return fail("\"" + name + "\" is not a picture or tuning setting a profile keeps.");
        // A whole number, and one a control could carry (no unsigned number
        // beyond the signed 64-bit range, which would read back wrapped).
        if (!value.is_number_integer() || (value.is_number_unsigned() && value.get<uint64_t>() > INT64_MAX))
            return fail("The value of \"" + name + "\" is not a whole number.");
        p.controls.push_back({c, value.get<int64_t>()});
    }
    // The parsed object hands its keys over sorted by name, so the table's order has to be
    // restored. An entry ranks by the position of the table row it points to, compared by address,
    // not by name.
    auto order = [](const Profile::Entry& e) {
        auto t = controlTable();
        return std::find_if(t.begin(), t.end(), [&](const ControlEntry& c) { return &c == e.control; }) - t.begin();
    };
    std::sort(p.controls.begin(), p.controls.end(),
              [&](const Profile::Entry& a, const Profile::Entry& b) { return order(a) < order(b); });
    *out = std::move(p);
    return true;
}

bool loadProfileFile(const std::filesystem::path& path, Profile* out, std::string* error, bool* badFile) {
    std::string text;
    bool tooLarge = false;
    // Cleared first, so that every way out leaves it defined; a file that could not be read at all
    // keeps false.
    if (badFile) *badFile = false;
    if (!readSmallFile(path, kMaxProfileBytes, &text, error, nullptr, &tooLarge)) {
        // Replaces the reader's sentence with one that fits profiles. "1 MiB" is kMaxProfileBytes
        // (1 << 20) written out, so the two change together.
        if (tooLarge && error) *error = path.string() + " is larger than 1 MiB, more than any profile: it was not read.";
        if (badFile) *badFile = tooLarge;
        return false;
    }
    std::string why;
    if (!parseProfile(text, out, &why)) {
        if (error) *error = path.string() + ": " + why;
        if (badFile) *badFile = true;
        return false;
    }
    return true;
}

bool saveProfileFile(const std::filesystem::path& path, const Profile& p, std::string* error) {
    // Uses the default MissingFolder::Refuse: the user names this file, so its folder must already
    // exist.
    return writeFileAtomically(path, formatProfile(p), error);
}

CameraIdentity identityOf(const UpgradeHandle& handle, const std::string& deviceInfoText) {
    return {recordText(handle.sofInfo + rec::kSofModel, rec::kSofTextLen), firstWord(deviceInfoText)};
}

std::optional<CameraIdentity> readCameraIdentity(const std::shared_ptr<UVCCameraControl>& ch, std::string* error) {
    // Asked before the maintenance handle is opened, so a camera that does not answer here fails
    // without one.
    const std::optional<std::string> info = readControlText(ch, tableControl("device-info"));
    if (!info) {
        if (error) *error = "The camera did not answer the read of its device information.";
        return std::nullopt;
    }
    auto handle = OpenUpgradeHandle(ch, -1, -1, 0);
    if (!handle) {
        if (error) *error = "The camera did not give its software record.";
        return std::nullopt;
    }
    return identityOf(*handle, *info);
}

// A control the camera does not answer is left out and does not fail the capture, so the profile
// may hold fewer controls than the table offers, or none. Entries point at the table's rows and
// come in its order.
Profile captureProfile(const std::shared_ptr<UVCCameraControl>& ch, const CameraIdentity& camera,
                       std::vector<std::string>* skipped) {
    Profile p{camera.model, camera.software, {}};
    for (const auto& c : controlTable()) {
        if (!isProfileControl(c)) continue;
        ControlValue v;
        if (readControlValue(ch, c, usb::UVC_GET_CUR, &v)) {
            p.controls.push_back({&c, v.value});
        } else if (skipped) {
            skipped->push_back(std::string(c.name));
        }
    }
    return p;
}

// Steps that were gated, out of range, not reported or left for a reboot do not count as failure;
// a result can be ok with nothing written.
bool ApplyResult::ok() const {
    return error.empty() && std::none_of(steps.begin(), steps.end(), [](const ApplyStep& s) {
               return s.outcome == ApplyStep::Outcome::Refused;
           });
}

ApplyResult applyProfile(const std::shared_ptr<UVCCameraControl>& ch, const Profile& p, const CameraIdentity& camera,
                         const ApplyOptions& options) {
    ApplyResult r;
    auto refuse = [&](ApplyResult::Refusal why, std::string sentence) {
        r.refusal = why;
        r.error = std::move(sentence);
        return r;
    };
    if (!ch || !ch->hasInterface()) return refuse(ApplyResult::Refusal::NoCamera, "No camera to apply the profile to.");
    // The model must match exactly, while another software version below merely adds a warning and
    // the work goes on.
    if (p.model != camera.model)
        return refuse(ApplyResult::Refusal::OtherModel, "The profile is for the model " + p.model +
                                                            ", not for this camera (" + camera.model +
                                                            "): nothing was written.");
    if (!p.software.empty() && p.software != camera.software)
        r.warnings.push_back("The profile was saved from software " + p.software + "; this camera runs " +
                             camera.software + ".");
    // Held until the function returns, so the range reads and the writes form one sequence. A dry
    // run takes it too, and can therefore be refused as busy.
    ExclusiveTransfer sequence(ch);
    if (!sequence.held())
        return refuse(ApplyResult::Refusal::Busy, "The camera is busy with a maintenance transfer: nothing was written.");

    auto valueOf = [&](std::string_view name) -> std::optional<int64_t> {
        for (const auto& e : p.controls)
            if (e.control->name == name) return e.value;
        return std::nullopt;
    };
    // A gated value applies when its mode, as the profile sets it or else as
    // the camera has it, is a manual one.
    auto gateOpen = [&](const ControlEntry& mode, std::string* why) {
        // The profile's own value decides before the camera's. In a dry run the mode has not been
        // written: with the camera on automatic and exposure-mode 1 in the profile, asking the
        // camera would wrongly gate exposure. A mode found in neither place keeps the gate shut.
        std::optional<int64_t> value = valueOf(mode.name);
        if (!value) {
            ControlValue now;
            if (readControlValue(ch, mode, usb::UVC_GET_CUR, &now)) value = now.value;
        }
        if (value && modeAllowsManual(mode, *value)) return true;
        *why = std::string(mode.name) + " is automatic";
        return false;
    };
    auto writeOne = [&](const Profile::Entry& e) {
        // Starts as Written; each check below that fails replaces the outcome, so only a write
        // that succeeds leaves it standing.
        ApplyStep s{e.control, e.value, ApplyStep::Outcome::Written, {}};
        // Needs no camera, so it comes first: 300 for an unsigned one-byte control (0..255) ends
        // here without a request.
        if (!fitsControl(*e.control, e.value)) {
            s.outcome = ApplyStep::Outcome::OutOfRange;
            s.note = "more than the control's " + std::to_string(e.control->width) + " byte" +
                     (e.control->width == 1 ? "" : "s") + " carry";
            r.steps.push_back(std::move(s));
            return;
        }
        ControlValue now;
        auto range = readControlRange(ch, *e.control);
        // A control without a range still counts as reported if its current value can be read; it
        // is then written without a range check. The value read is not used.
        if (!range && !readControlValue(ch, *e.control, usb::UVC_GET_CUR, &now)) {
            s.outcome = ApplyStep::Outcome::NotReported;
            s.note = "the camera does not report it";
        } else if (range && !range->contains({e.value, 0}, false)) {
            s.outcome = ApplyStep::Outcome::OutOfRange;
            s.note = "outside the camera's range " + std::to_string(range->min.value) + ".." +
                     std::to_string(range->max.value);
        } else if (options.dryRun) {
            // Placed after the checks, so a dry run finds the same values out of range or not
            // reported as a real one.
            s.outcome = ApplyStep::Outcome::WouldWrite;
        } else if (writeControlValue(ch, *e.control, {e.value, 0}) != 0) {
            s.outcome = ApplyStep::Outcome::Refused;
            s.note = "the camera refused it";
        }
        r.steps.push_back(std::move(s));
    };

    // Built in the profile's order, so an index from safeWriteOrder addresses the same entry in
    // both lists.
    std::vector<const ControlEntry*> controls;
    for (const auto& e : p.controls) controls.push_back(e.control);
    for (size_t i : safeWriteOrder(controls)) {
        const Profile::Entry& e = p.controls[i];
        std::string why;
        // Tested before the gate, so a switch that was not asked for costs no request to the
        // camera.
        if (e.control->kind == ControlKind::RebootSwitch && !options.includeReboot) {
            r.steps.push_back({e.control, e.value, ApplyStep::Outcome::Reboot,
                               "a reboot switch: written only when asked for"});
        } else if (const ControlEntry* mode = gatingMode(*e.control); mode && !gateOpen(*mode, &why)) {
            r.steps.push_back({e.control, e.value, ApplyStep::Outcome::Gated, why});
        } else {
            writeOne(e);
        }
    }
    return r;
}

std::string describeStep(const ApplyStep& s) {
    std::string head = std::string(s.control->name) + " " + std::to_string(s.value) + ": ";
    switch (s.outcome) {
        case ApplyStep::Outcome::Written: return head + "written";
        case ApplyStep::Outcome::WouldWrite: return head + "would be written";
        // Covers every remaining outcome and relies on the step's note for the reason, so a new
        // outcome that is not a write needs to set one.
        default: return head + "not written: " + s.note;
    }
}

}  // namespace quarvel::profiles
