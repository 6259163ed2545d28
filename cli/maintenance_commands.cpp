// info, upgrade, package, log, serial: the maintenance unit's work for scripts.
//
// The protocol reports every message line itself; here its standard-output
// echo is routed: on a terminal the progress lines redraw one line in place,
// elsewhere every line stands on a line of its own. With --json the echo goes
// to standard error and standard output carries the one JSON document.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "camera_sim/demo_faults.h"
#include "camera_sim/maintenance_unit.h"
#include "camera_sim/virtual_camera.h"
#include "cli/cli.h"
#include "control_channel/uvc_camera_control.h"
#include "maintenance/names.h"
#include "maintenance/packets.h"
#include "maintenance/report.h"
#include "maintenance/status.h"
#include "maintenance/upgrade.h"
#include "maintenance/upgrade_sequence.h"
#include "usb/log.h"

namespace quarvel::cli {

namespace {

// Where the protocol's lines go while a command runs; the previous echo comes
// back when it ends.
class ProtocolOutput {
public:
    explicit ProtocolOutput(bool json) : out_(json ? stderr : stdout), terminal_(isatty(fileno(out_)) == 1) {
        previous_ = setStatusEcho([this](const std::string& text) { take(text); });
        // A platform log line (a camera that left answers no more) must not
        // run into the progress line.
        if (terminal_) previousLog_ = setLogSink([this](const std::string& line) { logLine(line); });
    }
    ~ProtocolOutput() {
        clearProgress();
        setStatusEcho(std::move(previous_));
        if (terminal_) setLogSink(std::move(previousLog_));
    }
    ProtocolOutput(const ProtocolOutput&) = delete;
    ProtocolOutput& operator=(const ProtocolOutput&) = delete;

    // A line of the CLI's own that stands in the progress line (waiting for
    // the camera) on a terminal; a line of its own elsewhere.
    void progress(const std::string& text) { take(text); }
    void clearProgress() {
        std::lock_guard<std::mutex> lock(m_);
        if (drawn_ && terminal_) fputs("\r\033[K", out_);
        drawn_ = false;
        fflush(out_);
    }

private:
    void logLine(const std::string& line) {
        std::lock_guard<std::mutex> lock(m_);
        if (drawn_) fputs("\r\033[K", out_);
        fflush(out_);
        drawn_ = false;
        fprintf(stderr, "%s\n", line.c_str());
    }

    // Progress lines are the protocol's lines without a newline; a bare
    // newline ends a run of them.
    void take(const std::string& text) {
        std::lock_guard<std::mutex> lock(m_);
        const bool isProgress = !text.empty() && text.back() != '\n';
        if (terminal_) {
            if (isProgress) {
                fputs("\r\033[K", out_);
                fputs(text.c_str(), out_);
                drawn_ = true;
            } else if (text == "\n") {
                // The last state of the progress line stays.
                fputc('\n', out_);
                drawn_ = false;
            } else {
                if (drawn_) fputs("\r\033[K", out_);
                drawn_ = false;
                fputs(text.c_str(), out_);
            }
        } else if (isProgress) {
            fputs(text.c_str(), out_);
            fputc('\n', out_);
            drawn_ = true;  // the newline that ends the run is already out
        } else {
            if (!(text == "\n" && drawn_)) fputs(text.c_str(), out_);
            drawn_ = false;
        }
        fflush(out_);
    }

