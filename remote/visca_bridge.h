// The VISCA over IP bridge: the camera as a VISCA camera on the network, for
// studio controllers (Companion, OBS's PTZ plugin, vMix, joysticks), with the
// answers of Sony's and PTZOptics-style cameras, byte for byte.
//
// Sockets: ViscaServer's I/O thread decodes what arrives and answers what
// needs no camera (IF_Clear, address set, cancel, errors, the ACK) at once
// when the controller has nothing waiting, else in its turn: a controller
// gets its replies in the order it sent the messages. What can be known
// without the camera is checked before the ACK (no camera, a camera held by
// an upgrade, an empty preset or one beyond the camera's ranges, a value
// beyond the command's range, a focus drive during auto focus): such a
// command gets "not executable" in place of its ACK, as VISCA cameras answer.
// Camera requests run on the bridge's one worker, in arrival order, through
// a bounded queue: a controller that floods it gets "buffer full", and a
// request of the console's own that waits for the channel goes before the
// worker's next one.
//
// A stop is never refused: it replaces the controller's queued drives of its
// axis (as a drive replaces the one before it; each is still answered) and
// runs as soon as that controller's earlier messages have, ahead of other
// controllers' waiting work.
//
// Every command that was ACKed gets one completion or error: a closed
// connection's queued commands still run (then its moves stop), and Cancel
// and IF_Clear answer each queued command they discard as cancelled.
//
// A drive runs until its stop, like a held pad button. It also stops when the
// controller that started it has sent nothing for the move timeout, when its
// TCP connection closes, when the camera is switched or lost, and when the
// bridge stops. Each controller is an input of its own with one owner per
// move (control_channel/lens_moves.h): a stop of another controller, or of
// one whose move the console's pad or a gamepad took over, cuts nothing and
// is answered as done.
//
// Owned from one thread (the console's main thread, the CLI's): start() and
// stop() there; the controller callback comes from any thread. Whoever runs
// it hands it the camera (the CLI the one it opened, the console the one it
// has selected), the addresses, and an onController that shows controllers
// coming and going where its user sees them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "remote/address_allow_list.h"
#include "remote/preset_store.h"
#include "remote/visca_camera.h"
#include "remote/visca_dispatch.h"
#include "remote/visca_protocol.h"
#include "remote/visca_server.h"

