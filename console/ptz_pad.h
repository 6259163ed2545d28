// The pan, tilt and zoom pad: the press and release reports of the console's
// buttons, and the worker "Query-connect" that turns them into moves of the
// lens on the console's channel (g_pUvc).
//
// A click (released before 750 ms) moves the lens for a fixed time: 200 ms for
// pan and tilt, 75 ms for zoom, whatever the click's own length. A hold moves
// nothing for 750 ms, then sends the start command on every pass of the worker
// (100 us apart) until the release, which is followed by exactly one stop.
//
// The press handler is also the one entry point of every custom button of the
// console: the buttons outside the pad act at once, on the press. While the
// preview's capture session is absent or stopped, the buttons up to 11 (the
// pad, home and the picture buttons) are refused.
//
// The keyboard's pad: a key's press is a press of its button; its release
// is held back for 30 ms on the pad's clock, so that the release and press
// pairs of the keyboard's auto-repeat (not all of them flagged as repeats)
// keep one hold instead of a chain of clicks.
//
// The pad is one input of the lens-move registry: the last input that
// started a move owns it. A hold whose move another input took over (a
// gamepad's stick, a VISCA controller, a recall) sends no more starts, and
// its release cuts nothing of the other's move. A hold of a key ends with its
// stop when the window can no longer see the key's release (focus lost,
// window hidden, a modal dialog): EndKeyHold. A camera switch ends any hold:
// EndHold.
//
// The console controller owns one PtzPad, which starts and owns its worker
// thread; the controller forwards its buttons' BtnDown/BtnUp reports to it,
// and the keys that PadKeyFromEvent maps while the window has focus.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "control_channel/ptz.h"

class QKeyEvent;

namespace quarvel {

// Identifiers of the console's buttons that the pad itself knows.
enum PadButtonId : int32_t {
    kBtnNone = -1,
    kBtnLeft = 0,
    kBtnRight = 1,
    kBtnUp = 2,
    kBtnDown = 3,
    kBtnHome = 4,
    kBtnZoomIn = 5,
    kBtnZoomOut = 6,
    kBtnLastNeedingSession = 11,  // m_btnAntiFlick
    kBtnViscaSwitch = 25,         // the VISCA bridge's switch on the About tab
    kBtnGamepadSwitch = 26,       // the gamepads' switch on the About tab
    kBtnRtspSwitch = 27,          // the RTSP stream's switch on the About tab
};

// The pad's timing. A press is long from 750 ms on.
inline constexpr uint64_t kLongPressUs = 750'000;
inline constexpr uint64_t kClickPanTiltUs = 200'000;
inline constexpr uint64_t kClickZoomUs = 75'000;
inline constexpr uint64_t kPassPauseUs = 100;
// How long a key's release waits for the press of an auto-repeat pair.
inline constexpr uint64_t kKeyReleaseHoldbackUs = 30'000;

// Where the pad's timestamps and pauses come from: microseconds of a clock that
// never goes back, and a sleep of the calling thread.
class PadClock {
public:
    virtual ~PadClock() = default;
    virtual uint64_t NowUs() = 0;
    virtual void SleepUs(uint64_t us) = 0;
};
// The monotonic clock and real sleeps.
PadClock& SystemPadClock();

// The press state, shared by the main thread and the pad worker. Each is one
// word read and written atomically.
extern std::atomic<uint64_t> g_nBtnDownTime;  // the pending press; 0: none
extern std::atomic<uint64_t> g_nBtnUpTime;    // its release; 0: not released
extern std::atomic<int32_t> g_bBtnPressed;    // 1 from a press until its release

// A key of the keyboard's pad: its button, press or release, the window
// system's timestamp of the event (milliseconds; 0 when it has none) and
// the physical key (PadKeyCode; 0: told apart by the button alone).
struct PadKeyPress {
    int32_t buttonId;
    bool down;  // press or release
    uint64_t timestamp = 0;
    uint32_t keyCode = 0;
};

class PtzPad {
public:
    struct Hooks {
        // Whether the preview's capture session exists and runs; unset counts
        // as no session.
        std::function<bool()> captureSessionRunning;
        // The handler of a button outside the pad (7 to 12, 16 to 26), called
        // on the press on the main thread. The pad handles 0 to 6 itself.
        std::function<void(int32_t buttonId)> buttonHandler;
    };

    explicit PtzPad(Hooks hooks, PadClock& clock = SystemPadClock());
    // Stops the worker; a hold still moving the lens is stopped first.
    ~PtzPad();
    PtzPad(const PtzPad&) = delete;
    PtzPad& operator=(const PtzPad&) = delete;

    // Starts the worker thread "Query-connect" (once).
    void Start();
    // The worker thread was started and has not been stopped.
    bool Running() const { return threadBtnDown.joinable(); }
    // Ends the worker's loop (FuncBtnDown returns, a hold still moving the
    // lens stopped first) and waits for the pad's own thread.
    void Stop();

    // Main thread: a custom button's mouse-down and mouse-up. A mouse-up
    // does not end a press that a key made.
    void BtnDown(int32_t buttonId);
    void BtnUp(int32_t buttonId);