    std::mutex m_;
    FILE* out_;
    bool terminal_;
    bool drawn_ = false;  // terminal: a progress line is drawn; else: a run of them is open
    StatusSink previous_;
    LogSink previousLog_;
};

// The demo camera can be made quick for tests: QUARVEL_DEMO_QUICK=1 shortens
// its reset and flashing, the host's fixed file waits and its polls for the
// camera's return. Only ever under --demo, where no real camera is reached.
void applyDemoTiming(const Context& ctx) {
    const char* quick = getenv("QUARVEL_DEMO_QUICK");
    if (!ctx.opts.demo || !quick || strcmp(quick, "1") != 0) return;
    sim::useQuickDemoTiming();
}

// Exit status of a protocol result: its 22 is rejected input.
int exitFor(int32_t code) { return code == 0 ? kOk : code == 22 ? kRejected : kFailed; }

struct Session {
    Camera cam;
    std::shared_ptr<UVCCameraControl> channel;
    UpgradeHandlePtr handle;
};

// Chooses the camera and opens its maintenance handle.
bool openMaintenance(Context& ctx, bool writes, Session& s, int& rc) {
    if (!ctx.chooseCamera(writes, s.cam, &rc)) return false;
    s.channel = ctx.openChannel(s.cam, &rc);
    if (!s.channel) return false;
    applyDemoTiming(ctx);
    s.handle = OpenUpgradeHandle(s.channel, -1, -1, 1);
    if (!s.handle) {
        error("The camera %s did not answer on its maintenance unit.", s.cam.uniqueId.c_str());
        rc = kFailed;
        return false;
    }
    return true;
}

// The report's values as JSON members, the report's text among them.
std::string deviceJson(const UpgradeHandle& h) {
    const uint8_t* soc = h.sofInfo + rec::kSofSocVersion;
    char version[16], socVersion[32], number[96];
    snprintf(version, sizeof version, "%x.%02x", h.upgradeVersion[1], h.upgradeVersion[0]);
    snprintf(socVersion, sizeof socVersion, "%d.%d.%d", soc[0], soc[1], soc[2]);
    snprintf(number, sizeof number,
             "\"chipId\": %u, \"flashSizeMiB\": %u, \"vendorId\": %u, \"productId\": %u, \"bcdDevice\": %u",
             readLe32(h.hwInfo + rec::kHwChipId), readLe32(h.hwInfo + rec::kHwFlashSize) >> 20,
             readLe16(h.usbConfig + rec::kUsbVendor), readLe16(h.usbConfig + rec::kUsbProduct),
             readLe16(h.usbConfig + rec::kUsbBcd));
    auto text = [](const uint8_t* field, size_t width) { return jsonString(recordText(field, width)); };
    return std::string("{\"report\": ") + jsonString(DeviceReport(h)) + ", \"upgradeVersion\": " + jsonString(version) +
           ", \"deviceName\": " + text(h.usbConfig + rec::kUsbName, rec::kUsbTextLen) +
           ", \"socVersion\": " + jsonString(socVersion) +
           ", \"model\": " + text(h.sofInfo + rec::kSofModel, rec::kSofTextLen) +
           ", \"software\": [" + text(h.sofInfo + rec::kSofText2, rec::kSofTextLen) + ", " +
           text(h.sofInfo + rec::kSofText1, rec::kSofTextLen) + "], " + number +
           ", \"serial\": " + text(h.usbConfig + rec::kUsbSerial, rec::kUsbTextLen) +
           ", \"usbSpeed\": " + jsonString(UsbSpeedName(h.usbConfig[rec::kUsbSpeed])) + "}";
}

// The result document of a command: {"command", "ok", "code", extra members}.
void printResult(const char* command, int32_t code, const std::string& members) {
    printf("{\"command\": %s, \"ok\": %s, \"code\": %d%s%s}\n", jsonString(command).c_str(), code == 0 ? "true" : "false",
           code, members.empty() ? "" : ", ", members.c_str());
}

int cmdInfo(Context& ctx, const std::vector<std::string>& args) {
    if (!args.empty()) return usageError(*findCommand("info"), "info takes no arguments.");
    Session s;
    int rc = kOk;
    ProtocolOutput out(ctx.opts.json);
    if (!openMaintenance(ctx, false, s, rc)) return rc;
    if (ctx.opts.json)
        printResult("info", 0, "\"uniqueId\": " + jsonString(s.cam.uniqueId) + ", \"device\": " + deviceJson(*s.handle));
    else
        fputs(DeviceReport(*s.handle).c_str(), stdout);
    return kOk;
}

// Asks on the terminal; true when the user answers yes.
bool confirm(const std::string& question) {
    fprintf(stderr, "%s [y/N] ", question.c_str());
    fflush(stderr);
    char answer[16] = {};
    if (!fgets(answer, sizeof answer, stdin)) return false;
    return answer[0] == 'y' || answer[0] == 'Y';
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

int cmdUpgrade(Context& ctx, const std::vector<std::string>& args) {
    const Command& self = *findCommand("upgrade");
    std::string image, config;
    bool yes = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--yes") {
            yes = true;
        } else if (args[i] == "--config") {
            if (i + 1 >= args.size() || args[i + 1].empty())
                return usageError(self, "--config needs a configuration archive.");
            config = args[++i];
        } else if (args[i].rfind("--", 0) == 0) {
            return usageError(self, "upgrade has no option %s.", args[i].c_str());
        } else if (image.empty()) {
            image = args[i];
        } else {
            return usageError(self, "upgrade takes one firmware image.");
        }
    }
    if (image.empty()) return usageError(self, "upgrade needs a firmware image.");

    Session s;
    int rc = kOk;
    ProtocolOutput out(ctx.opts.json);
    if (!openMaintenance(ctx, true, s, rc)) return rc;
    if (!yes && isatty(STDIN_FILENO) == 1) {
        std::string q = "Upgrade " + s.cam.name + " (" + s.cam.uniqueId + ")?\n  MTD: " + image;
        if (!config.empty()) q += "\n  CFG: " + config;
        q += "\nDo not disconnect the power supply and USB during the upgrade. Go on?";
        if (!confirm(q)) {
            error("The upgrade was cancelled; the camera is unchanged.");
            return kFailed;
        }
    }
    const std::string before = deviceJson(*s.handle);

