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

}  // namespace quarvel::remote
