// Where the bridge keeps the camera's presets 1..9 (VISCA's Memory 0..8):
// the lens positions a controller saved. The profiles' store (per camera in
// the user's configuration) implements the same interface; the in-memory one
// lives as long as the bridge.
#pragma once

#include <array>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "remote/visca_camera.h"

namespace quarvel::remote {

inline constexpr int kFirstPreset = 1;
inline constexpr int kLastPreset = 9;

class PresetStore {
public:
    virtual ~PresetStore() = default;
    // n is 1..9; anything else is not a preset (false, none).
    virtual bool isSet(int n) = 0;
    // Keeps the position the camera read back; false when it could not be kept.
    virtual bool save(int n, const LensPosition& p) = 0;
    // The saved position, none when preset n is empty.
    virtual std::optional<LensPosition> recall(int n) = 0;
    // The same, to look at before a recall: nothing else happens (a store
    // whose recall also ends other moves does not end them here).
    virtual std::optional<LensPosition> peek(int n) { return recall(n); }
    virtual bool clear(int n) = 0;
};

class MemoryPresetStore : public PresetStore {
public:
    bool isSet(int n) override;
    bool save(int n, const LensPosition& p) override;
    std::optional<LensPosition> recall(int n) override;
    bool clear(int n) override;

private:
    static bool valid(int n) { return n >= kFirstPreset && n <= kLastPreset; }
    std::mutex m_;
    std::array<std::optional<LensPosition>, kLastPreset> slots_;
};

// The presets the console and the CLI keep per camera in the user's
// cameras.json: a controller's Memory Set is the console's Ctrl+digit, its
// Recall the digit. `key` names the camera the bridge drives now (it may
// change while the bridge runs); `onError` (any thread) hears why a preset
// could not be read or kept.
//
// The file is read on the store's own thread ("VISCA-presets"): when the
// store is made, when the file changes (inotify on its folder, and on the
// folder of the file a link leads to) and for another camera. The bridge's
// worker and its sockets' thread take the presets from memory; a change
// still being read, they wait for. Where no change can be noticed (no
// folder yet), each look asks the store's thread for a read.
class CameraPresetStore : public PresetStore {
public:
    CameraPresetStore(profiles::CameraStore store, std::function<std::string()> key,
                      std::function<void(const std::string&)> onError = {});
    ~CameraPresetStore() override;
    CameraPresetStore(const CameraPresetStore&) = delete;
    CameraPresetStore& operator=(const CameraPresetStore&) = delete;

    bool isSet(int n) override;
    bool save(int n, const LensPosition& p) override;
    std::optional<LensPosition> recall(int n) override;
    bool clear(int n) override;

private:
    struct Kept {
        std::string key;
        profiles::SettingsRead read;
    };
    bool change(int n, const std::optional<LensPosition>& p);
    void readerLoop();
    void wakeReader();
    // Under m_: takes the notices of the watched folders; each of the file
    // counts as a change.
    void takeNotices();
    // The reader's, before each read: watches the folders the file lives in.
    void watch();

    profiles::CameraStore store_;
    std::function<std::string()> key_;
    std::function<void(const std::string&)> onError_;

    std::mutex m_;
    std::condition_variable cv_;
    std::optional<Kept> kept_;
    uint64_t keptAfter_ = 0;  // kept_ was read after the asks up to this one
    // Changes of the file noticed, and how many of them kept_ was read after;
    // whether a change after that read would have been noticed.
    uint64_t changes_ = 0, keptChanges_ = 0;
    bool keptWatched_ = false;
    std::string wanted_;  // the camera the last ask was for
    uint64_t asked_ = 0, answered_ = 0;
    bool stop_ = false;
    int notices_ = -1;  // inotify
    int wake_ = -1;     // eventfd: an ask, the end
    std::map<std::string, int> watched_;  // folder -> watch
    std::set<std::string> names_;         // the file's names in them
    bool watching_ = false;               // every folder is watched: a change is noticed
    std::thread reader_;
};

}  // namespace quarvel::remote
