/*
 * Parses allow list entries, matches peers against them and recognises loopback hosts. Text and
 * socket addresses are brought to one form, a family flag and 16 bytes with IPv4 in the first 4,
 * so that a match compares leading bits within one family. IPv4-mapped IPv6 addresses become IPv4
 * both in entries and in peers; if one side kept them as IPv6, they would miss each other. Nothing
 * here locks the list, so entries must not be added while another thread checks a peer.
 */
#include "remote/address_allow_list.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace quarvel::remote {

namespace {

// The address of a numeric host: IPv4 in the first 4 bytes, or IPv6. An
// IPv4-mapped IPv6 address counts as its IPv4 address.
bool numericAddress(const std::string& host, bool& v6, std::array<uint8_t, 16>& out) {
    out.fill(0);
    in_addr a4{};
    if (inet_pton(AF_INET, host.c_str(), &a4) == 1) {
        v6 = false;
        std::memcpy(out.data(), &a4, 4);
        return true;
    }
    in6_addr a6{};
    if (inet_pton(AF_INET6, host.c_str(), &a6) != 1) return false;
    if (IN6_IS_ADDR_V4MAPPED(&a6)) {
        v6 = false;
        std::memcpy(out.data(), a6.s6_addr + 12, 4);
        return true;
    }
    v6 = true;
    std::memcpy(out.data(), a6.s6_addr, 16);
    return true;
}

}  // namespace

bool AllowedNetwork::contains(bool peerV6, const uint8_t* peer) const {
    if (peerV6 != v6) return false;
    const int whole = prefix / 8, rest = prefix % 8;
    if (std::memcmp(address.data(), peer, static_cast<size_t>(whole)) != 0) return false;
    // This return also keeps the index below in range: with /128, whole is 16, one past the last
    // byte.
    if (rest == 0) return true;
    const auto mask = static_cast<uint8_t>(0xFF << (8 - rest));
    return (address[static_cast<size_t>(whole)] & mask) == (peer[whole] & mask);
}

std::string AllowedNetwork::text() const {
    char host[INET6_ADDRSTRLEN] = "";
    inet_ntop(v6 ? AF_INET6 : AF_INET, address.data(), host, sizeof host);
    const int whole = v6 ? 128 : 32;
    return prefix == whole ? std::string(host) : std::string(host) + "/" + std::to_string(prefix);
}

std::optional<AllowedNetwork> parseAllowedNetwork(const std::string& text, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<AllowedNetwork> {
        if (error) *error = "\"" + text + "\" " + why;
        return std::nullopt;
    };
    const size_t slash = text.find('/');
    std::string host = text.substr(0, slash);
    // [v6] is how addresses are written with ports; it is taken here too.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    AllowedNetwork n;
    if (host.empty() || !numericAddress(host, n.v6, n.address))
        return fail("is no IPv4 or IPv6 address (write ADDR or ADDR/PREFIX, e.g. 192.168.1.0/24).");
    const int bits = n.v6 ? 128 : 32;
    n.prefix = bits;
    if (slash != std::string::npos) {
        const std::string p = text.substr(slash + 1);
        // The length and the digits are checked before std::stoi, which would throw on empty or
        // too large text.
        if (p.empty() || p.size() > 3 || p.find_first_not_of("0123456789") != std::string::npos || std::stoi(p) > bits)
            return fail("has no prefix length from 0 to " + std::to_string(bits) + " after its /.");
        n.prefix = std::stoi(p);
    }
    // The host bits beyond the prefix do not count (10.1.2.3/8 is 10.0.0.0/8).
    for (int i = 0; i < 16; ++i) {
        // The bits of byte i within the prefix: for /20, bytes 0 and 1 keep 8, byte 2 keeps 20 -
        // 16 = 4, and from byte 3 on the negative result is clamped to 0.
        const int keep = std::max(0, std::min(8, n.prefix - 8 * i));
        n.address[static_cast<size_t>(i)] &= static_cast<uint8_t>(keep == 0 ? 0 : 0xFF << (8 - keep));
    }
    return n;
}

bool AddressAllowList::add(const std::string& text, std::string* error) {
    auto n = parseAllowedNetwork(text, error);
    if (!n) return false;
    entries_.push_back(*n);
    return true;
}

bool AddressAllowList::allows(const sockaddr* peer) const {
    // Comes before the null check: with an empty list even a null peer is allowed.
    if (entries_.empty()) return true;
    if (!peer) return false;
    uint8_t address[16] = {};
    bool v6 = false;
    if (peer->sa_family == AF_INET) {
        std::memcpy(address, &reinterpret_cast<const sockaddr_in*>(peer)->sin_addr, 4);
    } else if (peer->sa_family == AF_INET6) {
        const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(peer)->sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&a)) {
            std::memcpy(address, a.s6_addr + 12, 4);
        } else {
            v6 = true;
            std::memcpy(address, a.s6_addr, 16);
        }
    } else {
        return false;
    }
    for (const auto& e : entries_)
        if (e.contains(v6, address)) return true;
    return false;
}

bool AddressAllowList::allows(const std::string& numericHost) const {
    if (entries_.empty()) return true;
    bool v6 = false;
    std::array<uint8_t, 16> a{};
    if (!numericAddress(numericHost, v6, a)) return false;
    for (const auto& e : entries_)
        if (e.contains(v6, a.data())) return true;
    return false;
}

std::string hostPort(const std::string& host, int port) {
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

bool isLoopbackHost(const std::string& host) {
    if (host == "localhost") return true;
    bool v6 = false;
    std::array<uint8_t, 16> a{};
    if (!numericAddress(host, v6, a)) return false;
    if (!v6) return a[0] == 127;
    static constexpr std::array<uint8_t, 16> kLoopback6{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return a == kLoopback6;
}

}  // namespace quarvel::remote
