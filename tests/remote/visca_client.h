// A small VISCA over IP controller of the tests' own, written from the
// protocol and not from the bridge's code: Sony's header on UDP, raw VISCA on
// UDP, raw VISCA over TCP. Loopback only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace quarvel::testing {

using Bytes = std::vector<uint8_t>;

// "81 01 06 01 18 14 03 01 FF" -> bytes.
inline Bytes hex(const std::string& text) {
    Bytes out;
    std::istringstream in(text);
    std::string b;
    while (in >> b) out.push_back(static_cast<uint8_t>(std::stoul(b, nullptr, 16)));
    return out;
}

inline std::string text(const Bytes& b) {
    std::string out;
    char h[4];
    for (size_t i = 0; i < b.size(); ++i) {
        snprintf(h, sizeof h, i ? " %02X" : "%02X", b[i]);
        out += h;
    }
    return out;
}

// The port of "udp 127.0.0.1:40000".
inline uint16_t portOf(const std::string& address) {
    return static_cast<uint16_t>(std::stoul(address.substr(address.rfind(':') + 1)));
}

class ViscaClient {
public:
    enum Mode { Header, RawUdp, Tcp };

    // `from`: the loopback address to send from (127.0.0.1 unless given).
    ViscaClient(Mode mode, uint16_t port, const char* from = nullptr) : mode_(mode) {
        fd_ = ::socket(AF_INET, mode == Tcp ? SOCK_STREAM : SOCK_DGRAM, 0);
        if (from) {
            sockaddr_in self{};
            self.sin_family = AF_INET;
            inet_pton(AF_INET, from, &self.sin_addr);
            (void)::bind(fd_, reinterpret_cast<sockaddr*>(&self), sizeof self);
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~ViscaClient() { close(); }
    ViscaClient(const ViscaClient&) = delete;
    ViscaClient& operator=(const ViscaClient&) = delete;

    bool connected() const { return connected_; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    // No more from us (TCP): the camera's side still sends.
    void shutdownWrite() { ::shutdown(fd_, SHUT_WR); }
    // The stream ended from the camera's side (TCP).
    bool atEnd() const { return atEnd_; }
    // Our own port, as the camera's side sees it.
    uint16_t localPort() const {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        return ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0 ? ntohs(a.sin_port) : 0;
    }

    // The datagram exactly as given (no header added).
    void sendRaw(const Bytes& b) { (void)::send(fd_, b.data(), b.size(), MSG_NOSIGNAL); }

    // A message in the client's framing: with the header, the payload type
    // follows the message (81 09 inquiry, else command) and the sequence
    // number counts up.
    void send(const Bytes& message) {
        if (mode_ != Header) return sendRaw(message);
        const uint16_t type = message.size() > 1 && message[1] == 0x09 ? 0x0110 : 0x0100;
        sendRaw(framed(type, ++sequence_, message));
    }

    static Bytes framed(uint16_t type, uint32_t seq, const Bytes& payload) {
        Bytes d;
        d.reserve(8 + payload.size());
        for (uint8_t b : {uint8_t(type >> 8), uint8_t(type), uint8_t(payload.size() >> 8), uint8_t(payload.size()),
                          uint8_t(seq >> 24), uint8_t(seq >> 16), uint8_t(seq >> 8), uint8_t(seq)})
            d.push_back(b);
        for (uint8_t b : payload) d.push_back(b);
        return d;
    }

    // The next datagram (header framing: as received, header included) or,
    // on TCP, the next message up to its FF.
    std::optional<Bytes> receiveRaw(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (mode_ == Tcp) {
                for (size_t i = 0; i < stream_.size(); ++i) {
                    if (stream_[i] == 0xFF) {
                        Bytes m(stream_.begin(), stream_.begin() + long(i) + 1);
                        stream_.erase(stream_.begin(), stream_.begin() + long(i) + 1);
                        return m;
                    }
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, int(left.count())) <= 0) return std::nullopt;
            uint8_t buf[2048];
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n == 0 && mode_ == Tcp) atEnd_ = true;
            if (n <= 0) return std::nullopt;
            if (mode_ != Tcp) return Bytes(buf, buf + n);
            stream_.insert(stream_.end(), buf, buf + n);
        }
    }

    // The next reply message, its header checked and taken off: a reply to
    // our last sequence number, type 01 11.
    std::optional<Bytes> receive(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) {
        auto d = receiveRaw(timeout);
        if (!d || mode_ != Header) return d;
        if (d->size() < 8) return Bytes{};
        lastType_ = uint16_t((*d)[0] << 8 | (*d)[1]);
        lastSequence_ = uint32_t((*d)[4]) << 24 | uint32_t((*d)[5]) << 16 | uint32_t((*d)[6]) << 8 | (*d)[7];
        const size_t len = size_t((*d)[2] << 8 | (*d)[3]);
        if (len != d->size() - 8) return Bytes{};
        return Bytes(d->begin() + 8, d->end());
    }

    // Sends a message and collects its replies until the last one: the
    // completion, an inquiry's answer or an error (an ACK is followed by
    // more).
    std::vector<std::string> exchange(const std::string& message,
                                      std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) {
        send(hex(message));
        std::vector<std::string> out;
        while (auto r = receive(timeout)) {
            out.push_back(text(*r));
            if (r->size() < 2 || (*r)[0] != 0x90 || ((*r)[1] & 0xF0) != 0x40) break;
        }
        return out;
    }

    uint32_t sequence() const { return sequence_; }
    uint32_t lastSequence() const { return lastSequence_; }
    uint16_t lastType() const { return lastType_; }

private:
    Mode mode_;
    int fd_ = -1;
    bool connected_ = false;
    uint32_t sequence_ = 0;
    uint32_t lastSequence_ = 0;
    uint16_t lastType_ = 0;
    bool atEnd_ = false;
    Bytes stream_;
};

}  // namespace quarvel::testing
