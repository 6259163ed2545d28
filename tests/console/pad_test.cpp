// The pad against the virtual camera, on virtual time: what goes on the wire
// for clicks, holds, zoom and refused presses, where the lens ends up, and the
// keyboard's pad. One run on real time checks the same with wide tolerances.
#include "console/ptz_pad.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "advanced_page/page_channels.h"
#include "camera_sim/virtual_camera.h"
#include "control_channel/uvc_camera_control.h"
#include "tests/support/channel_fixture.h"
#include "tests/support/thread_names.h"

namespace quarvel {
namespace {

using namespace std::chrono_literals;
constexpr uint64_t kMs = 1000;

// Time that moves only while the pad's worker sleeps, or when the test moves it
// while the worker waits for a press. Actions scheduled on it run when the
// time reaches them, on whichever thread moves it.
class VirtualClock : public PadClock {
public:
    uint64_t NowUs() override {
        std::lock_guard<std::mutex> lock(m_);
        return now_;
    }
    void SleepUs(uint64_t us) override { advanceTo(NowUs() + us); }
    void At(uint64_t t, std::function<void()> action) {
        std::lock_guard<std::mutex> lock(m_);
        events_.emplace(t, std::move(action));
    }
    // Moves to the next scheduled action and bursts it; false when none is left.
    bool RunNext() {
        uint64_t t;
        {
            std::lock_guard<std::mutex> lock(m_);
            if (events_.empty()) return false;
            t = events_.begin()->first;
        }
        advanceTo(t);
        return true;
    }

private:
    void advanceTo(uint64_t target) {
        std::unique_lock<std::mutex> lock(m_);
        while (!events_.empty() && events_.begin()->first <= target) {
            auto node = events_.extract(events_.begin());
            now_ = std::max(now_, node.key());
            lock.unlock();
            node.mapped()();
            lock.lock();
        }
        now_ = std::max(now_, target);
    }

