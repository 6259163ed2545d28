#include "console/ptz_pad.h"

#include <sys/prctl.h>

#include <QKeyEvent>

#include "advanced_page/page_channels.h"
#include "control_channel/lens_moves.h"
#include "control_channel/uvc_camera_control.h"
#include "diagnostics/thread_name.h"

namespace quarvel {

std::atomic<uint64_t> g_nBtnDownTime{0};
std::atomic<uint64_t> g_nBtnUpTime{0};
std::atomic<int32_t> g_bBtnPressed{0};

namespace {

class SystemClock : public PadClock {
public:
    uint64_t NowUs() override {
        // Monotonic: a wall-clock step would turn a click into a hold (or a
        // hold into a stop) through the unsigned difference of the timestamps.
        auto t = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(t).count());
    }
    void SleepUs(uint64_t us) override { std::this_thread::sleep_for(std::chrono::microseconds(us)); }
};

// 0 stands for "no press" and "not released": a timestamp is never 0.
uint64_t stamp(PadClock& clock) {
    uint64_t t = clock.NowUs();
    return t == 0 ? 1 : t;
}


// Buttons outside the pad with a handler of the console.
bool hasConsoleHandler(int32_t id) { return (id >= 7 && id <= 12) || (id >= 16 && id <= kBtnRtspSwitch); }

// A key as the pad tells keys apart: its key code, else its button (a key
// event made without one). 0 for a key that is none.
uint32_t keyIdentity(const PadKeyPress& key) {
    if (key.keyCode != 0) return key.keyCode;
    if (key.buttonId == kBtnNone) return 0;
    return 0x40000000u | static_cast<uint32_t>(key.buttonId & 0xffff);
}

}  // namespace

const MoveSource& padMoves() {
    static const MoveSource source("the pad");
    return source;
}

PadClock& SystemPadClock() {
    static SystemClock clock;
    return clock;
}

std::optional<PtzCommand> PadCommandFor(int32_t buttonId) {
    switch (buttonId) {
        case kBtnLeft: return PtzCommand::Left;
        case kBtnRight: return PtzCommand::Right;
        case kBtnUp: return PtzCommand::Up;
        case kBtnDown: return PtzCommand::Down;
        case kBtnZoomIn: return PtzCommand::ZoomIn;
        case kBtnZoomOut: return PtzCommand::ZoomOut;
        default: return std::nullopt;
    }
}

void PtzPad::OnLeft(int32_t speed) { SendPtzCommand(g_pUvc.get(), PtzCommand::Left, speed != 0, padMoves()); }
void PtzPad::OnRight(int32_t speed) { SendPtzCommand(g_pUvc.get(), PtzCommand::Right, speed != 0, padMoves()); }
void PtzPad::OnUp(int32_t speed) { SendPtzCommand(g_pUvc.get(), PtzCommand::Up, speed != 0, padMoves()); }
void PtzPad::OnDown(int32_t speed) { SendPtzCommand(g_pUvc.get(), PtzCommand::Down, speed != 0, padMoves()); }
void PtzPad::OnZoomIn(int32_t action) { SendPtzCommand(g_pUvc.get(), PtzCommand::ZoomIn, action != 0, padMoves()); }
void PtzPad::OnZoomOut(int32_t action) { SendPtzCommand(g_pUvc.get(), PtzCommand::ZoomOut, action != 0, padMoves()); }
void PtzPad::OnHome() { SendPtzCommand(g_pUvc.get(), PtzCommand::Home, true, padMoves()); }

void PtzPad::move(int32_t buttonId, int32_t flag, bool repeat) {
    const std::optional<PtzCommand> cmd = PadCommandFor(buttonId);
    if (!cmd) return;
    // The lens-move registry sends a stop to the camera the move runs on
    // (the console may have switched cameras meanwhile), and stops the one
    // left behind before a start on another.
    const std::shared_ptr<UVCCameraControl> now = g_pUvc.get();
    if (flag == 0)
        SendPtzCommand(now, *cmd, false, padMoves());
    else if (repeat)
        // A hold's repeats go on only while the move is the pad's: another
        // input that took it over (a gamepad's stick, a recall) keeps it.
        RepeatPtzCommand(now, *cmd, padMoves());
    else
        SendPtzCommand(now, *cmd, true, padMoves());
}

