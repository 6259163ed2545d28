#include "remote/preset_store.h"

namespace quarvel::remote {

bool MemoryPresetStore::isSet(int n) {
    std::lock_guard<std::mutex> lock(m_);
    return valid(n) && slots_[n - 1].has_value();
}

bool MemoryPresetStore::save(int n, const LensPosition& p) {
    std::lock_guard<std::mutex> lock(m_);
    if (!valid(n)) return false;
    slots_[n - 1] = p;
    return true;
}

std::optional<LensPosition> MemoryPresetStore::recall(int n) {
    std::lock_guard<std::mutex> lock(m_);
    return valid(n) ? slots_[n - 1] : std::nullopt;
}

bool MemoryPresetStore::clear(int n) {
    std::lock_guard<std::mutex> lock(m_);
    if (!valid(n)) return false;
    slots_[n - 1].reset();
    return true;
}

CameraPresetStore::CameraPresetStore(profiles::CameraStore store, std::function<std::string()> key,
                                     std::function<void(const std::string&)> onError)
    : store_(std::move(store)), key_(std::move(key)), onError_(std::move(onError)) {}

std::optional<LensPosition> CameraPresetStore::recall(int n) {
    if (n < kFirstPreset || n > kLastPreset) return std::nullopt;
    profiles::CameraSettings s;
    std::string error;
    if (!store_.read(key_(), &s, &error)) {
        if (onError_) onError_(error);
        return std::nullopt;
    }
    return s.presets[static_cast<size_t>(n - 1)];
}

bool CameraPresetStore::isSet(int n) { return recall(n).has_value(); }

bool CameraPresetStore::change(int n, const std::optional<LensPosition>& p) {
    if (n < kFirstPreset || n > kLastPreset) return false;
    std::string error, note;
    const bool ok = store_.update(key_(), [&](profiles::CameraSettings& s) { s.presets[static_cast<size_t>(n - 1)] = p; },
                                  &error, &note);
    if (onError_ && !note.empty()) onError_(note);
    if (onError_ && !ok) onError_(error);
    return ok;
}

bool CameraPresetStore::save(int n, const LensPosition& p) { return change(n, p); }
bool CameraPresetStore::clear(int n) { return change(n, std::nullopt); }

}  // namespace quarvel::remote
