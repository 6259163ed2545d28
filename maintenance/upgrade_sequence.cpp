#include "maintenance/upgrade_sequence.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

#include "control_channel/uvc_camera_control.h"
#include "maintenance/checksums.h"
#include "maintenance/file_transfer.h"
#include "maintenance/names.h"
#include "maintenance/packets.h"
#include "maintenance/report.h"
#include "maintenance/status.h"
#include "maintenance/unique_fd.h"
#include "maintenance/upgrade.h"
#include "usb/little_endian.h"
#include "usb/platform.h"

namespace quarvel {

namespace {

// The bus entry of the camera, or null.
std::shared_ptr<usb::Device> findCamera(uint32_t locationId, uint16_t vendor, uint16_t product) {
    auto bus = usb::currentBus();
    if (!bus) return nullptr;
    for (auto& e : bus->enumerate()) {
        if (!e.device) continue;
        if (locationId ? e.device->locationId() == locationId
                       : (e.vendorId == vendor && e.productId == product))
            return e.device;
    }
    return nullptr;
}

// Whether the channel still reaches its camera: a camera that reset is a new
// device, and requests to the old one fail.
bool stillThere(const std::shared_ptr<UVCCameraControl>& ch) {
    uint8_t version[kVersionLen];
    return ch && ch->getDataCur(0, kVersionLen, kRegVersion, kMaintenanceUnit, version) == 0;
}

}  // namespace

bool WaitForCameraReturn(const UpgradeHandle& handle, uint32_t locationId, std::shared_ptr<UVCCameraControl>* channel,
                         UpgradeHandlePtr* reopened, const std::function<bool()>& stop) {
    const MaintenanceTiming timing = maintenanceTiming();
    const auto deadline = maintenanceNow(timing) + timing.returnTimeout;
    const uint16_t vendor = readLe16(handle.usbConfig + rec::kUsbVendor);
    const uint16_t product = readLe16(handle.usbConfig + rec::kUsbProduct);
    const auto old = channelOf(&handle);

    // Leaving: the device is gone from the bus, or the old channel stops
    // answering. The bus is looked at first, so that a camera that has left
    // is not probed (a probe of a gone camera logs a failed open).
    auto givenUp = [&] { return maintenanceNow(timing) >= deadline || (stop && stop()); };
    while (findCamera(locationId, vendor, product) && stillThere(old)) {
        if (givenUp()) return false;
        maintenanceSleep(timing, timing.returnPoll);
    }
    // Coming back: found again and answering a new handle.
    for (;;) {
        if (auto dev = findCamera(locationId, vendor, product)) {
            auto ch = UVCCameraControl::initWithLocationID(dev->locationId());
            if (ch->hasInterface()) {
                if (auto h = OpenUpgradeHandle(ch, -1, -1, 0)) {
                    if (channel) *channel = ch;
                    if (reopened) *reopened = std::move(h);
                    return true;
                }
            }
        }
        if (givenUp()) return false;
        maintenanceSleep(timing, timing.returnPoll);
    }
}

namespace {

// The outcome of the checks: which stage a failure belongs to, its protocol
// line (reported by the caller) and its sentence for the user.
struct CheckResult {
    int32_t code = kMaintOk;
    UpgradeStage at = UpgradeStage::Done;
    std::vector<std::string> lines;
    std::string reason;
};

CheckResult refused(int32_t code, UpgradeStage at, std::string line, std::string reason) {
    return {code, at, {std::move(line)}, std::move(reason)};
}


// "9.2.0" of a name carrying "_V9.2.0"; empty when none.
std::string versionInName(std::string_view name) {
    for (size_t at = name.find("_V"); at != std::string_view::npos; at = name.find("_V", at + 1)) {
        std::string_view rest = name.substr(at + 2);
        std::string version;
        bool whole = true;
        for (int part = 0; part < 3 && whole; ++part) {
            if (part > 0) {
                whole = !rest.empty() && rest.front() == '.';
                if (!whole) break;
                rest.remove_prefix(1);
                version += '.';
            }
            uint32_t n = 0;
            auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
            whole = ec == std::errc() && end != rest.data();
            if (!whole) break;
            version += std::to_string(n);
            rest.remove_prefix(static_cast<size_t>(end - rest.data()));
        }
        if (whole) return version;
    }
    return {};
}

std::string md5Text(const uint8_t* digest) {
    char text[2 * kMd5Size + 1] = {};
    md5_to_hex(digest, text);
    return text;
}

// What a file is: the upgrade's image (MTD) or archive (CONFIG), or a
// package (PKG).
struct FileRole {
    explicit FileRole(uint8_t command)
        : command(command),
          image(command == MTD),
          checkModel(command != CONFIG),
          at(command == CONFIG ? UpgradeStage::Config : UpgradeStage::Image),
          what(command == MTD ? "The firmware image " : command == PKG ? "The package " : "The configuration archive "),
          ext(command == MTD ? ".img" : command == PKG ? ".pkg" : ".gz") {}
    uint8_t command;
    bool image;
    bool checkModel;  // the camera's model text in its name
    UpgradeStage at;
    std::string what;  // the start of a sentence about it
    const char* ext;
};

// A refusal of the image file itself is told as the image's send would
// have told it.
CheckResult refusedFile(CheckResult r, const FileRole& role) {
    if (r.code != kMaintOk && role.image) r.lines.push_back("MTD_Upgrade SendFile error\n");
    return r;
}

CheckResult checkFileItself(const UpgradeHandle& h, const std::string& path, const FileRole& role, bool digest,
                            UpgradePlan::File* file);

// One file of the upgrade: its name, then the file itself, without sending.
CheckResult checkFile(const UpgradeHandle& h, const std::string& path, const FileRole& role, bool digest,
                      UpgradePlan::File* file) {
    std::string line;
    if (int32_t rc = checkUpgradeName(h, path.c_str(), role.ext, role.checkModel, &line); rc != kMaintOk) {
        std::string reason = role.what + path;
        if (line == "file type error\n") {
            reason += std::string(" is not a ") + role.ext + " file.";
        } else if (rc == kMaintRejected) {
            reason += " is not made for this camera's model " +
                      escapeControlChars(recordText(h.sofInfo + rec::kSofModel, rec::kSofTextLen)) + ".";
        } else {
            reason += " has a name that cannot be used.";
        }
        return refused(rc, role.at, std::move(line), std::move(reason));
    }
    return refusedFile(checkFileItself(h, path, role, digest, file), role);
}

// The file behind a name: there, regular, of a size the camera takes, readable.
CheckResult checkFileItself(const UpgradeHandle& h, const std::string& path, const FileRole& role, bool digest,
                            UpgradePlan::File* file) {
    const UpgradeStage at = role.at;
    const std::string& what = role.what;
    // Non-blocking, so that a FIFO or a device node cannot hold the open.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    const bool opened = fd.ok() && fstat(fd.get(), &st) == 0;
    const int err = errno;
    const std::string fpError = formatLine("fp error,path:%s\n", path.c_str());
    if (!opened) return refused(kMaintFailed, at, fpError, what + path + " cannot be opened: " + strerror(err) + ".");
    if (!S_ISREG(st.st_mode)) return refused(kMaintFailed, at, fpError, what + path + " is not a regular file.");
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    const std::string sizeError = formatLine("file size error,path:%s\n", path.c_str());
    // A file that cannot be sent, or not usefully, is a file that failed
    // (-1); the camera's refusal (22) is for a wrong type or model.
    if (size == 0) return refused(kMaintFailed, at, sizeError, what + path + " is empty.");
    if (size > UINT32_MAX)
        return refused(kMaintFailed, at, sizeError, what + path + " is larger than the 4 GiB a transfer can carry.");
    const uint64_t flash = readLe32(h.hwInfo + rec::kHwFlashSize);
    if (role.image && flash != 0 && size > flash)
        return refused(kMaintFailed, at, sizeError,
                       what + path + " (" + std::to_string(size) + " bytes) is larger than the camera's flash (" +
                           std::to_string(flash) + " bytes).");
    char name[kSplitBufferSize], extension[kSplitBufferSize];
    _split_name_ext(path.c_str(), name, extension);
    if (strlen(name) + strlen(extension) > kMaxFileNameLen)
        return refused(kMaintFailed, at, "file name len error\n",
                       what + path + " has a name longer than " + std::to_string(kMaxFileNameLen) + " characters.");
    // Readable: the digest reads it all, otherwise its first byte.
    uint8_t md5[kMd5Size];
    uint64_t read = 0;
    bool readable;
    if (digest) {
        readable = fd_md5sum(fd.get(), size, md5, &read) == 0 && read == size;
    } else {
        uint8_t first;
        readable = pread(fd.get(), &first, 1, 0) == 1;
    }
    if (!readable) return refused(kMaintFailed, at, fpError, what + path + " cannot be read.");
    if (file) {
        file->command = role.command;
        file->path = path;
        file->size = size;
        file->md5 = digest ? md5Text(md5) : std::string();
    }
    return {};
}

CheckResult checkUpgrade(const UpgradeJob& job, UpgradePlan* plan, bool digest) {
    const UpgradeHandle* h = job.handle.get();
    if (!h || job.mtdFile.empty())
        return refused(kMaintRejected, UpgradeStage::Image, "parameter error\n",
                       h ? "No firmware image was given." : "No camera is connected.");
    if (!packageSizeLearnt(*h))
        return refused(kMaintFailed, UpgradeStage::Image,
                       formatLine("usb data package size error!,support max:%d\n", kMaxPayloadSize),
                       "The camera has not reported a usable package size; reconnect it and try again.");
    UpgradePlan found;
    found.cameraModel = recordText(h->sofInfo + rec::kSofModel, rec::kSofTextLen);
    found.flashSize = readLe32(h->hwInfo + rec::kHwFlashSize);
    found.imageModel = found.cameraModel;
    char name[kSplitBufferSize], ext[kSplitBufferSize];
    if (_split_name_ext(job.mtdFile.c_str(), name, ext) == 0) found.imageVersion = versionInName(name);
    struct Step {
        const std::string& path;
        uint8_t command;
    };
    for (const Step& s : {Step{job.cfgFile, CONFIG}, Step{job.mtdFile, MTD}}) {
        if (s.path.empty()) continue;
        UpgradePlan::File f;
        CheckResult r = checkFile(*h, s.path, FileRole(s.command), digest, &f);
        if (r.code != kMaintOk) return r;
        found.files.push_back(std::move(f));
    }
    if (plan) *plan = std::move(found);
    return {};
}

}  // namespace

namespace {

int32_t reported(const CheckResult& r, std::string* reason) {
    for (const auto& line : r.lines) reportText(line);
    if (reason) *reason = r.reason;
    return r.code;
}

}  // namespace

int32_t CheckUpgrade(const UpgradeJob& job, UpgradePlan* plan, std::string* reason) {
    return reported(checkUpgrade(job, plan, plan != nullptr), reason);
}

int32_t CheckPackage(const UpgradeHandle& handle, const std::string& path, std::string* reason) {
    // Its name, then the file, each refusal with its reason, as an upgrade's file.
    return reported(checkFile(handle, path, FileRole(PKG), false, nullptr), reason);
}

UpgradeOutcome RunUpgrade(const UpgradeJob& job) {
    UpgradeOutcome out;
    auto stage = [&](UpgradeStage s) {
        if (job.onStage) job.onStage(s);
    };
    auto fail = [&](UpgradeStage s, int32_t code) {
        out.code = code;
        out.failedAt = s;
        return out;
    };
    // Everything that can be checked is checked before the first byte goes
    // out; a refusal is told as the step it belongs to.
    CheckResult checked = checkUpgrade(job, &out.plan, job.dryRun);
    if (checked.code != kMaintOk) {
        const bool config = checked.at == UpgradeStage::Config;
        if (config) echoText("Config Upgrade ...\n");
        for (const auto& line : checked.lines) reportText(line);
        echoText(config ? "Config Upgrade Error!\n" : "MTD Upgrade Error!\n");
        out.reason = std::move(checked.reason);
        return fail(checked.at, checked.code);
    }
    if (job.dryRun) return out;
    UpgradeHandle* h = job.handle.get();
    // The archive, the image and the flash follow-up are one sequence on the
    // camera; the wait for its return is not (it is another device then).
    auto hold = std::make_unique<CameraHold>(h);

    if (!job.cfgFile.empty()) {
        stage(UpgradeStage::Config);
        echoText("Config Upgrade ...\n");
        if (int32_t rc = Config_Upgrade(h, job.cfgFile.c_str()); rc != kMaintOk) {
            echoText("Config Upgrade Error!\n");
            return fail(UpgradeStage::Config, rc);
        }
        out.configWritten = true;
    }
    stage(UpgradeStage::Image);
    if (int32_t rc = MTD_Upgrade(h, job.mtdFile.c_str(), &out.flashUnconfirmed); rc != kMaintOk) {
        echoText("MTD Upgrade Error!\n");
        if (out.flashUnconfirmed)
            out.reason = "The firmware image was sent, but the camera did not confirm the end of its flashing: it "
                         "may still be writing it. Leave it connected and powered; if it has not restarted after a "
                         "few minutes, reconnect it and check its version before trying again.";
        return fail(UpgradeStage::Image, rc);
    }
    hold.reset();
    auto stopAsked = [&] { return job.stopRequested && job.stopRequested(); };
    // Written and flashed: the camera restarts with the image by itself.
    if (stopAsked()) {
        out.stoppedBeforeReturn = true;
        return out;
    }
    if (job.waitForReturn) {
        stage(UpgradeStage::Waiting);
        if (!WaitForCameraReturn(*h, job.locationId, &out.channel, &out.handle, stopAsked)) {
            if (stopAsked()) {
                out.stoppedBeforeReturn = true;
                return out;
            }
            return fail(UpgradeStage::Waiting, kMaintFailed);
        }
    }
    stage(UpgradeStage::Done);
    return out;
}

}  // namespace quarvel
