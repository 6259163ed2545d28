/*
 * Turns pad events into lens moves and preset actions. An axis event updates its pad's record, and
 * the whole pan/tilt or zoom move is then worked out again from that record; a button press acts
 * at once, except a store over a set preset, which waits in held_. At most one pan/tilt move, one
 * zoom and one waiting store exist across all pads, each tagged with its pad. The caller must run
 * tick by the time nextDeadline gives, or steps do not end and held stores do not happen.
 */
#include "input/pad_steering.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "input/pad_mapping.h"

namespace quarvel::input {

namespace {

constexpr double kFullDeflection = 32767.0;

std::string presetText(int n) { return "preset " + std::to_string(n); }

// A speed of 0 is left out of the text: "zoom in" rather than "zoom in 0".
std::string axisText(const char* name, int8_t dir, const char* plus, const char* minus, uint8_t speed) {
    std::string s = std::string(name) + " " + (dir > 0 ? plus : minus);
    return speed ? s + " " + std::to_string(speed) : s;
}

std::string moveText(const PanTiltMove& m) {
    std::string s;
    if (m.panDir) s = axisText("pan", m.panDir, "right", "left", m.panSpeed);
    if (m.tiltDir) s += (s.empty() ? "" : ", ") + axisText("tilt", m.tiltDir, "up", "down", m.tiltSpeed);
    return s;
}

}  // namespace

uint8_t speedForDeflection(double t, uint8_t max, uint8_t running) {
    // A limit of 0 or 1 leaves no curve to follow and is returned as it is.
    if (max <= 1) return max;
    t = std::clamp(t, 0.0, 1.0);
    // With max 24, half deflection gives 1 + 23 * 0.25 = 6.75, sent as 7. A running 7 is then kept
    // from 6.25 to 7.75, where rounding alone would change it at 7.5. A running speed above max is
    // ignored, as after a change to a slower camera.
    const double onCurve = 1 + (max - 1) * t * t;
    if (running >= 1 && running <= max && std::abs(onCurve - running) <= 0.75) return running;
    return static_cast<uint8_t>(std::lround(onCurve));
}

PadSteering::PadSteering(PadLens& lens, PadPresets& presets, SteeringReports reports)
    : lens_(lens), presets_(presets), reports_(std::move(reports)) {}

void PadSteering::setDeadZone(double fraction) {
    // NaN would pass through the clamp, so it is caught first. The upper bound below 1 keeps the
    // division in pastDeadZone away from zero.
    deadZone_ = std::isnan(fraction) ? kDefaultDeadZone : std::clamp(fraction, 0.0, kMaxDeadZone);
}

double PadSteering::pastDeadZone(const Pad& p, SDL_GameControllerAxis a) const {
    if (p.waitForCentre[a]) return 0;
    // -32768 / 32767 is slightly more than 1, hence the min.
    const double d = std::min(1.0, std::abs(p.axes[a]) / kFullDeflection);
    if (d <= deadZone_) return 0;
    // Rescaled so that the speed starts from the edge of the dead zone without a jump: with 0.15,
    // a deflection of 0.575 gives 0.425 / 0.85 = 0.5.
    return (d - deadZone_) / (1 - deadZone_);
}

int PadSteering::sideOf(const Pad& p, SDL_GameControllerAxis a) const { return p.axes[a] > 0 ? 1 : p.axes[a] < 0 ? -1 : 0; }

// Held off its centre: past the dead zone, and at least past the default
// one (with a dead zone of 0 a stick at rest is rarely at 0 exactly).
bool PadSteering::offCentre(const Pad& p, SDL_GameControllerAxis a) const {
    return std::abs(p.axes[a]) / kFullDeflection > std::max(deadZone_, kDefaultDeadZone);
}

void PadSteering::holdAxesAtCentre(Pad& p) const {
    // Sets the flag for each axis and also clears it on those at rest, which can steer at once.
    for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) p.waitForCentre[a] = offCentre(p, static_cast<SDL_GameControllerAxis>(a));
}

