// The virtual camera answers as a UVC device: short replies, stalls,
// per-control GET_INFO .. GET_DEF, misbehaviour on request, presence.
#include <gmock/gmock.h>

#include <atomic>

#include "camera_sim/virtual_camera.h"
#include "usb/platform.h"

namespace quarvel::sim {
namespace {

// Sends raw USB control requests to a software camera and compares the result codes and returned
// bytes. A Raw literal holds the setup fields that vary, send() builds the full request from it
// and passes it to the camera, and one byte vector carries data both ways. State such as written
// values, the clock and the request log lives in the camera, so the order of steps within a test
// matters. The later tests go through a bus instead, to check enumeration, handles across a reset
// and backend lookup by name.
struct Raw {
    uint8_t type, request, unit, selector;
    uint16_t length;
};

// On entry data holds the bytes to write, on return the bytes transferred. Any failure empties it,
// so a caller that expects a refusal compares against an empty vector, and a vector can be reused
// for the next read.
int32_t send(VirtualCamera& cam, Raw r, std::vector<uint8_t>& data) {
    usb::ControlRequest req;
    req.bmRequestType = r.type;
    req.bRequest = r.request;
    // Selector and unit travel in the high bytes: selector 11 gives wValue 0x0B00 and unit 3 gives
    // wIndex 0x0300. The shift promotes to int, hence the cast back.
    req.wValue = static_cast<uint16_t>(r.selector << 8);
    req.wIndex = static_cast<uint16_t>(r.unit << 8);
    req.wLength = r.length;
    // Grows the buffer to the announced length, zero-filled, but never cuts a longer payload. It
    // must come before data() is taken, because resizing can move the storage.
    data.resize(std::max<size_t>(data.size(), r.length));
    req.pData = data.data();
    int32_t rc = cam.handle(req);
    data.resize(rc == 0 ? req.wLenDone : 0);
    return rc;
}

constexpr uint8_t G = usb::kRequestTypeGet, S = usb::kRequestTypeSet;

TEST(VirtualCamera, AnswersAsADevice) {
    VirtualCamera cam;
    struct Case {
        const char* what;
        Raw req;
        std::vector<uint8_t> in;
        int32_t rc;
        std::vector<uint8_t> reply;
    };
    // All cases run in order on one camera, so an accepted write stays in force for later ones.
    // Values are little-endian: {0xC0, 0xFF} is 0xFFC0, which is -64 as a signed 16-bit number.
    // Asking for more bytes than a control has gives a short reply; asking for fewer stalls.
    const Case cases[] = {
        {"1-byte control read with length 8: a short reply", {G, usb::UVC_GET_CUR, 3, 11, 8}, {}, 0, {1}},
        {"GET_LEN asked with 24 gets 2 bytes", {G, usb::UVC_GET_LEN, 16, 9, 24}, {}, 0, {24, 0}},
        {"GET_LEN of a tuning value", {G, usb::UVC_GET_LEN, 16, 13, 2}, {}, 0, {2, 0}},
        {"GET_INFO", {G, usb::UVC_GET_INFO, 3, 2, 1}, {}, 0, {3}},
        {"GET_MIN brightness", {G, usb::UVC_GET_MIN, 3, 2, 2}, {}, 0, {0xC0, 0xFF}},
        {"GET_MAX brightness", {G, usb::UVC_GET_MAX, 3, 2, 2}, {}, 0, {64, 0}},
        {"GET_RES", {G, usb::UVC_GET_RES, 3, 2, 2}, {}, 0, {1, 0}},
        {"GET_DEF contrast", {G, usb::UVC_GET_DEF, 3, 3, 2}, {}, 0, {7, 0}},
        {"GET shorter than the control stalls", {G, usb::UVC_GET_CUR, 3, 2, 1}, {}, usb::kIOUSBPipeStalled, {}},
        {"unknown selector stalls", {G, usb::UVC_GET_CUR, 3, 20, 2}, {}, usb::kIOUSBPipeStalled, {}},
        {"unknown unit stalls", {G, usb::UVC_GET_CUR, 7, 1, 2}, {}, usb::kIOUSBPipeStalled, {}},
        {"SET of the wrong length stalls", {S, usb::UVC_SET_CUR, 3, 2, 1}, {5}, usb::kIOUSBPipeStalled, {}},
        // What a camera refuses stalls, as a UVC device does, rather than
        // being clamped and taken: the host's refusals run as with a camera.
        {"SET above GET_MAX stalls", {S, usb::UVC_SET_CUR, 3, 2, 2}, {100, 0}, usb::kIOUSBPipeStalled, {}},
        {"SET below GET_MIN stalls", {S, usb::UVC_SET_CUR, 3, 9, 2}, {99, 0}, usb::kIOUSBPipeStalled, {}},
        {"an exposure mode GET_RES does not offer stalls", {S, usb::UVC_SET_CUR, 1, 2, 1}, {2}, usb::kIOUSBPipeStalled,
         {}},
        {"two exposure modes at once stall", {S, usb::UVC_SET_CUR, 1, 2, 1}, {9}, usb::kIOUSBPipeStalled, {}},
        {"an exposure mode it offers", {S, usb::UVC_SET_CUR, 1, 2, 1}, {1}, 0, {1}},
        {"a tilt beyond its limit stalls", {S, usb::UVC_SET_CUR, 1, 13, 8}, {0, 0, 0, 0, 0x40, 0xA5, 0xF9, 0xFF},
         usb::kIOUSBPipeStalled, {}},  // tilt -400000
        {"a tuning byte beyond its signed range stalls", {S, usb::UVC_SET_CUR, 16, 11, 2}, {4, 0},
         usb::kIOUSBPipeStalled, {}},
        {"a tuning byte within its signed range", {S, usb::UVC_SET_CUR, 16, 11, 2}, {0xFD, 0}, 0, {0xFD, 0}},
        {"a pan speed above GET_MAX stalls", {S, usb::UVC_SET_CUR, 15, 14, 4}, {1, 9, 0, 0}, usb::kIOUSBPipeStalled, {}},
        {"a zoom speed above GET_MAX stalls", {S, usb::UVC_SET_CUR, 15, 12, 3}, {1, 0, 8}, usb::kIOUSBPipeStalled, {}},
        {"a pan at the highest speed", {S, usb::UVC_SET_CUR, 15, 14, 4}, {1, 8, 0, 0}, 0, {1, 8, 0, 0}},
        {"and its stop", {S, usb::UVC_SET_CUR, 15, 14, 4}, {0, 4, 0, 0}, 0, {0, 4, 0, 0}},
        {"SET to the read-only device information stalls", {S, usb::UVC_SET_CUR, 16, 9, 24}, std::vector<uint8_t>(24),
         usb::kIOUSBPipeStalled, {}},
        {"SET brightness", {S, usb::UVC_SET_CUR, 3, 2, 2}, {0xF6, 0xFF}, 0, {0xF6, 0xFF}},
        {"relative zoom GET_CUR", {G, usb::UVC_GET_CUR, 15, 12, 3}, {}, 0, {0, 0, 0}},
        {"relative pan/tilt SET of 3 bytes stalls", {S, usb::UVC_SET_CUR, 15, 14, 3}, {1, 4, 0}, usb::kIOUSBPipeStalled,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy, because send() resizes and may overwrite its vector while the table is const.
        std::vector<uint8_t> data = c.in;
        EXPECT_EQ(send(cam, c.req, data), c.rc);
        // For an accepted SET this compares the payload just sent, cut to wLenDone, so it also
        // proves that the full length was taken.
        EXPECT_EQ(data, c.reply);
    }
    // Written as {0xF6, 0xFF}, that is 0xFFF6, and read back sign-extended. The earlier refused
    // 100 left no trace.
    EXPECT_EQ(cam.currentValue(3, 2), -10);
    EXPECT_EQ(cam.currentValue(1, 2), 1);
    // This value comes back as the raw byte 253, not as -3, unlike the brightness above.
    EXPECT_EQ(cam.currentValue(16, 11), 0xFD);
    EXPECT_EQ(cam.currentValue(3, 9), 300);  // the refused gamma left as it was
    std::vector<uint8_t> text;
    ASSERT_EQ(send(cam, {G, usb::UVC_GET_CUR, 16, 9, 64}, text), 0);
    ASSERT_EQ(text.size(), 24u);
    // The text has 17 characters in a 24-byte record, so the comparison relies on a zero byte
    // following it inside the record.
    EXPECT_STREQ(reinterpret_cast<const char*>(text.data()), "V9.1.7 SOC:V2.0.1");
}

// GET_LEN and GET_INFO are answered one way by every unit, the relative
// pan/tilt/zoom and maintenance units included.
TEST(VirtualCamera, EveryUnitAnswersLengthAndInfoAlike) {
    auto cam = makeDemoLikeCamera();
    // GET_INFO answers with bits: 1 for readable, 2 for writable, 3 for both. GET_LEN answers with
    // two little-endian bytes, so {0x0d, 0x0c} is 0x0C0D, or 3085. A request too short for those
    // two bytes, or for the single GET_INFO byte, stalls.
    const struct {
        Raw req;
        int32_t rc;
        std::vector<uint8_t> reply;
    } kCases[] = {
        {{G, usb::UVC_GET_LEN, 15, 14, 2}, 0, {4, 0}},
        {{G, usb::UVC_GET_INFO, 15, 12, 1}, 0, {3}},
        {{G, usb::UVC_GET_LEN, 23, 6, 2}, 0, {0x0d, 0x0c}},
        {{G, usb::UVC_GET_INFO, 23, 3, 1}, 0, {2}},  // the command register is written only
        {{G, usb::UVC_GET_INFO, 23, 7, 1}, 0, {1}},  // the progress record is read only
        {{G, usb::UVC_GET_LEN, 1, 13, 2}, 0, {8, 0}},
        {{G, usb::UVC_GET_LEN, 23, 6, 1}, usb::kIOUSBPipeStalled, {}},
        {{G, usb::UVC_GET_INFO, 15, 14, 0}, usb::kIOUSBPipeStalled, {}},
        {{G, usb::UVC_GET_LEN, 23, 9, 2}, usb::kIOUSBPipeStalled, {}},  // no such register
    };
    for (const auto& c : kCases) {
        // The int casts make the stream print numbers; a uint8_t would come out as a character.
        SCOPED_TRACE(::testing::Message() << int(c.req.unit) << ":" << int(c.req.selector) << " rq "
                                          << int(c.req.request));
        std::vector<uint8_t> data;
        EXPECT_EQ(send(*cam, c.req, data), c.rc);
        EXPECT_EQ(data, c.reply);
    }
}

TEST(VirtualCamera, RestoreDefaultsResetsTheTuningAndPicture) {
    VirtualCamera cam;
    // Both values are moved off their defaults first, otherwise the reset would have nothing
    // visible to undo. Brightness returns to 7, not to zero.
    cam.setCurrentValue(16, 13, 4);
    cam.setCurrentValue(3, 2, 30);
    std::vector<uint8_t> one = {1, 0};
    ASSERT_EQ(send(cam, {S, usb::UVC_SET_CUR, 16, 23, 2}, one), 0);
    EXPECT_EQ(cam.currentValue(16, 13), 0);
    EXPECT_EQ(cam.currentValue(3, 2), 7);
}

TEST(VirtualCamera, RecordsAndMisbehavesOnRequest) {
    VirtualCamera cam;
    auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::seconds(10);
    auto t = t0;
    // The clock captures t by reference, so advancing t below moves the camera's time without any
    // waiting.
    cam.setClock([&] { return t; });
    std::vector<uint8_t> d;
    // Counts from 1 and applies once: the second request times out, while the identical fourth
    // succeeds.
    cam.failRequestAt(2, usb::kIOReturnTimeout);
    // A returned code replaces the camera's answer; nullopt lets the request run as usual. Only
    // selector 8 of unit 3 is hit here.
    cam.setFaultHook([](const usb::ControlRequest& r, uint64_t) -> std::optional<int32_t> {
        if ((r.wValue >> 8) == 8 && (r.wIndex >> 8) == 3) return usb::kIOReturnError;
        return std::nullopt;
    });
    EXPECT_EQ(send(cam, {G, usb::UVC_GET_CUR, 3, 2, 2}, d), 0);
    t += std::chrono::milliseconds(5);
    EXPECT_EQ(send(cam, {G, usb::UVC_GET_CUR, 3, 2, 2}, d), usb::kIOReturnTimeout);
    EXPECT_EQ(send(cam, {G, usb::UVC_GET_CUR, 3, 8, 2}, d), usb::kIOReturnError);
    EXPECT_EQ(send(cam, {G, usb::UVC_GET_CUR, 3, 2, 2}, d), 0);
    // Requests that failed are logged too, with their code and no data.
    auto log = cam.requests();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].at, t0);
    EXPECT_EQ(log[1].at, t0 + std::chrono::milliseconds(5));
    EXPECT_EQ(log[1].rc, usb::kIOReturnTimeout);
    EXPECT_TRUE(log[1].data.empty());
    EXPECT_EQ(log[0].selector(), 2);
    EXPECT_EQ(log[0].unit(), 3);

