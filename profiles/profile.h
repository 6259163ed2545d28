// Profiles: a camera's picture and tuning settings in a file, and putting
// them back into a camera.
//
//   {"format": "quarvel-profile", "version": 1, "model": "P8", "software": "V9.1.7",
//    "controls": {"brightness": 10, "white-balance-auto": 1, ...}}
//
// The controls are the control table's picture and tuning values and its
// reboot switches, by the CLI's names, in the CLI's units. Never a position,
// a relative move, an action or anything of the maintenance unit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "control_channel/control_table.h"

namespace quarvel {
class UVCCameraControl;
struct UpgradeHandle;
}  // namespace quarvel

namespace quarvel::profiles {

inline constexpr size_t kMaxProfileBytes = 1u << 20;

// Whether a control belongs in a profile.
bool isProfileControl(const ControlEntry& c);

struct Profile {
    std::string model;     // the camera's model text, e.g. "P8"
    std::string software;  // its software version, e.g. "V9.1.7"
    struct Entry {
        const ControlEntry* control;
        int64_t value;
    };
    std::vector<Entry> controls;  // in the control table's order, each control once
};

// The profile's document, and its parse: false with one sentence for
// anything but a well-formed profile (not JSON, another format or version,
// an unknown or non-profile control, a value that is not a whole number).
std::string formatProfile(const Profile& p);
bool parseProfile(std::string_view text, Profile* out, std::string* error);

// Profile files: at most kMaxProfileBytes (a larger file is refused without
// being parsed); written atomically. `badFile` (when given) tells a file that
// was read but is no profile, or is too large, from one that could not be
// read at all (missing, not a regular file, no permission).
bool loadProfileFile(const std::filesystem::path& path, Profile* out, std::string* error, bool* badFile = nullptr);
bool saveProfileFile(const std::filesystem::path& path, const Profile& p, std::string* error);

// What a profile is checked against: the camera's model (from its software
// record) and software version (the first word of its device information).
struct CameraIdentity {
    std::string model;
    std::string software;
};
CameraIdentity identityOf(const UpgradeHandle& handle, const std::string& deviceInfoText);
// Reads both from the camera (the device information, and the software
// record through a maintenance handle). None with a sentence when either fails.
std::optional<CameraIdentity> readCameraIdentity(const std::shared_ptr<UVCCameraControl>& ch, std::string* error);

// Reads every profile control the camera answers; `skipped` names the ones
// it does not.
Profile captureProfile(const std::shared_ptr<UVCCameraControl>& ch, const CameraIdentity& camera,
                       std::vector<std::string>* skipped = nullptr);

struct ApplyOptions {
    bool includeReboot = false;  // also write the reboot switches (last)
    bool dryRun = false;         // check everything, write nothing
};

struct ApplyStep {
    enum class Outcome {
        Written,      // the camera took the value
        WouldWrite,   // a dry run's write
        Refused,      // the camera refused the write
        OutOfRange,   // the value lies outside the camera's range: not written
        NotReported,  // the camera does not report the control: not written
        Gated,        // its automatic mode is on: not written
        Reboot,       // a reboot switch left out without includeReboot
    };
    const ControlEntry* control;
    int64_t value;
    Outcome outcome;
    std::string note;  // the reason, for every outcome but Written and WouldWrite
};

struct ApplyResult {
    // Set when the profile was refused as a whole (another model, the camera
    // busy or not answering): nothing was written.
    std::string error;
    enum class Refusal { None, NoCamera, OtherModel, Busy };
    Refusal refusal = Refusal::None;  // why, when `error` is set
    std::vector<std::string> warnings;  // e.g. another software version
    std::vector<ApplyStep> steps;       // in the order of writing
    bool ok() const;                    // no error and no Refused step
};

// The order in which several values go into a camera, the same for a
// profile and for several values of one command: the action (restore
// defaults) first, since it would undo what went before it; then each
// automatic mode followed by the manual value it gates (exposure-mode,
// exposure; white-balance-auto, white-balance; focus-auto, focus); then the
// other values in the order given; the reboot switches last. Indices into
// `controls`, each once.
std::vector<size_t> safeWriteOrder(std::span<const ControlEntry* const> controls);

// The automatic mode that gates a manual value (exposure-mode for exposure);
// null for a control no mode gates.
const ControlEntry* gatingMode(const ControlEntry& manual);
// Whether the manual value applies under this value of its mode (exposure:
// manual 1 and shutter priority 4; white balance and focus: 0, automatic off).
bool modeAllowsManual(const ControlEntry& mode, int64_t modeValue);

// Whether the value fits the control's bytes (its width and signedness).
bool fitsControl(const ControlEntry& c, int64_t value);

// Writes the profile into the camera in the safe order (safeWriteOrder): a
// manual value is left out while its mode is automatic, and the reboot
// switches are written only with includeReboot. A value is written only when
// the camera reports the control and the value fits the control's bytes and
// lies within its GET_MIN..GET_MAX; a write the camera refuses is reported and
// the rest still written. The whole application is one sequence on the
// camera (other threads' requests are refused meanwhile).
ApplyResult applyProfile(const std::shared_ptr<UVCCameraControl>& ch, const Profile& p, const CameraIdentity& camera,
                         const ApplyOptions& options = {});

// One line for a step, e.g. "brightness 10: written" or
// "exposure 300: not written: outside the camera's range 3..2047".
std::string describeStep(const ApplyStep& s);

}  // namespace quarvel::profiles
