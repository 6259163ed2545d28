// The camera side of VISCA's commands: one decoded command run on the
// camera, its reply, and the moves it leaves running (whose controller owns
// them, so that their stop rules can be applied). The bridge's worker is its
// one caller; moves() may be read from any thread.
#pragma once

#include <cstdint>
#include <mutex>

#include "remote/preset_store.h"
#include "remote/visca_camera.h"
#include "remote/visca_protocol.h"

namespace quarvel::remote {

class ViscaDispatcher {
public:
    ViscaDispatcher(ViscaCamera& camera, PresetStore& presets) : camera_(camera), presets_(presets) {}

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

    ViscaCamera& camera_;
    PresetStore& presets_;
    mutable std::mutex m_;
    Moves moves_;
};

}  // namespace quarvel::remote
