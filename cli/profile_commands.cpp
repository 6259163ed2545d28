// profile save|load|show|auto: a camera's picture and tuning settings in a
// file, put back into a camera, and the profile the console applies when the
// camera connects (kept in cameras.json, beside the presets).
//
// A file is checked whole before the camera is touched: one that cannot be
// read is a file that failed (exit 1); one that was read but is no profile of
// this program, or is over 1 MiB, is a bad file (exit 2). Another model is a
// bad file too and nothing is written; another software version is only a
// warning. A value outside the camera's range leaves that control alone
// (exit 2), a write the camera refuses is told (exit 1), and the others are
// still written. A control the camera does not report is left out with a
// warning.
#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "cli/cli.h"
#include "cli/interrupt.h"
#include "cli/journal.h"
#include "cli/output.h"
#include "control_channel/uvc_camera_control.h"
#include "maintenance/status.h"
#include "profiles/apply_lock.h"
#include "profiles/camera_store.h"
#include "profiles/profile.h"

namespace quarvel::cli {

namespace {

using Json = nlohmann::ordered_json;
using Words = std::vector<std::string>;
using profiles::ApplyStep;
using profiles::Profile;

struct ProfileArgs {
    Words words;
    bool dryRun = false;
    bool includeReboot = false;
    bool off = false;
};

// The chosen camera, its channel and what a profile is checked against.
struct Target {
    Camera cam;
    std::shared_ptr<UVCCameraControl> ch;
    profiles::CameraIdentity identity;
};

// The model and software of the opened camera, from its maintenance unit,
// whose protocol tells its lines: standard output carries only the result,
// so they go to standard error, with --verbose as they come, else when it
// failed.
bool readIdentity(Context& ctx, Target& t, int& rc) {
    std::string held;
    const bool verbose = ctx.opts.verbose;
    StatusSink echo = setStatusEcho([&held, verbose](const std::string& text) {
        if (verbose) logLines(Priority::Debug, text);
        else held += text;
    });
    std::string why;
    auto id = profiles::readCameraIdentity(t.ch, &why);
    setStatusEcho(std::move(echo));
    if (!id) {
        if (!held.empty()) logLines(Priority::Error, held);
        error(untranslated(why));
        rc = kFailed;
        return false;
    }
    t.identity = *id;
    return true;
}

bool openTarget(Context& ctx, bool writes, Target& t, int& rc) {
    if (!ctx.chooseCamera(writes, t.cam, &rc)) return false;
    t.ch = ctx.openChannel(t.cam, &rc);
    if (!t.ch) return false;
    return readIdentity(ctx, t, rc);
}

// A profile file named on the command line; on failure the sentence is told
// and *rc says whether the file failed or is a bad one.
bool readProfileArg(const std::string& file, Profile* p, int* rc) {
    std::string why;
    bool bad = false;
    if (profiles::loadProfileFile(file, p, &why, &bad)) return true;
    error(untranslated(cameraText(why, stderr)));
    *rc = bad ? kUsage : kFailed;
    return false;
}

Json controlsJson(const Profile& p) {
    Json controls = Json::object();
    for (const auto& e : p.controls) controls[std::string(e.control->name)] = e.value;
    return controls;
}

// The file and what it says of its camera, in the --json result.
void recordProfile(Context& ctx, const std::string& file, const Profile& p) {
    ctx.result["file"] = file;
    ctx.result["model"] = p.model;
    ctx.result["software"] = p.software;
}

const char* outcomeName(ApplyStep::Outcome o) {
    switch (o) {
        case ApplyStep::Outcome::Written: return "written";
        case ApplyStep::Outcome::WouldWrite: return "would-write";
        case ApplyStep::Outcome::Refused: return "refused";
        case ApplyStep::Outcome::OutOfRange: return "out-of-range";
        case ApplyStep::Outcome::NotReported: return "not-reported";
        case ApplyStep::Outcome::Gated: return "gated";
        case ApplyStep::Outcome::Reboot: return "reboot";
    }
    return "refused";
}

// The names of the steps with this outcome, with their values and notes.
std::string stepsWith(const std::vector<ApplyStep>& steps, ApplyStep::Outcome o, bool withNote) {
    std::string s;
    for (const auto& st : steps) {
        if (st.outcome != o) continue;
        s += (s.empty() ? "" : ", ") + std::string(st.control->name);
        if (withNote) s += " " + std::to_string(st.value) + " (" + st.note + ")";
    }
    return s;
}

int countOf(const std::vector<ApplyStep>& steps, ApplyStep::Outcome o) {
    return static_cast<int>(std::count_if(steps.begin(), steps.end(), [o](const ApplyStep& s) { return s.outcome == o; }));
}

// The exit status and sentences of an application: a write the camera
// refused is the camera failing (1); a value outside its range is a bad file
// (2). A control the camera does not report is one it lacks: left out and
// named in a warning, as are (quietly) a gated value and a reboot switch
// the profile asks to leave out.
int reportSteps(const std::vector<ApplyStep>& steps, bool dryRun) {
    int rc = kOk;
    if (int n = countOf(steps, ApplyStep::Outcome::NotReported); n > 0) {
        const std::string names = stepsWith(steps, ApplyStep::Outcome::NotReported, false);
        const auto count = static_cast<unsigned long>(n);
        warning(dryRun ? pluralMessage(count, "The camera does not report %d control of the profile, which was not checked: %s.",
                                       "The camera does not report %d controls of the profile, which were not checked: %s.",
                                       n, names.c_str())
                       : pluralMessage(count, "The camera does not report %d control of the profile, which was not written: %s.",
                                       "The camera does not report %d controls of the profile, which were not written: %s.",
                                       n, names.c_str()));
    }
    if (countOf(steps, ApplyStep::Outcome::Refused) > 0) {
        error("The camera refused the write of %s.", stepsWith(steps, ApplyStep::Outcome::Refused, false).c_str());
        rc = kFailed;
    }
    if (int n = countOf(steps, ApplyStep::Outcome::OutOfRange); n > 0) {
        const std::string values = stepsWith(steps, ApplyStep::Outcome::OutOfRange, true);
        const auto count = static_cast<unsigned long>(n);
        error(dryRun ? pluralMessage(count, "%d value of the profile does not fit the camera and would not be written: %s.",
                                     "%d values of the profile do not fit the camera and would not be written: %s.",
                                     n, values.c_str())
                     : pluralMessage(count, "%d value of the profile does not fit the camera and was not written: %s.",
                                     "%d values of the profile do not fit the camera and were not written: %s.", n,
                                     values.c_str()));
        if (rc == kOk) rc = kUsage;
    }
    return rc;
}

int cmdSave(Context& ctx, const Command& self, const ProfileArgs& a) {
    if (a.words.size() != 2) return usageError(self, "profile save takes one file.");
    const std::string& file = a.words[1];
    Target t;
    int rc = kOk;
    if (!openTarget(ctx, false, t, rc)) return rc;
    std::vector<std::string> skipped;
    const Profile p = profiles::captureProfile(t.ch, t.identity, &skipped);
    if (p.controls.empty()) {
        error("The camera answered the read of none of its picture settings: nothing was saved.");
        return kFailed;
    }
    std::string why;
    if (!profiles::saveProfileFile(file, p, &why)) {
        error(untranslated(why));
        return kFailed;
    }
    recordProfile(ctx, file, p);
    ctx.result["controls"] = controlsJson(p);
    ctx.result["skipped"] = skipped;
    // The profile holds what the camera has; what it did not answer for is
    // named.
    if (!skipped.empty()) {
        std::string names;
        for (const auto& n : skipped) names += (names.empty() ? "" : ", ") + n;
        warning(pluralMessage(skipped.size(),
                              "The camera did not answer the read of %zu control: %s; the profile was saved without it.",
                              "The camera did not answer the read of %zu controls: %s; the profile was saved without "
                              "them.",
                              skipped.size(), names.c_str()));
    }
    return kOk;
}

// Writes the profile into the camera, lists each step (the --json result's
// "steps" and "warnings") and gives the exit status of the whole.
int writeProfile(Context& ctx, const Target& t, const Profile& p, const profiles::ApplyOptions& options) {
    const auto r = profiles::applyProfile(t.ch, p, t.identity, options);
    Json steps = Json::array();
    for (const auto& s : r.steps) {
        steps.push_back({{"control", s.control->name},
                         {"value", s.value},
                         {"outcome", outcomeName(s.outcome)},
                         {"note", s.note.empty() ? Json(nullptr) : Json(s.note)}});
        if (!ctx.opts.json) printf("%s\n", profiles::describeStep(s).c_str());
    }
    ctx.result["steps"] = std::move(steps);
    ctx.result["warnings"] = r.warnings;
    for (const auto& w : r.warnings) warning(untranslated(cameraText(w, stderr)));
    if (!r.error.empty()) {
        error(untranslated(cameraText(r.error, stderr)));
        return r.refusal == profiles::ApplyResult::Refusal::OtherModel ? kUsage : kFailed;
    }
    return reportSteps(r.steps, options.dryRun);
}

int cmdLoad(Context& ctx, const Command& self, const ProfileArgs& a) {
    if (a.words.size() != 2) return usageError(self, "profile load takes one file.");
    const std::string& file = a.words[1];
    Profile p;
    int rc = kOk;
    if (!readProfileArg(file, &p, &rc)) return rc;
    Target t;
    if (!openTarget(ctx, !a.dryRun, t, rc)) return rc;
    recordProfile(ctx, file, p);
    ctx.result["dryRun"] = a.dryRun;
    ctx.result["includeReboot"] = a.includeReboot;
    return writeProfile(ctx, t, p, {.includeReboot = a.includeReboot, .dryRun = a.dryRun});
}

int cmdShow(Context& ctx, const Command& self, const ProfileArgs& a) {
    if (a.words.size() != 2) return usageError(self, "profile show takes one file.");
    Profile p;
    int rc = kOk;
    if (!readProfileArg(a.words[1], &p, &rc)) return rc;
    recordProfile(ctx, a.words[1], p);
    ctx.result["controls"] = controlsJson(p);
    if (ctx.opts.json) return kOk;
    // The controls as `set` takes them.
    printf("model: %s\nsoftware: %s\n", cameraText(p.model, stdout).c_str(), cameraText(p.software, stdout).c_str());
    for (const auto& e : p.controls) printf("%s=%lld\n", std::string(e.control->name).c_str(), static_cast<long long>(e.value));
    return kOk;
}

int cmdAuto(Context& ctx, const Command& self, const ProfileArgs& a) {
    if (a.off == (a.words.size() == 2) || a.words.size() > 2)
        return usageError(self, "profile auto takes one file, or --off.");
    Profile p;
    int rc = kOk;
    if (!a.off && !readProfileArg(a.words[1], &p, &rc)) return rc;
    // Removing it needs only the camera's name in the file; keeping one, the
    // camera to check it against.
    Target t;
    if (a.off ? !ctx.chooseCamera(true, t.cam, &rc) : !openTarget(ctx, true, t, rc)) return rc;
    const std::string key = profiles::cameraKeyAt(t.cam.locationId, t.cam.uniqueId);
    profiles::CameraStore store;
    ctx.result["camera"] = key;
    ctx.result["store"] = store.file().string();

    std::string source;
    if (!a.off) {
        // Checked now as it would be applied, so that the camera does not
        // meet a profile it refuses each time it connects.
        const auto r = profiles::applyProfile(t.ch, p, t.identity, {.includeReboot = false, .dryRun = true});
        for (const auto& w : r.warnings) warning(untranslated(cameraText(w, stderr)));
        if (!r.error.empty()) {
            error(untranslated(cameraText(r.error, stderr)));
            return r.refusal == profiles::ApplyResult::Refusal::OtherModel ? kUsage : kFailed;
        }
        if (int n = countOf(r.steps, ApplyStep::Outcome::OutOfRange); n > 0) {
            error(pluralMessage(static_cast<unsigned long>(n),
                                "%d value of the profile does not fit the camera: %s; it was not kept.",
                                "%d values of the profile do not fit the camera: %s; it was not kept.", n,
                                stepsWith(r.steps, ApplyStep::Outcome::OutOfRange, true).c_str()));
            return kUsage;
        }
        std::error_code ec;
        source = std::filesystem::absolute(a.words[1], ec).lexically_normal().string();
        if (ec) source = a.words[1];
    }
    std::string why, note;
    const bool kept = store.update(key, [&](profiles::CameraSettings& s) {
        if (a.off) {
            s.autoProfile.reset();
            s.autoProfileSource.clear();
        } else {
            s.autoProfile = profiles::formatProfile(p);
            s.autoProfileSource = source;
        }
    }, &why, &note);
    if (!note.empty()) warning(untranslated(note));
    if (!kept) {
        error(untranslated(why));
        return kFailed;
    }
    ctx.result["autoProfile"] = a.off ? Json(nullptr) : Json(source);
    return kOk;
}

// The camera's apply lock, waited for while the console (or another
// apply) holds it; an interrupt ends the wait. Null with *rc set when it
// cannot be had.
std::unique_ptr<profiles::CameraLock> applyLock(Context& ctx, const std::string& key, const std::string& name, int* rc) {
    bool busy = false;
    std::string why;
    if (auto lock = profiles::CameraLock::tryApply(key, &busy, &why)) return lock;
    if (!busy) {
        error(untranslated(why));
        *rc = kFailed;
        return nullptr;
    }
    if (ctx.opts.verbose) notice("Waiting for the profile being applied to %s (by the console) to be written.", name.c_str());
    // The kernel's wait for a lock ignores the interrupt handler's flag: it
    // runs on a thread of its own, and this one waits for it or the signal.
    struct Wait {
        std::mutex m;  // the lock and the reason pass from the waiting thread under it
        std::unique_ptr<profiles::CameraLock> lock;
        std::string why;
        int done[2] = {-1, -1};
        ~Wait() {
            for (int fd : done)
                if (fd >= 0) ::close(fd);
        }
    };
    auto w = std::make_shared<Wait>();
    if (pipe2(w->done, O_CLOEXEC) != 0) {
        error("Cannot wait for the camera's lock: %s.", strerror(errno));
        *rc = kFailed;
        return nullptr;
    }
    std::thread([w, key] {
        std::string why;
        auto lock = profiles::CameraLock::apply(key, &why);
        {
            std::lock_guard<std::mutex> hold(w->m);
            w->lock = std::move(lock);
            w->why = std::move(why);
        }
        const char b = 1;
        (void)!::write(w->done[1], &b, 1);
    }).detach();
    if (!interrupt::waitReadable(w->done[0])) {
        *rc = interrupt::exitCode();
        return nullptr;  // the waiting thread ends with the process
    }
    std::lock_guard<std::mutex> hold(w->m);
    if (!w->lock) {
        error(untranslated(w->why));
        *rc = kFailed;
    }
    return std::move(w->lock);
}

// profile apply: the camera's kept profile, written as the console writes it
// when the camera connects (its reboot switches never), under the camera's
// lock. No camera to reach (none there, or its node not open to this user)
// and no kept profile are nothing to do, as for a camera plugged in that is
// none of this program's; said with --verbose.
int cmdApply(Context& ctx, const Command& self, const ProfileArgs& a) {
    if (a.words.size() != 1) return usageError(self, "profile apply takes no file: it writes the camera's kept profile.");
    ctx.result["applied"] = false;
    const auto nothing = [&](const char* reason, const Message& sentence) {
        ctx.result["reason"] = reason;
        if (ctx.opts.verbose) notice(sentence);
        return static_cast<int>(kOk);
    };
    Target t;
    int rc = kOk;
    bool chosen = false;
    {
        // Several cameras without --device is the user's choice to make.
        const bool ambiguous = ctx.opts.device.empty() && ctx.cameras().size() > 1;
        std::optional<HeldErrors> held;
        if (!ambiguous) held.emplace();
        chosen = ctx.chooseCamera(true, t.cam, &rc);
        if (!chosen && ambiguous) return rc;
        if (!chosen) return nothing("no-camera", message("Nothing applied. %s", held->text().c_str()));
    }
    const std::string key = profiles::cameraKeyAt(t.cam.locationId, t.cam.uniqueId);
    const std::string name = cameraText(t.cam.name, stderr);
    profiles::CameraStore store;
    ctx.result["camera"] = key;
    ctx.result["store"] = store.file().string();
    ctx.result["autoProfile"] = nullptr;
    profiles::CameraSettings kept;
    std::string why;
    if (!store.read(key, &kept, &why)) {
        error(untranslated(why));
        return kFailed;
    }
    if (!kept.autoProfile)
        return nothing("no-profile",
                       message("Nothing applied: no profile is kept for %s (profile auto FILE keeps one).", name.c_str()));
    ctx.result["autoProfile"] = kept.autoProfileSource;
    Profile p;
    if (!profiles::parseProfile(*kept.autoProfile, &p, &why)) {
        error("The profile kept for %s in %s is damaged: %s", name.c_str(), store.file().c_str(), why.c_str());
        return kUsage;
    }

    const auto lock = applyLock(ctx, key, name, &rc);
    if (!lock) return rc;
    // The console connected to the camera writes the profile itself, now or
    // when its own wait for this lock ends.
    if (profiles::consoleConnected(key))
        return nothing("console",
                       message("Nothing applied: the console is connected to %s and applies its profile.", name.c_str()));
    {
        HeldErrors held;
        t.ch = ctx.openChannel(t.cam, &rc);
        if (!t.ch) return nothing("no-camera", message("Nothing applied. %s", held.text().c_str()));
    }
    if (!readIdentity(ctx, t, rc)) return rc;
    ctx.result["applied"] = true;
    recordProfile(ctx, kept.autoProfileSource, p);
    return writeProfile(ctx, t, p, {.includeReboot = false, .dryRun = false});
}

int cmdProfile(Context& ctx, const ProfileArgs& a) {
    const Command& self = *findCommand("profile");
    if (a.words.empty()) return usageError(self, "profile needs an action: save, load, show, auto or apply.");
    const std::string& action = a.words[0];
    if ((a.dryRun || a.includeReboot) && action != "load")
        return usageError(self, "%s belongs to profile load.", a.dryRun ? "--dry-run" : "--include-reboot");
    if (a.off && action != "auto") return usageError(self, "--off belongs to profile auto.");
    ctx.result["action"] = action;
    if (action == "save") return cmdSave(ctx, self, a);
    if (action == "load") return cmdLoad(ctx, self, a);
    if (action == "show") return cmdShow(ctx, self, a);
    if (action == "auto") return cmdAuto(ctx, self, a);
    if (action == "apply") return cmdApply(ctx, self, a);
    return usageError(self, "\"%s\" is no profile action (save, load, show, auto, apply).", action.c_str());
}

const CommandRegistrar kProfile(
    {"profile", "save|load|show|auto FILE [--dry-run] [--include-reboot] | auto --off | apply",
     N_("Profiles: the camera's picture and tuning settings in a file, by the names and in the units of `get`. "
     "save FILE writes them (the reboot switches h264 and audio included). load FILE writes a profile into the "
     "camera and lists each control with what happened to it: each automatic mode before the manual value it gates "
     "(a manual value stays out while its mode is automatic), each value only when the camera reports the control "
     "and the value lies within its range, the reboot switches only with --include-reboot and last; --dry-run "
     "lists what would be written and writes nothing. show FILE prints a profile's model, software and controls "
     "(as NAME=VALUE). auto FILE keeps the profile, checked against the camera, in cameras.json as the one the "
     "console applies whenever this camera connects; auto --off removes it. apply writes that kept profile into "
     "the camera as the console does when it connects (the reboot switches never), as the service does at every "
     "plug; with no kept profile, no camera to reach, or the console connected to the camera (which applies it "
     "itself), it writes nothing and exits 0 (said with --verbose); while the console applies the camera's profile, "
     "it waits. A file that is not a profile, is over "
     "1 MiB, names an unknown control or another model is refused (exit status 2) and nothing is written; a value "
     "outside the camera's range leaves that control alone (exit status 2); another software version is a "
     "warning. A file that cannot be read, or is no regular file (a FIFO, a device, a folder), fails at once "
     "(exit status 1)."),
     nullptr, N_("Saves, loads, shows, auto-applies and applies picture profiles."), [](CLI::App& app) -> Runner {
         auto a = std::make_shared<ProfileArgs>();
         app.add_option("ARGS", a->words);
         app.add_flag("--dry-run", a->dryRun);
         app.add_flag("--include-reboot", a->includeReboot);
         app.add_flag("--off", a->off);
         return [a](Context& ctx) { return cmdProfile(ctx, *a); };
     },
     {.actions = {{"save", "FILE"},
                  {"load", "FILE", {"--dry-run", "--include-reboot"}},
                  {"show", "FILE"},
                  {"auto", "FILE", {"--off"}},
                  {"apply"}}}});

}  // namespace

}  // namespace quarvel::cli
