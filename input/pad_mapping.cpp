/*
 * Holds the gamepad layout as one constant table and answers lookups in it. The steering walks the
 * rows through padBindings or asks bindingOf for the row of one event, then acts on that row's
 * role and arg; padMappingLines folds the same rows into text. The table never changes, so the
 * pointers and the span handed out stay valid while the program runs.
 */
#include "input/pad_mapping.h"


#include "control_channel/ptz.h"

namespace quarvel::input {

namespace {

// Puts a PtzCommand into the table's int arg; PadSteering::button casts it back for a Step row.
constexpr int step(PtzCommand c) { return static_cast<int>(c); }

// SDL's axes run from -32768 to 32767, negative to the left and up; its
// triggers from 0 (released) to 32767.
constexpr PadBinding kBindings[] = {
    {true, SDL_CONTROLLER_AXIS_LEFTX, PadRole::Pan, +1, "Left stick",
     "pan and tilt; the further it is pushed, the faster (a dead zone around the centre)"},
    {true, SDL_CONTROLLER_AXIS_LEFTY, PadRole::Tilt, -1, "Left stick", ""},
    {true, SDL_CONTROLLER_AXIS_RIGHTY, PadRole::Zoom, -1, "Right stick up/down", "zoom in (up) and out (down), the speed from the deflection"},
    {true, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, PadRole::ZoomTele, +1, "Right trigger", "zoom in, the speed from how far it is pulled"},
    {true, SDL_CONTROLLER_AXIS_TRIGGERLEFT, PadRole::ZoomWide, -1, "Left trigger", "zoom out, the speed from how far it is pulled"},
    {false, SDL_CONTROLLER_BUTTON_DPAD_LEFT, PadRole::Step, step(PtzCommand::Left), "D-pad",
     "a short step each press, as a click on the console's pad"},
    {false, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PadRole::Step, step(PtzCommand::Right), "D-pad", ""},
    {false, SDL_CONTROLLER_BUTTON_DPAD_UP, PadRole::Step, step(PtzCommand::Up), "D-pad", ""},
    {false, SDL_CONTROLLER_BUTTON_DPAD_DOWN, PadRole::Step, step(PtzCommand::Down), "D-pad", ""},
    {false, SDL_CONTROLLER_BUTTON_A, PadRole::Preset, 1, "A, B, X, Y", "go to preset 1, 2, 3, 4"},
    {false, SDL_CONTROLLER_BUTTON_B, PadRole::Preset, 2, "A, B, X, Y", ""},
    {false, SDL_CONTROLLER_BUTTON_X, PadRole::Preset, 3, "A, B, X, Y", ""},
    {false, SDL_CONTROLLER_BUTTON_Y, PadRole::Preset, 4, "A, B, X, Y", ""},
    {false, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PadRole::SecondBank, 0, "Right shoulder + A, B, X, Y",
     "go to preset 5, 6, 7, 8"},
    {false, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PadRole::Store, 0, "Left shoulder held + a preset's buttons",
     "store the lens position as that preset if it is empty; a set preset is replaced only when the button is "
     "held for 2 s"},
    {false, SDL_CONTROLLER_BUTTON_START, PadRole::Home, 0, "Start", "centre the lens (home)"},
    {false, SDL_CONTROLLER_BUTTON_BACK, PadRole::AutoFocus, 0, "Back", "auto focus on or off"},
};

// Axis and button codes both count from 0, so isAxis must match too: code 0 is the left stick's X
// as an axis, but A as a button.
template <class Code>
const PadBinding* find(bool isAxis, Code code) {
    for (const auto& b : kBindings)
        if (b.isAxis == isAxis && b.code == static_cast<int>(code)) return &b;
    return nullptr;
}

}  // namespace

std::span<const PadBinding> padBindings() { return kBindings; }

const PadBinding* bindingOf(SDL_GameControllerAxis axis) { return find(true, axis); }
const PadBinding* bindingOf(SDL_GameControllerButton button) { return find(false, button); }

std::vector<MappingLine> padMappingLines() {
    std::vector<MappingLine> lines;
    for (const auto& b : kBindings) {
        // Compares only with the line before, so rows of one control must stay together and the
        // first must carry the text: the four D-pad rows give one line, with the words of the
        // first.
        if (!lines.empty() && lines.back().control == b.control) continue;
        lines.push_back({b.control, b.does});
    }
    return lines;
}

}  // namespace quarvel::input
