// info, upgrade, package, log, serial: the maintenance unit's work for scripts.
//
// The protocol reports every message line itself; here its echo is routed so
// that standard output carries only the result. The lines of a command that
// failed go to standard error after it; its progress goes to standard error
// while it runs when that is a terminal (redrawn on one line); with
// --verbose every line goes to standard error as it comes.
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "cli/cli.h"
#include "cli/interrupt.h"
#include "cli/output.h"
#include "control_channel/uvc_camera_control.h"
#include "diagnostics/log.h"
#include "maintenance/names.h"
#include "maintenance/packets.h"
#include "maintenance/report.h"
#include "maintenance/status.h"
#include "maintenance/upgrade.h"
#include "maintenance/upgrade_sequence.h"
#include "usb/little_endian.h"

namespace quarvel::cli {

namespace {

using Json = nlohmann::ordered_json;
using Words = std::vector<std::string>;

// Where the protocol's lines go while a command runs; the previous echo and
// log sink come back when it ends.
class ProtocolOutput {
public:
    explicit ProtocolOutput(bool verbose) : verbose_(verbose), terminal_(isatty(STDERR_FILENO) == 1) {
        previous_ = setStatusEcho([this](const std::string& text) { take(text); });
        // A platform log line (a camera that left answers no more) must not
        // run into the progress line.
        previousLog_ = setLogSink([this](const std::string& line) { logLine(line); });
    }
    ~ProtocolOutput() {
        clearProgress();
        setStatusEcho(std::move(previous_));
        setLogSink(std::move(previousLog_));
    }
    ProtocolOutput(const ProtocolOutput&) = delete;
    ProtocolOutput& operator=(const ProtocolOutput&) = delete;

    // A line of the CLI's own that stands in the progress line (waiting for
    // the camera).
    void progress(const std::string& text) { take(text); }
    void clearProgress() {
        std::lock_guard<std::mutex> lock(m_);
        clearLocked();
    }
    // The command failed: the lines nobody saw yet, on standard error.
    void showHeldLines() {
        std::lock_guard<std::mutex> lock(m_);
        clearLocked();
        fputs(held_.c_str(), stderr);
        held_.clear();
        fflush(stderr);
    }

private:
    void clearLocked() {
        if (drawn_ && terminal_) fputs("\r\033[K", stderr);
        drawn_ = false;
        fflush(stderr);
    }

    void logLine(const std::string& line) {
        if (!verbose_) return;
        std::lock_guard<std::mutex> lock(m_);
        clearLocked();
        fprintf(stderr, "%s\n", line.c_str());
    }

    // Progress lines are the protocol's lines without a newline; a bare
    // newline ends a run of them.
    void take(const std::string& text) {
        std::lock_guard<std::mutex> lock(m_);
        const bool isProgress = !text.empty() && text.back() != '\n';
        if (isProgress) {
            if (terminal_) {
                fputs("\r\033[K", stderr);
                fputs(text.c_str(), stderr);
                drawn_ = true;
            } else if (verbose_) {
                fprintf(stderr, "%s\n", text.c_str());
                drawn_ = true;  // the newline that ends the run is already out
            }
        } else if (text == "\n" && drawn_) {
            // The end of a run of progress lines: on a terminal the last state
            // stays; elsewhere each already stands on its own line.
            if (terminal_) fputc('\n', stderr);
            drawn_ = false;
        } else if (verbose_) {
            clearLocked();
            fputs(text.c_str(), stderr);
        } else {
            held_ += text;
        }
        fflush(stderr);
    }

