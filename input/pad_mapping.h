// What each control of a gamepad does: the one table the steering reads and
// the README and the About tab show. The controls are SDL's game-controller
// layout, onto which its mapping database lays every supported pad (Xbox,
// PlayStation, Switch, 8BitDo): A is the lower of the four face buttons, as
// on an Xbox pad, whatever the pad prints on it.
#pragma once

#include <SDL2/SDL_gamecontroller.h>

#include <span>
#include <string>
#include <vector>

namespace quarvel::input {

enum class PadRole {
    Pan,         // an axis across: pan, the speed from how far it is pushed; arg: the sign that means right
    Tilt,        // an axis up/down: tilt; arg: the sign that means up
    Zoom,        // an axis up/down: zoom; arg: the sign that means tele
    ZoomTele,    // a trigger: zoom in, the speed from how far it is pulled
    ZoomWide,    // a trigger: zoom out
    Step,        // a button: a short step; arg: the PtzCommand (Left, Right, Up, Down)
    Preset,      // a button: recalls preset arg (1..4), or stores it while Store is held
    SecondBank,  // held: the preset buttons are presets 5..8
    Store,       // held: a preset button stores its preset
    Home,        // a button: the lens home
    AutoFocus,   // a button: auto focus on or off
};

struct PadBinding {
    bool isAxis;  // code is an SDL_GameControllerAxis, else an SDL_GameControllerButton
    int code;
    PadRole role;
    int arg;
    const char* control;  // what the user touches, as shown
    const char* does;     // what it does, as shown
};

std::span<const PadBinding> padBindings();
// The binding of an axis or a button; null when it does nothing.
const PadBinding* bindingOf(SDL_GameControllerAxis axis);
const PadBinding* bindingOf(SDL_GameControllerButton button);
// The preset buttons' second bank starts after this many presets.
inline constexpr int kPresetsPerBank = 4;

// The table as shown: one line per control, in the table's order (rows that
// name the same control are one line).
struct MappingLine {
    std::string control;
    std::string does;
};
std::vector<MappingLine> padMappingLines();

}  // namespace quarvel::input
