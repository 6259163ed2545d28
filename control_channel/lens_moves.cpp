#include "control_channel/lens_moves.h"

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "control_channel/catalogue.h"
#include "control_channel/uvc_camera_control.h"
#include "diagnostics/log.h"

namespace quarvel {

namespace {

struct Move {
    uint64_t source = 0;
    std::string name;
    PtzValue stop{};
};

using Axes = std::array<std::optional<Move>, 2>;

std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}

// The moves by camera location; guarded by registryMutex().
std::map<uint32_t, Axes>& registry() {
    static std::map<uint32_t, Axes> r;
    return r;
}

size_t slot(LensAxis a) { return a == LensAxis::PanTilt ? 0 : 1; }

// The camera a channel reaches; none without an interface (its requests
// fail as ever, and nothing moves).
std::optional<uint32_t> cameraOf(const std::shared_ptr<UVCCameraControl>& ch) {
    if (!ch || !ch->hasInterface()) return std::nullopt;
    return ch->locationId();
}

}  // namespace

std::optional<LensAxis> axisOf(const PtzValue& write) {
    if (write.type != MSG_TYPE_PTZ) return std::nullopt;
    if (write.messageId == 14) return LensAxis::PanTilt;
    if (write.messageId == 12) return LensAxis::Zoom;
    return std::nullopt;
}

MoveSource::MoveSource(std::string name) : name_(std::move(name)) {
    static std::atomic<uint64_t> next{1};
    id_ = next.fetch_add(1);
}

int8_t startLensMove(const MoveSource& by, const std::shared_ptr<UVCCameraControl>& ch, const PtzValue& start,
                     const PtzValue& stop) {
    const auto axis = axisOf(start);
    if (const auto camera = cameraOf(ch); camera && axis) {
        std::lock_guard<std::mutex> lock(registryMutex());
        // Checked and noted as one step: a transfer that takes the camera
        // either sees this move and stops it, or refuses it here.
        if (transferHeldByAnotherThread(*camera)) {
            platformLog("CameraControl Error: The camera is busy with a maintenance transfer; the move of %s is refused",
                        by.name().c_str());
            return 1;
        }
        registry()[*camera][slot(*axis)] = Move{by.id(), by.name(), stop};
    }
    return writePtzValue(ch, start);
}

int8_t stopLensMove(const MoveSource& by, const std::shared_ptr<UVCCameraControl>& ch, const PtzValue& stop) {
    (void)by;  // any input's stop stops the axis
    const auto axis = axisOf(stop);
    if (const auto camera = cameraOf(ch); camera && axis) {
        std::lock_guard<std::mutex> lock(registryMutex());
        // The transfer stopped every move when it took the camera, and none
        // has started since: nothing moves.
        if (transferHeldByAnotherThread(*camera)) return 0;
        auto it = registry().find(*camera);
        if (it != registry().end()) it->second[slot(*axis)].reset();
    }
    return writePtzValue(ch, stop);
}

void stopEveryLensMove(const std::shared_ptr<UVCCameraControl>& ch) {
    const auto camera = cameraOf(ch);
    if (!camera) return;
    std::vector<Move> moving;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        auto it = registry().find(*camera);
        if (it == registry().end()) return;
        for (auto& m : it->second)
            if (m) moving.push_back(*std::exchange(m, std::nullopt));
        registry().erase(it);
    }
    for (const Move& m : moving) {
        if (writePtzValue(ch, m.stop) != 0)
            platformLog("CameraControl Error: The move of %s could not be stopped before the transfer", m.name.c_str());
    }
}

std::optional<std::string> lensMoveOwner(uint32_t locationId, LensAxis axis) {
    std::lock_guard<std::mutex> lock(registryMutex());
    auto it = registry().find(locationId);
    if (it == registry().end() || !it->second[slot(axis)]) return std::nullopt;
    return it->second[slot(axis)]->name;
}

}  // namespace quarvel
