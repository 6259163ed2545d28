// The camera side of VISCA's commands: one decoded command run on the
// camera, its reply, and the moves it leaves running (whose controller owns
// them, so that their stop rules can be applied). The bridge's worker is its
// one caller; moves() may be read from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

#include "remote/preset_store.h"
#include "remote/visca_camera.h"
#include "remote/visca_protocol.h"

namespace quarvel::remote {

class ViscaDispatcher {
public:
    // `channelWait`: how long a command waits for a camera busy with
    // something else before it is not executable.
    ViscaDispatcher(ViscaCamera& camera, PresetStore& presets,
                    std::chrono::milliseconds channelWait = std::chrono::milliseconds(500))
        : camera_(camera), presets_(presets), channelWait_(channelWait) {}

    // Runs a command or inquiry that needs the camera, for `controller`; the
    // reply: the completion or the inquiry's answer, or not executable.
    Bytes run(const ViscaCommand& c, uint64_t controller);

    struct Move {
        bool active = false;
        uint64_t owner = 0;
    };
    struct Moves {
        Move panTilt, zoom;
        bool steers(uint64_t controller) const {
            return (panTilt.active && panTilt.owner == controller) || (zoom.active && zoom.owner == controller);
        }
    };
    Moves moves() const;

    // The stop rules: a move ends with its stop, and these.
    void stopPanTilt();
    void stopZoom();
    void stopMovesOf(uint64_t controller);
    void stopAll();

private:
    void set(Move Moves::*which, bool active, uint64_t owner);

    Bytes execute(const ViscaCommand& c, uint64_t controller);

    ViscaCamera& camera_;
    PresetStore& presets_;
    std::chrono::milliseconds channelWait_;
    mutable std::mutex m_;
    Moves moves_;
};

}  // namespace quarvel::remote