PtzPad::PtzPad(Hooks hooks, PadClock& clock) : hooks_(std::move(hooks)), clock_(clock) {
    g_nBtnDownTime = 0;
    g_nBtnUpTime = 0;
    g_bBtnPressed = 0;
}

PtzPad::~PtzPad() { Stop(); }

void PtzPad::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_);
        stop_ = true;
    }
    cv_.notify_all();
    if (threadBtnDown.joinable()) threadBtnDown.join();
}

void PtzPad::Start() {
    if (threadBtnDown.joinable()) return;
    threadBtnDown = std::thread([this] { FuncBtnDown(); });
    // Named at once, as the debugger and /proc show it (the worker names
    // itself too, when FuncBtnDown runs on another thread).
    nameThread(threadBtnDown, "Query-connect");
}

void PtzPad::BtnDown(int32_t buttonId) { recordPress(buttonId, 0); }

void PtzPad::recordPress(int32_t buttonId, uint32_t keyCode) {
    const uint64_t now = stamp(clock_);
    const bool refused = buttonId <= kBtnLastNeedingSession &&
                         !(hooks_.captureSessionRunning && hooks_.captureSessionRunning());
    {
        std::lock_guard<std::mutex> lock(m_);
        // A new press has no release yet: a release left over from a press
        // that arrived during a click's movement cannot end this one.
        g_nBtnUpTime = 0;
        g_bBtnPressed = 1;
        // The identifier is in place before the timestamp the worker keys on.
        m_curBtnId = refused ? kBtnNone : buttonId;
        g_nBtnDownTime = now;
        idle_ = false;
        keyId_ = keyCode != 0 ? buttonId : kBtnNone;
        keyCode_ = keyCode;
        keyRelease_.reset();
    }
    cv_.notify_one();
    if (refused) return;
    if (buttonId == kBtnHome)
        OnHome();
    else if (hasConsoleHandler(buttonId) && hooks_.buttonHandler)
        hooks_.buttonHandler(buttonId);
}

void PtzPad::BtnUp(int32_t) {
    std::lock_guard<std::mutex> lock(m_);
    // A key took over the press from the mouse: the key's own release ends it.
    if (keyId_ != kBtnNone) return;
    releasePress(stamp(clock_));
}

void PtzPad::releasePress(uint64_t now) {
    g_nBtnUpTime = now == 0 ? 1 : now;
    g_bBtnPressed = 0;
}

bool PtzPad::isRepeatOf(const KeyRelease& r, uint32_t code, uint64_t now, uint64_t stamp) const {
    if (r.code == 0 || r.code != code) return false;
    return now - r.at < kKeyReleaseHoldbackUs || (stamp != 0 && stamp == r.stamp);
}

bool PtzPad::holdsKey(uint32_t code, uint64_t now, uint64_t stamp) const {
    if (code == 0) return false;
    return keyCode_ == code || (keyRelease_ && keyRelease_->code == code) ||
           isRepeatOf(lastKeyRelease_, code, now, stamp);
}

bool PtzPad::HoldsKey(const PadKeyPress& key) {
    std::lock_guard<std::mutex> lock(m_);
    return holdsKey(keyIdentity(key), clock_.NowUs(), key.timestamp);
}

