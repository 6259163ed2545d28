// A virtual gamepad: SDL's virtual joystick of the game-controller type, so
// that SDL lays it out as a gamepad itself (A is button 0, the left stick
// axes 0 and 1, and so on). It is the demo pad of `quarvel-cli gamepad
// --demo`, and the tests' stand-in for a pad. It has no input node: the pad
// thread is woken by whoever drives it. Every call is made on the pad
// thread (GamepadService::run, or a watch).
#pragma once

#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_joystick.h>

#include <functional>
#include <memory>
#include <string>

namespace quarvel::input {

class GamepadService;

class VirtualPad {
public:
    explicit VirtualPad(std::string name = "QUARVEL demo pad");

    // Plugs the pad in; false with SDL's reason.
    bool plug(std::string* why = nullptr);
    void unplug();
    bool plugged() const { return joystick_ != nullptr; }
    // Its instance ID while plugged in (the PadId the service reports).
    SDL_JoystickID id() const;

    // An axis as a game controller reports it: the sticks -32768..32767, the
    // triggers 0 (released) ..32767.
    void setAxis(SDL_GameControllerAxis axis, int value);
    void setButton(SDL_GameControllerButton button, bool down);

    // One line of the demo pad's text:
    //   axis NAME VALUE     NAME as SDL names the axes (leftx, lefty, rightx,
    //                       righty, lefttrigger, righttrigger)
    //   press NAME          NAME as SDL names the buttons (a, b, x, y, back,
    //   release NAME        start, leftshoulder, rightshoulder, dpup, ...)
    //   unplug, plug
    // Blank lines and lines from # on are nothing. False with the reason for
    // a line it cannot read.
    bool apply(const std::string& line, std::string* why);

private:
    std::string name_;
    SDL_Joystick* joystick_ = nullptr;
};

// The pad plugged in on the service's thread and driven by the lines read
// from `fd` (left open; its end stops the reading, the pad stays). A line it
// cannot read goes to `onProblem`.
void driveVirtualPad(GamepadService& service, std::shared_ptr<VirtualPad> pad, int fd,
                     std::function<void(const std::string&)> onProblem);

}  // namespace quarvel::input
