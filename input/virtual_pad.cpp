/*
 * Plugs a virtual joystick into SDL and moves it by lines of text. driveVirtualPad() hands the
 * service one task that plugs the pad in and one watch that cuts the input into lines; apply()
 * reads a line and calls plug(), unplug(), setAxis() or setButton(). joystick_ is the state they
 * share: while it is null, axis and button changes do nothing, yet apply() still accepts their
 * lines.
 */
#include "input/virtual_pad.h"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <sstream>

#include "input/gamepad_service.h"

namespace quarvel::input {

VirtualPad::VirtualPad(std::string name) : name_(std::move(name)) {}

bool VirtualPad::plug(std::string* why) {
    if (joystick_) return true;
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = name_.c_str();
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index >= 0) joystick_ = SDL_JoystickOpen(index);
    if (!joystick_ && why) *why = std::string("The virtual pad could not be plugged in: ") + SDL_GetError();
    return joystick_ != nullptr;
}

SDL_JoystickID VirtualPad::id() const { return joystick_ ? SDL_JoystickInstanceID(joystick_) : -1; }

void VirtualPad::unplug() {
    if (!joystick_) return;
    // Taken before the close, which ends the use of the pointer. The detach wants a device index,
    // and indexes shift as devices come and go, so the loop finds it again by this ID.
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick_);
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
}

// Triggers are stretched from 0..32767 to the full range: 0 becomes -32768, 16384 becomes 0 and
// 32767 becomes 32766.
void VirtualPad::setAxis(SDL_GameControllerAxis axis, int value) {
    if (!joystick_) return;
    // A virtual trigger spans the whole range: released is its minimum.
    if (axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT)
        value = std::clamp(value, 0, 32767) * 2 - 32768;
    // Clamped before the cast, as 40000 would otherwise wrap to -25536.
    SDL_JoystickSetVirtualAxis(joystick_, axis, static_cast<Sint16>(std::clamp(value, -32768, 32767)));
}

void VirtualPad::setButton(SDL_GameControllerButton button, bool down) {
    if (joystick_) SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0);
}

bool VirtualPad::apply(const std::string& line, std::string* why) {
    std::istringstream in(line.substr(0, line.find('#')));
    std::string verb, name, value, extra;
    in >> verb >> name >> value >> extra;
    auto bad = [&] {
        if (why)
            *why = "The demo pad cannot read \"" + line +
                   "\" (axis NAME VALUE, press NAME, release NAME, unplug, plug).";
        return false;
    };
    // A fourth word is too many for any verb, so "axis leftx 100 5" is refused.
    if (!extra.empty()) return bad();
    if (verb.empty()) return true;
    if (verb == "plug" && name.empty()) return plug(why);
    if (verb == "unplug" && name.empty()) {
        unplug();
        return true;
    }
    if (verb == "axis" && !value.empty()) {
        const SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(name.c_str());
        int v = 0;
        // The number must fill the whole word: "12x" stops early and "+5" does not parse, so both
        // are refused. A value too big for an int shows in ec.
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
        if (axis == SDL_CONTROLLER_AXIS_INVALID || ec != std::errc() || end != value.data() + value.size() ||
            v < -32768 || v > 32767)
            return bad();
        setAxis(axis, v);
        return true;
    }
    if ((verb == "press" || verb == "release") && value.empty()) {
        const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(name.c_str());
        if (button == SDL_CONTROLLER_BUTTON_INVALID) return bad();
        setButton(button, verb == "press");
        return true;
    }
    return bad();
}

void driveVirtualPad(GamepadService& service, std::shared_ptr<VirtualPad> pad, int fd,
                     std::function<void(const std::string&)> onProblem) {
    service.run([pad, onProblem] {
        std::string why;
        if (!pad->plug(&why) && onProblem) onProblem(why);
    });
    // Holds the unfinished line between reads, shared because a std::function may be copied and
    // the copies must see the same text. After "press a\nrele" the press is applied and "rele"
    // waits for "ase a\n".
    auto pending = std::make_shared<std::string>();
    service.watch(fd, [pad, pending, fd, onProblem] {
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // Nothing to read yet or an interrupted read keeps the watch; other errors end it.
        if (n < 0) return errno == EAGAIN || errno == EINTR;
        if (n == 0) return false;  // the input ended; the pad stays as it is
        pending->append(buf, static_cast<size_t>(n));
        size_t end;
        while ((end = pending->find('\n')) != std::string::npos) {
            const std::string line = pending->substr(0, end);
            pending->erase(0, end + 1);
            std::string why;
            if (!pad->apply(line, &why) && onProblem) onProblem(why);
            // Each line is one report of the pad: SDL queues its events now,
            // before the next line changes the pad again.
            SDL_PumpEvents();
        }
        return true;
    });
}

}  // namespace quarvel::input
