#include "remote/visca_bridge.h"

#include <algorithm>
#include <utility>

#include "diagnostics/thread_name.h"

namespace quarvel::remote {

namespace {

constexpr auto kForever = std::chrono::steady_clock::time_point::max();
// Hosts the allow list leaves out are told once each, up to this many (a
// scan of a whole network is not a line per address).
constexpr size_t kRefusedHostsTold = 256;

// Replies to a message with the header carry its sequence number, and the
// one that ends it is kept for a retransmission; raw replies go as they are.
std::function<void(const Bytes&)> replier(const std::shared_ptr<ReplyTarget>& t, std::optional<uint32_t> sequence,
                                          std::shared_ptr<DeliveryRecord> delivery = nullptr) {
    if (sequence) {
        // Kept before it leaves: a controller that has it may send the
        // message again at once.
        return [t, seq = *sequence, delivery](const Bytes& r) {
            if (delivery) delivery->finish(seq, r);
            t->send(HeaderSession::frameReply(seq, r));
        };
    }
    return [t](const Bytes& r) { t->send(r); };
}

bool changesPresets(ViscaOp op) { return op == ViscaOp::MemorySet || op == ViscaOp::MemoryReset; }

bool changesFocusMode(ViscaOp op) {
    switch (op) {
        case ViscaOp::FocusAuto:
        case ViscaOp::FocusManual:
        case ViscaOp::FocusToggle:
        case ViscaOp::FocusOnePush:
        case ViscaOp::MemoryRecall: return true;  // a preset with a focus switches auto focus off
        default: return false;
    }
}

}  // namespace

ViscaBridge::ViscaBridge(std::shared_ptr<ViscaCamera> camera, std::shared_ptr<PresetStore> presets,
                         ViscaBridgeOptions options)
    : camera_(std::move(camera)),
      presets_(presets ? std::move(presets) : std::make_shared<MemoryPresetStore>()),
      options_(std::move(options)),
      dispatcher_(*camera_, *presets_, options_.channelWait, options_.clock) {}

ViscaBridge::~ViscaBridge() { stop(); }

ViscaBridge::TimePoint ViscaBridge::now() const {
    return options_.clock ? options_.clock() : std::chrono::steady_clock::now();
}

bool ViscaBridge::start(std::string* error) {
    if (running()) return true;
    std::vector<ListenAddress> addrs;
    for (const auto& [list, t] : {std::pair{&options_.udp, Transport::Udp}, std::pair{&options_.tcp, Transport::Tcp}}) {
        for (const auto& text : *list) {
            auto a = parseListenAddress(t, text, error);
            if (!a) return false;
            addrs.push_back(*a);
        }
    }
    if (addrs.empty()) {
        if (error) *error = "No address to listen on.";
        return false;
    }
    ServerHandler& handler = *this;
    auto server = std::make_unique<ViscaServer>(handler, options_.allow);
    if (!server->open(addrs, error)) return false;
    // The ranges a command is checked against before its ACK, read as the
    // camera is opened.
    camera_->refresh();
    hadCamera_ = camera_->state().attached;
    {
        std::lock_guard<std::mutex> lock(m_);
        stop_ = false;
        running_ = true;
        cameraCheck_ = false;
        refusedHosts_.clear();
    }
    addresses_ = server->boundAddresses();
    server_ = std::move(server);
    worker_ = std::thread([this] { workerLoop(); });
    server_->start();
    return true;
}

void ViscaBridge::stop() {
    if (server_) server_->stop();  // no more packets; streams reported closed
    {
        std::lock_guard<std::mutex> lock(m_);
        if (!running_) return;
        stop_ = true;
        queue_.clear();
    }
    cv_.notify_all();
    if (worker_.joinable()) worker_.join();  // the worker stops the lens on its way out
    Deferred d;
    {
        std::lock_guard<std::mutex> lock(m_);
        for (auto& [id, c] : controllers_) d.events.push_back({c.name, false});
        controllers_.clear();
        udpKeys_.clear();
        streams_.clear();
        regularQueued_ = 0;
        running_ = false;
    }
    server_.reset();
    flush(d);
}

bool ViscaBridge::running() const {
    std::lock_guard<std::mutex> lock(m_);
    return running_;
}

std::vector<std::string> ViscaBridge::addresses() const { return addresses_; }

std::vector<std::string> ViscaBridge::controllers() const {
    std::lock_guard<std::mutex> lock(m_);
    std::vector<std::string> out;
    for (const auto& [id, c] : controllers_) out.push_back(c.name);
    return out;
}

void ViscaBridge::wake() {
    {
        std::lock_guard<std::mutex> lock(m_);
        woken_ = true;
    }
    cv_.notify_all();
}

void ViscaBridge::cameraChanged() {
    {
        std::lock_guard<std::mutex> lock(m_);
        cameraCheck_ = true;
    }
    cv_.notify_all();
}

void ViscaBridge::flush(Deferred& d) {
    if (options_.onController)
        for (const auto& e : d.events) options_.onController(e);
    if (options_.onCommand)
        for (const auto& l : d.lines) options_.onCommand(l);
    if (options_.onNotice)
        for (const auto& l : d.notices) options_.onNotice(l);
    d = {};
}

// --- the I/O thread ---------------------------------------------------------------

uint64_t ViscaBridge::udpController(const std::string& key, const std::string& peer,
                                    const std::shared_ptr<ReplyTarget>& t, Deferred& d) {
    if (auto it = udpKeys_.find(key); it != udpKeys_.end()) {
        controllers_[it->second].target = t;
        return it->second;
    }
    size_t udp = udpKeys_.size();
    if (udp >= options_.maxControllers) {
        // Forget the one silent longest that is not steering the lens and
        // has nothing waiting for the camera (its commands were ACKed).
        auto oldest = udpKeys_.end();
        const auto moves = dispatcher_.moves();
        for (auto it = udpKeys_.begin(); it != udpKeys_.end(); ++it) {
            const uint64_t id = it->second;
            if (moves.steers(id) || controllers_[id].pending) continue;
            if (oldest == udpKeys_.end() || controllers_[id].lastSeen < controllers_[oldest->second].lastSeen)
                oldest = it;
        }
        if (oldest == udpKeys_.end()) return 0;
        d.events.push_back({controllers_[oldest->second].name, false});
        controllers_.erase(oldest->second);
        dispatcher_.forget(oldest->second);
        udpKeys_.erase(oldest);
    }
    const uint64_t id = nextController_++;
    Controller& c = controllers_[id];
    c.name = peer;
    c.target = t;
    udpKeys_[key] = id;
    d.events.push_back({peer, true});
    return id;
}

void ViscaBridge::onDatagram(const std::string& peer, uint16_t local, const std::shared_ptr<ReplyTarget>& reply,
                             const uint8_t* p, size_t n) {
    Deferred d;
    {
        std::lock_guard<std::mutex> lock(m_);
        if (stop_) return;
        // The same controller on two of our ports is two controllers: each
        // port has its own framing and numbering.
        const uint64_t id = udpController(peer + "@" + std::to_string(local), peer, reply, d);
        if (id != 0) {
            Controller& c = controllers_[id];
            c.lastSeen = now();
            if (isRawDatagram(p, n)) {
                // One datagram holds whole messages; a tail without its FF
                // was cut short.
                RawSplitter split;
                for (auto& piece : split.feed(p, n)) {
                    if (piece.overlong) reply->send(replyError(0, kErrMessageLength));
                    else handleMessage(id, c, piece.message, replier(reply, std::nullopt), d);
                }
                if (split.hasTail()) reply->send(replyError(0, kErrMessageLength));
            } else {
                auto r = c.header.handle(p, n);
                for (const auto& out : r.replies) reply->send(out);
                if (r.message) handleMessage(id, c, *r.message, replier(reply, r.sequence, c.header.delivery()), d);
            }
        }
    }
    cv_.notify_one();
    flush(d);
}

void ViscaBridge::onStreamOpened(uint64_t stream, const std::string& peer, const std::shared_ptr<ReplyTarget>& reply) {
    Deferred d;
    {
        std::lock_guard<std::mutex> lock(m_);
        if (stop_) return;
        const uint64_t id = nextController_++;
        Controller& c = controllers_[id];
        c.name = peer;
        c.stream = true;
        c.target = reply;
        c.lastSeen = now();
        streams_[stream] = id;
        d.events.push_back({peer, true});
    }
    flush(d);
}

void ViscaBridge::onStreamData(uint64_t stream, const uint8_t* p, size_t n) {
    Deferred d;
    {
        std::lock_guard<std::mutex> lock(m_);
        auto s = streams_.find(stream);
        if (stop_ || s == streams_.end()) return;
        const uint64_t id = s->second;
        Controller& c = controllers_[id];
        c.lastSeen = now();
        auto reply = replier(c.target, std::nullopt);
        for (auto& piece : c.splitter.feed(p, n)) {
            if (piece.overlong) reply(replyError(0, kErrMessageLength));
            else handleMessage(id, c, piece.message, reply, d);
        }
    }
    cv_.notify_one();
    flush(d);
}

void ViscaBridge::onStreamClosed(uint64_t stream) {
    Deferred d;
    {
        std::lock_guard<std::mutex> lock(m_);
        auto s = streams_.find(stream);
        if (s == streams_.end()) return;
        const uint64_t id = s->second;
        streams_.erase(s);
        const bool moved = controllers_[id].moved;
        d.events.push_back({controllers_[id].name, false});
        controllers_.erase(id);
        // What it sent was accepted and still runs in its turn (a peer that
        // only shut its sending side still reads the replies: the socket
        // stays open while a queued reply holds it). Then its moves stop, at
        // once after its last queued job; one that never started a move
        // leaves none.
        if (moved) {
            Job j;
            j.controller = id;
            j.gone = true;
            insertInTurn(std::move(j));
        }
    }
    cv_.notify_one();
    flush(d);
}

void ViscaBridge::onStreamEvicted(const std::string& closed, const std::string& newcomer) {
    notice(closed + ": closed for " + newcomer + ": all " + std::to_string(ViscaServer::kMaxStreams) +
           " TCP connections were in use and it had been idle longest");
}

void ViscaBridge::onPeerRefused(const std::string& peer, const std::string& host) {
    bool tell = false;
    {
        std::lock_guard<std::mutex> lock(m_);
        tell = refusedHosts_.size() < kRefusedHostsTold && refusedHosts_.insert(host).second;
    }
    if (tell) notice(peer + ": refused: not an allowed address (nothing is answered to " + host + ")");
}

bool ViscaBridge::hasRoom(const Controller& c, Room room) const {
    switch (room) {
        case Room::Regular:
            return regularQueued_ < options_.queueCapacity && c.regular < options_.perControllerCapacity &&
                   queue_.size() < options_.queueLimit;
        // Answers waiting for their turn (refusals, replaced drives) take no
        // place of the capacity; their own bound keeps a flood's memory small.
        case Room::Refusal: return queue_.size() < options_.queueLimit / 2 && c.pending < options_.perControllerLimit;
    }
    return false;
}

void ViscaBridge::count(Controller& c, Job& job) {
    ++c.pending;
    if (job.regular) {
        ++c.regular;
        ++regularQueued_;
    }
    job.changesPresets = !job.fixed && changesPresets(job.command.op);
    job.changesFocusMode = !job.fixed && changesFocusMode(job.command.op);
    presetChanges_ += job.changesPresets;
    focusModeChanges_ += job.changesFocusMode;
}

void ViscaBridge::enqueue(Controller& c, Job job) {
    count(c, job);
    queue_.push_back(std::move(job));
}

void ViscaBridge::insertInTurn(Job job) {
    // After the controller's last queued job (its replies keep their
    // order), ahead of the work of the others.
    const uint64_t id = job.controller;
    auto last = std::find_if(queue_.rbegin(), queue_.rend(), [id](const Job& j) { return j.controller == id; });
    queue_.insert(last.base(), std::move(job));
}

void ViscaBridge::enqueueStop(Controller& c, Job job) {
    count(c, job);
    insertInTurn(std::move(job));
}

void ViscaBridge::enqueueAnswer(uint64_t id, Controller& c, const Reply& reply, Bytes bytes, bool ackFirst) {
    Job j;
    j.controller = id;
    j.reply = reply;
    j.fixed = std::move(bytes);
    j.ackFirst = ackFirst;
    enqueue(c, std::move(j));
}

void ViscaBridge::uncount(Job& job) {
    if (job.regular) {
        --regularQueued_;
        if (auto it = controllers_.find(job.controller); it != controllers_.end()) --it->second.regular;
    }
    presetChanges_ -= job.changesPresets;
    focusModeChanges_ -= job.changesFocusMode;
    job.regular = job.changesPresets = job.changesFocusMode = false;
}

void ViscaBridge::settle(const Job& job) {
    if (job.gone) return;
    Job counted = job;
    uncount(counted);
    auto it = controllers_.find(job.controller);
    if (it == controllers_.end()) return;  // a stream that closed
    --it->second.pending;
}

void ViscaBridge::turnIntoAnswer(Job& j, Bytes bytes) {
    uncount(j);
    j.fixed = std::move(bytes);
}

size_t ViscaBridge::replaceMoves(uint64_t id, MoveAxis axis) {
    size_t n = 0;
    for (auto& j : queue_) {
        if (j.controller != id || j.gone || j.fixed || moveAxis(j.command) != axis) continue;
        // It would only have run for a moment: done, as the camera would
        // have answered it.
        turnIntoAnswer(j, replyCompletion(kCommandSocket));
        ++n;
    }
    return n;
}

size_t ViscaBridge::cancelCommands(uint64_t id) {
    size_t n = 0;
    for (auto& j : queue_) {
        // A queued stop is kept: cancelling it would leave the lens moving.
        if (j.controller != id || j.gone || j.fixed || isInquiry(j.command.op) || isStop(j.command)) continue;
        turnIntoAnswer(j, replyError(kCommandSocket, kErrCancelled));
        ++n;
    }
    return n;
}

void ViscaBridge::answer(uint64_t id, Controller& c, Bytes bytes, const Reply& reply, bool ackFirst) {
    // An inquiry's reply carries no socket: a controller that sends several
    // at once tells the replies apart only by their order. So an answer
    // that needs no camera waits behind the controller's camera requests
    // (past the hard bound of a flood it goes at once).
    if (c.pending == 0 || !hasRoom(c, Room::Refusal)) {
        if (ackFirst) reply(replyAck(kCommandSocket));
        reply(bytes);
        return;
    }
    enqueueAnswer(id, c, reply, std::move(bytes), ackFirst);
}

std::optional<Bytes> ViscaBridge::refusal(const ViscaCommand& c) {
    const CameraState st = camera_->state();
    // A camera the worker has not opened yet (switched, found again) or
    // lost: it looks.
    if (!st.attached || !st.limits) cameraCheck_ = true;
    return dispatcher_.refusal(c, st, presetChanges_ > 0, focusModeChanges_ > 0);
}

void ViscaBridge::refuse(uint64_t id, Controller& c, const Reply& reply) {
    // Past the hard bounds the refusal goes at once, ahead of its turn: a
    // flood gets no more memory than that.
    if (c.pending == 0 || !hasRoom(c, Room::Refusal)) {
        reply(replyError(0, kErrBufferFull));
        return;
    }
    enqueueAnswer(id, c, reply, replyError(0, kErrBufferFull));
}

void ViscaBridge::handleMessage(uint64_t id, Controller& c, const Bytes& message, const Reply& reply, Deferred& d) {
    Decoded dec = decodeMessage(message.data(), message.size());
    const std::string hex = hexBytes(message);
    if (!dec.command) {
        if (!dec.error.empty()) {
            answer(id, c, dec.error, reply);
            if (options_.onCommand) d.lines.push_back(c.name + ": " + hex + ": answered " + hexBytes(dec.error));
        }
        return;
    }
    ViscaCommand cmd = *dec.command;
    // A position inquiry answers in the pan form the controller writes in.
    if (cmd.op == ViscaOp::PanTiltAbsolute || cmd.op == ViscaOp::PanTiltRelative) c.panNibbles = cmd.panNibbles;
    if (cmd.op == ViscaOp::InqPanTiltPosition) cmd.panNibbles = c.panNibbles;
    if (options_.onCommand) d.lines.push_back(c.name + ": " + opName(cmd.op) + " (" + hex + ")");
    auto refused = [&](const Bytes& answerBytes) {
        answer(id, c, answerBytes, reply);
        if (options_.onCommand) d.lines.push_back(c.name + ": " + opName(cmd.op) + " not executable");
    };
    switch (cmd.op) {
        case ViscaOp::IfClear:
            // Clears the interface: the controller's queued commands are
            // cancelled (each answered so), its inquiries and stops still
            // answered; the answer follows a request the camera is in.
            cancelCommands(id);
            answer(id, c, cmd.broadcast ? replyBroadcastIfClear() : replyInquiry({}), reply);
            return;
        case ViscaOp::AddressSet: answer(id, c, replyAddressSet(), reply); return;
        case ViscaOp::Cancel: {
            // Every command runs in socket 1. Cancel 1 discards the queued
            // commands, each answered as cancelled in its turn; inquiries
            // and fixed answers are still answered. A socket with nothing
            // to cancel (any other socket) has no command in it.
            const auto socket = static_cast<uint8_t>(cmd.value);
            if (socket == kCommandSocket && cancelCommands(id) > 0) return;
            answer(id, c, replyError(socket, kErrNoSocket), reply);
            return;
        }
        case ViscaOp::PowerOn: answer(id, c, replyCompletion(kCommandSocket), reply, true); return;
        case ViscaOp::PowerOff: refused(replyError(kCommandSocket, kErrNotExecutable)); return;
        default: break;
    }
    if (!needsCamera(cmd.op)) {
        answer(id, c, dispatcher_.run(cmd, id), reply);  // fixed answers, no camera request
        return;
    }
    // What will not run is told in place of the ACK.
    if (auto no = refusal(cmd)) {
        refused(*no);
        return;
    }
    // A drive or a stop takes over from the controller's queued moves of its
    // axis, and with them their places.
    const MoveAxis axis = moveAxis(cmd);
    if (axis != MoveAxis::None) replaceMoves(id, axis);
    const bool stop = isStop(cmd);
    if (!stop && !hasRoom(c, Room::Regular)) {
        refuse(id, c, reply);
        return;
    }
    Job j;
    j.controller = id;
    j.command = cmd;
    j.reply = reply;
    j.regular = !stop;
    if (!isInquiry(cmd.op)) {
        // With earlier messages waiting for their answers the ACK waits too.
        if (c.pending == 0) reply(replyAck(kCommandSocket));
        else j.ackFirst = true;
    }
    if (startsMove(cmd)) c.moved = true;
    if (stop) enqueueStop(c, std::move(j));
    else enqueue(c, std::move(j));
}

// --- the worker ------------------------------------------------------------------

ViscaBridge::TimePoint ViscaBridge::expire(TimePoint t, TimedOut& out, Deferred& d) {
    TimePoint next = kForever;
    const auto moves = dispatcher_.moves();
    auto check = [&](const ViscaDispatcher::Move& m, bool& timedOut) {
        if (!m.active || options_.moveTimeout.count() <= 0) return;
        auto it = controllers_.find(m.owner);
        if (it == controllers_.end()) return;  // a stream that closed: its own job stops the move
        const TimePoint due = it->second.lastSeen + options_.moveTimeout;
        if (t >= due) timedOut = true;
        else next = std::min(next, due);
    };
    check(moves.panTilt, out.panTilt);
    check(moves.zoom, out.zoom);
    check(moves.focus, out.focus);
    for (auto it = udpKeys_.begin(); it != udpKeys_.end();) {
        const uint64_t id = it->second;
        Controller& c = controllers_[id];
        const bool steering = moves.steers(id);
        const TimePoint due = c.lastSeen + options_.controllerIdle;
        if (!steering && t >= due && c.pending == 0) {
            d.events.push_back({c.name, false});
            controllers_.erase(id);
            dispatcher_.forget(id);
            it = udpKeys_.erase(it);
            continue;
        }
        if (!steering) next = std::min(next, due);
        ++it;
    }
    return next;
}

void ViscaBridge::workerLoop() {
    nameThisThread("VISCA-bridge");
    std::unique_lock<std::mutex> lock(m_);
    while (!stop_) {
        TimedOut toStop;
        Deferred d;
        const TimePoint t = now();
        TimePoint next = expire(t, toStop, d);
        // The focus steps of a focus drive, the end of a one push AF.
        const TimePoint timer = dispatcher_.nextDue();
        const bool tick = timer <= t;
        next = std::min(next, timer);
        const bool check = std::exchange(cameraCheck_, false);
        std::optional<Job> job;
        if (toStop.any() || tick || check) {
            // Stops of timed-out moves, due steps and the camera first.
        } else if (!queue_.empty()) {
            // Counted until it ran: what its controller sends meanwhile
            // is answered after it.
            job = std::move(queue_.front());
            queue_.pop_front();
        } else if (d.events.empty()) {
            // Idle: sleep until a packet, a stop, a wake() or the next deadline.
            auto due = [this] { return stop_ || !queue_.empty() || woken_ || cameraCheck_; };
            if (next == kForever) {
                cv_.wait(lock, due);
            } else {
                const auto wait = std::min<std::chrono::steady_clock::duration>(next - t, std::chrono::hours(1));
                cv_.wait_for(lock, wait, due);
            }
            woken_ = false;
            continue;
        }
        lock.unlock();
        flush(d);
        // The console's requests waiting for the camera go first.
        camera_->giveWay(options_.giveWayLimit);
        if (check) refreshCamera();
        if (toStop.panTilt) {
            note("pan-tilt move timed out: stopped");
            dispatcher_.stopPanTilt();
        }
        if (toStop.zoom) {
            note("zoom move timed out: stopped");
            dispatcher_.stopZoom();
        }
        if (toStop.focus) {
            note("focus move timed out: stopped");
            dispatcher_.stopFocus();
        }
        if (tick) dispatcher_.tick();
        if (job) runJob(*job);
        lock.lock();
        if (job) settle(*job);
    }
    lock.unlock();
    dispatcher_.stopAll();
}

void ViscaBridge::refreshCamera() {
    const bool moving = dispatcher_.moves().any();
    if (!camera_->refresh()) return;
    // The moves ran on the camera that was: their stops go there (the trace
    // shows them, whether it still answers or not).
    if (moving) {
        note("camera changed: its moves stopped");
        dispatcher_.stopAll();
    }
    const bool attached = camera_->state().attached;
    if (!attached) {
        lostWhileMoving_ = lostWhileMoving_ || moving;
        if (hadCamera_) notice("camera lost: commands are not executable until it is back");
    } else {
        if (!hadCamera_) notice("camera found again: serving it");
        // Found again after it was lost while moving: if it kept moving
        // through the replug, it stops now.
        if (lostWhileMoving_) {
            camera_->stopDrive(ownMoves_);
            camera_->zoomDrive(ownMoves_, 0);
            lostWhileMoving_ = false;
        }
    }
    hadCamera_ = attached;
}

void ViscaBridge::notice(const std::string& line) {
    if (options_.onNotice) options_.onNotice(line);
}

void ViscaBridge::note(const std::string& line) {
    if (options_.onCommand) options_.onCommand(line);
}

void ViscaBridge::runJob(Job& job) {
    if (job.gone) {
        dispatcher_.stopMovesOf(job.controller);
        dispatcher_.forget(job.controller);
        return;
    }
    if (job.ackFirst) job.reply(replyAck(kCommandSocket));
    if (job.fixed) {
        job.reply(*job.fixed);
        return;
    }
    const Bytes reply = dispatcher_.run(job.command, job.controller);
    {
        // Its place and what it may change are given back before its answer
        // leaves: a controller that has the answer may send at once. (It
        // still counts as waiting until then, so that its replies keep their
        // order.)
        std::lock_guard<std::mutex> lock(m_);
        uncount(job);
    }
    job.reply(reply);
    if (reply.size() == 4 && reply[2] == kErrNotExecutable && options_.onCommand) {
        std::string who;
        {
            std::lock_guard<std::mutex> lock(m_);
            if (auto it = controllers_.find(job.controller); it != controllers_.end()) who = it->second.name + ": ";
        }
        note(who + opName(job.command.op) + " not executable");
    }
}

}  // namespace quarvel::remote
