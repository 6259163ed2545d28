// The lens moves that run on each camera, and the one input that owns each.
//
// Every input that moves a lens (the console's pad and its keys, quarvel-cli
// ptz, each VISCA controller of the bridge, the gamepads, and the preset
// recalls of all of them) starts and stops its moves here. Per camera (by its
// location) and axis the registry keeps the input that owns the lens, the
// channel its move runs on and the write that stops it, so that:
//
//   * the last input that started a move on an axis owns it: a start of
//     another input takes the move over (the camera's relative control runs
//     one move per axis, the last one written);
//   * a stop ends the move of the input that sends it, on the camera that
//     move runs on (also after the input has switched to another camera); a
//     stop of an input that owns no move there does not cut another input's
//     move: nothing of that input moves, and the stop is done;
//   * an input whose source goes (a pad released, a controller silent or
//     gone, a gamepad unplugged, the program's end) stops what it owns;
//   * a preset recall takes the lens as a move of its own input: what moves
//     on the camera stops first, whoever started it, and the lens is the
//     recall's input's until another input starts a move;
//   * a maintenance transfer (an upgrade, a record fetch, a profile applied
//     as one sequence) stops every move on its camera before it holds the
//     camera; while it holds it, starts from other threads are refused, so
//     nothing moves that would need a stop no request may carry;
//   * a stop is never refused or queued behind other work: it goes out at
//     once (or, while a transfer holds the camera, there is nothing to stop).
//
// Each call holds the control channel's lock (ctrlLock) from its look at the
// registry to its last write, so that the order of the owners kept here is
// the order of the writes the camera took.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "control_channel/ptz.h"

namespace quarvel {

class UVCCameraControl;

enum class LensAxis { PanTilt, Zoom };

// The axis a relative write moves: pan and tilt, or zoom; none for a write
// that is no relative move.
std::optional<LensAxis> axisOf(const PtzValue& write);

// An input that moves lenses. Each has its own identity; the name is for
// the log and for tests.
class MoveSource {
public:
    explicit MoveSource(std::string name);
    MoveSource(const MoveSource&) = delete;
    MoveSource& operator=(const MoveSource&) = delete;
    uint64_t id() const { return id_; }
    const std::string& name() const { return name_; }

private:
    uint64_t id_;
    std::string name_;
};

// Starts a move of `by`: unless another thread's maintenance transfer holds
// the camera (then it is refused, with a log line, and nothing is sent), a
// move of `by` on this axis that still runs on another camera is stopped
// first, `start` goes out, and once the camera has taken it `by` owns the
// axis, with `stop`, the write that ends it. A start the camera refused
// changes no owner: the move that ran goes on with its own. The write's
// result: 0 success, 1 failure or refusal.
int8_t startLensMove(const MoveSource& by, const std::shared_ptr<UVCCameraControl>& ch, const PtzValue& start,
                     const PtzValue& stop);

// Sends `start` again for a move that goes on (a held button's repeats),
// only while `by` still owns a running move on this axis: one another input
// took over, stopped by a transfer or by a recall, is not started again. A
// move of `by` that runs on another camera (the input switched cameras)
// goes on on this one, and the one left behind stops, as at a start. 0 when
// it went out and was taken, else 1.
int8_t continueLensMove(const MoveSource& by, const std::shared_ptr<UVCCameraControl>& ch, const PtzValue& start);

// Stops `by`'s move: `stop` goes out at once to the camera the move runs
// on, whichever camera `ch` is now. When `by` owns no move on this axis, the
// stop goes to the camera of `ch` unless another input's move runs there
// (it is not `by`'s to cut: nothing is sent, and the stop is done, 0).
// While another thread's transfer holds the camera, every move on it was
// stopped when the transfer began and none can start: nothing is sent and
// the stop is done (0). A camera gone from the bus moves no more: a stop
// that cannot reach it is done too. Otherwise the write's result. A stop the
// camera refused leaves the move `by`'s (its lens may still run), and any
// other input's stop may end it then.
int8_t stopLensMove(const MoveSource& by, const std::shared_ptr<UVCCameraControl>& ch, const PtzValue& stop);

// Stops every move `by` owns, on every camera, each with its own stop: the
// input's source is gone. A lens a recall of `by` took is left to reach its
// preset.
void stopLensMovesOf(const MoveSource& by);

// A preset recall of `by` takes the lens of the camera of `ch` before it
// writes the positions: every move running there stops (whoever owns it),
// and both axes are `by`'s until another input starts a move. False, with
// nothing sent, while another thread's transfer holds the camera. The
// caller holds ctrlLock around this and its writes, so that no move starts
// in between.
bool takeLens(const MoveSource& by, const std::shared_ptr<UVCCameraControl>& ch);

// Sends the stop of every move noted on the camera of `ch`, through `ch`,
// and notes the camera still: the first step of a transfer that takes it.
void stopEveryLensMove(const std::shared_ptr<UVCCameraControl>& ch);

// The input that owns the axis of the camera at `locationId` (its running
// move, or a recall that took the lens); none while nobody does.
std::optional<std::string> lensMoveOwner(uint32_t locationId, LensAxis axis);

// Whether a relative move `by` started on this axis runs now, on any camera
// (not taken over, stopped or ended by a transfer).
bool runsLensMove(const MoveSource& by, LensAxis axis);

}  // namespace quarvel
