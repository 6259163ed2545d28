// The pure protocol: decoding of messages, the header session, the raw
// splitter, addresses and version texts.
#include <gmock/gmock.h>

#include <arpa/inet.h>

#include "remote/address_allow_list.h"
#include "remote/visca_camera.h"
#include "remote/visca_protocol.h"
#include "remote/visca_server.h"
#include "visca_client.h"

namespace quarvel::testing {
namespace {

using remote::ViscaOp;

// The bytes in b are gone once this returns, while the tests go on reading the result, so a
// Decoded must hold nothing that points into the input.
remote::Decoded decode(const std::string& h) {
    auto b = hex(h);
    return remote::decodeMessage(b.data(), b.size());
}

TEST(ViscaDecode, CommandsAndTheirFields) {
    // After the two speeds come the pan and the tilt direction, and their codes run opposite ways:
    // pan 01 is -1 and 02 is 1, but tilt 02 is -1 and 01 is 1.
    auto d = decode("81 01 06 01 18 14 01 02 FF");
    ASSERT_TRUE(d.command);
    EXPECT_EQ(d.command->op, ViscaOp::PanTiltDrive);
    EXPECT_EQ(d.command->panDir, -1);
    EXPECT_EQ(d.command->tiltDir, -1);
    EXPECT_EQ(d.command->panSpeed, 0x18);
    EXPECT_EQ(d.command->tiltSpeed, 0x14);
    // Speeds outside the protocol's range are brought into it.
    d = decode("81 01 06 01 00 7F 02 01 FF");
    ASSERT_TRUE(d.command);
    // 00 is raised to 1 and 7F lowered to 0x14, the tilt's top speed; the 0x18 of the first
    // message shows that pan may go higher.
    EXPECT_EQ(d.command->panSpeed, 1);
    EXPECT_EQ(d.command->tiltSpeed, 0x14);
    EXPECT_EQ(d.command->panDir, 1);
    EXPECT_EQ(d.command->tiltDir, 1);

    // Each position byte carries one nibble in its low half, highest first: 0F 0F 0F 0F is 0xFFFF,
    // read as a signed 16 bit number and so -1.
    d = decode("81 01 06 02 18 14 0F 0F 0F 0F 00 00 00 01 FF");
    ASSERT_TRUE(d.command);
    EXPECT_EQ(d.command->op, ViscaOp::PanTiltAbsolute);
    EXPECT_EQ(d.command->pan, -1);
    EXPECT_EQ(d.command->tilt, 1);

    // Pan in five nibbles, told apart by the length: -1 and 1.
    d = decode("81 01 06 03 01 01 0F 0F 0F 0F 0F 00 00 00 01 FF");
    ASSERT_TRUE(d.command);
    EXPECT_EQ(d.command->op, ViscaOp::PanTiltRelative);
    EXPECT_EQ(d.command->pan, -1);
    EXPECT_EQ(d.command->tilt, 1);
    // With four pan nibbles the message is 15 bytes long, with five it is 16. Five make a 20 bit
    // number, so 0xFFFFF has to be extended from its own top bit to give -1.
    EXPECT_EQ(d.command->panNibbles, 5);

    struct Value {
        const char* message;
        ViscaOp op;
        uint16_t value;
        // -1 marks a message that carries no speed; 0 is a real speed, as in 08 20 below.
        int speed = -1;
    };
    // In the variable zoom and focus commands the high nibble is the direction and the low one the
    // speed: 34 is wide at 4, while 2A asks for 10 and is cut to 7. For the cancel, 22 gives the
    // value 2 from its low nibble. The upper bounds 0x4000 and 0x1F are taken here, and the error
    // test refuses the next value up.
    for (auto v : {Value{"81 01 04 47 04 00 00 00 FF", ViscaOp::ZoomDirect, 0x4000},
                   Value{"81 01 04 48 0A 0B 0C 0D FF", ViscaOp::FocusDirect, 0xABCD},
                   Value{"81 01 04 A1 00 00 0F 0E FF", ViscaOp::BrightnessDirect, 0xFE},
                   Value{"81 01 04 4D 00 00 01 0F FF", ViscaOp::BrightDirect, 0x1F},
                   Value{"81 01 04 3F 01 08 FF", ViscaOp::MemorySet, 8},
                   Value{"81 01 04 3F 00 00 FF", ViscaOp::MemoryReset, 0},
                   Value{"81 22 FF", ViscaOp::Cancel, 2},
                   Value{"81 01 04 07 02 FF", ViscaOp::ZoomTele, 0},
                   Value{"81 01 04 07 34 FF", ViscaOp::ZoomWide, 0, 4},
                   Value{"81 01 04 07 2A FF", ViscaOp::ZoomTele, 0, 7},
                   Value{"81 01 04 08 00 FF", ViscaOp::FocusStop, 0},
                   Value{"81 01 04 08 02 FF", ViscaOp::FocusFar, 0},
                   Value{"81 01 04 08 03 FF", ViscaOp::FocusNear, 0},
                   Value{"81 01 04 08 20 FF", ViscaOp::FocusFar, 0, 0},
                   Value{"81 01 04 08 3F FF", ViscaOp::FocusNear, 0, 7},
                   Value{"81 01 04 18 01 FF", ViscaOp::FocusOnePush, 0},
                   Value{"81 01 04 00 02 FF", ViscaOp::PowerOn, 0},
                   Value{"81 01 04 00 03 FF", ViscaOp::PowerOff, 0},
                   Value{"81 01 04 47 01 02 03 04 0A 0B 0C 0D FF", ViscaOp::ZoomFocusDirect, 0x1234},
                   Value{"81 09 04 4D FF", ViscaOp::InqBright, 0},
                   Value{"81 09 04 A1 FF", ViscaOp::InqBrightness, 0}}) {
        d = decode(v.message);
        // ASSERT leaves the whole test here, because the lines below dereference the command; the
        // message text tells which row failed.
        ASSERT_TRUE(d.command) << v.message;
        EXPECT_EQ(d.command->op, v.op) << v.message;
        EXPECT_EQ(d.command->value, v.value) << v.message;
        EXPECT_EQ(d.command->speed, v.speed) << v.message;
    }
    // The combined command holds eight nibbles: the first four went to value (0x1234 in the
    // table), the last four go to focus.
    EXPECT_EQ(decode("81 01 04 47 01 02 03 04 0A 0B 0C 0D FF").command->focus, 0xABCD);
}

TEST(ViscaDecode, ErrorsAndMessagesForOthers) {
    struct Case {
        const char* message;
        const char* reply;  // "" none
    };
    // Three answers are told apart: 60 01 when the length is wrong (no FF at the end, too short,
    // over 16 bytes), 60 02 when the bytes make no known command, and 61 41 when the form is right
    // but the value cannot be carried out. So zoom 0x4001 gets 61 41, while a position byte of 10,
    // which is no single nibble, gets 60 02.
    for (auto c : {Case{"81 01 04 07 02", "90 60 01 FF"},                        // no terminator
                   Case{"81 FF", "90 60 01 FF"},                                  // too short
                   Case{"81 01 04 07 02 00 00 00 00 00 00 00 00 00 00 00 FF", "90 60 01 FF"},  // 17 bytes
                   Case{"81 01 04 07 FF 02 FF", "90 60 02 FF"},                   // two in one
                   Case{"81 01 04 07 04 FF", "90 60 02 FF"},
                   Case{"81 01 06 01 18 14 00 03 FF", "90 60 02 FF"},
                   Case{"81 01 06 02 18 14 00 00 00 FF FF", "90 60 02 FF"},
                   Case{"81 01 06 02 18 14 00 00 10 00 00 00 00 00 FF", "90 60 02 FF"},
                   Case{"81 09 04 99 FF", "90 60 02 FF"},
                   Case{"81 01 04 3F 05 00 FF", "90 61 41 FF"},
                   Case{"81 01 04 3F 01 0A FF", "90 61 41 FF"},
                   // Values beyond the command's range: not executable.
                   Case{"81 01 04 47 04 00 00 01 FF", "90 61 41 FF"},
                   Case{"81 01 04 4D 00 00 02 00 FF", "90 61 41 FF"},
                   Case{"81 01 04 A1 00 01 00 00 FF", "90 61 41 FF"},
                   Case{"81 01 04 47 04 00 00 01 00 00 00 00 FF", "90 61 41 FF"},
                   Case{"81 01 04 47 01 00 00 00 00 10 00 00 FF", "90 60 02 FF"},
                   Case{"81 01 04 08 04 FF", "90 60 02 FF"},
                   Case{"81 01 04 18 02 FF", "90 60 02 FF"},
                   Case{"81 01 04 00 01 FF", "90 60 02 FF"},
                   Case{"81 01 06 02 18 14 00 00 00 00 00 00 00 00 00 00 FF", "90 60 01 FF"},  // 17 bytes
                   Case{"01 09 04 00 FF", "90 60 02 FF"},
                   Case{"82 09 04 00 FF", ""},  // camera 2's
                   Case{"88 01 04 07 02 FF", ""}}) {
        auto d = decode(c.message);
        EXPECT_FALSE(d.command) << c.message;
        // The text of no bytes is "", so the last two rows demand an empty error as well: a
        // message addressed to another camera is neither run nor answered.
        EXPECT_EQ(text(d.error), c.reply) << c.message;
    }
}

TEST(ViscaHeader, SessionAnswersControlAndNumbering) {
    // One session serves the whole test, and each step builds on the number and message the
    // earlier ones left in it, so the steps cannot be reordered.
    remote::HeaderSession s;
    auto run = [&](const Bytes& d) { return s.handle(d.data(), d.size()); };
    auto r = run(ViscaClient::framed(0x0100, 5, hex("81 01 06 04 FF")));
    ASSERT_TRUE(r.message);
    EXPECT_EQ(text(*r.message), "81 01 06 04 FF");
    EXPECT_EQ(r.sequence, 5u);
    EXPECT_TRUE(r.replies.empty());
    // The same number and message again is a retransmission: not run again,
    // answered with the answer it got once it has one.
    r = run(ViscaClient::framed(0x0100, 5, hex("81 01 06 04 FF")));
    EXPECT_FALSE(r.message);
    EXPECT_TRUE(r.replies.empty());
    s.delivery()->finish(5, hex("90 41 FF"));  // an ACK ends nothing
    EXPECT_TRUE(run(ViscaClient::framed(0x0100, 5, hex("81 01 06 04 FF"))).replies.empty());
    // The completion is an end, so from here on it is the stored answer for number 5, and the next
    // repeat brings it back.
    s.delivery()->finish(5, hex("90 51 FF"));
    r = run(ViscaClient::framed(0x0100, 5, hex("81 01 06 04 FF")));
    EXPECT_FALSE(r.message);
    ASSERT_EQ(r.replies.size(), 1u);
    // The reply's header is type 01 11, length 00 03 and the request's own number 5, then the
    // three stored bytes.
    EXPECT_EQ(text(r.replies[0]), "01 11 00 03 00 00 00 05 90 51 FF");
    // The same number with another message is a controller that does not
    // count: it runs.
    EXPECT_TRUE(run(ViscaClient::framed(0x0100, 5, hex("81 01 06 05 FF"))).message);
    // Lower numbers do not, a controller that starts again at 0 or 1 does
    // (each time, when it always sends 0).
    r = run(ViscaClient::framed(0x0100, 4, hex("81 01 06 04 FF")));
    EXPECT_FALSE(r.message);
    ASSERT_EQ(r.replies.size(), 1u);
    // The refusal has type 02 00 and a two byte payload, 0F 01. It carries the refused number 4,
    // not the last accepted 5, so that the controller can tell which message it belongs to.
    EXPECT_EQ(text(r.replies[0]), "02 00 00 02 00 00 00 04 0F 01");
    EXPECT_TRUE(run(ViscaClient::framed(0x0100, 1, hex("81 01 06 04 FF"))).message);
    // By the rule shown with 5 this would be a retransmission, but 0 and 1 count as a new start,
    // so the same message runs again.
    EXPECT_TRUE(run(ViscaClient::framed(0x0100, 1, hex("81 01 06 04 FF"))).message);
    EXPECT_TRUE(run(ViscaClient::framed(0x0100, 0, hex("81 01 06 04 FF"))).message);
    EXPECT_TRUE(run(ViscaClient::framed(0x0100, 0, hex("81 01 06 04 FF"))).message);
    // Payload type 01 20 hands its message over as 01 00 does, and 2 is above the 0 before it.
    EXPECT_TRUE(run(ViscaClient::framed(0x0120, 2, hex("81 01 00 01 FF"))).message);
    // Four different bytes in the number show that it is written highest byte first.
    EXPECT_EQ(text(remote::HeaderSession::frameReply(0x01020304, hex("90 51 FF"))), "01 11 00 03 01 02 03 04 90 51 FF");
}

TEST(ViscaRaw, SplitterKeepsTailsAndSkipsOverlongMessages) {
    remote::RawSplitter s;
    auto feed = [&](const std::string& h) {
        auto b = hex(h);
        std::vector<std::string> out;
        for (auto& p : s.feed(b.data(), b.size())) out.push_back(p.overlong ? "overlong" : text(p.message));
        return out;
    };
    EXPECT_THAT(feed("81 09 04"), ::testing::IsEmpty());
    EXPECT_EQ(s.pending(), 3u);
    // 00 FF completes the tail from the feed before, a whole message follows, and the last 81
    // stays behind as the new tail.
    EXPECT_THAT(feed("00 FF 81 09 06 12 FF 81"), ::testing::ElementsAre("81 09 04 00 FF", "81 09 06 12 FF"));
    // The 81 left over begins this message, which grows too long before its FF. It comes out as
    // one marked piece, and splitting starts afresh after that FF, so the next message is
    // unharmed.
    EXPECT_THAT(feed("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 FF 88 30 01 FF"),
                ::testing::ElementsAre("overlong", "88 30 01 FF"));
    EXPECT_FALSE(s.hasTail());
}

TEST(ViscaAddress, ParsedOrRefused) {
    struct Case {
        const char* text;
        const char* described;  // "" refused
    };
    // A port alone means loopback, not every interface. An IPv6 host needs brackets, since in
    // ::1:5678 the port could not be told from the address. Port 0 is taken, 65536 no longer fits,
    // and 12ab must fail as a whole rather than count as 12.
    for (auto c : {Case{"127.0.0.1:52381", "udp 127.0.0.1:52381"}, Case{"0.0.0.0:1259", "udp 0.0.0.0:1259"},
                   Case{"1259", "udp 127.0.0.1:1259"}, Case{"[::1]:5678", "udp [::1]:5678"},
                   Case{"localhost:0", "udp localhost:0"}, Case{":5000", ""}, Case{"127.0.0.1:", ""},
                   Case{"127.0.0.1:65536", ""}, Case{"::1:5678", ""}, Case{"[::1]5678", ""},
                   Case{"host:12ab", ""}}) {
        std::string why;
        auto a = remote::parseListenAddress(remote::Transport::Udp, c.text, &why);
        if (*c.described) {
            ASSERT_TRUE(a) << c.text << ": " << why;
            EXPECT_EQ(remote::describe(*a), c.described);
        } else {
            EXPECT_FALSE(a) << c.text;
            // The reason has to quote the refused text, so that a user sees which setting is
            // meant.
            EXPECT_THAT(why, ::testing::HasSubstr(c.text));
        }
    }
}

TEST(AllowList, EntriesParsedAndPeersMatched) {
    remote::AddressAllowList list;
    EXPECT_TRUE(list.allows(std::string("203.0.113.9")));  // empty: everyone
    // The order matters: entries()[1] and entries()[4] below pick from this list by position.
    for (const char* e : {"192.168.1.0/24", "10.1.2.3", "fd00::/8", "[2001:db8::7]", "172.16.9.9/12"}) {
        std::string why;
        EXPECT_TRUE(list.add(e, &why)) << e << ": " << why;
    }
    struct Peer {
        const char* host;
        bool allowed;
    };
    for (auto p : {Peer{"192.168.1.77", true}, Peer{"192.168.2.1", false}, Peer{"10.1.2.3", true},
                   Peer{"10.1.2.4", false}, Peer{"::ffff:192.168.1.5", true}, Peer{"fd12:3456::1", true},
                   Peer{"fe80::1", false}, Peer{"2001:db8::7", true}, Peer{"2001:db8::8", false},
                   Peer{"172.31.255.255", true}, Peer{"172.32.0.0", false}, Peer{"127.0.0.1", false},
                   Peer{"not an address", false}}) {
        EXPECT_EQ(list.allows(std::string(p.host)), p.allowed) << p.host;
    }
    // The socket's own form, IPv4 reaching an IPv6 socket included.
    sockaddr_in6 mapped{};
    mapped.sin6_family = AF_INET6;
    inet_pton(AF_INET6, "::ffff:10.1.2.3", &mapped.sin6_addr);
    EXPECT_TRUE(list.allows(reinterpret_cast<const sockaddr*>(&mapped)));
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    inet_pton(AF_INET, "192.168.0.1", &v4.sin_addr);
    EXPECT_FALSE(list.allows(reinterpret_cast<const sockaddr*>(&v4)));
    EXPECT_EQ(list.entries()[4].text(), "172.16.0.0/12");  // host bits beyond the prefix do not count
    // A single address is written back without a prefix length.
    EXPECT_EQ(list.entries()[1].text(), "10.1.2.3");

    // The prefix may go up to 32 for IPv4 and 128 for IPv6; host names and shortened addresses are
    // refused, not resolved or filled up.
    for (const char* bad : {"", "/8", "192.168.1.0/33", "fd00::/129", "10.0.0.0/", "10.0.0.0/x", "camera.local",
                            "10.0.0.0/8/8", "1.2.3"}) {
        std::string why;
        EXPECT_FALSE(list.add(bad, &why)) << bad;
        EXPECT_THAT(why, ::testing::HasSubstr(std::string("\"") + bad + "\"")) << bad;
    }
    for (auto [host, loopback] : {std::pair{"127.0.0.1", true}, {"127.4.5.6", true}, {"::1", true},
                                  {"localhost", true}, {"0.0.0.0", false}, {"::", false}, {"192.168.1.2", false}})
        EXPECT_EQ(remote::isLoopbackHost(host), loopback) << host;
}

TEST(ViscaVersion, FirmwareNumbersFromTheDeviceInformation) {
    struct Case {
        const char* text;
        bool ok;
        int major, minor;
    };
    // Only a version at the very start counts, so SOC:V2.0.1 gives none. A missing minor is 0, and
    // 999 does not fit the uint8_t it would go into.
    for (auto c : {Case{"V9.1.7 SOC:V2.0.1", true, 9, 1}, Case{"v12.34", true, 12, 34}, Case{"8", true, 8, 0},
                   Case{"", false, 0, 0}, Case{"SOC:V2.0.1", false, 0, 0}, Case{"V999.1", false, 0, 0}}) {
        uint8_t major = 0, minor = 0;
        EXPECT_EQ(remote::parseFirmwareVersion(c.text, major, minor), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(major, c.major) << c.text;
            EXPECT_EQ(minor, c.minor) << c.text;
        }
    }
}

}  // namespace
}  // namespace quarvel::testing
