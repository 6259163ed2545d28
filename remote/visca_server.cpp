/*
 * One thread sleeps in poll() on a wake descriptor, the listening sockets and the open TCP
 * streams, checks each new peer against the allow list and hands the bytes it reads to the
 * handler. With a datagram or a new stream the handler gets a reply target that shares ownership
 * of the socket, so an answer can be sent later and from another thread. open() must come before
 * start(), because the thread reads the listeners without a lock. stop() wakes and joins that
 * thread before it touches the streams, so they never need a lock either.
 */
#include "remote/visca_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <tuple>

#include "diagnostics/thread_name.h"

namespace quarvel::remote {

// A socket closed when its last user lets go: a reply sent from the bridge's
// worker never reaches a descriptor number that was closed and reused.
struct ViscaServer::Socket {
    explicit Socket(int f) : fd(f) {}
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
    // A copy would close the same descriptor twice.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd;
};

namespace {

std::string peerText(const sockaddr_storage& ss, const char* proto) {
    char host[INET6_ADDRSTRLEN] = "?";
    uint16_t port = 0;
    if (ss.ss_family == AF_INET) {
        const auto* a = reinterpret_cast<const sockaddr_in*>(&ss);
        inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
        port = ntohs(a->sin_port);
        return std::string(proto) + " " + host + ":" + std::to_string(port);
    }
    if (ss.ss_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&ss);
        inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
        port = ntohs(a->sin6_port);
    }
    return std::string(proto) + " [" + host + "]:" + std::to_string(port);
}

// The address alone: "10.1.2.3", "fd00::5".
std::string hostText(const sockaddr_storage& ss) {
    char host[INET6_ADDRSTRLEN] = "?";
    if (ss.ss_family == AF_INET) inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&ss)->sin_addr, host, sizeof host);
    if (ss.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&ss)->sin6_addr, host, sizeof host);
    return host;
}

// Listening sockets need this because acceptStreams() accepts until the queue is empty; a blocking
// accept would then hold up the whole thread.
bool setNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Replies leave through the listener's own socket, so the controller sees them come from the port
// it sent to. Nothing changes after construction and each sendto() is one whole datagram, so there
// is no lock.
class DatagramTarget : public ReplyTarget {
public:
    DatagramTarget(std::shared_ptr<ViscaServer::Socket> s, const sockaddr_storage& to, socklen_t len)
        : socket_(std::move(s)), to_(to), len_(len) {}
    void send(const Bytes& d) override {
        ::sendto(socket_->fd, d.data(), d.size(), MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to_),
                 len_);
    }

private:
    std::shared_ptr<ViscaServer::Socket> socket_;
    sockaddr_storage to_;
    socklen_t len_;
};

// The lock keeps replies of different threads from interleaving in the byte stream.
class StreamTarget : public ReplyTarget {
public:
    explicit StreamTarget(std::shared_ptr<ViscaServer::Socket> s) : socket_(std::move(s)) {}
    void send(const Bytes& d) override {
        std::lock_guard<std::mutex> lock(m_);
        if (broken_) return;
        // TCP may accept only part of a message, say 2 of 3 bytes. The shutdown that follows also
        // ends the stream for the I/O thread, whose recv() comes to 0 and removes it; the
        // descriptor stays open until its last holder lets go.
        ssize_t n = ::send(socket_->fd, d.data(), d.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n != static_cast<ssize_t>(d.size())) {
            // A controller that does not read its replies: rather than a
            // stream cut in the middle of a message, no stream.
            broken_ = true;
            ::shutdown(socket_->fd, SHUT_RDWR);
        }
    }

private:
    std::mutex m_;
    bool broken_ = false;
    std::shared_ptr<ViscaServer::Socket> socket_;
};

// Asks the system which port the socket really has, which matters when port 0 was requested. Gives
// 0 on failure.
uint16_t boundPort(int fd) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return 0;
    if (ss.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    if (ss.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
    return 0;
}

}  // namespace