    std::mutex m_;
    uint64_t now_ = 1'000'000'000;
    std::multimap<uint64_t, std::function<void()>> events_;
};

// Consecutive requests with the same bytes: a click is two bursts of one, a
// hold a long run of starts and a run of one stop.
struct Burst {
    std::string data;
    uint64_t first, last;  // microseconds after the test's origin
    size_t count;
    bool operator==(const Burst&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Burst& r) {
    return os << "{" << r.data << " " << r.first << ".." << r.last << " x" << r.count << "}";
}

std::string hex(const std::vector<uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// The pad works on the console's channel, g_pUvc.
class PadTest : public testing::ChannelTest {
protected:
    void SetUp() override {
        testing::ChannelTest::SetUp();
        cam->setClock([this] { return sim::TimePoint{} + std::chrono::microseconds(clock.NowUs()); });
        g_pUvc = ch;
        StartPad(clock);
    }
    void TearDown() override {
        pad.reset();
        testing::ChannelTest::TearDown();
    }

    void StartPad(PadClock& c) {
        pad.reset();
        pad = std::make_unique<PtzPad>(PtzPad::Hooks{[this] { return session.load(); },
                                                     [this](int32_t id) {
                                                         std::lock_guard<std::mutex> lock(handledMutex);
                                                         handled.push_back(id);
                                                     }},
                                       c);
        pad->Start();
        ASSERT_TRUE(pad->WaitIdle(5s));
        Restart();
    }

    // A fresh origin for the next scenario, the lens recentred, the log empty.
    void Restart() {
        uint8_t zero[2] = {};
        ctrlWrite(g_pUvc.get(), MSG_TYPE_CT, 11, zero, 2);
        cam->clearRequests();
        t0 = clock.NowUs();
        std::lock_guard<std::mutex> lock(handledMutex);
        handled.clear();
    }

    // Press `id` at `at` (after the origin) and release it `hold` later.
    void Press(int32_t id, uint64_t at, uint64_t hold) {
        clock.At(t0 + at, [this, id] { pad->BtnDown(id); });
        clock.At(t0 + at + hold, [this, id] { pad->BtnUp(id); });
    }
    // A key event at `at`, with the window system's timestamp `stamp` (ms;
    // 0: none).
    void Key(uint64_t at, QEvent::Type type, int key, bool autoRepeat, ulong stamp = 0) {
        clock.At(t0 + at, [this, type, key, autoRepeat, stamp] {
            QKeyEvent ev(type, key, Qt::NoModifier, QString(), autoRepeat);
            ev.setTimestamp(stamp);
            if (auto k = PadKeyFromEvent(ev)) pad->KeyEvent(*k);
        });
    }
    // A key event as the console's window passes it on: repeats included,
    // with the key's scan code (0: the platform gives none) and the
    // modifiers of the moment, whatever the pad makes of it.
    void RawKey(uint64_t at, QEvent::Type type, int key, uint32_t scan, Qt::KeyboardModifiers mods = Qt::NoModifier,
                ulong stamp = 0) {
        clock.At(t0 + at, [this, type, key, scan, mods, stamp] {
            QKeyEvent ev(type, key, mods, scan, 0, 0);
            ev.setTimestamp(stamp);
            pad->KeyEvent(PadKeyOf(ev));
        });
    }
    // Runs every scheduled action, each once the worker has finished with
    // what came before it.
    void RunAll() {
        do {
            ASSERT_TRUE(pad->WaitIdle(30s));
        } while (clock.RunNext());
    }

    std::vector<Burst> Bursts() const {
        std::vector<Burst> bursts;
        for (const auto& r : cam->requests()) {
            auto at = static_cast<uint64_t>(
                          std::chrono::duration_cast<std::chrono::microseconds>(r.at.time_since_epoch()).count()) -
                      t0;
            std::string data = std::to_string(r.unit()) + ":" + std::to_string(r.selector()) + ":" + hex(r.data);
            if (!bursts.empty() && bursts.back().data == data) {
                bursts.back().last = at;
                ++bursts.back().count;
            } else {
                bursts.push_back({data, at, at, 1});
            }
        }
        return bursts;
    }
    // The last request a camera got, in the form of the bursts.
    static std::string LastRequest(const sim::VirtualCamera& c) {
        const auto requests = c.requests();
        if (requests.empty()) return {};
        const auto& r = requests.back();
        return std::to_string(r.unit()) + ":" + std::to_string(r.selector()) + ":" + hex(r.data);
    }
    std::vector<int32_t> Handled() {
        std::lock_guard<std::mutex> lock(handledMutex);
        return handled;
    }

    // The lens has stopped where it should.
    void ExpectAt(const sim::PtzPosition& end) const {
        auto p = cam->position();
        EXPECT_EQ(p.pan, end.pan);
        EXPECT_EQ(p.tilt, end.tilt);
        EXPECT_EQ(p.zoom, end.zoom);
        EXPECT_FALSE(cam->moving());
    }

    VirtualClock clock;
    std::unique_ptr<PtzPad> pad;
    std::atomic<bool> session{true};
    std::mutex handledMutex;
    std::vector<int32_t> handled;
    uint64_t t0 = 0;
};

// Bytes of the relative pan/tilt (15:14) and zoom (15:12) controls.
const std::string kLeft = "15:14:ff040000", kRight = "15:14:01040000", kPanStop = "15:14:00040000";
const std::string kUp = "15:14:00000104", kDown = "15:14:0000ff04", kTiltStop = "15:14:00000004";
const std::string kIn = "15:12:010000", kOut = "15:12:ff0000", kZoomStop = "15:12:000000";
const std::string kHome = "1:11:0000";

// One start, one stop.
std::vector<Burst> click(const std::string& start, const std::string& stop, uint64_t at, uint64_t moveUs) {
    return {{start, at, at, 1}, {stop, at + moveUs, at + moveUs, 1}};
}

TEST_F(PadTest, AClickMovesForAFixedTimeAndAHoldUntilItsRelease) {
    const int32_t zoomMid = 100;
    struct Case {
        int32_t id;
        uint64_t hold;
        std::vector<Burst> wire;
        sim::PtzPosition end;
        int32_t current;  // a click leaves its button current, a long press none
    } cases[] = {
        // Clicks: 200 ms of pan or tilt at 40 degrees a second, 75 ms of zoom,
        // whatever the click's own length.
        {kBtnLeft, 10 * kMs, click(kLeft, kPanStop, 10 * kMs, 200 * kMs), {-28800, 0, zoomMid}, kBtnLeft},
        {kBtnRight, 700 * kMs, click(kRight, kPanStop, 700 * kMs, 200 * kMs), {28800, 0, zoomMid}, kBtnRight},
        {kBtnUp, 10 * kMs, click(kUp, kTiltStop, 10 * kMs, 200 * kMs), {0, 28800, zoomMid}, kBtnUp},
        {kBtnDown, 700 * kMs, click(kDown, kTiltStop, 700 * kMs, 200 * kMs), {0, -28800, zoomMid}, kBtnDown},
        {kBtnZoomIn, 10 * kMs, click(kIn, kZoomStop, 10 * kMs, 75 * kMs), {0, 0, zoomMid + 15}, kBtnZoomIn},
        {kBtnZoomOut, 700 * kMs, click(kOut, kZoomStop, 700 * kMs, 75 * kMs), {0, 0, zoomMid - 15}, kBtnZoomOut},
        {kBtnRight, 749'900, click(kRight, kPanStop, 749'900, 200 * kMs), {28800, 0, zoomMid}, kBtnRight},
        // Holds: starts 100 us apart from 750 ms to the release, then one stop.
        {kBtnLeft,
         2000 * kMs,
         {{kLeft, 750 * kMs, 2000 * kMs - 100, 12500}, {kPanStop, 2000 * kMs, 2000 * kMs, 1}},
         {-180000, 0, zoomMid},
         kBtnNone},
        {kBtnZoomIn,
         1000 * kMs,
         {{kIn, 750 * kMs, 1000 * kMs - 100, 2500}, {kZoomStop, 1000 * kMs, 1000 * kMs, 1}},
         {0, 0, zoomMid + 50},
         kBtnNone},
        // Released on the first pass that finds it long: the stop alone.
        {kBtnUp, 750 * kMs, {{kTiltStop, 750 * kMs, 750 * kMs, 1}}, {0, 0, zoomMid}, kBtnNone},
        {kBtnDown,
         750'100,
         {{kDown, 750 * kMs, 750 * kMs, 1}, {kTiltStop, 750'100, 750'100, 1}},
         {0, -14, zoomMid},
         kBtnNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "button " << c.id << " held " << c.hold << " us");
        Restart();
        uint8_t zoom[2] = {zoomMid, 0};
        ctrlWrite(g_pUvc.get(), MSG_TYPE_CT, 11, zoom, 2);
        cam->clearRequests();
        Press(c.id, 0, c.hold);
        RunAll();
        EXPECT_EQ(Bursts(), c.wire);
        ExpectAt(c.end);
        EXPECT_EQ(pad->CurrentButton(), c.current);
    }
}

TEST_F(PadTest, HomeAndTheOtherButtonsActOnThePress) {
    // Home goes out before the release, once, and the worker adds nothing for
    // it however long it is held.
    clock.At(t0 + 1500 * kMs, [this] { pad->BtnUp(kBtnHome); });
    pad->BtnDown(kBtnHome);
    EXPECT_EQ(Bursts().size(), 1u);
    RunAll();
    auto wire = Bursts();
    ASSERT_EQ(wire.size(), 1u);
    EXPECT_EQ(wire[0].data, kHome);
    EXPECT_EQ(wire[0].count, 1u);

    // Every assigned button outside the pad reaches its handler on the
    // press; the pad's own and the unassigned ones do not.
    Restart();
    for (int32_t id : {0, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28}) {
        pad->BtnDown(id);
        pad->BtnUp(id);
        ASSERT_TRUE(pad->WaitIdle(5s));
    }
    EXPECT_EQ(Handled(), (std::vector<int32_t>{7, 8, 9, 10, 11, 12, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27}));
}

TEST_F(PadTest, WithoutARunningSessionTheButtonsUpTo11DoNothing) {
    Press(kBtnLeft, 0, 10 * kMs);
    RunAll();
    ASSERT_EQ(pad->CurrentButton(), kBtnLeft);

    session = false;
    Restart();
    // Clicks and holds of the pad, Home and the picture buttons, also right
    // after a click of the pad left its button current.
    uint64_t at = 0;
    for (int32_t id = 0; id <= 11; ++id) {
        Press(id, at, 10 * kMs);
        Press(id, at + 500 * kMs, 1000 * kMs);
        at += 2000 * kMs;
    }
    RunAll();
    EXPECT_EQ(Bursts(), std::vector<Burst>{});
    EXPECT_EQ(Handled(), std::vector<int32_t>{});
    EXPECT_EQ(pad->CurrentButton(), kBtnNone);

    for (int32_t id : {12, 16, 21, 24}) {
        pad->BtnDown(id);
        pad->BtnUp(id);
    }
    ASSERT_TRUE(pad->WaitIdle(5s));
    EXPECT_EQ(Handled(), (std::vector<int32_t>{12, 16, 21, 24}));
}

TEST_F(PadTest, WithoutAChannelNothingIsSent) {
    g_pUvc = nullptr;
    Press(kBtnLeft, 0, 10 * kMs);
    Press(kBtnZoomIn, 500 * kMs, 1000 * kMs);
    Press(kBtnHome, 2000 * kMs, 10 * kMs);
    RunAll();
    EXPECT_TRUE(cam->requests().empty());
    EXPECT_EQ(pad->CurrentButton(), kBtnHome);
}

TEST_F(PadTest, APressDuringAClickMovementIsHandledOnceTheMovementEnds) {
    // A second click during the first one's movement: its own movement
    // follows on the next pass.
    Press(kBtnLeft, 0, 10 * kMs);
    Press(kBtnRight, 100 * kMs, 30 * kMs);
    RunAll();
    auto wire = click(kLeft, kPanStop, 10 * kMs, 200 * kMs);
    auto second = click(kRight, kPanStop, 210 * kMs + 100, 200 * kMs);
    wire.insert(wire.end(), second.begin(), second.end());
    EXPECT_EQ(Bursts(), wire);
    EXPECT_EQ(pad->CurrentButton(), kBtnRight);

    // A press made during the movement and held past it is a hold of its
    // own; its release, long after, leaves nothing behind that would end the
    // next hold at once.
    Restart();
    Press(kBtnLeft, 0, 10 * kMs);
    Press(kBtnUp, 100 * kMs, 1400 * kMs);
    Press(kBtnDown, 3000 * kMs, 1500 * kMs);
    RunAll();
    wire = click(kLeft, kPanStop, 10 * kMs, 200 * kMs);
    wire.push_back({kUp, 850 * kMs, 1500 * kMs - 100, 6500});
    wire.push_back({kTiltStop, 1500 * kMs, 1500 * kMs, 1});
    wire.push_back({kDown, 3750 * kMs, 4500 * kMs - 100, 7500});
    wire.push_back({kTiltStop, 4500 * kMs, 4500 * kMs, 1});
    EXPECT_EQ(Bursts(), wire);
    EXPECT_FALSE(cam->moving());
}

TEST_F(PadTest, ANewPressStopsTheHoldItReplaces) {
    // The mouse holds Left while "+" is typed: the lens stops panning when
    // the key goes down, then zooms for a click; the mouse's late release
    // moves nothing.
    clock.At(t0, [this] { pad->BtnDown(kBtnLeft); });
    Key(1000 * kMs, QEvent::KeyPress, Qt::Key_Plus, false);
    Key(1050 * kMs, QEvent::KeyRelease, Qt::Key_Plus, false);
    clock.At(t0 + 1500 * kMs, [this] { pad->BtnUp(kBtnLeft); });
    RunAll();
    std::vector<Burst> wire = {{kLeft, 750 * kMs, 1000 * kMs - 100, 2500}, {kPanStop, 1000 * kMs, 1000 * kMs, 1}};
    // (the key's release reaches the pad 30 ms after it came)
    auto zoom = click(kIn, kZoomStop, 1080 * kMs, 75 * kMs);
    wire.insert(wire.end(), zoom.begin(), zoom.end());
    EXPECT_EQ(Bursts(), wire);
    EXPECT_FALSE(cam->moving());
}

TEST_F(PadTest, AMoveIsStoppedOnTheCameraThatStartedIt) {
    // Right is held on this camera; the console switches to another one
    // during the hold and the release comes there. Both lenses end still:
    // the first gets its stop at the switch, the second at the release.
    sim::CameraFacts facts;
    facts.locationId = 0x14300000;
    auto other = sim::makeDemoLikeCamera(facts);
    other->setClock([this] { return sim::TimePoint{} + std::chrono::microseconds(clock.NowUs()); });
    bus->add(other);
    auto otherCh = UVCCameraControl::initWithLocationID(facts.locationId);
    ASSERT_TRUE(otherCh->hasInterface());

    Press(kBtnRight, 0, 1500 * kMs);
    clock.At(t0 + 1000 * kMs, [&] { g_pUvc = otherCh; });
    RunAll();
    EXPECT_FALSE(cam->moving());
    EXPECT_FALSE(other->moving());
    EXPECT_EQ(LastRequest(*cam), kPanStop);
    EXPECT_EQ(LastRequest(*other), kPanStop);

    // A click that outlives the switch likewise.
    g_pUvc = ch;
    Restart();
    Press(kBtnLeft, 0, 10 * kMs);
    clock.At(t0 + 100 * kMs, [&] { g_pUvc = otherCh; });
    RunAll();
    EXPECT_FALSE(cam->moving());
    EXPECT_EQ(LastRequest(*cam), kPanStop);
}

// Another input (a gamepad's stick, a VISCA controller) starts a move while
// the pad holds Right: the move is the other input's from then on. The
// hold sends no more starts, and its release cuts nothing of the other's
// move, which its own stop ends.
TEST_F(PadTest, AHoldTakenOverByAnotherInputSendsNoMoreAndItsReleaseCutsNothing) {
    const MoveSource other("another input");
    Press(kBtnRight, 0, 2000 * kMs);
    clock.At(t0 + 1000 * kMs, [&] { SendPtzCommand(ch, PtzCommand::Left, true, other); });
    RunAll();
    const auto wire = Bursts();
    ASSERT_EQ(wire.size(), 2u);
    EXPECT_EQ(wire[0].data, kRight);
    EXPECT_EQ(wire[0].first, 750 * kMs);
    EXPECT_LT(wire[0].last, 1000 * kMs);
    EXPECT_EQ(wire[1], (Burst{kLeft, 1000 * kMs, 1000 * kMs, 1}));
    EXPECT_TRUE(cam->moving());
    EXPECT_EQ(SendPtzCommand(ch, PtzCommand::Left, false, other), 0);
    EXPECT_FALSE(cam->moving());
}

TEST_F(PadTest, ClosingThePadDuringAHoldStopsTheLens) {
    pad->BtnDown(kBtnRight);
    for (int i = 0; i < 500 && !cam->moving(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(cam->moving());
    pad.reset();
    auto wire = Bursts();
    ASSERT_EQ(wire.size(), 2u);
    EXPECT_EQ(wire[0].data, kRight);
    EXPECT_EQ(wire[1].data, kPanStop);
    EXPECT_FALSE(cam->moving());
}

TEST(PadKeys, ArrowsPlusMinusAndHomeWithoutAutoRepeat) {
    struct Case {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers mods;
        bool autoRepeat;
        std::optional<int32_t> id;
        bool down;
    } cases[] = {
        {QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, false, kBtnLeft, true},
        {QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, false, kBtnRight, false},
        {QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, false, kBtnUp, true},
        {QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, false, kBtnDown, true},
        {QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier, false, kBtnHome, true},
        {QEvent::KeyPress, Qt::Key_Plus, Qt::ShiftModifier, false, kBtnZoomIn, true},
        {QEvent::KeyRelease, Qt::Key_Plus, Qt::KeypadModifier, false, kBtnZoomIn, false},
        {QEvent::KeyPress, Qt::Key_Minus, Qt::NoModifier, false, kBtnZoomOut, true},
        {QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, true, std::nullopt, false},
        {QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier, true, std::nullopt, false},
        {QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, false, std::nullopt, false},
        {QEvent::ShortcutOverride, Qt::Key_Left, Qt::NoModifier, false, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "key " << c.key << " type " << c.type << " repeat " << c.autoRepeat);
        QKeyEvent ev(c.type, c.key, c.mods, QString(), c.autoRepeat);
        ev.setTimestamp(4711);
        auto k = PadKeyFromEvent(ev);
        ASSERT_EQ(k.has_value(), c.id.has_value());
        if (k) {
            EXPECT_EQ(k->buttonId, *c.id);
            EXPECT_EQ(k->down, c.down);
            EXPECT_EQ(k->timestamp, 4711u);
        }
    }
}

// A key's code is its scan code; without one, the names a key takes under
// Shift and NumLock are one code, other keys' names another.
TEST(PadKeys, AKeysCodeIsItsScanCodeElseItsNamesPair) {
    auto code = [](int key, Qt::KeyboardModifiers mods, quint32 scan = 0) {
        return PadKeyCode(QKeyEvent(QEvent::KeyPress, key, mods, scan, 0, 0));
    };
    EXPECT_EQ(code(Qt::Key_Plus, Qt::ShiftModifier, 21), 21u);
    EXPECT_EQ(code(Qt::Key_Plus, Qt::ShiftModifier), code(Qt::Key_Equal, Qt::NoModifier));
    EXPECT_EQ(code(Qt::Key_Minus, Qt::NoModifier), code(Qt::Key_Underscore, Qt::ShiftModifier));
    EXPECT_EQ(code(Qt::Key_Up, Qt::KeypadModifier), code(Qt::Key_8, Qt::KeypadModifier));
    EXPECT_EQ(code(Qt::Key_Home, Qt::KeypadModifier), code(Qt::Key_7, Qt::KeypadModifier));
    EXPECT_NE(code(Qt::Key_8, Qt::NoModifier), code(Qt::Key_Up, Qt::NoModifier));
    EXPECT_NE(code(Qt::Key_Plus, Qt::NoModifier), code(Qt::Key_Minus, Qt::NoModifier));
    EXPECT_NE(code(Qt::Key_Left, Qt::NoModifier), 0u);
    EXPECT_EQ(code(0, Qt::NoModifier), 0u);
}

TEST_F(PadTest, AKeyHeldWithAutoRepeatIsOneHold) {
    // The keyboard repeats a held key as release and press pairs marked as
    // auto-repeat, here every 30 ms from 500 ms on.
    Key(0, QEvent::KeyPress, Qt::Key_Right, false);
    for (uint64_t at = 500 * kMs; at < 1200 * kMs; at += 30 * kMs) {
        Key(at, QEvent::KeyRelease, Qt::Key_Right, true);
        Key(at, QEvent::KeyPress, Qt::Key_Right, true);
    }
    Key(1200 * kMs, QEvent::KeyRelease, Qt::Key_Right, false);
    RunAll();
    EXPECT_EQ(Bursts(), (std::vector<Burst>{{kRight, 750 * kMs, 1230 * kMs - 100, 4800},
                                        {kPanStop, 1230 * kMs, 1230 * kMs, 1}}));
}

// The X server's auto-repeat, as Qt delivers it: a release and a press for
// every repeat, about half of them without the auto-repeat flag. An unflagged
// pair's press comes within 30 ms of its release and carries the release's
// timestamp: the hold goes on. A release that no press follows reaches the
// pad 30 ms later.
TEST_F(PadTest, AKeyHeldWithUnflaggedRepeatsIsOneHold) {
    Key(0, QEvent::KeyPress, Qt::Key_Left, false, 1);
    int n = 0;
    for (uint64_t at = 500 * kMs; at < 2000 * kMs; at += 40 * kMs, ++n) {
        const ulong stamp = ulong(at / kMs);
        const bool flagged = n % 2 == 0;
        // some unflagged presses come late: the queue was busy
        const uint64_t pressAt = at + ((n % 4 == 3) ? 29 * kMs : 1 * kMs);
        Key(at, QEvent::KeyRelease, Qt::Key_Left, flagged, stamp);
        Key(pressAt, QEvent::KeyPress, Qt::Key_Left, flagged, stamp);
    }
    Key(2000 * kMs, QEvent::KeyRelease, Qt::Key_Left, false, 2000);
    RunAll();
    EXPECT_EQ(Bursts(), (std::vector<Burst>{{kLeft, 750 * kMs, 2030 * kMs - 100, 12800},
                                        {kPanStop, 2030 * kMs, 2030 * kMs, 1}}));
    ExpectAt({-184320, 0, 0});

    // A tap: its release is held back 30 ms, then the click moves as any.
    Restart();
    Key(0, QEvent::KeyPress, Qt::Key_Up, false, 10);
    Key(80 * kMs, QEvent::KeyRelease, Qt::Key_Up, false, 90);
    RunAll();
    EXPECT_EQ(Bursts(), click(kUp, kTiltStop, 110 * kMs, 200 * kMs));
}

// Only the held key's release ends its hold: releasing another key (or a
// mouse button whose press the key replaced) changes nothing.
TEST_F(PadTest, OnlyTheHeldKeysReleaseEndsItsHold) {
    clock.At(t0, [this] { pad->BtnDown(kBtnDown); });
    Key(100 * kMs, QEvent::KeyPress, Qt::Key_Right, false, 100);
    clock.At(t0 + 200 * kMs, [this] { pad->BtnUp(kBtnDown); });
    Key(300 * kMs, QEvent::KeyRelease, Qt::Key_Left, false, 300);
    Key(1500 * kMs, QEvent::KeyRelease, Qt::Key_Right, false, 1500);
    RunAll();
    EXPECT_EQ(Bursts(), (std::vector<Burst>{{kRight, 850 * kMs, 1530 * kMs - 100, 6800},
                                        {kPanStop, 1530 * kMs, 1530 * kMs, 1}}));
}

// Focus leaving the window, a modal dialog, hiding or minimising it end a
// key's hold at once (the release will not come to the pad); a camera switch
// ends any hold. The lens gets one stop and nothing after it, also when the
// key's release or its repeats come later. A press still short of a hold
// ends without moving the lens.
// A preset's recall from another thread ends the hold that moves the lens
// and returns once the stop has gone: nothing of the pad follows it, the
// button's later release included.
// X reports a key's release under the modifiers of that moment: "+" typed
// with Shift and let go after Shift is "=", "-" held while Shift goes down
// ends as "_", a keypad key held while NumLock is toggled ends as the other
// face of the key (Up and 8, Home and 7). The release is the key's by its
// scan code, or without one by its Qt key's pair; a hold never outlives it.
TEST_F(PadTest, AKeysReleaseEndsItsHoldWhateverTheModifiersMadeOfIt) {
    const auto kp = Qt::KeypadModifier;
    struct Case {
        const char* what;
        int pressKey;
        Qt::KeyboardModifiers pressMods;
        int releaseKey;
        Qt::KeyboardModifiers releaseMods;
        uint32_t scan;
        std::vector<Burst> wire;
    } cases[] = {
        {"+ under Shift, let go as =", Qt::Key_Plus, Qt::ShiftModifier, Qt::Key_Equal, Qt::NoModifier, 21,
         {{kIn, 750 * kMs, 1230 * kMs - 100, 4800}, {kZoomStop, 1230 * kMs, 1230 * kMs, 1}}},
        {"- let go under Shift as _", Qt::Key_Minus, Qt::NoModifier, Qt::Key_Underscore, Qt::ShiftModifier, 20,
         {{kOut, 750 * kMs, 1230 * kMs - 100, 4800}, {kZoomStop, 1230 * kMs, 1230 * kMs, 1}}},
        {"keypad 8 as Up, NumLock on, let go as 8", Qt::Key_Up, kp, Qt::Key_8, kp, 80,
         {{kUp, 750 * kMs, 1230 * kMs - 100, 4800}, {kTiltStop, 1230 * kMs, 1230 * kMs, 1}}},
        // (Home goes out on the press, while the worker starts its passes:
        // its time is the worker's, so only that it went once counts.)
        {"keypad 7 as Home, NumLock on, let go as 7", Qt::Key_Home, kp, Qt::Key_7, kp, 79, {{kHome, 0, 0, 1}}},
        {"no scan code: + let go as =", Qt::Key_Plus, Qt::ShiftModifier, Qt::Key_Equal, Qt::NoModifier, 0,
         {{kIn, 750 * kMs, 1230 * kMs - 100, 4800}, {kZoomStop, 1230 * kMs, 1230 * kMs, 1}}},
        {"no scan code: keypad 4 as Left, let go as 4", Qt::Key_Left, kp, Qt::Key_4, kp, 0,
         {{kLeft, 750 * kMs, 1230 * kMs - 100, 4800}, {kPanStop, 1230 * kMs, 1230 * kMs, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clock.SleepUs(100 * kMs);
        Restart();
        RawKey(0, QEvent::KeyPress, c.pressKey, c.scan, c.pressMods, 1);
        // The repeats after the modifier changed carry the new face too.
        for (uint64_t at = 600 * kMs; at < 1200 * kMs; at += 40 * kMs) {
            RawKey(at, QEvent::KeyRelease, c.releaseKey, c.scan, c.releaseMods, ulong(at / kMs));
            RawKey(at + kMs, QEvent::KeyPress, c.releaseKey, c.scan, c.releaseMods, ulong(at / kMs));
        }
        RawKey(1200 * kMs, QEvent::KeyRelease, c.releaseKey, c.scan, c.releaseMods, 1200);
        RunAll();
        std::vector<Burst> wire = Bursts();
        if (c.pressKey == Qt::Key_Home)
            for (Burst& b : wire) b.first = b.last = 0;
        EXPECT_EQ(wire, c.wire);
        EXPECT_FALSE(cam->moving());
        EXPECT_EQ(pad->CurrentButton(), kBtnNone);
    }

    // Another key under the same Qt name (the arrow beside the keypad) is
    // another key: its release ends nothing.
    clock.SleepUs(100 * kMs);
    Restart();
    RawKey(0, QEvent::KeyPress, Qt::Key_Up, 80, kp, 1);
    RawKey(1000 * kMs, QEvent::KeyRelease, Qt::Key_Up, 111, Qt::NoModifier, 1000);
    RawKey(1500 * kMs, QEvent::KeyRelease, Qt::Key_8, 80, kp, 1500);
    RunAll();
    EXPECT_EQ(Bursts(), (std::vector<Burst>{{kUp, 750 * kMs, 1530 * kMs - 100, 7800},
                                        {kTiltStop, 1530 * kMs, 1530 * kMs, 1}}));

    // The window losing the focus still ends the hold; the key's late
    // release under its other name starts nothing.
    clock.SleepUs(100 * kMs);
    Restart();
    RawKey(0, QEvent::KeyPress, Qt::Key_Plus, 21, Qt::ShiftModifier, 1);
    clock.At(t0 + 1000 * kMs, [this] { pad->EndKeyHold(); });
    RawKey(1500 * kMs, QEvent::KeyRelease, Qt::Key_Equal, 21, Qt::NoModifier, 1500);
    RunAll();
    EXPECT_EQ(Bursts(), (std::vector<Burst>{{kIn, 750 * kMs, 1000 * kMs - 100, 2500},
                                        {kZoomStop, 1000 * kMs, 1000 * kMs, 1}}));
    EXPECT_EQ(pad->CurrentButton(), kBtnNone);
}

TEST_F(PadTest, EndMoveReturnsOnceTheHoldsStopHasGone) {
    pad->BtnDown(kBtnRight);
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!cam->moving() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(cam->moving());
    std::thread recall([this] { EXPECT_TRUE(pad->EndMove(5s)); });
    recall.join();
    EXPECT_FALSE(cam->moving());
    const auto wire = Bursts();
    ASSERT_FALSE(wire.empty());
    EXPECT_EQ(wire.back().data, kPanStop);
    EXPECT_EQ(wire.back().count, 1u);
    pad->BtnUp(kBtnRight);
    EXPECT_TRUE(pad->WaitIdle(5s));
    EXPECT_EQ(Bursts(), wire);
    // With nothing moving it returns at once.
    EXPECT_TRUE(pad->EndMove(5s));
}

TEST_F(PadTest, EndingAHoldStopsTheLensOnceAndStartsNothingAfter) {
    struct Case {
        const char* what;
        bool mouse;
        uint64_t endAt;
        std::vector<Burst> wire;
    } cases[] = {
        {"key held, focus lost", false, 1000 * kMs, {{kRight, 750 * kMs, 1000 * kMs - 100, 2500},
                                                     {kPanStop, 1000 * kMs, 1000 * kMs, 1}}},
        {"key short of a hold", false, 500 * kMs, {}},
        // The pair's press later than 30 ms: the hold has ended with the
        // release, and the press with the release's timestamp does not
        // start the lens again.
        {"key released, its pair's press late", false, 0, {{kRight, 750 * kMs, 1230 * kMs - 100, 4800},
                                                           {kPanStop, 1230 * kMs, 1230 * kMs, 1}}},
        {"key released, its release held back", false, 1201 * kMs, {{kRight, 750 * kMs, 1201 * kMs - 100, 4510},
                                                                     {kPanStop, 1201 * kMs, 1201 * kMs, 1}}},
        {"mouse held, camera switched", true, 1000 * kMs, {{kRight, 750 * kMs, 1000 * kMs - 100, 2500},
                                                           {kPanStop, 1000 * kMs, 1000 * kMs, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clock.SleepUs(100 * kMs);  // the last case's key events are long past
        Restart();
        if (c.mouse) {
            clock.At(t0, [this] { pad->BtnDown(kBtnRight); });
            clock.At(t0 + c.endAt, [this] { pad->EndHold(); });
            clock.At(t0 + 1500 * kMs, [this] { pad->BtnUp(kBtnRight); });
        } else {
            Key(0, QEvent::KeyPress, Qt::Key_Right, false, 1);
            if (c.endAt > 1200 * kMs || c.endAt == 0) Key(1200 * kMs, QEvent::KeyRelease, Qt::Key_Right, false, 1200);
            if (c.endAt == 0)
                Key(1240 * kMs, QEvent::KeyPress, Qt::Key_Right, false, 1200);
            else
                clock.At(t0 + c.endAt, [this] { pad->EndKeyHold(); });
            // the key's repeats and release, should they still come
            Key(1300 * kMs, QEvent::KeyRelease, Qt::Key_Right, false, 1300);
            Key(1301 * kMs, QEvent::KeyPress, Qt::Key_Right, false, 1300);
            Key(1500 * kMs, QEvent::KeyRelease, Qt::Key_Right, false, 1500);
        }
        RunAll();
        EXPECT_EQ(Bursts(), c.wire);
        EXPECT_FALSE(cam->moving());
        EXPECT_EQ(pad->CurrentButton(), kBtnNone);
    }
}

TEST_F(PadTest, OnRealTimeAHoldAndAClickKeepTheirTimings) {
    pad.reset();
    cam->setClock([] { return std::chrono::steady_clock::now(); });
    StartPad(SystemPadClock());
    auto names = testing::threadNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "Query-connect"), names.end());
    t0 = SystemPadClock().NowUs();

    pad->BtnDown(kBtnLeft);
    std::this_thread::sleep_for(1200ms);
    const uint64_t released = SystemPadClock().NowUs() - t0;
    pad->BtnUp(kBtnLeft);
    ASSERT_TRUE(pad->WaitIdle(5s));
    const uint64_t clickAt = SystemPadClock().NowUs() - t0;
    pad->BtnDown(kBtnRight);
    std::this_thread::sleep_for(20ms);
    pad->BtnUp(kBtnRight);
    ASSERT_TRUE(pad->WaitIdle(5s));

    // Wide tolerances: the machine may be busy.
    auto bursts = Bursts();
    ASSERT_EQ(bursts.size(), 4u);
    EXPECT_EQ(bursts[0].data, kLeft);
    EXPECT_GE(bursts[0].first, 750 * kMs);
    EXPECT_LT(bursts[0].first, 1000 * kMs);
    EXPECT_GT(bursts[0].count, 100u);
    EXPECT_EQ(bursts[1], (Burst{kPanStop, bursts[1].first, bursts[1].first, 1}));
    EXPECT_GE(bursts[1].first, released);
    EXPECT_LT(bursts[1].first, released + 250 * kMs);
    EXPECT_EQ(bursts[2].data, kRight);
    EXPECT_GE(bursts[2].first, clickAt);
    EXPECT_EQ(bursts[3].data, kPanStop);
    EXPECT_GE(bursts[3].first - bursts[2].first, 200 * kMs);
    EXPECT_LT(bursts[3].first - bursts[2].first, 450 * kMs);
    EXPECT_FALSE(cam->moving());
}

}  // namespace
}  // namespace quarvel
