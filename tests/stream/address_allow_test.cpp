// Who may connect: addresses and networks, IPv4 and IPv6, as --allow takes
// them.
#include "stream/address_allow.h"

#include <gtest/gtest.h>

#include "stream/rtsp_server.h"

using quarvel::stream::AddressAllowList;

TEST(AddressAllowList, AddressesAndNetworks) {
    AddressAllowList list;
    EXPECT_TRUE(list.allows("192.0.2.7"));  // empty: everyone
    for (const char* entry : {"192.168.10.0/24", "10.1.2.3", "2001:db8::/32", "[fe80::1]", "::ffff:172.16.0.0/108"})
        ASSERT_TRUE(list.add(entry, nullptr)) << entry;
    const struct {
        const char* peer;
        bool allowed;
    } cases[] = {
        {"192.168.10.1", true},      {"192.168.10.255", true},  {"192.168.11.1", false},
        {"10.1.2.3", true},          {"10.1.2.4", false},       {"2001:db8:1::5", true},
        {"2001:db9::5", false},      {"fe80::1", true},         {"fe80::2", false},
        {"::ffff:192.168.10.9", true},  // IPv4 on an IPv6 socket
        {"172.16.200.1", true},         // a mapped network is IPv4's /12
        {"172.32.0.1", false},       {"127.0.0.1", false},      {"", false},
        {"not an address", false},   {"10.1.2.3/8", false},
    };
    for (const auto& c : cases) EXPECT_EQ(list.allows(c.peer), c.allowed) << c.peer;
}

TEST(AddressAllowList, EntriesThatAreNoNetwork) {
    AddressAllowList list;
    for (const char* bad : {"", "10.0.0.0/33", "::/129", "10.0.0.0/", "10.0.0.0/x", "10.0.0.0/-1", "host.example",
                            "10.0.0", "10.0.0.0/8/8", "/8"}) {
        std::string why;
        EXPECT_FALSE(list.add(bad, &why)) << bad;
        EXPECT_NE(why.find("--allow"), std::string::npos) << bad;
    }
    // A refused entry must leave nothing behind: an empty list lets everyone in, one with entries
    // only those who match.
    EXPECT_TRUE(list.empty());
    ASSERT_TRUE(list.add("0.0.0.0/0", nullptr));  // every IPv4 peer
    EXPECT_TRUE(list.allows("203.0.113.9"));
    // The list now has an entry, and an IPv4 network of any size covers no IPv6 peer.
    EXPECT_FALSE(list.allows("2001:db8::1"));
}

TEST(RtspPath, ASerialNeverMakesAnotherPath) {
    EXPECT_EQ(quarvel::stream::pathSegment("DEMO0001"), "DEMO0001");
    EXPECT_EQ(quarvel::stream::pathSegment("A-1.b_c~"), "A-1.b_c~");
    // The slash becomes %2F, so the dots before it cannot act as a step up, and ? and # cannot end
    // the path.
    EXPECT_EQ(quarvel::stream::pathSegment("../x y/%?#"), "..%2Fx%20y%2F%25%3F%23");
    // Where char is signed, FF is negative and must be taken as unsigned to give just two hex
    // digits.
    EXPECT_EQ(quarvel::stream::pathSegment("\xff\x01"), "%FF%01");
}