// Splits off the port and checks it, but leaves the host text to getaddrinfo() in open().
// "[::1]:5678" has its bracket at index 4, so the host is the 3 characters from 1 and the port
// starts at 6.
std::optional<ListenAddress> parseListenAddress(Transport t, const std::string& text, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<ListenAddress> {
        if (error) *error = why;
        return std::nullopt;
    };
    ListenAddress a;
    a.transport = t;
    // Without a colon the whole text is the port, and the default host stands.
    std::string host = kDefaultHost, port = text;
    if (!text.empty() && text.front() == '[') {
        auto close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return fail("\"" + text + "\" is no address: write [IPv6]:PORT.");
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else if (auto colon = text.rfind(':'); colon != std::string::npos) {
        // With several colons and no brackets, "fd00::5:80" could end in a port or in a part of
        // the address.
        if (text.find(':') != colon) return fail("\"" + text + "\" is no address: write an IPv6 address as [ADDR]:PORT.");
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    if (host.empty()) return fail("\"" + text + "\" has no address before its port.");
    // The order matters: std::stoul throws on empty, non-numeric or huge text, so it runs only on
    // 1 to 5 digits. 99999 gets that far and fails the range test.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(port) > 65535)
        return fail("\"" + text + "\" has no port from 0 to 65535.");
    a.host = host;
    a.port = static_cast<uint16_t>(std::stoul(port));
    return a;
}

std::string describe(const ListenAddress& a) {
    return std::string(a.transport == Transport::Udp ? "udp " : "tcp ") + hostPort(a.host, a.port);
}

// 65536 bytes hold the largest UDP payload, so recvfrom() never cuts a datagram short.
ViscaServer::ViscaServer(ServerHandler& handler, AddressAllowList allow)
    : handler_(handler), allow_(std::move(allow)), buffer_(65536) {}

// The handler must outlive the server, since stop() may still report streams closed to it.
ViscaServer::~ViscaServer() { stop(); }

// Sockets gather in a local list and replace the members only once all are bound. An early return
// destroys the list, which closes those already opened.
bool ViscaServer::open(const std::vector<ListenAddress>& addresses, std::string* error) {
    std::vector<Listener> bound;
    for (const auto& a : addresses) {
        auto fail = [&](const std::string& why) {
            if (error) *error = "Cannot listen on " + describe(a) + ": " + why + ".";
            return false;
        };
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = a.transport == Transport::Udp ? SOCK_DGRAM : SOCK_STREAM;
        // Numbers only: an address to listen on never waits for a name server.
        hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV | AI_NUMERICHOST;
        addrinfo* res = nullptr;
        const std::string port = std::to_string(a.port);
        // AI_NUMERICHOST refuses names, so localhost is turned into its number here.
        const std::string host = a.host == "localhost" ? kDefaultHost : a.host;
        if (int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &res); rc != 0) return fail(gai_strerror(rc));
        std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> guard(res, freeaddrinfo);
        int fd = ::socket(res->ai_family, res->ai_socktype | SOCK_CLOEXEC, res->ai_protocol);
        if (fd < 0) return fail(strerror(errno));
        auto sock = std::make_shared<Socket>(fd);
        int one = 1;
        // Lets a restarted bridge bind while old connections linger in TIME_WAIT. UDP has no such
        // state, and there the option could let two sockets share a port.
        if (a.transport == Transport::Tcp) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, res->ai_addr, res->ai_addrlen) != 0) return fail(strerror(errno));
        if (a.transport == Transport::Tcp && ::listen(fd, 8) != 0) return fail(strerror(errno));
        if (!setNonBlocking(fd)) return fail(strerror(errno));
        Listener l{a, sock};
        l.address.port = boundPort(fd);
        bound.push_back(std::move(l));
    }
    listeners_ = std::move(bound);
    return true;
}

std::vector<std::string> ViscaServer::boundAddresses() const {
    std::vector<std::string> out;
    for (const auto& l : listeners_) out.push_back(describe(l.address));
    return out;
}

void ViscaServer::start() {
    if (thread_.joinable()) return;
    // The descriptor and the flag must be ready before the thread exists, as run() reads both at
    // once.
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
}

// Must be called from a thread other than the I/O thread, which cannot join itself. The wake
// descriptor is closed only after the join, because poll() uses it until then. A second call finds
// nothing left to do.
void ViscaServer::stop() {
    if (thread_.joinable()) {
        stopping_ = true;
        uint64_t one = 1;
        if (::write(wakeFd_, &one, sizeof one) < 0) {
            // The eventfd cannot be full with one write: nothing to do.
        }
        thread_.join();
    }
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
        wakeFd_ = -1;
    }
    closeAll();
}

// Shutting down explicitly ends the connection for the peer even while a reply target still holds
// the socket.
void ViscaServer::closeAll() {
    for (auto& [id, s] : streams_) {
        ::shutdown(s.socket->fd, SHUT_RDWR);
        handler_.onStreamClosed(id);
    }
    streams_.clear();
    listeners_.clear();
}