    // Main thread: a key event (auto-repeats included; PadKeyOf). A press of
    // the key whose release is held back, within the 30 ms or with the
    // release's timestamp, cancels both; a release reaches the pad when the
    // 30 ms end. Keys are told apart by their key code, whatever button the
    // modifiers of the moment make of them: only the release of the key
    // whose press is current counts. True when the event was the pad's: a
    // key of the pad, or the key it holds under another name.
    bool KeyEvent(const PadKeyPress& key);
    // Main thread: the event is the key the pad holds (or one half of its
    // auto-repeat pair), whatever button its name maps to now: it is the
    // pad's before anything else the key could mean.
    bool HoldsKey(const PadKeyPress& key);
    // Ends the current press if a key made it: a hold under way gets its
    // stop, a press short of a hold ends without moving the lens. The key's
    // later release and repeats change nothing.
    void EndKeyHold();
    // Ends the current press, whoever made it, in the same way.
    void EndHold();
    // Any thread: ends the pad's move under way (a hold, a click's timed
    // move) and waits until its stop has gone to the camera, as a preset's
    // recall needs before it moves the lens itself. False when the worker
    // was not idle again within `timeout`.
    bool EndMove(std::chrono::milliseconds timeout);

    // The worker's body: runs until the pad is destroyed.
    void FuncBtnDown();

    // The seven commands, on the console's current channel; without one they
    // send nothing. Non-zero starts the move, zero stops it (the speed sent is
    // always 4). Home runs on the main thread, on the press.
    static void OnLeft(int32_t speed);
    static void OnRight(int32_t speed);
    static void OnUp(int32_t speed);
    static void OnDown(int32_t speed);
    static void OnZoomIn(int32_t action);
    static void OnZoomOut(int32_t action);
    static void OnHome();

    // The button whose press the worker handles; -1 at start, after a long
    // press has ended and after a refused press.
    int32_t CurrentButton() const { return m_curBtnId.load(); }

    // Waits until the worker has nothing pending and is waiting for a press.
    bool WaitIdle(std::chrono::milliseconds timeout);

private:
    struct Press {
        uint64_t down;
        uint64_t up;
        int32_t pressed;
        int32_t id;
    };
    void Pass(const Press& p);
    // Clears the press that began at `down` unless a newer one replaced it.
    bool EndPress(uint64_t down, bool longPress);
    void StopHold();
    // Records a press (the mouse's, or a key's with its code) and runs
    // its handler.
    void recordPress(int32_t buttonId, uint32_t keyCode);
    // Under m_: the release of the current press.
    void releasePress(uint64_t now);
    // Under m_: drops the current press at once.
    void dropPress();
    // Under m_: delivers a held-back key release whose 30 ms are over.
    void deliverKeyRelease(uint64_t now);

    Hooks hooks_;
    PadClock& clock_;
    std::atomic<int32_t> m_curBtnId{kBtnNone};

    // Publishing a press and clearing a finished one are each done under m_,
    // so that the worker never clears a press made meanwhile; the worker waits
    // on cv_ while nothing is pending.
    std::mutex m_;
    std::condition_variable cv_;
    std::condition_variable idleCv_;
    bool stop_ = false;
    bool idle_ = false;

    // The keyboard's side (under m_): the key whose press is current, its
    // held-back release, and the last release seen of each key (a press
    // right after it, or with its timestamp, is the other half of a repeat).
    struct KeyRelease {
        uint32_t code = 0;   // the key (keyIdentity); 0: none
        uint64_t at = 0;     // on the pad's clock
        uint64_t stamp = 0;  // the event's timestamp
    };
    int32_t keyId_ = kBtnNone;
    uint32_t keyCode_ = 0;  // the key whose press is current (keyIdentity)
    std::optional<KeyRelease> keyRelease_;
    KeyRelease lastKeyRelease_;
    bool isRepeatOf(const KeyRelease& r, uint32_t code, uint64_t now, uint64_t stamp) const;
    // Under m_: the key event is the current key's or its repeat pair's.
    bool holdsKey(uint32_t code, uint64_t now, uint64_t stamp) const;

    // The start (flag 1; `repeat`: a hold's start sent again) or stop (flag
    // 0) command of a pad button on the console's channel; nothing for the
    // other identifiers. Worker only.
    void move(int32_t buttonId, int32_t flag, bool repeat = false);

    // The worker's own: the hold whose start commands it is sending.
    bool holding_ = false;
    uint64_t holdDown_ = 0;
    int32_t holdId_ = kBtnNone;

    std::thread threadBtnDown;
};

// The pad's commands by button (0 to 3, 5, 6); none for any other identifier.
std::optional<PtzCommand> PadCommandFor(int32_t buttonId);

// The console's pad, its keys and its preset recalls as one input of the
// lens-move registry (control_channel/lens_moves.h).
const MoveSource& padMoves();

// The keyboard's pad while the console window has focus: the arrows pan and
// tilt, "+" and "-" zoom, Home recentres. Events flagged as the keyboard's
// auto-repeat are no key of the pad.
std::optional<PadKeyPress> PadKeyFromEvent(const QKeyEvent& event);
// Any key press or release as the pad tells keys apart, flagged repeats
// included: its button (kBtnNone for a key that is none of the pad's) and
// its key code.
PadKeyPress PadKeyOf(const QKeyEvent& event);
// The physical key of an event: its scan code, which a key keeps whatever
// the modifiers do to its name (X reports "+" pressed under Shift as "="
// when Shift goes up first, a keypad key as a digit or an arrow by
// NumLock). Where the platform gives no scan code, the Qt key stands for
// it, with the names one key takes under Shift or NumLock as one ("+" and
// "=", "-" and "_", the keypad's 8 and Up, ...).
uint32_t PadKeyCode(const QKeyEvent& event);

}  // namespace quarvel
