// What the console and the CLI keep per camera, in one file shared by both:
// $XDG_CONFIG_HOME/quarvel/cameras.json.
//
//   {"format": "quarvel-cameras", "version": 1,
//    "cameras": {"serial:DEMO0001": {
//        "presets": {"1": {"pan": 0, "tilt": 0, "zoom": 0, "focus": 512}, ...},
//        "autoProfile": {"source": "/home/me/room.json", "profile": {...}}}}}
//
// A camera is known by its USB serial number, else by its unique ID; the key
// is only ever a name inside the file, never part of a path. Writers take an
// advisory lock, read the file anew, change their camera and replace the
// whole file atomically, so the console and a script never undo each other.
// A damaged file is reported and moved aside, never silently replaced.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quarvel::profiles {

inline constexpr int kPresetCount = 9;

// Where a preset points the lens: absolute pan and tilt (1/3600 degree), zoom,
// and focus when auto focus was off as it was stored.
struct PresetPosition {
    int32_t pan = 0;
    int32_t tilt = 0;
    int32_t zoom = 0;
    std::optional<int32_t> focus;
    bool operator==(const PresetPosition&) const = default;
};

struct CameraSettings {
    std::array<std::optional<PresetPosition>, kPresetCount> presets;  // presets 1..9 at 0..8
    // The profile applied when the camera connects: its document (the text
    // of a profile file) and the file it came from, for display.
    std::optional<std::string> autoProfile;
    std::string autoProfileSource;
};

// A read's outcome as one value, for a read handed to another thread.
struct SettingsRead {
    bool ok = false;
    CameraSettings settings;
    std::string error;  // when not ok
};

// The key of a camera: "serial:" and its serial number when it has one, else
// "id:" and its unique ID. Bytes outside printable ASCII appear as \xHH.
std::string cameraKey(const std::string& serialNumber, const std::string& uniqueId);
// The key of the camera at this location on the current bus (its serial
// number read through the platform layer), falling back to the unique ID.
std::string cameraKeyAt(uint32_t locationId, const std::string& uniqueId);

class CameraStore {
public:
    // The default file: configDir() / "cameras.json".
    CameraStore();
    explicit CameraStore(std::filesystem::path file);
    const std::filesystem::path& file() const { return file_; }

    // The settings of `key`; a missing file or camera gives empty settings.
    // False with a sentence when the file is damaged (anywhere: any field of
    // a wrong type or beyond its range) or cannot be read.
    bool read(const std::string& key, CameraSettings* out, std::string* error) const;
    SettingsRead read(const std::string& key) const;
    // The file is parsed once per change: a read keeps what it found for the
    // reads after it while stat(2) shows the same file (inode, size and
    // times), in this process. Readers of a file that is being read wait for
    // that read.

    // The settings of `key` without reading the file (one stat(2)), for a
    // thread that must not wait: when what a read found is still what the
    // file holds. None when the file changed since, was never read here, is
    // damaged, or changed too recently to be told apart by its stat: read()
    // then, on another thread. A missing file gives empty settings.
    std::optional<CameraSettings> kept(const std::string& key) const;

    // Changes the settings of `key` and writes the file. A damaged file is
    // first kept aside (`note` says where and why) and the change starts
    // from what of it could still be read: every camera's settings without
    // the wrong fields, or nothing when it is no settings file at all. A file
    // that cannot be read is left as it is. False with a sentence when the
    // file cannot be read or written (through a symbolic link, to its
    // target; a link that leads nowhere, or to a file that is no camera
    // settings file, is refused).
    bool update(const std::string& key, const std::function<void(CameraSettings&)>& change, std::string* error,
                std::string* note = nullptr);

private:
    std::filesystem::path file_;
};

// The wall clock the store holds a file's change time against (the system's
// when unset; tests move it).
void setCameraStoreClock(std::function<std::chrono::system_clock::time_point()> clock);

// Called on the thread that reads and parses a settings file for a read,
// each time one does (tests see who reads, and how often).
void setCameraStoreReadObserver(std::function<void(const std::filesystem::path&)> observer);

}  // namespace quarvel::profiles