void ViscaServer::run() {
    nameThisThread("VISCA-sockets");
    // Layout: the wake descriptor at 0, then the listeners, then the streams in the order of
    // streamIds. With 2 listeners, base is 3 and fds[3] belongs to streamIds[0].
    std::vector<pollfd> fds;
    std::vector<uint64_t> streamIds;
    while (!stopping_) {
        fds.clear();
        streamIds.clear();
        fds.push_back({wakeFd_, POLLIN, 0});
        for (const auto& l : listeners_) fds.push_back({l.socket->fd, POLLIN, 0});
        for (const auto& [id, s] : streams_) {
            fds.push_back({s.socket->fd, POLLIN, 0});
            streamIds.push_back(id);
        }
        // Nothing to do costs nothing: poll sleeps until a packet or stop().
        int n = ::poll(fds.data(), fds.size(), -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) break;
        for (size_t i = 0; i < listeners_.size(); ++i) {
            // Errors and hang-ups set revents too; the read or accept that follows finds out which
            // it was.
            if (!fds[1 + i].revents) continue;
            if (listeners_[i].address.transport == Transport::Udp) readDatagrams(listeners_[i]);
            else acceptStreams(listeners_[i]);
        }
        const size_t base = 1 + listeners_.size();
        for (size_t i = 0; i < streamIds.size(); ++i) {
            if (!fds[base + i].revents) continue;
            // Looked up again by id, because acceptStreams() may just have evicted this stream.
            // Streams accepted in this round wait for the next poll().
            auto it = streams_.find(streamIds[i]);
            if (it == streams_.end()) continue;
            if (!readStream(it->first, it->second)) {
                // The id is copied first, as erase() invalidates the iterator.
                const uint64_t id = it->first;
                streams_.erase(it);
                handler_.onStreamClosed(id);
            }
        }
    }
}

void ViscaServer::readDatagrams(const Listener& l) {
    // A bounded batch per wake, so that one flooded port cannot keep the
    // others waiting.
    for (int i = 0; i < 64; ++i) {
        sockaddr_storage from{};
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(l.socket->fd, buffer_.data(), buffer_.size(), MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&from), &len);
        // Usually the queue is empty. Whatever a full batch leaves behind makes the next poll()
        // return at once.
        if (n < 0) return;
        if (!allow_.allows(from)) {
            handler_.onPeerRefused(peerText(from, "udp"), hostText(from));
            continue;
        }
        auto reply = std::make_shared<DatagramTarget>(l.socket, from, len);
        // The buffer is reused by the next read, so its bytes hold only during the call.
        handler_.onDatagram(peerText(from, "udp"), l.address.port, reply, buffer_.data(), static_cast<size_t>(n));
    }
}

void ViscaServer::acceptStreams(const Listener& l) {
    for (;;) {
        sockaddr_storage from{};
        socklen_t len = sizeof from;
        int fd = ::accept4(l.socket->fd, reinterpret_cast<sockaddr*>(&from), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        auto sock = std::make_shared<Socket>(fd);
        const std::string peer = peerText(from, "tcp");
        if (!allow_.allows(from)) {
            handler_.onPeerRefused(peer, hostText(from));
            continue;  // closed as sock goes
        }
        // Evicting before inserting keeps the map at kMaxStreams or below.
        if (streams_.size() >= kMaxStreams) {
            // The place of the one that has been silent longest.
            auto idle = std::min_element(streams_.begin(), streams_.end(), [](const auto& a, const auto& b) {
                return a.second.activity < b.second.activity;
            });
            const std::string closed = idle->second.peer;
            ::shutdown(idle->second.socket->fd, SHUT_RDWR);
            const uint64_t gone = idle->first;
            streams_.erase(idle);
            handler_.onStreamClosed(gone);
            handler_.onStreamEvicted(closed, peer);
        }
        // A silent peer that has vanished is dropped after about 30 + 3 * 10 = 60 seconds.
        for (auto [level, name, value] : {std::tuple{SOL_SOCKET, SO_KEEPALIVE, 1},
                                          {IPPROTO_TCP, TCP_KEEPIDLE, kKeepIdle},
                                          {IPPROTO_TCP, TCP_KEEPINTVL, kKeepInterval},
                                          {IPPROTO_TCP, TCP_KEEPCNT, kKeepCount}})
            setsockopt(fd, level, name, &value, sizeof value);
        // Ids count up and are not reused, so a late use of an old id cannot reach a newer stream.
        // Connecting counts as activity, which keeps a newcomer from being the next one evicted.
        const uint64_t id = nextStream_++;
        Stream s{sock, std::make_shared<StreamTarget>(sock), peer, ++activity_};
        streams_.emplace(id, s);
        handler_.onStreamOpened(id, peer, s.reply);
    }
}

// At most 16 reads of 4096 bytes, 64 KiB, per wake, so that one busy controller cannot starve the
// rest.
bool ViscaServer::readStream(uint64_t id, Stream& s) {
    for (int i = 0; i < 16; ++i) {
        ssize_t n = ::recv(s.socket->fd, buffer_.data(), 4096, MSG_DONTWAIT);
        if (n == 0) return false;
        // These three mean no data for now; another error, such as a reset, ends the stream.
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        s.activity = ++activity_;
        handler_.onStreamData(id, buffer_.data(), static_cast<size_t>(n));
    }
    return true;
}

}  // namespace quarvel::remote
