#include "remote/visca_bridge.h"

#include <pthread.h>

#include <algorithm>

namespace quarvel::remote {

namespace {

constexpr auto kForever = std::chrono::steady_clock::time_point::max();

// Replies to a message with the header carry its sequence number; raw
// replies go as they are.
std::function<void(const Bytes&)> replier(const std::shared_ptr<ReplyTarget>& t, std::optional<uint32_t> sequence) {
    if (sequence) {
        return [t, seq = *sequence](const Bytes& r) { t->send(HeaderSession::frameReply(seq, r)); };
    }
    return [t](const Bytes& r) { t->send(r); };
}

// A stop: a full queue never refuses it, or the lens would go on moving.
bool isStop(const ViscaCommand& c) {
    return (c.op == ViscaOp::PanTiltDrive && c.panDir == 0 && c.tiltDir == 0) || c.op == ViscaOp::ZoomStop;
}

// A command that leaves a move running until its stop.
bool startsMove(const ViscaCommand& c) {
    return (c.op == ViscaOp::PanTiltDrive && !isStop(c)) || c.op == ViscaOp::ZoomTele || c.op == ViscaOp::ZoomWide;
}

}  // namespace

ViscaBridge::ViscaBridge(std::shared_ptr<ViscaCamera> camera, std::shared_ptr<PresetStore> presets,
                         ViscaBridgeOptions options)
    : camera_(std::move(camera)),
      presets_(presets ? std::move(presets) : std::make_shared<MemoryPresetStore>()),
      options_(std::move(options)),
      dispatcher_(*camera_, *presets_, options_.channelWait) {}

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
    auto server = std::make_unique<ViscaServer>(handler);
    if (!server->open(addrs, error)) return false;
    {
        std::lock_guard<std::mutex> lock(m_);
        stop_ = false;
        running_ = true;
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

void ViscaBridge::flush(Deferred& d) {
    if (options_.onController)
        for (const auto& e : d.events) options_.onController(e);
    if (options_.onCommand)
        for (const auto& l : d.lines) options_.onCommand(l);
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
                if (r.message) handleMessage(id, c, *r.message, replier(reply, r.sequence), d);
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
            auto last = std::find_if(queue_.rbegin(), queue_.rend(), [id](const Job& j) { return j.controller == id; });
            Job j;
            j.controller = id;
            j.gone = true;
            queue_.insert(last.base(), std::move(j));
        }
    }
    cv_.notify_one();
    flush(d);
}

void ViscaBridge::onStreamRefused(const std::string& peer) {
    note(peer + ": refused, all " + std::to_string(ViscaServer::kMaxStreams) + " TCP connections are in use");
}

bool ViscaBridge::hasRoom(const Controller& c, Room room) const {
    switch (room) {
        case Room::Regular:
            return regularQueued_ < options_.queueCapacity && c.regular < options_.perControllerCapacity &&
                   queue_.size() < options_.queueLimit;
        case Room::Stop: return queue_.size() < options_.queueLimit && c.pending < options_.perControllerLimit;
        // Waiting refusals leave half of the hard bound to the stops.
        case Room::Refusal: return queue_.size() < options_.queueLimit / 2 && c.pending < options_.perControllerLimit;
    }
    return false;
}

void ViscaBridge::enqueue(Controller& c, Job job) {
    ++c.pending;
    if (job.regular) {
        ++c.regular;
        ++regularQueued_;
    }
    queue_.push_back(std::move(job));
}

void ViscaBridge::enqueueAnswer(uint64_t id, Controller& c, const Reply& reply, Bytes bytes, bool regular) {
    Job j;
    j.controller = id;
    j.reply = reply;
    j.fixed = std::move(bytes);
    j.regular = regular;
    enqueue(c, std::move(j));
}

void ViscaBridge::settle(const Job& job) {
    if (job.gone) return;
    if (job.regular) --regularQueued_;
    auto it = controllers_.find(job.controller);
    if (it == controllers_.end()) return;  // a stream that closed
    --it->second.pending;
    if (job.regular) --it->second.regular;
}

void ViscaBridge::dropJobs(uint64_t id) {
    for (auto it = queue_.begin(); it != queue_.end();) {
        if (it->gone || it->controller != id) {
            ++it;
            continue;
        }
        settle(*it);
        it = queue_.erase(it);
    }
}

size_t ViscaBridge::cancelCommands(uint64_t id) {
    size_t n = 0;
    for (auto& j : queue_) {
        // A queued stop is kept: cancelling it would leave the lens moving.
        if (j.controller != id || j.gone || j.fixed || isInquiry(j.command.op) || isStop(j.command)) continue;
        j.fixed = replyError(kCommandSocket, kErrCancelled);
        ++n;
    }
    return n;
}

