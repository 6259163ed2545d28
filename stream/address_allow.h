// Which peers may connect to a server: a list of addresses and networks,
// "ADDR" or "ADDR/PREFIX", IPv4 or IPv6 (as --allow takes them). An empty
// list lets everyone in who can reach the listening address.
//
// The VISCA bridge is getting the same rule (--allow); once it has it in
// remote/, this class is meant to become that one piece.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quarvel::stream {

class AddressAllowList {
public:
    // Adds one entry; false with `why` when it is no address or network.
    bool add(const std::string& text, std::string* why);
    bool empty() const { return nets_.empty(); }
    // Whether a peer (its numeric address as the socket gives it) may
    // connect. An IPv4 peer seen on an IPv6 socket (::ffff:a.b.c.d) is
    // matched as IPv4.
    bool allows(const std::string& peer) const;

private:
    struct Net {
        bool v6 = false;
        std::array<uint8_t, 16> bytes{};
        int prefix = 0;
    };
    static bool parse(const std::string& text, Net& out);
    std::vector<Net> nets_;
};

}  // namespace quarvel::stream
