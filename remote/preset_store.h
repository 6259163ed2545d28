// Where the bridge keeps the camera's presets 1..9 (VISCA's Memory 0..8):
// the lens positions a controller saved. The profiles' store (per camera in
// the user's configuration) implements the same interface; the in-memory one
// lives as long as the bridge.
#pragma once

#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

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
class CameraPresetStore : public PresetStore {
public:
    CameraPresetStore(profiles::CameraStore store, std::function<std::string()> key,
                      std::function<void(const std::string&)> onError = {});
    bool isSet(int n) override;
    bool save(int n, const LensPosition& p) override;
    std::optional<LensPosition> recall(int n) override;
    bool clear(int n) override;

private:
    bool change(int n, const std::optional<LensPosition>& p);
    profiles::CameraStore store_;
    std::function<std::string()> key_;
    std::function<void(const std::string&)> onError_;
};

}  // namespace quarvel::remote
