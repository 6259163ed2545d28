// The gamepad's steering: the pads' axes and buttons, as SDL's game-controller
// layer reports them, turned into lens moves through the mapping table.
//
// A stick past the dead zone moves the lens with a speed from its deflection
// (on a curve that is fine near the centre) onto the camera's speed bytes; a
// request goes out only when a direction or a speed byte changes, since the
// camera's relative move runs until its stop. Each move belongs to the pad
// that started it: its stick back inside the dead zone, the pad gone, the
// camera changed or the end of the program stops it; another pad's stick
// coming back to its centre does not. An axis held off centre when its pad
// connects or the camera changes moves nothing until it has come back to
// the centre once. No SDL calls: the service feeds the events in, on one
// thread, with the time from its clock.
#pragma once

#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_joystick.h>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "input/pad_lens.h"
#include "input/pad_presets.h"

namespace quarvel::input {

using PadClock = std::chrono::steady_clock;
using PadTime = PadClock::time_point;
using PadId = SDL_JoystickID;

inline constexpr double kDefaultDeadZone = 0.15;
inline constexpr double kMaxDeadZone = 0.9;
// A D-pad press moves for as long as a click on the console's pad.
inline constexpr std::chrono::milliseconds kStepTime{200};
// A set preset is replaced only by a press held this long.
inline constexpr std::chrono::milliseconds kReplaceHold{2000};

// The speed byte for a deflection t past the dead zone (0 < t <= 1): 1 just
// past it, `max` at full deflection, quadratic in between. With the speed
// `running` now (0: none), a stick trembling on the border of two speeds
// keeps it: it changes only a quarter of a step past the border.
uint8_t speedForDeflection(double t, uint8_t max, uint8_t running = 0);

struct SteeringReports {
    std::function<void(const std::string&)> action;   // one line per request or action ("pan right 3")
    std::function<void(const std::string&)> problem;  // a sentence the user must hear (an empty preset, a failed write)
};

class PadSteering {
public:
    PadSteering(PadLens& lens, PadPresets& presets, SteeringReports reports);

    // The share of a stick's travel around its centre that moves nothing,
    // 0 to kMaxDeadZone (clamped).
    void setDeadZone(double fraction);
    double deadZone() const { return deadZone_; }

    // A pad connected, with its axes as they stand.
    void padAdded(PadId id, const std::array<int16_t, SDL_CONTROLLER_AXIS_MAX>& axes);
    // A pad gone (unplugged, its battery or link lost): what it started stops.
    void padGone(PadId id);
    void axis(PadId id, SDL_GameControllerAxis axis, int16_t value, PadTime now);
    void button(PadId id, SDL_GameControllerButton button, bool down, PadTime now);
    // Ends a step whose time is up and stores a preset held long enough.
    void tick(PadTime now);
    // When tick has something to do next; none when nothing is timed.
    std::optional<PadTime> nextDeadline() const;

    // The camera changed: the moves on the old one stop, and held axes wait
    // for their centre.
    void cameraChanged();
    // Stops whatever the pads started (the program ends, the pads are
    // switched off).
    void stopAll();
    bool moving() const { return drive_.has_value() || zoom_.has_value(); }

private:
    struct Pad {
        std::array<int16_t, SDL_CONTROLLER_AXIS_MAX> axes{};
        // Held off centre since the pad connected or the camera changed.
        std::array<bool, SDL_CONTROLLER_AXIS_MAX> waitForCentre{};
        std::array<bool, SDL_CONTROLLER_BUTTON_MAX> held{};
    };
    // The running pan/tilt move: its pad, the bytes sent, and for a D-pad
    // step when it ends.
    struct Drive {
        PadId pad;
        PanTiltMove sent;
        std::optional<PadTime> stepEnds;
    };
    struct Zoom {
        PadId pad;
        int8_t dir;
        uint8_t speed;
    };
    // A store of a set preset, waiting for its button to be held long enough.
    struct HeldStore {
        PadId pad;
        SDL_GameControllerButton button;
        int preset;
        PadTime since;
    };

    // How far past the dead zone an axis stands (0 inside it) and its sign.
    double pastDeadZone(const Pad& p, SDL_GameControllerAxis a) const;
    int sideOf(const Pad& p, SDL_GameControllerAxis a) const;
    bool offCentre(const Pad& p, SDL_GameControllerAxis a) const;
    void steerPanTilt(PadId id, const Pad& p);
    void steerZoom(PadId id, const Pad& p);
    void step(PadId id, PtzCommand cmd, PadTime now);
    void presetButton(PadId id, SDL_GameControllerButton b, int number, PadTime now);
    void storePreset(int number, bool replace);
    void stopPanTilt();
    void stopZoom();
    void stopMoves();
    void holdAxesAtCentre(Pad& p) const;
    void report(bool ok, const std::string& line);
    void action(const std::string& line);
    void problem(const std::string& sentence);

    PadLens& lens_;
    PadPresets& presets_;
    SteeringReports reports_;
    double deadZone_ = kDefaultDeadZone;
    std::map<PadId, Pad> pads_;
    std::optional<Drive> drive_;
    std::optional<Zoom> zoom_;
    std::optional<HeldStore> held_;
    // The camera refused the last request: said once until one goes through.
    bool failing_ = false;
};

}  // namespace quarvel::input
