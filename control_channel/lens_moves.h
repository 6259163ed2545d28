// The lens moves that run on each camera, and the input that started each.
//
// Every input that moves a lens with the relative controls (the console's
// pad and its keys, quarvel-cli ptz, the VISCA bridge) starts and stops its
// moves here. Per camera (by its location) and axis the registry keeps
// whether a move runs, the input that started it last and the write that
// stops it, so that:
//
//   * a maintenance transfer (an upgrade, a record fetch, a profile applied
//     as one sequence) stops every move on its camera before it holds the
//     camera; while it holds it, starts from other threads are refused, so
//     nothing moves that would need a stop no request may carry;
//   * a stop is never refused or queued behind other work: it goes out at
//     once (or, while a transfer holds the camera, there is nothing to stop).
//
// Today a stop from any input stops the axis, whoever started the move; the
// owner kept per axis is what a rule of one owner per move builds on.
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

// Starts a move: unless another thread's maintenance transfer holds the
// camera (then it is refused, with a log line, and nothing is sent), the
// move is noted with `stop`, the write that ends it, and `start` goes out.
// The write's result: 0 success, 1 failure or refusal.
int8_t startLensMove(const MoveSource& by, const std::shared_ptr<UVCCameraControl>& ch, const PtzValue& start,
                     const PtzValue& stop);

// Stops a move: `stop` goes out at once and the axis is noted as still. While
// another thread's transfer holds the camera, every move on it was stopped
// when the transfer began and none can start: nothing is sent and the stop
// is done (0). Otherwise the write's result.
int8_t stopLensMove(const MoveSource& by, const std::shared_ptr<UVCCameraControl>& ch, const PtzValue& stop);

// Sends the stop of every move noted on the camera of `ch`, through `ch`,
// and notes them still: the first step of a transfer that takes the camera.
void stopEveryLensMove(const std::shared_ptr<UVCCameraControl>& ch);

// The input whose move runs on the axis of the camera at `locationId`; none
// while it is still.
std::optional<std::string> lensMoveOwner(uint32_t locationId, LensAxis axis);

}  // namespace quarvel
