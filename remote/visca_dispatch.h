// The camera side of VISCA's commands: one decoded command run on the
// camera, its reply, and the moves it leaves running (whose controller owns
// them, so that their stop rules can be applied). The bridge's worker is its
// one caller for run(), tick(), the stops and forget(); moves(), nextDue()
// and refusal() may be called from any thread.
//
// Each controller is an input of its own to the lens-move registry
// (control_channel/lens_moves.h), which keeps who owns the pan/tilt and the
// zoom move: a controller's stop ends only its own move (another
// controller's, the console pad's or a gamepad's goes on), a move another
// input took over is no longer the controller's to time out, and a recall
// takes the lens as the controller's. The focus drive, which only the
// bridge's steps make, is kept here.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "remote/preset_store.h"
#include "remote/visca_camera.h"
#include "remote/visca_protocol.h"

namespace quarvel::remote {

class ViscaDispatcher {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Clock = std::function<TimePoint()>;

    // The camera has no relative focus control: a focus drive is a write of
    // the absolute focus every kFocusStep, the lens covering the whole range
    // (0..FFFFh) in 16 s at speed 0 and 2 s at speed 7 (the standard speed
    // is 3: 4 s).
    static constexpr std::chrono::milliseconds kFocusStep{50};
    static constexpr int kStandardFocusSpeed = 3;
    // One push AF on a camera without it: auto focus on for this long, then
    // off again.
    static constexpr std::chrono::milliseconds kOnePushTime{1500};

    // `channelWait`: how long a command waits for a camera busy with
    // something else before it is not executable. `clock`: the time of the
    // focus steps (the monotonic clock when unset).
    ViscaDispatcher(ViscaCamera& camera, PresetStore& presets,
                    std::chrono::milliseconds channelWait = std::chrono::milliseconds(500), Clock clock = {})
        : camera_(camera), presets_(presets), channelWait_(channelWait), clock_(std::move(clock)) {}

    // Runs a command or inquiry that needs the camera, for `controller`; the
    // reply: the completion or the inquiry's answer, or not executable.
    Bytes run(const ViscaCommand& c, uint64_t controller);

    // What is known to make the command not executable before the camera is
    // asked (no camera, a camera held by an upgrade, an empty preset or one
    // the camera cannot reach, a focus drive during auto focus): the answer
    // that then replaces its ACK. A stop is never refused. When queued work
    // may still store a preset or change the focus mode, those checks are
    // left to run().
    std::optional<Bytes> refusal(const ViscaCommand& c, const CameraState& state, bool presetsMayChange,
                                 bool focusModeMayChange);

    // A move of the bridge's: active while it runs (for pan/tilt and zoom,
    // as the lens-move registry says: not taken over, not stopped), and the
    // controller that started it.
    struct Move {
        bool active = false;
        uint64_t owner = 0;
    };
    struct Moves {
        Move panTilt, zoom, focus;
        bool steers(uint64_t controller) const {
            for (const Move* m : {&panTilt, &zoom, &focus})
                if (m->active && m->owner == controller) return true;
            return false;
        }
        bool any() const { return panTilt.active || zoom.active || focus.active; }
    };
    Moves moves() const;

    // The focus steps and the end of a one push AF: when the next is due
    // (max() when none), and running what is due.
    TimePoint nextDue() const;
    void tick();

    // The stop rules: a move ends with its stop, and these.
    void stopPanTilt();
    void stopZoom();
    void stopFocus();
    void stopMovesOf(uint64_t controller);
    void stopAll();
    // A controller gone whose moves were stopped: its input is dropped.
    void forget(uint64_t controller);

private:
    struct FocusDrive {
        int dir = 0;          // 1 near (towards FFFFh), -1 far
        double rate = 0;      // VISCA focus units a second
        double position = 0;  // where the last write put it
        TimePoint last, next;
    };

    TimePoint now() const;
    void setFocus(bool active, uint64_t owner);
    // The controller's input of the lens-move registry, made when first
    // needed.
    std::shared_ptr<const MoveSource> sourceOf(uint64_t controller);
    // Under m_: the bridge's move of one axis, as the registry has it.
    Move runningOf(uint64_t controller, LensAxis axis) const;
    void stopAxis(LensAxis axis);
    Bytes execute(const ViscaCommand& c, uint64_t controller);
    bool startFocus(const ViscaCommand& c, uint64_t controller);
    void stepFocus(TimePoint t);
    void endOnePush(bool switchOff);

    ViscaCamera& camera_;
    PresetStore& presets_;
    std::chrono::milliseconds channelWait_;
    Clock clock_;
    mutable std::mutex m_;
    // Under m_: the controller that started the last pan/tilt and zoom move
    // the camera took (0: none), the focus drive, and each controller's
    // input.
    uint64_t panTiltBy_ = 0, zoomBy_ = 0;
    Move focusMove_;
    std::map<uint64_t, std::shared_ptr<const MoveSource>> sources_;
    // Under m_ (read by nextDue()), changed by the worker.
    std::optional<FocusDrive> focus_;
    std::optional<TimePoint> onePushEnds_;
};

}  // namespace quarvel::remote