void ViscaBridge::answer(uint64_t id, Controller& c, Bytes bytes, const Reply& reply) {
    // An inquiry's reply carries no socket: a controller that sends several
    // at once tells the replies apart only by their order. So an answer
    // that needs no camera waits behind the controller's camera requests.
    if (c.pending == 0) {
        reply(bytes);
        return;
    }
    if (!hasRoom(c, Room::Regular)) {
        refuse(id, c, reply);
        return;
    }
    enqueueAnswer(id, c, reply, std::move(bytes), true);
}

void ViscaBridge::refuse(uint64_t id, Controller& c, const Reply& reply) {
    // Past the hard bounds the refusal goes at once, ahead of its turn: a
    // flood gets no more memory than that.
    if (c.pending == 0 || !hasRoom(c, Room::Refusal)) {
        reply(replyError(0, kErrBufferFull));
        return;
    }
    enqueueAnswer(id, c, reply, replyError(0, kErrBufferFull), false);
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
    const ViscaCommand& cmd = *dec.command;
    if (options_.onCommand) d.lines.push_back(c.name + ": " + opName(cmd.op) + " (" + hex + ")");
    switch (cmd.op) {
        case ViscaOp::IfClear:
            // Clears the interface: the controller's queued work is dropped
            // unanswered; the answer follows a request the camera is in.
            dropJobs(id);
            answer(id, c, cmd.broadcast ? replyBroadcastIfClear() : replyInquiry({}), reply);
            return;
        case ViscaOp::AddressSet: answer(id, c, replyAddressSet(), reply); return;
        case ViscaOp::Cancel: {
            // Every command runs in socket 1. Cancel discards the queued
            // commands, each answered as cancelled in its turn; inquiries
            // and fixed answers are still answered. With none to discard,
            // the cancel itself is answered.
            const auto socket = static_cast<uint8_t>(cmd.value);
            if (socket != 1 && socket != 2) answer(id, c, replyError(socket, kErrNoSocket), reply);
            else if (cancelCommands(id) == 0) answer(id, c, replyError(socket, kErrCancelled), reply);
            return;
        }
        default: break;
    }
    if (!needsCamera(cmd.op)) {
        answer(id, c, dispatcher_.run(cmd, id), reply);  // fixed answers, no camera request
        return;
    }
    const bool stop = isStop(cmd);
    if (!hasRoom(c, stop ? Room::Stop : Room::Regular)) {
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
    enqueue(c, std::move(j));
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
    for (auto it = udpKeys_.begin(); it != udpKeys_.end();) {
        const uint64_t id = it->second;
        Controller& c = controllers_[id];
        const bool steering = moves.steers(id);
        const TimePoint due = c.lastSeen + options_.controllerIdle;
        if (!steering && t >= due && c.pending == 0) {
            d.events.push_back({c.name, false});
            controllers_.erase(id);
            it = udpKeys_.erase(it);
            continue;
        }
        if (!steering) next = std::min(next, due);
        ++it;
    }
    return next;
}

void ViscaBridge::workerLoop() {
    pthread_setname_np(pthread_self(), "VISCA-bridge");
    std::unique_lock<std::mutex> lock(m_);
    bool busy = false;  // the last pass ran a camera request
    while (!stop_) {
        TimedOut toStop;
        Deferred d;
        const TimePoint t = now();
        const TimePoint next = expire(t, toStop, d);
        std::optional<Job> job;
        if (toStop.any()) {
            // Timed-out moves first.
        } else if (!queue_.empty()) {
            // Counted until it ran: what its controller sends meanwhile
            // is answered after it.
            job = std::move(queue_.front());
            queue_.pop_front();
        } else if (d.events.empty()) {
            busy = false;
            // Idle: sleep until a packet, a stop, a wake() or the next deadline.
            auto due = [this] { return stop_ || !queue_.empty() || woken_; };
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
        if (busy && options_.requestGap.count() > 0) std::this_thread::sleep_for(options_.requestGap);
        if (toStop.panTilt) {
            note("pan-tilt move timed out: stopped");
            dispatcher_.stopPanTilt();
        }
        if (toStop.zoom) {
            note("zoom move timed out: stopped");
            dispatcher_.stopZoom();
        }
        if (job) runJob(*job);
        busy = toStop.any() || (job && !job->fixed);
        lock.lock();
        if (job) settle(*job);
    }
    lock.unlock();
    dispatcher_.stopAll();
}

void ViscaBridge::note(const std::string& line) {
    if (options_.onCommand) options_.onCommand(line);
}

void ViscaBridge::runJob(const Job& job) {
    if (job.gone) {
        dispatcher_.stopMovesOf(job.controller);
        return;
    }
    if (job.ackFirst) job.reply(replyAck(kCommandSocket));
    if (job.fixed) {
        job.reply(*job.fixed);
        return;
    }
    const Bytes reply = dispatcher_.run(job.command, job.controller);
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