namespace quarvel::remote {

using BridgeClock = std::function<std::chrono::steady_clock::time_point()>;

struct ControllerEvent {
    std::string name;  // "udp 127.0.0.1:40000", "tcp 127.0.0.1:51000"
    bool connected = false;
};

struct ViscaBridgeOptions {
    // "ADDR:PORT" each; on 127.0.0.1 unless another address is given.
    std::vector<std::string> udp{std::string(kDefaultHost) + ":" + std::to_string(kDefaultUdpPort)};
    std::vector<std::string> tcp{std::string(kDefaultHost) + ":" + std::to_string(kDefaultTcpPort)};
    // A move stops after this long without a packet from its controller;
    // zero: never.
    std::chrono::milliseconds moveTimeout{10'000};
    // A UDP controller silent this long is gone (a stream is gone when it
    // closes).
    std::chrono::milliseconds controllerIdle{60'000};
    // Camera requests waiting for the worker: in all, and of one controller.
    size_t queueCapacity = 32;
    size_t perControllerCapacity = 8;
    // The hard bounds beyond the capacity, for what a full queue never
    // refuses (stops) and the refusals that wait for their turn: the queue in
    // all, and the jobs of one controller.
    size_t queueLimit = 256;
    size_t perControllerLimit = 64;
    // The worker's camera requests follow each other without a pause, but a
    // request of another thread that waits for the channel (the console's
    // sliders, its pad, the advanced page) goes before the next one: the
    // worker waits until each that waited has begun (tens of microseconds),
    // never longer than this.
    std::chrono::microseconds giveWayLimit{20'000};
    // How long a command waits for a channel that another request sequence
    // holds (a maintenance transfer) before it is not executable.
    std::chrono::milliseconds channelWait{500};
    // Time for the move timeout and the controllers' silence; the monotonic
    // clock when unset.
    BridgeClock clock;
    // Controllers seen and gone (any thread).
    std::function<void(const ControllerEvent&)> onController;
    // One line per message received, per command the camera refused and
    // per move stopped by a rule (any thread).
    std::function<void(const std::string&)> onCommand;
    // What the user should hear of without asking (any thread): a host the
    // allow list leaves out (once per host), a TCP controller closed for a
    // newcomer, the camera lost and found again.
    std::function<void(const std::string&)> onNotice;
    // The hosts answered; every host when empty.
    AddressAllowList allow;
    // UDP controllers remembered at once; the one silent longest is
    // forgotten for a new one.
    size_t maxControllers = 64;
};

class ViscaBridge : private ServerHandler {
public:
    ViscaBridge(std::shared_ptr<ViscaCamera> camera, std::shared_ptr<PresetStore> presets,
                ViscaBridgeOptions options = {});
    ~ViscaBridge() override;
    ViscaBridge(const ViscaBridge&) = delete;
    ViscaBridge& operator=(const ViscaBridge&) = delete;

    // Binds every address and starts the threads. False, with one sentence
    // in *error, when an address is wrong or cannot be bound.
    bool start(std::string* error);
    // Stops the moves the bridge started, closes every socket and waits for
    // the threads. Idempotent.
    void stop();
    bool running() const;

    // What the sockets are bound to ("udp 127.0.0.1:52381"), ports resolved.
    std::vector<std::string> addresses() const;
    // The controllers seen and not gone.
    std::vector<std::string> controllers() const;
    // Makes the worker look at the clock now (for a clock that tests move).
    void wake();
    // The camera may be another one now (the console switched cameras): the
    // worker stops the moves on the old one and reads the new one's ranges.
    void cameraChanged();

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Reply = std::function<void(const Bytes&)>;

    struct Controller {
        std::string name;
        bool stream = false;
        TimePoint lastSeen;
        size_t pending = 0;  // its jobs queued or running
        size_t regular = 0;  // of them, those within the capacity
        bool moved = false;  // it queued a drive or a zoom once
        int panNibbles = 4;  // the pan form of its last position command
        HeaderSession header;
        RawSplitter splitter;
        std::shared_ptr<ReplyTarget> target;
    };
    struct Job {
        uint64_t controller = 0;
        ViscaCommand command;
        Reply reply;
        bool gone = false;  // the controller left: stop its moves
        std::optional<Bytes> fixed;  // an answer without the camera, in its turn
        bool ackFirst = false;  // the command's ACK, sent in its turn
        bool regular = false;   // takes a place of the capacity
        // Counted in presetChanges_ / focusModeChanges_ while queued.
        bool changesPresets = false, changesFocusMode = false;
    };
    // What a job is, for the room the queue has for it.
    enum class Room { Regular, Refusal };
    struct TimedOut {
        bool panTilt = false, zoom = false, focus = false;
        bool any() const { return panTilt || zoom || focus; }
    };
    // Work the I/O thread collected under the lock and does after it.
    struct Deferred {
        std::vector<ControllerEvent> events;
        std::vector<std::string> lines;
        std::vector<std::string> notices;
    };

    // ServerHandler, on the I/O thread.
    void onDatagram(const std::string& peer, uint16_t local, const std::shared_ptr<ReplyTarget>& reply,
                    const uint8_t* p, size_t n) override;
    void onStreamOpened(uint64_t stream, const std::string& peer, const std::shared_ptr<ReplyTarget>& reply) override;
    void onStreamData(uint64_t stream, const uint8_t* p, size_t n) override;
    void onStreamClosed(uint64_t stream) override;
    void onStreamEvicted(const std::string& closed, const std::string& newcomer) override;
    void onPeerRefused(const std::string& peer, const std::string& host) override;

    TimePoint now() const;
    // Under m_: the controller of a UDP peer, made when new.
    uint64_t udpController(const std::string& key, const std::string& peer, const std::shared_ptr<ReplyTarget>& t,
                           Deferred& d);
    void handleMessage(uint64_t id, Controller& c, const Bytes& message, const Reply& reply, Deferred& d);
    // Under m_: sends an answer that needs no camera now (after an ACK when
    // `ackFirst`), or queues it behind the controller's camera requests.
    void answer(uint64_t id, Controller& c, Bytes bytes, const Reply& reply, bool ackFirst = false);
    // Under m_: buffer full, in the controller's turn while the hard bounds
    // allow, else at once.
    void refuse(uint64_t id, Controller& c, const Reply& reply);
    bool hasRoom(const Controller& c, Room room) const;
    // Under m_: the counts of a job entering the queue, and of one leaving
    // it or turned into a fixed answer.
    void count(Controller& c, Job& job);
    void uncount(Job& job);
    void enqueue(Controller& c, Job job);
    // Under m_: a stop in the controller's turn, ahead of others' work.
    void enqueueStop(Controller& c, Job job);
    // Under m_: after the controller's last queued job, ahead of the others'.
    void insertInTurn(Job job);
    // Under m_: the controller's queued moves of `axis` become their
    // completion (a later drive or stop of that axis replaces them); how
    // many.
    size_t replaceMoves(uint64_t id, MoveAxis axis);
    // Under m_: a queued job becomes the fixed answer `bytes` (its ACK first
    // when not yet sent), giving back its place and its counts.
    void turnIntoAnswer(Job& j, Bytes bytes);
    // Under m_: an answer without the camera, queued in the controller's turn.
    void enqueueAnswer(uint64_t id, Controller& c, const Reply& reply, Bytes bytes, bool ackFirst = false);
    // Under m_: the queue's count of a job that ran or was dropped.
    void settle(const Job& job);
    // Under m_: turns the controller's queued commands (not its stops) into
    // their cancellation; how many there were.
    size_t cancelCommands(uint64_t id);
    // Under m_: whether queued work may still store a preset or change the
    // focus mode, and the pre-ACK refusal of a command.
    std::optional<Bytes> refusal(const ViscaCommand& c);
    void flush(Deferred& d);

    void workerLoop();
    void runJob(Job& job);
    // The worker: a camera switched or lost stops the moves of the old one;
    // a camera found again after one was lost while moving gets the stops.
    void refreshCamera();
    void note(const std::string& line);
    void notice(const std::string& line);
    // Under m_: moves past their timeout and UDP controllers silent past
    // theirs (forgotten); the next time anything is due.
    TimePoint expire(TimePoint t, TimedOut& out, Deferred& d);

    std::shared_ptr<ViscaCamera> camera_;
    std::shared_ptr<PresetStore> presets_;
    ViscaBridgeOptions options_;
    ViscaDispatcher dispatcher_;  // the worker's
    // The bridge's own stops, for a lens that kept moving through a replug.
    MoveSource ownMoves_{"the VISCA bridge"};
    std::unique_ptr<ViscaServer> server_;
    std::vector<std::string> addresses_;

    mutable std::mutex m_;
    std::condition_variable cv_;
    bool stop_ = false;
    bool running_ = false;
    bool woken_ = false;  // wake() since the worker last looked at the clock
    bool cameraCheck_ = true;  // the worker should look at the camera
    bool lostWhileMoving_ = false;  // the worker's
    bool hadCamera_ = true;         // the worker's: at the last look
    std::deque<Job> queue_;
    size_t regularQueued_ = 0;  // jobs queued or running within the capacity
    size_t presetChanges_ = 0, focusModeChanges_ = 0;  // queued or running
    std::set<std::string> refusedHosts_;  // told once each
    std::map<uint64_t, Controller> controllers_;
    std::map<std::string, uint64_t> udpKeys_;
    std::map<uint64_t, uint64_t> streams_;  // server stream -> controller
    uint64_t nextController_ = 1;
    std::thread worker_;
};

}  // namespace quarvel::remote