void PadSteering::padAdded(PadId id, const std::array<int16_t, SDL_CONTROLLER_AXIS_MAX>& axes) {
    Pad p;
    p.axes = axes;
    holdAxesAtCentre(p);
    pads_[id] = p;
}

void PadSteering::padGone(PadId id) {
    // Only what this pad owns is stopped; a move that another pad has taken over runs on. A
    // waiting store is dropped without storing.
    if (drive_ && drive_->pad == id) stopPanTilt();
    if (zoom_ && zoom_->pad == id) stopZoom();
    if (held_ && held_->pad == id) held_.reset();
    pads_.erase(id);
}

void PadSteering::axis(PadId id, SDL_GameControllerAxis a, int16_t value, PadTime) {
    auto it = pads_.find(id);
    // The range check guards the array indexes below; SDL's invalid axis is -1.
    if (it == pads_.end() || a < 0 || a >= SDL_CONTROLLER_AXIS_MAX) return;
    Pad& p = it->second;
    p.axes[a] = value;
    // Tested after the new value is stored, since offCentre reads it from the record. The event
    // that ends the wait may already steer.
    if (p.waitForCentre[a] && !offCentre(p, a)) p.waitForCentre[a] = false;
    const PadBinding* b = bindingOf(a);
    if (!b) return;
    switch (b->role) {
        case PadRole::Pan:
        case PadRole::Tilt: steerPanTilt(id, p); break;
        case PadRole::Zoom:
        case PadRole::ZoomTele:
        case PadRole::ZoomWide: steerZoom(id, p); break;
        default: break;
    }
}

void PadSteering::steerPanTilt(PadId id, const Pad& p) {
    // A D-pad step does not count as this stick's move, so a stick at rest does not cut it short
    // and a pushed one replaces it.
    const bool mine = drive_ && drive_->pad == id && !drive_->stepEnds;
    // The move running now: an axis keeps its speed while its direction holds.
    const PanTiltMove* now = mine ? &drive_->sent : nullptr;
    PanTiltMove m;
    std::optional<PtzSpeedLimits> limits;
    // Both axes are worked out at each event because one request carries both: a change of tilt
    // must repeat the pan that is still running.
    for (const PadBinding& b : padBindings()) {
        if (!b.isAxis || (b.role != PadRole::Pan && b.role != PadRole::Tilt)) continue;
        const auto a = static_cast<SDL_GameControllerAxis>(b.code);
        const double t = pastDeadZone(p, a);
        if (t <= 0) continue;
        // Asked for only when an axis is past the dead zone, so a stick at rest causes no query to
        // the camera.
        if (!limits) limits = lens_.speedLimits();
        // Left stick pushed up: SDL reports a negative value, side -1 times arg -1 gives 1, which
        // is up.
        const auto dir = static_cast<int8_t>(sideOf(p, a) * b.arg);
        if (b.role == PadRole::Pan) {
            m.panDir = dir;
            m.panSpeed = speedForDeflection(t, limits->pan, now && now->panDir == dir ? now->panSpeed : 0);
        } else {
            m.tiltDir = dir;
            m.tiltSpeed = speedForDeflection(t, limits->tilt, now && now->tiltDir == dir ? now->tiltSpeed : 0);
        }
    }
    if (!m.panDir && !m.tiltDir) {
        if (mine) stopPanTilt();
        return;
    }
    if (mine && drive_->sent == m) return;  // nothing changed: the camera's move runs on
    const bool ok = lens_.panTilt(m);
    // Recorded even when the camera refused, so that the stick's return still sends a stop. The
    // new owner replaces the old one, and without stepEnds tick does not end the move.
    drive_ = Drive{id, m, std::nullopt};
    report(ok, moveText(m));
}