    std::mutex m_;
    bool verbose_;
    bool terminal_;
    bool drawn_ = false;  // terminal: a progress line is drawn; else: a run of them is open
    std::string held_;    // quiet: the lines, for a command that fails
    StatusSink previous_;
    LogSink previousLog_;
};

struct Session {
    Camera cam;
    std::shared_ptr<UVCCameraControl> channel;
    UpgradeHandlePtr handle;
};

// Chooses the camera and opens its maintenance handle.
bool openMaintenance(Context& ctx, bool writes, Session& s, ProtocolOutput& out, int& rc) {
    if (!ctx.chooseCamera(writes, s.cam, &rc)) return false;
    s.channel = ctx.openChannel(s.cam, &rc);
    if (!s.channel) return false;
    s.handle = OpenUpgradeHandle(s.channel, -1, -1, 1);
    if (!s.handle) {
        out.showHeldLines();
        error("The camera %s did not answer on its maintenance unit.", s.cam.uniqueId.c_str());
        rc = kFailed;
        return false;
    }
    return true;
}

// The report's values, the report's text among them.
Json deviceJson(const UpgradeHandle& h) {
    const uint8_t* soc = h.sofInfo + rec::kSofSocVersion;
    char version[16], socVersion[32];
    snprintf(version, sizeof version, "%x.%02x", h.upgradeVersion[1], h.upgradeVersion[0]);
    snprintf(socVersion, sizeof socVersion, "%d.%d.%d", soc[0], soc[1], soc[2]);
    auto text = [](const uint8_t* field, size_t width) { return recordText(field, width); };
    return Json{
        {"report", DeviceReport(h)},
        {"upgradeVersion", version},
        {"deviceName", text(h.usbConfig + rec::kUsbName, rec::kUsbTextLen)},
        {"socVersion", socVersion},
        {"model", text(h.sofInfo + rec::kSofModel, rec::kSofTextLen)},
        {"software", {text(h.sofInfo + rec::kSofText2, rec::kSofTextLen), text(h.sofInfo + rec::kSofText1, rec::kSofTextLen)}},
        {"chipId", readLe32(h.hwInfo + rec::kHwChipId)},
        {"flashSizeMiB", readLe32(h.hwInfo + rec::kHwFlashSize) >> 20},
        {"vendorId", readLe16(h.usbConfig + rec::kUsbVendor)},
        {"productId", readLe16(h.usbConfig + rec::kUsbProduct)},
        {"bcdDevice", readLe16(h.usbConfig + rec::kUsbBcd)},
        {"serial", text(h.usbConfig + rec::kUsbSerial, rec::kUsbTextLen)},
        {"usbSpeed", UsbSpeedName(h.usbConfig[rec::kUsbSpeed])},
    };
}

int cmdInfo(Context& ctx, const Words& args) {
    if (!args.empty()) return usageError(*findCommand("info"), "info takes no arguments.");
    Session s;
    int rc = kOk;
    ProtocolOutput out(ctx.opts.verbose);
    if (!openMaintenance(ctx, false, s, out, rc)) return rc;
    ctx.code = toCode(MaintResult::Ok);
    ctx.result["uniqueId"] = s.cam.uniqueId;
    ctx.result["device"] = deviceJson(*s.handle);
    if (!ctx.opts.json) fputs(DeviceReport(*s.handle).c_str(), stdout);
    return kOk;
}

// Asks on the terminal; true when the user answers yes. An interrupt
// answers no.
// The answer is read as the locale's yes (rpmatch: y or Y in English, j as
// well in German).
bool confirm(const std::string& question) {
    fprintf(stderr, "%s %s ", question.c_str(), _("[y/N]"));
    fflush(stderr);
    if (!interrupt::waitReadable(STDIN_FILENO)) {
        fputc('\n', stderr);
        return false;
    }
    char answer[16] = {};
    if (!fgets(answer, sizeof answer, stdin)) return false;
    answer[strcspn(answer, "\n")] = '\0';
    return rpmatch(answer) == 1;
}

const char* stageName(UpgradeStage s) {
    switch (s) {
        case UpgradeStage::Config: return "config";
        case UpgradeStage::Image: return "image";
        case UpgradeStage::Waiting: return "waiting";
        case UpgradeStage::Done: return "done";
    }
    return "";
}

// What an interrupt while the camera is written says.
std::string writingNotice() {
    return std::string("quarvel-cli: ") +
           _("Interrupt received while the camera is being written: quarvel-cli stops when the camera has finished. "
             "Keep it connected and powered.");
}

struct UpgradeArgs {
    Words words;
    std::string config;
    bool yes = false;
    bool dryRun = false;
};

const char* fileKind(const UpgradePlan::File& f) { return f.command == MTD ? "image" : "config"; }

// What an upgrade writes, as the checks found it.
Json planJson(const UpgradePlan& plan) {
    Json files = Json::array();
    for (const auto& f : plan.files)
        files.push_back({{"kind", fileKind(f)},
                         {"path", f.path},
                         {"size", f.size},
                         {"md5", f.md5.empty() ? Json(nullptr) : Json(f.md5)}});
    auto text = [](const std::string& s) { return s.empty() ? Json(nullptr) : Json(s); };
    return Json{{"files", std::move(files)},
                {"imageModel", text(plan.imageModel)},
                {"imageVersion", text(plan.imageVersion)},
                {"cameraModel", text(plan.cameraModel)},
                {"flashSize", plan.flashSize}};
}

// The dry run's account, for a person.
void printPlan(const UpgradePlan& plan, const Camera& cam) {
    printf("%s\n", _("The upgrade would write, in this order:"));
    // The two kinds' names in one column, however long they are in the
    // user's language.
    const std::string image = _("firmware image"), archive = _("configuration archive");
    const size_t column = std::max<size_t>(21, std::max(displayWidth(image), displayWidth(archive)));
    for (const auto& f : plan.files)
        fputs(message("  %s %s  %llu bytes  MD5 %s\n", padded(f.command == MTD ? image : archive, column).c_str(),
                      f.path.c_str(), static_cast<unsigned long long>(f.size), f.md5.c_str())
                  .shown.c_str(),
              stdout);
    const std::string model = cameraText(plan.imageModel, stdout);
    if (model.empty() && plan.imageVersion.empty()) fputs(_("Image: model (any), version not in its name.\n"), stdout);
    else if (model.empty()) printf(_("Image: model (any), version %s.\n"), plan.imageVersion.c_str());
    else if (plan.imageVersion.empty()) printf(_("Image: model %s, version not in its name.\n"), model.c_str());
    else printf(_("Image: model %s, version %s.\n"), model.c_str(), plan.imageVersion.c_str());
    const std::string name = cameraText(cam.name, stdout);
    const std::string cameraModel = plan.cameraModel.empty() ? _("(none reported)") : cameraText(plan.cameraModel, stdout);
    if (plan.flashSize)
        printf(_("Camera: %s (%s), model %s, flash %llu bytes (%llu MiB).\n"), name.c_str(), cam.uniqueId.c_str(),
               cameraModel.c_str(), static_cast<unsigned long long>(plan.flashSize),
               static_cast<unsigned long long>(plan.flashSize >> 20));
    else
        printf(_("Camera: %s (%s), model %s, flash size not reported.\n"), name.c_str(), cam.uniqueId.c_str(),
               cameraModel.c_str());
    printf("%s\n", _("Dry run: every check passed; nothing was written."));
}

int cmdUpgrade(Context& ctx, const UpgradeArgs& a) {
    const Command& self = *findCommand("upgrade");
    if (a.words.empty()) return usageError(self, "upgrade needs a firmware image.");
    if (a.words.size() > 1) return usageError(self, "upgrade takes one firmware image.");
    const std::string& image = a.words[0];
    const std::string& config = a.config;

    Session s;
    int rc = kOk;
    ProtocolOutput out(ctx.opts.verbose);
    if (!openMaintenance(ctx, !a.dryRun, s, out, rc)) return rc;
    ctx.result["image"] = image;
    ctx.result["config"] = config.empty() ? Json(nullptr) : Json(config);
    ctx.result["dryRun"] = a.dryRun;
    ctx.result["before"] = deviceJson(*s.handle);

    UpgradeJob job;
    job.handle = s.handle;
    job.mtdFile = image;
    job.cfgFile = config;
    job.locationId = s.cam.locationId;
    job.dryRun = a.dryRun;
    job.onStage = [&](UpgradeStage st) {
        if (st == UpgradeStage::Waiting) out.progress(_("waiting for the camera to come back"));
        if (st == UpgradeStage::Done) out.clearProgress();
    };
    auto failed = [&](int32_t code, UpgradeStage at, const std::string& reason, bool configWritten = false) {
        ctx.code = code;
        ctx.result["failedAt"] = stageName(at);
        out.showHeldLines();
        const bool rejected = maintResultOf(code) == MaintResult::Rejected;
        if (!reason.empty()) {
            error(untranslated(reason));
        } else if (at == UpgradeStage::Config) {
            if (rejected) error("The configuration archive was rejected; the image was not sent.");
            else error("The configuration archive was not written; the image was not sent.");
        } else if (at == UpgradeStage::Waiting) {
            error("The image was written but the camera did not come back from its reset; unplug it and plug it in "
                  "again, then check its version with quarvel-cli info.");
        } else if (configWritten && rejected) {
            error("The configuration archive was written, but the firmware image was rejected: the camera now has "
                  "the new configuration with its old firmware. Keep it connected and run the upgrade again to write "
                  "the image.");
        } else if (configWritten) {
            error("The configuration archive was written, but the firmware image was not written: the camera now "
                  "has the new configuration with its old firmware. Keep it connected and run the upgrade again to "
                  "write the image.");
        } else if (rejected) {
            error("The firmware image was rejected.");
        } else {
            error("The firmware image was not written.");
        }
        return exitForCode(code);
    };

    if (!a.dryRun && !a.yes && isatty(STDIN_FILENO) == 1) {
        // Nothing is asked about files that would be refused.
        UpgradeJob check = job;
        check.dryRun = true;
        if (UpgradeOutcome c = RunUpgrade(check); c.code != kMaintOk) return failed(c.code, c.failedAt, c.reason);
        std::string q = message("Upgrade %s (%s)?", cameraText(s.cam.name, stderr).c_str(), s.cam.uniqueId.c_str()).shown +
                        "\n  MTD: " + image;
        if (!config.empty()) q += "\n  CFG: " + config;
        q += std::string("\n") + _("Do not disconnect the power supply and USB during the upgrade. Go on?");
        if (!confirm(q)) {
            if (interrupt::pending()) return interrupt::exitCode();
            error("The upgrade was cancelled; the camera is unchanged.");
            return kFailed;
        }
    }
    if (interrupt::pending()) return interrupt::exitCode();

    UpgradeOutcome o;
    if (a.dryRun) {
        o = RunUpgrade(job);
    } else {
        // Interrupts wait while the camera is written and flashes; then the
        // program stops at once, without waiting for the camera's return.
        std::optional<interrupt::Deferred> deferred(std::in_place, writingNotice());
        job.stopRequested = [] { return interrupt::pending() != 0; };
        job.onStage = [&, shown = job.onStage](UpgradeStage st) {
            if (st == UpgradeStage::Waiting) deferred.reset();
            shown(st);
        };
        o = RunUpgrade(job);
    }
    out.clearProgress();
    ctx.result["plan"] = planJson(o.plan);
    if (o.code != kMaintOk) {
        ctx.result["flashUnconfirmed"] = o.flashUnconfirmed;
        ctx.result["configWritten"] = o.configWritten;
        return failed(o.code, o.failedAt, o.reason, o.configWritten);
    }
    ctx.code = o.code;
    if (a.dryRun) {
        if (!ctx.opts.json) printPlan(o.plan, s.cam);
        return kOk;
    }
    if (o.stoppedBeforeReturn) {
        ctx.result["stoppedAt"] = stageName(UpgradeStage::Waiting);
        if (config.empty())
            error("Interrupted: the firmware image was written and flashed; the camera restarts with it. Check its "
                  "version with quarvel-cli info once it is back.");
        else
            error("Interrupted: the configuration archive was written, and the firmware image written and flashed; the "
                  "camera restarts with it. Check its version with quarvel-cli info once it is back.");
        return interrupt::exitCode();
    }
    ctx.result["after"] = deviceJson(*o.handle);
    if (!ctx.opts.json) fputs(DeviceReport(*o.handle).c_str(), stdout);
    return kOk;
}

void packageFailed(int32_t code) {
    if (maintResultOf(code) == MaintResult::Rejected) error("The package was rejected.");
    else error("The package was not written.");
}

int cmdPackage(Context& ctx, const Words& args) {
    if (args.size() != 1) return usageError(*findCommand("package"), "package takes one package file.");
    Session s;
    int rc = kOk;
    ProtocolOutput out(ctx.opts.verbose);
    if (!openMaintenance(ctx, true, s, out, rc)) return rc;
    ctx.result["file"] = args[0];
    if (interrupt::pending()) return interrupt::exitCode();
    // The file is checked before the first byte goes out, as an upgrade's.
    std::string reason;
    int32_t code = CheckPackage(*s.handle, args[0], &reason);
    if (code != toCode(MaintResult::Ok)) {
        ctx.code = code;
        out.showHeldLines();
        if (!reason.empty()) error(untranslated(reason));
        else packageFailed(code);
        return exitForCode(code);
    }
    {
        interrupt::Deferred deferred(writingNotice());
        code = PKG_Upgrade(s.handle.get(), args[0].c_str());
    }
    ctx.code = code;
    if (code == toCode(MaintResult::Ok)) return kOk;
    out.showHeldLines();
    packageFailed(code);
    return exitForCode(code);
}

int cmdLog(Context& ctx, const Words& args) {
    if (args.size() != 1 || args[0].empty()) return usageError(*findCommand("log"), "log takes one directory.");
    std::string dir = args[0];
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error("%s is no directory.", dir.c_str());
        return kFailed;
    }
    if (dir.back() != '/') dir += '/';
    Session s;
    int rc = kOk;
    ProtocolOutput out(ctx.opts.verbose);
    if (!openMaintenance(ctx, true, s, out, rc)) return rc;
    const std::string path = dir + kDeviceLogName;
    ctx.result["path"] = nullptr;
    if (interrupt::pending()) return interrupt::exitCode();
    // A fetch only reads: an interrupt ends it at the next packet, and the
    // earlier archive stays.
    ReceiveControl control;
    control.stop = [] { return interrupt::pending() != 0; };
    const int32_t code = GetDeviceLog(s.handle.get(), dir.c_str(), &control);
    ctx.code = code;
    if (code == toCode(MaintResult::Ok)) {
        ctx.result["path"] = path;
        if (!ctx.opts.json) printf("%s\n", path.c_str());
        return kOk;
    }
    if (control.stopped) {
        error("Interrupted: the camera's log archive was not fetched; nothing was written, and an earlier %s is "
              "left as it was.",
              path.c_str());
        return interrupt::exitCode();
    }
    out.showHeldLines();
    if (control.fileError) error("The camera's log archive was not fetched: %s.", strerror(control.fileError));
    else error("The camera's log archive was not fetched.");
    return exitForCode(code);
}

int cmdSerial(Context& ctx, const Words& args) {
    if (args.size() != 1) return usageError(*findCommand("serial"), "serial takes one serial number.");
    Session s;
    int rc = kOk;
    ProtocolOutput out(ctx.opts.verbose);
    if (!openMaintenance(ctx, true, s, out, rc)) return rc;
    int32_t code;
    {
        interrupt::Deferred deferred(writingNotice());
        code = SetUsbSn(s.handle.get(), args[0].c_str());
    }
    ctx.code = code;
    if (code != toCode(MaintResult::Ok)) {
        out.showHeldLines();
        if (maintResultOf(code) == MaintResult::Rejected)
            error("The serial number was rejected (1 to 63 characters from space to ~).");
        else
            error("The serial number was not written.");
        return exitForCode(code);
    }
    // What the camera reports now.
    code = UpdateDeviceAttributes(s.handle.get());
    ctx.code = code;
    if (code != toCode(MaintResult::Ok)) {
        out.showHeldLines();
        error("The serial number was written but the camera's records could not be read back.");
        return exitForCode(code);
    }
    const std::string serial = recordText(s.handle->usbConfig + rec::kUsbSerial, rec::kUsbTextLen);
    ctx.result["serial"] = serial;
    if (!ctx.opts.json) printf("SN:%s\n", cameraText(serial, stdout).c_str());
    return kOk;
}

const CommandRegistrar kInfo({"info", "",
                              N_("Prints the camera's device-information report: upgrade protocol version, device "
                              "name, SoC and software versions, chip and flash, serial number, USB IDs and speed."),
                              nullptr, N_("Prints the camera's device-information report."), wordArguments(cmdInfo)});
const CommandRegistrar kUpgrade(
    {"upgrade", "IMAGE.img [--config ARCHIVE.gz] [-y|--yes] [--dry-run]",
     N_("Writes the configuration archive (when given), then the firmware image, follows the flashing, waits for the "
     "camera to reset and come back and prints its new report. Every check that can be made (both files, their "
     "names and the camera's model, the image against the camera's flash) is made before the first byte goes "
     "out. On a terminal it asks first unless -y (--yes, --assume-yes) is given. --dry-run makes the checks, prints what would be "
     "written (files, sizes, MD5s, model, version, flash size) and writes nothing. An interrupt while the camera "
     "is written waits until the camera has finished flashing; the program then stops without waiting for its "
     "return and says what was written. A move the program runs is stopped before the first byte, and none "
     "starts while the camera is written. Exit status 3 when the camera's protocol refuses a file (wrong type, "
     "another model); 1 for a file that cannot be sent (missing, empty, larger than 4 GiB or the flash, a name "
     "over 127 characters)."),
     nullptr, N_("Upgrades the camera's firmware (and configuration)."), [](CLI::App& app) -> Runner {
         auto a = std::make_shared<UpgradeArgs>();
         app.add_option("IMAGE", a->words);
         app.add_option("--config", a->config)->type_name("FILE");
         app.add_flag("-y,--yes,--assume-yes", a->yes);
         app.add_flag("--dry-run", a->dryRun);
         return [a](Context& ctx) { return cmdUpgrade(ctx, *a); };
     },
     {.first = "FILE"}});
const CommandRegistrar kPackage({"package", "FILE.pkg",
                                 N_("Writes a package into the camera (no flashing is followed). The file is checked "
                                 "first, as upgrade checks its files."),
                                 nullptr,
                                 N_("Writes a package into the camera."), wordArguments(cmdPackage), {.first = "FILE"}});
const CommandRegistrar kLog({"log", "DIRECTORY",
                             N_("Fetches the camera's log archive, stores it as DIRECTORY/zrn_log.tar.gz and prints "
                             "that path; the archive appears under that name only once its digest matched. An "
                             "interrupt ends the fetch at once: nothing is written and an earlier archive stays."),
                             nullptr, N_("Fetches the camera's log archive."), wordArguments(cmdLog),
                             {.first = "DIRECTORY"}});
const CommandRegistrar kSerial({"serial", "NUMBER",
                                N_("Writes the camera's USB serial number (1 to 63 characters from space to ~) and "
                                "prints the one the camera then reports."),
                                nullptr, N_("Writes the camera's USB serial number."), wordArguments(cmdSerial)});

}  // namespace

}  // namespace quarvel::cli
