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

// What owns one axis of one camera: an input's running move, with the
// channel it runs on and its stop, or the lens a recall of the input took
// (the camera drives it to the preset by itself: nothing to stop).
struct Move {
    uint64_t source = 0;
    std::string name;
    uint32_t camera = 0;
    std::shared_ptr<UVCCameraControl> channel;
    PtzValue stop{};
    bool recall = false;
    // The camera refused this move's stop: it may still run, and any
    // input's stop may end it.
    bool stopRefused = false;
};

using Axes = std::array<std::optional<Move>, 2>;
constexpr size_t kAxes = 2;

std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}

// The owners by camera location; guarded by registryMutex(). A camera with
// no owner left has no entry.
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

// Under registryMutex(): the owner of an axis of a camera, or null.
std::optional<Move>* ownerOf(uint32_t camera, size_t axis) {
    auto it = registry().find(camera);
    return it == registry().end() ? nullptr : &it->second[axis];
}

// Under registryMutex(): clears an owner, and the camera's entry when it
// was the last.
void clear(uint32_t camera, size_t axis) {
    auto it = registry().find(camera);
    if (it == registry().end()) return;
    it->second[axis].reset();
    if (!it->second[0] && !it->second[1]) registry().erase(it);
}

// Under registryMutex(): takes out what `source` owns on this axis, on any
// camera but `except`: a running move first (the input may hold the lens of
// one camera by a recall and move another's).
std::optional<Move> takeOwn(uint64_t source, size_t axis, std::optional<uint32_t> except = std::nullopt) {
    for (bool recall : {false, true}) {
        for (auto& [camera, axes] : registry()) {
            const std::optional<Move>& m = axes[axis];
            if (camera == except || !m || m->source != source || m->recall != recall) continue;
            std::optional<Move> taken = std::move(axes[axis]);
            clear(taken->camera, axis);
            return taken;
        }
    }
    return std::nullopt;
}

// A stop on the channel the move runs on. A camera gone from the bus moves
// no more: a stop that cannot reach it has nothing left to stop.
int8_t sendStop(const std::shared_ptr<UVCCameraControl>& ch, const PtzValue& stop) {
    const int8_t rc = writePtzValue(ch, stop);
    return rc != 0 && ch && ch->deviceGone() ? 0 : rc;
}

void sendStops(const std::vector<Move>& moves, const char* when) {
    for (const Move& m : moves) {
        if (m.recall) continue;
        if (sendStop(m.channel, m.stop) != 0)
            platformLog("CameraControl Error: The move of %s could not be stopped %s", m.name.c_str(), when);
    }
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
    CtrlLockGuard hold;
    const auto axis = axisOf(start);
    const auto camera = cameraOf(ch);
    if (!camera || !axis) return writePtzValue(ch, start);
    const size_t a = slot(*axis);
    std::optional<Move> elsewhere;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        // A transfer that takes the camera holds ctrlLock to stop what
        // moves: it either sees this move noted, or is seen here.
        if (transferHeldByAnotherThread(*camera)) {
            platformLog("CameraControl Error: The camera is busy with a maintenance transfer; the move of %s is refused",
                        by.name().c_str());
            return 1;
        }
        // The input switched cameras: the one left behind stops first.
        elsewhere = takeOwn(by.id(), a, *camera);
    }
    if (elsewhere && !elsewhere->recall) sendStop(elsewhere->channel, elsewhere->stop);
    const int8_t rc = writePtzValue(ch, start);
    if (rc == 0) {
        std::lock_guard<std::mutex> lock(registryMutex());
        registry()[*camera][a] = Move{by.id(), by.name(), *camera, ch, stop, false};
    }
    return rc;
}

int8_t continueLensMove(const MoveSource& by, const std::shared_ptr<UVCCameraControl>& ch, const PtzValue& start) {
    CtrlLockGuard hold;
    const auto axis = axisOf(start);
    const auto camera = cameraOf(ch);
    if (!camera || !axis) return 1;
    std::optional<PtzValue> movedOver;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        if (transferHeldByAnotherThread(*camera)) return 1;
        const std::optional<Move>* owner = ownerOf(*camera, slot(*axis));
        if (!owner || !*owner) {
            // The move runs on the camera the input left behind: it goes on
            // here, and that one stops.
            for (const auto& [other, axes] : registry()) {
                const std::optional<Move>& m = axes[slot(*axis)];
                if (m && m->source == by.id() && !m->recall) movedOver = m->stop;
            }
            if (!movedOver) return 1;
        } else if ((*owner)->source != by.id() || (*owner)->recall) {
            return 1;
        }
    }
    if (movedOver) return startLensMove(by, ch, start, *movedOver);
    return writePtzValue(ch, start);
}