void PadSteering::steerZoom(PadId id, const Pad& p) {
    // The axis pushed furthest decides: the right stick or a trigger.
    double best = 0;
    int8_t dir = 0;
    for (const PadBinding& b : padBindings()) {
        if (!b.isAxis || (b.role != PadRole::Zoom && b.role != PadRole::ZoomTele && b.role != PadRole::ZoomWide))
            continue;
        const auto a = static_cast<SDL_GameControllerAxis>(b.code);
        const double t = pastDeadZone(p, a);
        // On a tie the earlier row wins: with both triggers pulled fully, the right one zooms in.
        if (t <= best) continue;
        best = t;
        dir = static_cast<int8_t>(sideOf(p, a) * b.arg);
    }
    const bool mine = zoom_ && zoom_->pad == id;
    if (!dir) {
        if (mine) stopZoom();
        return;
    }
    // The running speed counts only while the direction holds; a reversal takes its speed straight
    // from the curve.
    const uint8_t speed = speedForDeflection(best, lens_.speedLimits().zoom, mine && zoom_->dir == dir ? zoom_->speed : 0);
    if (mine && zoom_->dir == dir && zoom_->speed == speed) return;
    const bool ok = lens_.zoom(dir, speed);
    zoom_ = Zoom{id, dir, speed};
    report(ok, axisText("zoom", dir, "in", "out", speed));
}

void PadSteering::step(PadId id, PtzCommand cmd, PadTime now) {
    // A stick's move runs: the step's stop would cut it.
    if (drive_ && !drive_->stepEnds) return;
    const PtzSpeedLimits limits = lens_.speedLimits();
    // A step goes no faster than the camera's limit, even where the pad's usual speed is higher.
    const uint8_t pan = std::min(kPadMoveSpeed, limits.pan), tilt = std::min(kPadMoveSpeed, limits.tilt);
    PanTiltMove m;
    const char* name = "";
    switch (cmd) {
        case PtzCommand::Left: m = {-1, pan, 0, 0}, name = "left"; break;
        case PtzCommand::Right: m = {1, pan, 0, 0}, name = "right"; break;
        case PtzCommand::Up: m = {0, 0, 1, tilt}, name = "up"; break;
        case PtzCommand::Down: m = {0, 0, -1, tilt}, name = "down"; break;
        default: return;
    }
    const bool ok = lens_.panTilt(m);
    // A press during a step starts the time again: presses at 0 and 150 ms end at 350 ms.
    drive_ = Drive{id, m, now + kStepTime};
    report(ok, std::string("step ") + name);
}

void PadSteering::button(PadId id, SDL_GameControllerButton b, bool down, PadTime now) {
    auto it = pads_.find(id);
    if (it == pads_.end() || b < 0 || b >= SDL_CONTROLLER_BUTTON_MAX) return;
    Pad& p = it->second;
    // Kept for unbound buttons and releases too; roleHeld reads the shoulders from here.
    p.held[b] = down;
    const PadBinding* binding = bindingOf(b);
    if (!down) {
        // A store of a set preset ends when its button, the store button or
        // (for 5 to 8) the second bank's goes up before its time.
        if (!held_ || held_->pad != id) return;
        const bool ends = b == held_->button ||
                          (binding && (binding->role == PadRole::Store ||
                                       (binding->role == PadRole::SecondBank && held_->preset > kPresetsPerBank)));
        if (!ends) return;
        problem("Preset " + std::to_string(held_->preset) +
                " is set and was kept: hold its button for 2 s to replace it.");
        held_.reset();
        return;
    }
    if (!binding) return;
    // Looks at this pad's buttons only, so a shoulder held on one pad does not change the presets
    // of another.
    auto roleHeld = [&](PadRole role) {
        for (const PadBinding& r : padBindings())
            if (!r.isAxis && r.role == role && p.held[r.code]) return true;
        return false;
    };
    switch (binding->role) {
        case PadRole::Step: step(id, static_cast<PtzCommand>(binding->arg), now); break;
        case PadRole::Preset: {
            // B is preset 2, and 2 + 4 = 6 with the right shoulder held.
            const int number = binding->arg + (roleHeld(PadRole::SecondBank) ? kPresetsPerBank : 0);
            if (roleHeld(PadRole::Store)) presetButton(id, b, number, now);
            else {
                // A recall moves the lens itself: the pad's moves stop first.
                std::string why;
                // stopAll is handed over rather than called here, so that an empty preset leaves
                // the sticks' moves running. It also drops a waiting store.
                const auto outcome = presets_.recall(number, [this] { stopAll(); }, &why);
                if (outcome == PresetOutcome::Done) action(presetText(number));
                else problem(why);
            }
            break;
        }
        case PadRole::Home: {
            // Stops the moves but leaves a waiting store in place. A stick still pushed starts a
            // new move at its next event.
            stopMoves();
            report(lens_.home(), "home");
            break;
        }
        case PadRole::AutoFocus: {
            std::string why;
            const auto on = presets_.toggleAutoFocus(&why);
            if (!on) problem(why);
            else action(*on ? "auto focus on" : "auto focus off");
            break;
        }
        default: break;
    }
}