bool PtzPad::KeyEvent(const PadKeyPress& key) {
    const uint64_t now = clock_.NowUs();
    const uint32_t code = keyIdentity(key);
    if (code == 0) return false;
    if (key.down) {
        {
            std::lock_guard<std::mutex> lock(m_);
            // The press of a repeat pair: the hold goes on.
            if (keyRelease_ && isRepeatOf(*keyRelease_, code, now, key.timestamp)) {
                keyRelease_.reset();
                return true;
            }
            // The pair of a key whose hold has ended already (its release
            // went through, or the window lost it): the lens stays still
            // until the key is pressed anew.
            if (isRepeatOf(lastKeyRelease_, code, now, key.timestamp)) return true;
            // A second press of a key that is down.
            if (keyCode_ == code) return true;
            // Another key under a name that is none of the pad's.
            if (key.buttonId == kBtnNone) return false;
        }
        recordPress(key.buttonId, code);
        return true;
    }
    std::lock_guard<std::mutex> lock(m_);
    const bool current = keyCode_ == code;
    if (key.buttonId == kBtnNone && !current) return false;
    lastKeyRelease_ = KeyRelease{code, now, key.timestamp};
    if (!current || keyRelease_) return true;
    keyRelease_ = lastKeyRelease_;
    return true;
}

void PtzPad::deliverKeyRelease(uint64_t now) {
    if (!keyRelease_ || now - keyRelease_->at < kKeyReleaseHoldbackUs) return;
    keyRelease_.reset();
    keyId_ = kBtnNone;
    keyCode_ = 0;
    releasePress(now);
}

void PtzPad::dropPress() {
    g_nBtnDownTime = 0;
    g_nBtnUpTime = 0;
    g_bBtnPressed = 0;
    m_curBtnId = kBtnNone;
    keyId_ = kBtnNone;
    keyCode_ = 0;
    keyRelease_.reset();
}

void PtzPad::EndKeyHold() {
    {
        std::lock_guard<std::mutex> lock(m_);
        if (keyId_ == kBtnNone) return;
        dropPress();
    }
    cv_.notify_one();
}

void PtzPad::EndHold() {
    {
        std::lock_guard<std::mutex> lock(m_);
        if (g_nBtnDownTime == 0 && keyId_ == kBtnNone) return;
        dropPress();
    }
    cv_.notify_one();
}

bool PtzPad::EndMove(std::chrono::milliseconds timeout) {
    EndHold();
    return WaitIdle(timeout);
}

void PtzPad::FuncBtnDown() {
    nameThisThread("Query-connect");
    // The pause between passes is 100 us; without this the kernel may add
    // its default 50 us of timer slack to every one of them.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

    std::unique_lock<std::mutex> lock(m_);
    while (!stop_) {
        deliverKeyRelease(clock_.NowUs());
        if (g_nBtnDownTime == 0) {
            // A hold whose press was dropped (a key's hold ended by the
            // window, a camera switch) still moves the lens: its stop.
            if (holding_) {
                lock.unlock();
                StopHold();
                lock.lock();
                continue;
            }
            idle_ = true;
            idleCv_.notify_all();
            cv_.wait(lock, [this] { return stop_ || g_nBtnDownTime != 0; });
            idle_ = false;
            continue;
        }
        Press p{g_nBtnDownTime, g_nBtnUpTime, g_bBtnPressed, m_curBtnId};
        lock.unlock();
        Pass(p);
        clock_.SleepUs(kPassPauseUs);
        lock.lock();
    }
    lock.unlock();
    StopHold();
}

void PtzPad::Pass(const Press& p) {
    // A newer press took over from a hold: its move ends here, or nothing
    // would ever stop it.
    if (holding_ && holdDown_ != p.down) StopHold();

    const uint64_t elapsed = clock_.NowUs() - p.down;
    if (elapsed >= kLongPressUs) {
        if (p.up != 0) {
            move(p.id, 0);
            holding_ = false;
            EndPress(p.down, true);
        } else {
            move(p.id, 1, holding_ && holdDown_ == p.down);
            if (PadCommandFor(p.id)) {
                holding_ = true;
                holdDown_ = p.down;
                holdId_ = p.id;
            }
        }
        return;
    }
    if (p.pressed != 0) return;  // still down, short of a hold

    // A click: a move of fixed length, whatever the click's own.
    if (auto cmd = PadCommandFor(p.id)) {
        move(p.id, 1);
        clock_.SleepUs(IsZoomCommand(*cmd) ? kClickZoomUs : kClickPanTiltUs);
        move(p.id, 0);
    }
    EndPress(p.down, false);
}