    cam.setRecording(false);
    send(cam, {G, usb::UVC_GET_CUR, 3, 2, 2}, d);
    EXPECT_EQ(cam.requests().size(), 4u);
}

TEST(VirtualCamera, LeavesAndReturnsAsANewDevice) {
    auto cam = makeDemoLikeCamera();
    VirtualBus bus;
    bus.add(cam);
    // Atomic because the return happens after resetAndReturn() has come back, so the listener may
    // run on another thread.
    std::atomic<int> left{0}, back{0};
    cam->addPresenceListener([&](VirtualCamera&, bool on) { (on ? back : left)++; });
    usb::InterfaceError err;
    // Taken before the reset on purpose, to show later that it does not come back to life with the
    // camera.
    auto before = bus.enumerate().at(0).device->firstVideoControlInterface(err);
    cam->resetAndReturn(std::chrono::milliseconds(20), [](VirtualCamera& c) {
        auto f = c.facts();
        f.deviceInfoText = "V9.1.8 SOC:V2.0.1";
        c.setFacts(f);
    });
    EXPECT_TRUE(bus.enumerate().empty());
    // Polls for up to 200 times 5 ms, about a second, and stops as soon as the return is counted.
    for (int i = 0; i < 200 && back == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(back, 1);
    EXPECT_EQ(left, 1);
    ASSERT_EQ(bus.enumerate().size(), 1u);
    // Built by hand because send() calls the camera directly and would bypass the interface
    // handles under test.
    usb::ControlRequest r;
    uint8_t buf[2];
    r.bmRequestType = G;
    r.bRequest = usb::UVC_GET_CUR;
    r.wValue = 0x0200;
    r.wIndex = 0x0300;
    r.wLength = 2;
    r.pData = buf;
    EXPECT_EQ(before->controlRequest(r), usb::kIOReturnNoDevice);  // the old handle is dead
    auto after = bus.enumerate().at(0).device->firstVideoControlInterface(err);
    EXPECT_EQ(after->controlRequest(r), 0);
    std::vector<uint8_t> text;
    ASSERT_EQ(send(*cam, {G, usb::UVC_GET_CUR, 16, 9, 24}, text), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(text.data()), "V9.1.8 SOC:V2.0.1");
}

TEST(VirtualCamera, DemoFacts) {
    auto f = demoCamera()->facts();
    EXPECT_EQ(f.uniqueId(), "0x1420000012090001");
    EXPECT_EQ(f.name, "QUARVEL Pelo8 (demo)");
    EXPECT_EQ(demoBus()->enumerate().size(), 1u);
    provideDemoBus();
    // Compares pointers: the name must yield the very bus demoBus() returns, not a second one like
    // it.
    EXPECT_EQ(usb::makeBackend("sim"), demoBus());
    EXPECT_EQ(usb::makeBackend("nonsense"), nullptr);
}

}  // namespace
}  // namespace quarvel::sim