void PadSteering::presetButton(PadId id, SDL_GameControllerButton b, int number, PadTime now) {
    std::string why;
    const auto set = presets_.isSet(number, &why);
    if (!set) {
        problem(why);
        return;
    }
    if (!*set) {
        // Without replace, a preset that was set after the check above is kept.
        storePreset(number, false);
        return;
    }
    // No question (the call may be in front): a set preset is replaced by a
    // press held long enough.
    held_ = HeldStore{id, b, number, now};
    action(presetText(number) + " is set: hold 2 s to replace it");
}

void PadSteering::storePreset(int number, bool replace) {
    std::string why;
    switch (presets_.store(number, replace, &why)) {
        case PresetOutcome::Done:
            if (!why.empty()) problem(why);  // a damaged file was kept aside
            action(presetText(number) + (replace ? " replaced" : " stored"));
            break;
        case PresetOutcome::Kept:
            problem("Preset " + std::to_string(number) +
                    " was set meanwhile and was kept: hold its button for 2 s to replace it.");
            break;
        default: problem(why); break;
    }
}

void PadSteering::tick(PadTime now) {
    if (drive_ && drive_->stepEnds && now >= *drive_->stepEnds) stopPanTilt();
    if (held_ && now - held_->since >= kReplaceHold) {
        // Copied first, since the reset destroys it. The position stored is where the lens stands
        // now, not where it was at the press.
        const int number = held_->preset;
        held_.reset();
        storePreset(number, true);
    }
}

// The earlier of the step's end and the store's due time; a stick's move has no deadline.
std::optional<PadTime> PadSteering::nextDeadline() const {
    std::optional<PadTime> next;
    if (drive_ && drive_->stepEnds) next = drive_->stepEnds;
    if (held_) {
        const PadTime due = held_->since + kReplaceHold;
        if (!next || due < *next) next = due;
    }
    return next;
}

void PadSteering::stopPanTilt() {
    if (!drive_) return;
    // Cleared before the request, so a refused stop is not sent again. With no move of the pads
    // there is nothing to send, which spares moves they did not start.
    drive_.reset();
    report(lens_.stopPanTilt(), "pan/tilt stop");
}

void PadSteering::stopZoom() {
    if (!zoom_) return;
    zoom_.reset();
    report(lens_.stopZoom(), "zoom stop");
}

void PadSteering::stopMoves() {
    stopPanTilt();
    stopZoom();
}

void PadSteering::cameraChanged() {
    // The moves stop before the lens forgets the old camera's speeds. The waiting store goes too,
    // as its preset was checked on the old camera.
    stopMoves();
    held_.reset();
    for (auto& [id, p] : pads_) holdAxesAtCentre(p);
    lens_.cameraChanged();
}

void PadSteering::stopAll() {
    stopMoves();
    held_.reset();
}

// Each request gets its action line, but a run of refusals gets one problem sentence: three
// refused moves give three "not taken" lines and one sentence, until a success clears failing_.
void PadSteering::report(bool ok, const std::string& line) {
    action(ok ? line : line + ": not taken");
    if (ok) {
        failing_ = false;
        return;
    }
    if (!failing_) problem("The camera did not take the gamepad's request (" + line + ").");
    failing_ = true;
}

void PadSteering::action(const std::string& line) {
    if (reports_.action) reports_.action(line);
}

void PadSteering::problem(const std::string& sentence) {
    if (reports_.problem) reports_.problem(sentence);
}

}  // namespace quarvel::input
