// The bridge's sockets on the POSIX socket API: UDP ports (datagrams with
// Sony's header or raw VISCA) and a TCP port (raw VISCA, one stream per
// controller). One thread waits in poll() on all of them and hands what
// arrives to a handler; replies may be sent from any thread and never block.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "remote/address_allow_list.h"
#include "remote/visca_protocol.h"

namespace quarvel::remote {

enum class Transport { Udp, Tcp };

struct ListenAddress {
    Transport transport = Transport::Udp;
    std::string host;  // numeric IPv4 or IPv6, or localhost
    uint16_t port = 0;
};

inline constexpr uint16_t kDefaultUdpPort = 52381;
inline constexpr uint16_t kDefaultTcpPort = 5678;
inline constexpr const char* kDefaultHost = "127.0.0.1";

// "ADDR:PORT", "[IPv6]:PORT" or a port alone (on 127.0.0.1). None, with a
// sentence in *error, for anything else.
std::optional<ListenAddress> parseListenAddress(Transport t, const std::string& text, std::string* error);
// "udp 127.0.0.1:52381".
std::string describe(const ListenAddress& a);

// Where the replies to one controller go. Thread-safe; a reply that cannot
// leave at once (a full socket buffer) is dropped, never waited for.
class ReplyTarget {
public:
    virtual ~ReplyTarget() = default;
    virtual void send(const Bytes& datagram) = 0;
};

class ServerHandler {
public:
    virtual ~ServerHandler() = default;
    // A datagram from `peer` ("udp 127.0.0.1:40000") on the UDP port `local`.
    virtual void onDatagram(const std::string& peer, uint16_t local, const std::shared_ptr<ReplyTarget>& reply,
                            const uint8_t* p, size_t n) = 0;
    virtual void onStreamOpened(uint64_t stream, const std::string& peer,
                                const std::shared_ptr<ReplyTarget>& reply) = 0;
    virtual void onStreamData(uint64_t stream, const uint8_t* p, size_t n) = 0;
    virtual void onStreamClosed(uint64_t stream) = 0;
    // Every TCP place was taken: the stream idle longest (`closed`) was
    // closed for `newcomer` (and reported closed first).
    virtual void onStreamEvicted(const std::string& closed, const std::string& newcomer) = 0;
    // A packet or connection from a host the allow list leaves out: nothing
    // was answered. `host` is its address alone.
    virtual void onPeerRefused(const std::string& peer, const std::string& host) = 0;
};

class ViscaServer {
public:
    // At most this many TCP controllers at once; with every place taken, a
    // new one takes the place of the one that has sent nothing for longest,
    // so that idle connections never lock controllers out. A peer that is
    // gone without a word (unplugged, powered off) gives its place back once
    // the keepalive probes go unanswered: after kKeepIdle seconds of
    // silence, kKeepCount probes kKeepInterval apart. A controller that is
    // there answers them, however long it stays silent.
    static constexpr size_t kMaxStreams = 16;
    static constexpr int kKeepIdle = 30;
    static constexpr int kKeepInterval = 10;
    static constexpr int kKeepCount = 3;

    // Answers only the hosts `allow` lets in (every host when it is empty).
    explicit ViscaServer(ServerHandler& handler, AddressAllowList allow = {});
    ~ViscaServer();
    ViscaServer(const ViscaServer&) = delete;
    ViscaServer& operator=(const ViscaServer&) = delete;

    // Binds every address; on failure nothing stays bound and *error says
    // which address failed and why.
    bool open(const std::vector<ListenAddress>& addresses, std::string* error);
    // The I/O thread; stop() ends it, closes the streams (each reported
    // closed) and the ports.
    void start();
    void stop();

    // The bound addresses, with the ports the system chose for port 0.
    std::vector<std::string> boundAddresses() const;

    struct Socket;

private:
    struct Listener {
        ListenAddress address;
        std::shared_ptr<Socket> socket;
    };
    struct Stream {
        std::shared_ptr<Socket> socket;
        std::shared_ptr<ReplyTarget> reply;
        std::string peer;
        uint64_t activity = 0;  // when it last sent, in the order of arrivals
    };
    void run();
    void readDatagrams(const Listener& l);
    void acceptStreams(const Listener& l);
    // False when the stream ended.
    bool readStream(uint64_t id, Stream& s);
    void closeAll();

    ServerHandler& handler_;
    std::vector<Listener> listeners_;
    std::map<uint64_t, Stream> streams_;  // I/O thread only once started
    uint64_t nextStream_ = 1;
    uint64_t activity_ = 0;
    AddressAllowList allow_;
    int wakeFd_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::vector<uint8_t> buffer_;
};

}  // namespace quarvel::remote
