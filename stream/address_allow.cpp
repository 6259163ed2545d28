/*
 * Turns allow entries into address bytes with a prefix length and tests peers against them.
 * Entries and peers go through the same parser, which folds IPv4-mapped IPv6 into plain IPv4, so
 * both sides compare in one form. The first matching entry admits a peer; once the list has
 * entries, a peer that does not parse is refused.
 */
#include "stream/address_allow.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace quarvel::stream {

namespace {

// "::ffff:a.b.c.d" as the IPv4 address it carries.
void unmapV4(bool& v6, std::array<uint8_t, 16>& bytes) {
    static const uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (!v6 || std::memcmp(bytes.data(), kMapped, 12) != 0) return;
    std::array<uint8_t, 16> v4{};
    std::copy(bytes.begin() + 12, bytes.end(), v4.begin());
    bytes = v4;
    v6 = false;
}

}  // namespace

bool AddressAllowList::parse(const std::string& text, Net& out) {
    const size_t slash = text.find('/');
    std::string addr = text.substr(0, slash);
    if (addr.size() > 2 && addr.front() == '[' && addr.back() == ']') addr = addr.substr(1, addr.size() - 2);
    Net n;
    if (inet_pton(AF_INET, addr.c_str(), n.bytes.data()) == 1) n.v6 = false;
    else if (inet_pton(AF_INET6, addr.c_str(), n.bytes.data()) == 1) n.v6 = true;
    else return false;
    const int bits = n.v6 ? 128 : 32;
    n.prefix = bits;
    if (slash != std::string::npos) {
        const std::string p = text.substr(slash + 1);
        // At most three digits, so stoi can neither throw nor return a negative; "ADDR/" is
        // refused.
        if (p.empty() || p.size() > 3 || p.find_first_not_of("0123456789") != std::string::npos) return false;
        n.prefix = std::stoi(p);
        if (n.prefix > bits) return false;
    }
    if (n.v6) {
        const bool wasV6 = n.v6;
        unmapV4(n.v6, n.bytes);
        if (wasV6 && !n.v6) n.prefix = std::max(0, n.prefix - 96);
    }
    out = n;
    return true;
}

bool AddressAllowList::add(const std::string& text, std::string* why) {
    Net n;
    if (!parse(text, n)) {
        if (why) *why = "--allow takes an address or a network (ADDR or ADDR/PREFIX), not \"" + text + "\".";
        return false;
    }
    nets_.push_back(n);
    return true;
}

bool AddressAllowList::allows(const std::string& peer) const {
    if (nets_.empty()) return true;
    Net p;
    if (!parse(peer, p) || peer.find('/') != std::string::npos) return false;
    for (const Net& n : nets_) {
        if (n.v6 != p.v6) continue;
        const int whole = n.prefix / 8, rest = n.prefix % 8;
        if (std::memcmp(n.bytes.data(), p.bytes.data(), whole) != 0) continue;
        // Compares the leading bits of the partly covered byte: /20 gives whole 2, rest 4, mask
        // 0xF0. Testing rest first keeps a /128 from reading bytes[16], past the end.
        if (rest && ((n.bytes[whole] ^ p.bytes[whole]) & (0xFF << (8 - rest)) & 0xFF)) continue;
        return true;
    }
    return false;
}

}  // namespace quarvel::stream