int8_t stopLensMove(const MoveSource& by, const std::shared_ptr<UVCCameraControl>& ch, const PtzValue& stop) {
    CtrlLockGuard hold;
    const auto axis = axisOf(stop);
    if (!axis) return writePtzValue(ch, stop);
    const size_t a = slot(*axis);
    const auto camera = cameraOf(ch);
    std::optional<Move> own;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        own = takeOwn(by.id(), a);
        const std::optional<uint32_t> target = own ? std::optional<uint32_t>(own->camera) : camera;
        // The transfer stopped every move when it took the camera, and none
        // has started since: nothing moves.
        if (target && transferHeldByAnotherThread(*target)) return 0;
        if (!own && camera) {
            // Another input's move runs here: not this input's to cut,
            // unless the camera refused that input's own stop.
            const std::optional<Move>* owner = ownerOf(*camera, a);
            if (owner && *owner && !(*owner)->stopRefused) return 0;
        }
    }
    if (!own) {
        const int8_t rc = sendStop(ch, stop);
        if (rc == 0 && camera) {
            std::lock_guard<std::mutex> lock(registryMutex());
            const std::optional<Move>* owner = ownerOf(*camera, a);
            if (owner && *owner && (*owner)->stopRefused) clear(*camera, a);
        }
        return rc;
    }
    const int8_t rc = sendStop(own->channel, stop);
    if (rc != 0) {
        // The camera refused the stop: the lens may still run. It stays
        // this input's (its next stop, its source going, its timeout), and
        // any other input's stop may end it too.
        own->stopRefused = true;
        std::lock_guard<std::mutex> lock(registryMutex());
        std::optional<Move>& slotNow = registry()[own->camera][a];
        if (!slotNow) slotNow = std::move(own);
    }
    return rc;
}

void stopLensMovesOf(const MoveSource& by) {
    CtrlLockGuard hold;
    std::vector<Move> moving;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        for (size_t a = 0; a < kAxes; ++a)
            while (auto m = takeOwn(by.id(), a)) moving.push_back(std::move(*m));
    }
    sendStops(moving, "when its input went");
}

bool takeLens(const MoveSource& by, const std::shared_ptr<UVCCameraControl>& ch) {
    CtrlLockGuard hold;
    const auto camera = cameraOf(ch);
    if (!camera) return true;  // no camera to hold: the recall's writes fail as ever
    std::vector<Move> moving;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        if (transferHeldByAnotherThread(*camera)) return false;
        Axes& axes = registry()[*camera];
        for (auto& m : axes) {
            if (m) moving.push_back(*m);
            m = Move{by.id(), by.name(), *camera, ch, {}, true};
        }
    }
    sendStops(moving, "before a recall");
    return true;
}

void stopEveryLensMove(const std::shared_ptr<UVCCameraControl>& ch) {
    CtrlLockGuard hold;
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
    // Through the transfer's own channel: the camera's other channels are
    // refused from now on.
    for (Move& m : moving) m.channel = ch;
    sendStops(moving, "before the transfer");
}

std::optional<std::string> lensMoveOwner(uint32_t locationId, LensAxis axis) {
    std::lock_guard<std::mutex> lock(registryMutex());
    const std::optional<Move>* owner = ownerOf(locationId, slot(axis));
    if (!owner || !*owner) return std::nullopt;
    return (*owner)->name;
}

bool runsLensMove(const MoveSource& by, LensAxis axis) {
    std::lock_guard<std::mutex> lock(registryMutex());
    for (const auto& [camera, axes] : registry()) {
        const std::optional<Move>& m = axes[slot(axis)];
        if (m && m->source == by.id() && !m->recall) return true;
    }
    return false;
}

}  // namespace quarvel
