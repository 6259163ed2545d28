// Which hosts a server on this machine answers: a list of addresses and
// networks, "ADDR" or "ADDR/PREFIX", IPv4 or IPv6 (the VISCA bridge's and
// the RTSP server's --allow). An empty list allows every host. An IPv4 peer
// that reaches an IPv6 socket as ::ffff:a.b.c.d is matched as a.b.c.d.
// Plain C++ on the socket API: no Qt.
#pragma once

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarvel::remote {

// One entry: an address and the number of its leading bits that count.
struct AllowedNetwork {
    bool v6 = false;
    std::array<uint8_t, 16> address{};  // IPv4 in the first 4 bytes
    int prefix = 0;                     // 0..32 for IPv4, 0..128 for IPv6
    bool contains(bool v6, const uint8_t* address) const;
    // "192.168.1.0/24", "fd00::/8", "10.0.0.7" (a whole address: no prefix).
    std::string text() const;
};

// "ADDR[/PREFIX]" in numbers (no names: an allow list never waits for a
// name server). None, with a sentence in *error, for anything else.
std::optional<AllowedNetwork> parseAllowedNetwork(const std::string& text, std::string* error);

class AddressAllowList {
public:
    // Adds one entry; false with a sentence in *error when it is none.
    bool add(const std::string& text, std::string* error);
    bool empty() const { return entries_.empty(); }
    const std::vector<AllowedNetwork>& entries() const { return entries_; }

    // Whether the peer is answered. An address family other than IPv4 and
    // IPv6 never is, unless the list is empty.
    bool allows(const sockaddr* peer) const;
    bool allows(const sockaddr_storage& peer) const { return allows(reinterpret_cast<const sockaddr*>(&peer)); }
    // The same for a numeric host ("10.1.2.3", "::1").
    bool allows(const std::string& numericHost) const;

private:
    std::vector<AllowedNetwork> entries_;
};

// Whether a host to listen on keeps the server to this machine: 127.0.0.0/8,
// ::1 and "localhost". Anything else (0.0.0.0, ::, a network's address)
// lets other hosts reach it.
bool isLoopbackHost(const std::string& host);

// "HOST:PORT" as an address is typed, an IPv6 host in brackets ("[::1]:8554").
std::string hostPort(const std::string& host, int port);

}  // namespace quarvel::remote
