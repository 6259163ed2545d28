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

constexpr const char* kFormat = "quarvel-profile";
constexpr int kVersion = 1;

// The automatic modes, each with the manual value it gates and the mode
// values under which that manual value applies.
struct Gate {
    std::string_view mode;
    std::string_view manualValue;
    bool (*isManual)(int64_t mode);
};
const Gate kGates[] = {
    // Exposure time applies in manual (1) and shutter priority (4) modes.
    {"exposure-mode", "exposure", [](int64_t m) { return m == 1 || m == 4; }},
    {"white-balance-auto", "white-balance", [](int64_t m) { return m == 0; }},
    {"focus-auto", "", nullptr},
};

const Gate* gateOfMode(const ControlSpec& c) {
    for (const auto& g : kGates)
        if (g.mode == c.name) return &g;
    return nullptr;
}
const Gate* gateOfValue(const ControlSpec& c) {
    for (const auto& g : kGates)
        if (!g.manualValue.empty() && g.manualValue == c.name) return &g;
    return nullptr;
}

std::string firstWord(const std::string& s) {
    auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find(' ', b) - b);
}

}  // namespace

bool isProfileControl(const ControlSpec& c) {
    return (c.kind == ControlKind::Value || c.kind == ControlKind::RebootSwitch) && c.readable() &&
           c.form == ValueForm::Integer;
}

std::string formatProfile(const Profile& p) {
    json controls = json::object();
    for (const auto& e : p.controls) controls[std::string(e.control->name)] = e.value;
    json doc = {{"format", kFormat}, {"version", kVersion}, {"model", p.model}, {"software", p.software},
                {"controls", controls}};
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

bool parseProfile(std::string_view text, Profile* out, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    json doc = json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded()) return fail("The file is not JSON.");
    if (!doc.is_object() || !doc.contains("format") || doc["format"] != kFormat)
        return fail("The file is not a profile (its \"format\" is not \"quarvel-profile\").");
    if (!doc.contains("version") || !doc["version"].is_number_integer() || doc["version"].get<int64_t>() != kVersion)
        return fail("The profile's version is not 1, the one this program reads.");
    if (!doc.contains("model") || !doc["model"].is_string()) return fail("The profile names no camera model.");
    if (doc.contains("software") && !doc["software"].is_string())
        return fail("The profile's \"software\" is not a text.");
    if (!doc.contains("controls") || !doc["controls"].is_object())
        return fail("The profile has no \"controls\" object.");
    Profile p;
    p.model = doc["model"].get<std::string>();
    p.software = doc.value("software", "");
    for (const auto& [name, value] : doc["controls"].items()) {
        const ControlSpec* c = findControlSpec(name);
        if (!c || c->name != name) return fail("The profile names an unknown control \"" + name + "\".");
        if (!isProfileControl(*c)) return fail("\"" + name + "\" is not a picture or tuning setting a profile keeps.");
        if (!value.is_number_integer()) return fail("The value of \"" + name + "\" is not a whole number.");
        p.controls.push_back({c, value.get<int64_t>()});
    }
    auto order = [](const Profile::Entry& e) {
        auto t = controlTable();
        return std::find_if(t.begin(), t.end(), [&](const ControlSpec& c) { return &c == e.control; }) - t.begin();
    };
    std::sort(p.controls.begin(), p.controls.end(),
              [&](const Profile::Entry& a, const Profile::Entry& b) { return order(a) < order(b); });
    *out = std::move(p);
    return true;
}

bool loadProfileFile(const std::filesystem::path& path, Profile* out, std::string* error) {
    std::string text;
    if (!readSmallFile(path, kMaxProfileBytes, &text, error)) return false;
    std::string why;
    if (!parseProfile(text, out, &why)) {
        if (error) *error = path.string() + ": " + why;
        return false;
    }
    return true;
}

bool saveProfileFile(const std::filesystem::path& path, const Profile& p, std::string* error) {
    return writeFileAtomically(path, formatProfile(p), error);
}

CameraIdentity identityOf(const UpgradeHandle& handle, const std::string& deviceInfoText) {
    return {recordText(handle.sofInfo + rec::kSofModel, rec::kSofTextLen), firstWord(deviceInfoText)};
}

std::optional<CameraIdentity> readCameraIdentity(const std::shared_ptr<UVCCameraControl>& ch, std::string* error) {
    uint8_t info[kControlReplySize + 1] = {};
    int32_t len = 0;
    if (!ch || ctrlQuery(ch, usb::UVC_GET_CUR, MSG_TYPE_VENDOR, 9, info, kControlReplySize, &len) != 0) {
        if (error) *error = "The camera did not answer the read of its device information.";
        return std::nullopt;
    }
    auto handle = OpenUpgradeHandle(ch, -1, -1, 0);
    if (!handle) {
        if (error) *error = "The camera did not give its software record.";
        return std::nullopt;
    }
    return identityOf(*handle, recordText(info, static_cast<size_t>(std::clamp(len, 0, kControlReplySize))));
}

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