bool PtzPad::EndPress(uint64_t down, bool longPress) {
    std::lock_guard<std::mutex> lock(m_);
    // A press made during the click's movement is kept and handled by the
    // next pass.
    if (g_nBtnDownTime != down) return false;
    g_nBtnDownTime = 0;
    g_nBtnUpTime = 0;
    keyId_ = kBtnNone;
    keyCode_ = 0;
    keyRelease_.reset();
    if (longPress) m_curBtnId = kBtnNone;
    return true;
}

void PtzPad::StopHold() {
    if (!holding_) return;
    move(holdId_, 0);
    holding_ = false;
}

bool PtzPad::WaitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_);
    return idleCv_.wait_for(lock, timeout, [this] { return idle_ && g_nBtnDownTime == 0; });
}

namespace {

int32_t padButtonOfKey(int key) {
    switch (key) {
        case Qt::Key_Left: return kBtnLeft;
        case Qt::Key_Right: return kBtnRight;
        case Qt::Key_Up: return kBtnUp;
        case Qt::Key_Down: return kBtnDown;
        case Qt::Key_Home: return kBtnHome;
        case Qt::Key_Plus: return kBtnZoomIn;
        case Qt::Key_Minus: return kBtnZoomOut;
        default: return kBtnNone;
    }
}

// The name a key has without Shift and, on the keypad, with NumLock off.
int keyOfBothFaces(int key, bool keypad) {
    switch (key) {
        case Qt::Key_Equal: return Qt::Key_Plus;
        case Qt::Key_Underscore: return Qt::Key_Minus;
        default: break;
    }
    if (!keypad) return key;
    switch (key) {
        case Qt::Key_0: return Qt::Key_Insert;
        case Qt::Key_1: return Qt::Key_End;
        case Qt::Key_2: return Qt::Key_Down;
        case Qt::Key_3: return Qt::Key_PageDown;
        case Qt::Key_4: return Qt::Key_Left;
        case Qt::Key_5: return Qt::Key_Clear;
        case Qt::Key_6: return Qt::Key_Right;
        case Qt::Key_7: return Qt::Key_Home;
        case Qt::Key_8: return Qt::Key_Up;
        case Qt::Key_9: return Qt::Key_PageUp;
        case Qt::Key_Period: return Qt::Key_Delete;
        default: return key;
    }
}

}  // namespace

uint32_t PadKeyCode(const QKeyEvent& event) {
    if (event.nativeScanCode() != 0) return event.nativeScanCode();
    const int key = keyOfBothFaces(event.key(), event.modifiers() & Qt::KeypadModifier);
    if (key == 0 || key == Qt::Key_unknown) return 0;
    // Above every scan code.
    return 0x80000000u | static_cast<uint32_t>(key);
}

PadKeyPress PadKeyOf(const QKeyEvent& event) {
    const bool down = event.type() == QEvent::KeyPress;
    if (!down && event.type() != QEvent::KeyRelease) return PadKeyPress{kBtnNone, false};
    return PadKeyPress{padButtonOfKey(event.key()), down, event.timestamp(), PadKeyCode(event)};
}

std::optional<PadKeyPress> PadKeyFromEvent(const QKeyEvent& event) {
    if (event.isAutoRepeat()) return std::nullopt;
    if (event.type() != QEvent::KeyPress && event.type() != QEvent::KeyRelease) return std::nullopt;
    const PadKeyPress key = PadKeyOf(event);
    if (key.buttonId == kBtnNone) return std::nullopt;
    return key;
}

}  // namespace quarvel