    UpgradeJob job;
    job.handle = s.handle;
    job.mtdFile = image;
    job.cfgFile = config;
    job.locationId = s.cam.locationId;
    job.onStage = [&](UpgradeStage st) {
        if (st == UpgradeStage::Waiting) out.progress("waiting for the camera to come back");
        if (st == UpgradeStage::Done) out.clearProgress();
    };
    UpgradeOutcome o = RunUpgrade(job);
    out.clearProgress();

    std::string members = "\"image\": " + jsonString(image) + ", \"config\": " +
                          (config.empty() ? std::string("null") : jsonString(config)) + ", \"before\": " + before;
    if (o.code != 0) {
        switch (o.failedAt) {
            case UpgradeStage::Config:
                error("The configuration archive was %s; the image was not sent.",
                      o.code == 22 ? "rejected" : "not written");
                break;
            case UpgradeStage::Waiting: error("The image was written but the camera did not come back from its reset."); break;
            default: error("The firmware image was %s.", o.code == 22 ? "rejected" : "not written"); break;
        }
        if (ctx.opts.json) printResult("upgrade", o.code, members + ", \"failedAt\": " + jsonString(stageName(o.failedAt)));
        return exitFor(o.code);
    }
    if (ctx.opts.json)
        printResult("upgrade", 0, members + ", \"after\": " + deviceJson(*o.handle));
    else
        fputs(DeviceReport(*o.handle).c_str(), stdout);
    return kOk;
}

int cmdPackage(Context& ctx, const std::vector<std::string>& args) {
    if (args.size() != 1) return usageError(*findCommand("package"), "package takes one package file.");
    Session s;
    int rc = kOk;
    ProtocolOutput out(ctx.opts.json);
    if (!openMaintenance(ctx, true, s, rc)) return rc;
    int32_t code = PKG_Upgrade(s.handle.get(), args[0].c_str());
    out.clearProgress();
    if (code != 0) error("The package was %s.", code == 22 ? "rejected" : "not written");
    if (ctx.opts.json) printResult("package", code, "\"file\": " + jsonString(args[0]));
    return exitFor(code);
}

int cmdLog(Context& ctx, const std::vector<std::string>& args) {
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
    ProtocolOutput out(ctx.opts.json);
    if (!openMaintenance(ctx, true, s, rc)) return rc;
    int32_t code = GetDeviceLog(s.handle.get(), dir.c_str());
    out.clearProgress();
    const std::string path = dir + kDeviceLogName;
    if (code != 0) error("The camera's log archive was not fetched.");
    if (ctx.opts.json) printResult("log", code, "\"path\": " + (code == 0 ? jsonString(path) : std::string("null")));
    return exitFor(code);
}

int cmdSerial(Context& ctx, const std::vector<std::string>& args) {
    if (args.size() != 1) return usageError(*findCommand("serial"), "serial takes one serial number.");
    Session s;
    int rc = kOk;
    ProtocolOutput out(ctx.opts.json);
    if (!openMaintenance(ctx, true, s, rc)) return rc;
    int32_t code = SetUsbSn(s.handle.get(), args[0].c_str());
    if (code != 0) {
        error("The serial number was %s.", code == 22 ? "rejected" : "not written");
        if (ctx.opts.json) printResult("serial", code, "");
        return exitFor(code);
    }
    // What the camera reports now.
    code = UpdateDeviceAttributes(s.handle.get());
    std::string serial = recordText(s.handle->usbConfig + rec::kUsbSerial, rec::kUsbTextLen);
    if (code != 0) error("The serial number was written but the camera's records could not be read back.");
    if (ctx.opts.json)
        printResult("serial", code, "\"serial\": " + (code == 0 ? jsonString(serial) : std::string("null")));
    else if (code == 0)
        printf("SN:%s\n", serial.c_str());
    return exitFor(code);
}

const CommandRegistrar kInfo({"info", "",
                              "Prints the camera's device-information report: upgrade protocol version, device "
                              "name, SoC and software versions, chip and flash, serial number, USB IDs and speed. "
                              "--json: the report's text and its values.",
                              cmdInfo});
const CommandRegistrar kUpgrade(
    {"upgrade", "IMAGE.img [--config ARCHIVE.gz] [--yes]",
     "Writes the configuration archive (when given), then the firmware image, follows the flashing, waits for the "
     "camera to reset and come back and prints its new report. On a terminal it asks first unless --yes is given. "
     "Exit status 3 when the camera's protocol rejects a file (wrong type, another model).",
     cmdUpgrade});
const CommandRegistrar kPackage({"package", "FILE.pkg",
                                 "Writes a package into the camera (no flashing is followed).", cmdPackage});
const CommandRegistrar kLog({"log", "DIRECTORY",
                             "Fetches the camera's log archive and stores it as DIRECTORY/zrn_log.tar.gz; it "
                             "appears under that name only once its digest matched.",
                             cmdLog});
const CommandRegistrar kSerial({"serial", "NUMBER",
                                "Writes the camera's USB serial number (1 to 63 characters) and prints the one the "
                                "camera then reports.",
                                cmdSerial});

}  // namespace

}  // namespace quarvel::cli