bool ApplyResult::ok() const {
    return error.empty() && std::none_of(steps.begin(), steps.end(), [](const ApplyStep& s) {
               return s.outcome == ApplyStep::Outcome::Refused;
           });
}

ApplyResult applyProfile(const std::shared_ptr<UVCCameraControl>& ch, const Profile& p, const CameraIdentity& camera,
                         const ApplyOptions& options) {
    ApplyResult r;
    if (!ch || !ch->hasInterface()) {
        r.error = "No camera to apply the profile to.";
        return r;
    }
    if (p.model != camera.model) {
        r.error = "The profile is for the model " + p.model + ", not for this camera (" + camera.model +
                  "): nothing was written.";
        return r;
    }
    if (!p.software.empty() && p.software != camera.software)
        r.warnings.push_back("The profile was saved from software " + p.software + "; this camera runs " +
                             camera.software + ".");
    ExclusiveTransfer sequence(ch);
    if (!sequence.held()) {
        r.error = "The camera is busy with a maintenance transfer: nothing was written.";
        return r;
    }

    auto valueOf = [&](std::string_view name) -> std::optional<int64_t> {
        for (const auto& e : p.controls)
            if (e.control->name == name) return e.value;
        return std::nullopt;
    };
    // A gated value applies when its mode, as the profile sets it or else as
    // the camera has it, is a manual one.
    auto gateOpen = [&](const Gate& g, std::string* why) {
        std::optional<int64_t> mode = valueOf(g.mode);
        if (!mode) {
            ControlValue now;
            if (readControlValue(ch, *findControlSpec(g.mode), usb::UVC_GET_CUR, &now)) mode = now.value;
        }
        if (mode && g.isManual(*mode)) return true;
        *why = std::string(g.mode) + " is automatic";
        return false;
    };
    auto writeOne = [&](const Profile::Entry& e) {
        ApplyStep s{e.control, e.value, ApplyStep::Outcome::Written, {}};
        ControlValue now;
        auto range = readControlRange(ch, *e.control);
        if (!range && !readControlValue(ch, *e.control, usb::UVC_GET_CUR, &now)) {
            s.outcome = ApplyStep::Outcome::NotReported;
            s.note = "the camera does not report it";
        } else if (range && !range->contains({e.value, 0}, false)) {
            s.outcome = ApplyStep::Outcome::OutOfRange;
            s.note = "outside the camera's range " + std::to_string(range->min.value) + ".." +
                     std::to_string(range->max.value);
        } else if (options.dryRun) {
            s.outcome = ApplyStep::Outcome::WouldWrite;
        } else if (writeControlValue(ch, *e.control, {e.value, 0}) != 0) {
            s.outcome = ApplyStep::Outcome::Refused;
            s.note = "the camera refused it";
        }
        r.steps.push_back(std::move(s));
    };

    // 1. The automatic modes, each followed by the manual value it gates.
    for (const auto& g : kGates) {
        if (auto v = valueOf(g.mode)) writeOne({findControlSpec(g.mode), *v});
        if (g.manualValue.empty()) continue;
        auto manual = valueOf(g.manualValue);
        if (!manual) continue;
        std::string why;
        if (gateOpen(g, &why)) {
            writeOne({findControlSpec(g.manualValue), *manual});
        } else {
            r.steps.push_back({findControlSpec(g.manualValue), *manual, ApplyStep::Outcome::Gated, why});
        }
    }
    // 2. The other values, then 3. the reboot switches.
    for (const auto& e : p.controls) {
        if (gateOfMode(*e.control) || gateOfValue(*e.control) || e.control->kind == ControlKind::RebootSwitch) continue;
        writeOne(e);
    }
    for (const auto& e : p.controls) {
        if (e.control->kind != ControlKind::RebootSwitch) continue;
        if (options.includeReboot) {
            writeOne(e);
        } else {
            r.steps.push_back({e.control, e.value, ApplyStep::Outcome::Reboot,
                               "a reboot switch: written only when asked for"});
        }
    }
    return r;
}

std::string describeStep(const ApplyStep& s) {
    std::string head = std::string(s.control->name) + " " + std::to_string(s.value) + ": ";
    switch (s.outcome) {
        case ApplyStep::Outcome::Written: return head + "written";
        case ApplyStep::Outcome::WouldWrite: return head + "would be written";
        default: return head + "not written: " + s.note;
    }
}

}  // namespace quarvel::profiles
