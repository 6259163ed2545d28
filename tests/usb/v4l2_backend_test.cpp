// The v4l2 backend against an emulated kernel: the sysfs tree it reads and
// the ioctls that reach the camera's node (extension unit queries with unit,
// selector, query, size and bytes; V4L2 control IDs and values), and what the
// control channel makes of the answers.
#include <gmock/gmock.h>
#include <linux/uvcvideo.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <tuple>

#include "control_channel/uvc_camera_control.h"
#include "diagnostics/log.h"
#include "tests/cli/cli_run.h"
#include "tests/usb/fake_kernel.h"
#include "usb/platform.h"
#include "usb/v4l2_controls.h"
#include "usb/v4l2_sysfs.h"

namespace quarvel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using usb::ControlRequest;

// Bus 1 fills the top byte and each port takes one nibble below it: ports 2 and 4 give 0x01, 2, 4
// and then zeros. device() and channel() look the camera up by this value, so it must stay in step
// with the device name in addCamera().
constexpr uint32_t kLocation = 0x01240000;  // "1-2.4"

// Two hex digits per byte in order, so {0x18, 0x00} gives "1800". No bytes give "-", the same mark
// the trace lines use for a request that moved nothing.
std::string hexBytes(const std::vector<uint8_t>& b) {
    std::string s;
    char h[3];
    for (uint8_t v : b) {
        snprintf(h, sizeof h, "%02x", v);
        s += h;
    }
    return s.empty() ? "-" : s;
}

// One ioctl in a form a test can spell out.
std::string xuCall(int unit, int selector, int query, int size, const std::string& data = "-") {
    // The buffer holds 95 characters. The longest line compared here, a 24-byte reply, takes 87;
    // longer data would be cut alike in the expected and the recorded text, and a difference past
    // the cut would go unseen.
    char s[96];
    snprintf(s, sizeof s, "xu unit=%d sel=%d query=%02x size=%d data=%s", unit, selector, query, size, data.c_str());
    return s;
}
// These small builders serve both describe() and the expected lists, so a change of wording cannot
// set the two apart. An arrow marks a value the driver returned, an equals sign one it was told to
// set.
std::string getCtrl(uint32_t id, int32_t value) { return "g_ctrl " + std::to_string(id) + " -> " + std::to_string(value); }
std::string setCtrl(uint32_t id, int32_t value) { return "s_ctrl " + std::to_string(id) + " = " + std::to_string(value); }
std::string queryCtrl(uint32_t id) { return "queryctrl " + std::to_string(id); }
std::string queryMenu(uint32_t id, int32_t index) {
    return "querymenu " + std::to_string(id) + " " + std::to_string(index);
}

// Puts a recorded ioctl in the same words the builders above produce. The errno is added just for
// a failed call, so an expected line without " err=" also asserts that the call succeeded.
std::string describe(const FakeKernel::Call& c) {
    std::string s;
    switch (c.request) {
        case UVCIOC_CTRL_QUERY: s = xuCall(c.unit, c.selector, c.query, c.size, hexBytes(c.data)); break;
        case VIDIOC_G_CTRL: s = getCtrl(c.id, c.value); break;
        case VIDIOC_S_CTRL: s = setCtrl(c.id, c.value); break;
        case VIDIOC_QUERYCTRL: s = queryCtrl(c.id); break;
        case VIDIOC_QUERYMENU: s = queryMenu(c.id, c.value); break;
        case VIDIOC_QUERYCAP: s = "querycap"; break;
        // An ioctl no test foresees still yields a line, so an exact list of calls fails on it
        // instead of passing over it.
        default: s = "ioctl " + std::to_string(c.request);
    }
    if (c.err) s += " err=" + std::to_string(c.err);
    return s;
}

// What one request came to: the backend's result code, and as many bytes as it reported in
// wLenDone. For a write these are the bytes sent.
struct Reply {
    int32_t rc;
    std::vector<uint8_t> data;  // the bytes that moved
};

// A test fills the emulated kernel first, then calls open() to talk to the interface directly or
// channel() to go through the control channel. Both forget the ioctls of the opening, so calls()
// afterwards holds just what the test's own requests caused.
class V4l2Test : public ::testing::Test {
protected:
    void SetUp() override {
        usb::setTracing(true);
        usb::setTraceSink([this](const std::string& l) { trace.push_back(l); });
        setLogSink([this](const std::string& l) { log.push_back(l); });
        // Zero makes the control channel open the interface around each request, as the libusb
        // tests show with their claim and release calls.
        g_nSysVerMajor = 0;
    }
    // The trace and log sinks capture this fixture, so they must be taken out before it is
    // destroyed; a later log line would otherwise write into dead vectors. The bus that channel()
    // installs goes with them.
    void TearDown() override {
        usb::setTracing(false);
        usb::setTraceSink(nullptr);
        setLogSink(nullptr);
        usb::setBus(nullptr);
    }

    // A camera as uvcvideo shows it: at 1-2.4, video control interface 0
    // with the capture node video0, video streaming interface 1.
    void addCamera() {
        // The name yields kLocation. Followed by the vendor and product IDs it also makes the
        // 64-bit ID the CLI prints, 0x01240000 then 1209 then 0001.
        const std::string dev = k.addUsbDevice("1-2.4", 0x1209, 0x0001, "QUARVEL Pelo8");
        const std::string vc = k.addInterface(dev, "1-2.4:1.0", 0, 14, 1);
        // Class 14 is USB video; subclass 1 is its control interface and subclass 2 its streaming
        // interface. The node hangs on the control interface, which is where the backend looks for
        // it.
        k.addInterface(dev, "1-2.4:1.1", 1, 14, 2);
        k.addVideoNode(vc, 0);
    }

    // Makes a new bus on each call and so reads sysfs afresh, which lets a test add devices
    // between calls. Entries without a device are passed over, and null means that nothing sits at
    // the location.
    std::shared_ptr<usb::Device> device(uint32_t location = kLocation) {
        for (auto& e : usb::makeV4l2Bus()->enumerate()) {
            if (e.device && e.device->locationId() == location) return e.device;
        }
        return nullptr;
    }

    // The camera's interface handle, with the ioctls of its opening cleared.
    std::shared_ptr<usb::VideoControlInterface> open(usb::InterfaceError* errOut = nullptr) {
        auto d = device();
        if (!d) return nullptr;
        usb::InterfaceError err;
        auto iface = d->firstVideoControlInterface(err);
        // Copied before the interface is looked at, so a caller also gets the reason for a null
        // result. With no device at the location the function has already returned and errOut is
        // left untouched.
        if (errOut) *errOut = err;
        k.clearCalls();
        return iface;
    }

    // Sends one control request straight to the interface, without the control channel. The fields
    // are formed as the channel forms them, with the low byte of wIndex left zero.
    Reply request(usb::VideoControlInterface& iface, uint8_t rq, int unit, int selector, uint16_t wLength,
                  std::vector<uint8_t> bytes = {}) {
        // Keeps the given bytes and pads with 0xEE to 8 bytes past the longer of payload and
        // wLength. With no payload and wLength 2 that is ten bytes of 0xEE, so a reply byte the
        // backend counts but never writes shows up as ee and not as a plausible zero.
        bytes.resize(std::max<size_t>(bytes.size(), wLength) + 8, 0xEE);
        ControlRequest r;
        // The top bit of a UVC request code marks a read: 0x81 goes out as a GET, 0x01 as a SET.
        // The made-up code 0x8F is thus sent as a GET as well.
        r.bmRequestType = (rq & 0x80) ? usb::kRequestTypeGet : usb::kRequestTypeSet;
        r.bRequest = rq;
        // The selector travels in the high byte of wValue and the unit in the high byte of wIndex:
        // selector 9 of unit 16 gives 0x0900 and 0x1000.
        r.wValue = static_cast<uint16_t>(selector << 8);
        r.wIndex = static_cast<uint16_t>(unit << 8);
        r.wLength = wLength;
        r.pData = bytes.data();
        int32_t rc = iface.controlRequest(r);
        // The lower of wLenDone and wLength bounds the copy, so the padding behind the buffer
        // never gets into a reply.
        return {rc, std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::min<uint32_t>(r.wLenDone, wLength))};
    }
    // wLength is exactly the payload's size, so a test sends a wrong length simply by passing too
    // few or too many bytes.
    Reply set(usb::VideoControlInterface& iface, int unit, int selector, const std::vector<uint8_t>& bytes) {
        return request(iface, usb::UVC_SET_CUR, unit, selector, static_cast<uint16_t>(bytes.size()), bytes);
    }

    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        for (const auto& c : k.calls()) out.push_back(describe(c));
        return out;
    }

    // Opens the control channel on the camera the way the console does.
    std::shared_ptr<UVCCameraControl> channel() {
        // The bus has to be installed before the channel is made, because the channel finds its
        // device by location on the current bus.
        usb::setBus(usb::makeV4l2Bus());
        auto ch = UVCCameraControl::initWithLocationID(kLocation);
        k.clearCalls();
        // Trace lines and ioctls of the opening are dropped, but the log is kept: a failed opening
        // is reported there, and the test of a missing node reads it.
        trace.clear();
        return ch;
    }

    FakeKernel k;
    std::vector<std::string> trace, log;
};

// --- sysfs -----------------------------------------------------------------

TEST(V4l2Sysfs, LocationIdFromTheDeviceName) {
    // "12-11" shows the decimal parts turning into hex: bus 12 is 0x0c and port 11 is 0xb, giving
    // 0x0cb00000. The names with a port of 16 or more expect the same hashed IDs as the libusb
    // test, so both backends must agree on a device's location. An empty optional means the name
    // is not that of a USB device.
    const struct {
        const char* name;
        std::optional<uint32_t> id;
    } cases[] = {
        {"1-2.4", 0x01240000},  {"3-1", 0x03100000},        {"2-1.3.2", 0x02132000},
        {"usb4", 0x04000000},   {"1-1.2.3.4.5.6", 0x01123456}, {"12-11", 0x0cb00000},
        {"1-17", 0x010b291f},   {"1-16", 0x010b2680},          {"2-2.16.1", 0x02069eae},
        {"1-2.4:1.0", {}},      {"1-", {}},                  {"1-2..4", {}},
        {"x-1", {}},            {"-1", {}},                   {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(usb::v4l2::locationIdFromName(c.name), c.id) << c.name;
}

TEST_F(V4l2Test, EnumeratesUsbDevicesInBusOrderWithIdsAndProductName) {
    // The devices are added out of order on purpose; the expected list is sorted by location ID.
    // Those added without a product string must come back with an empty name, hence the trailing
    // space in their lines.
    k.addUsbDevice("2-1", 0x046d, 0x0825, "Webcam C270");
    addCamera();
    k.addUsbDevice("1-2", 0x05e3, 0x0610);
    k.addUsbDevice("usb1", 0x1d6b, 0x0002);
    k.addUsbDevice("1-3", 0x1111, 0x2222);

    std::vector<std::string> seen;
    for (auto& e : usb::makeV4l2Bus()->enumerate()) {
        ASSERT_TRUE(e.device);
        EXPECT_EQ(e.vendorId, e.device->vendorId());
        EXPECT_EQ(e.productId, e.device->productId());
        char line[96];
        snprintf(line, sizeof line, "%08x %04x:%04x %s", e.device->locationId(), e.device->vendorId(),
                 e.device->productId(), e.device->productName().c_str());
        seen.push_back(line);
    }
    // The interface directories beside the devices ("1-2.4:1.0") are no devices.
    EXPECT_THAT(seen, ElementsAre("01000000 1d6b:0002 ", "01200000 05e3:0610 ", "01240000 1209:0001 QUARVEL Pelo8",
                                  "01300000 1111:2222 ", "02100000 046d:0825 Webcam C270"));
}

TEST_F(V4l2Test, PicksTheFirstVideoControlInterfaceAndItsCaptureNode) {
    // Interface 3 is made before interface 1, and both are video control, so the order of creation
    // must not decide: the lower number wins. Interface 0 has the lowest number of all but is
    // audio.
    const std::string dev = k.addUsbDevice("1-2.4", 0x1209, 0x0001);
    k.addInterface(dev, "1-2.4:1.0", 0, 1, 1);  // audio control
    const std::string vc3 = k.addInterface(dev, "1-2.4:1.3", 3, 14, 1);
    const std::string vc1 = k.addInterface(dev, "1-2.4:1.1", 1, 14, 1);
    k.addInterface(dev, "1-2.4:1.2", 2, 14, 2);  // video streaming
    k.addVideoNode(vc3, 4);
    k.addVideoNode(vc1, 2, true, /*capture=*/false);  // metadata node, lower number
    k.addVideoNode(vc1, 3);
    // Gives the GET_LEN below something to answer. The recorded call then names the node it
    // arrived on, which is how the test learns which node the backend opened.
    k.xu[{16, 9}].cur = {1, 2};

    usb::InterfaceError err;
    auto iface = open(&err);
    ASSERT_TRUE(iface);
    EXPECT_EQ(err.stage, usb::InterfaceError::None);
    EXPECT_EQ(iface->interfaceNumber(), 1);
    ASSERT_EQ(request(*iface, usb::UVC_GET_LEN, 16, 9, 2).rc, 0);
    const auto c = k.calls();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].node, "/dev/video3");
}

TEST_F(V4l2Test, DevicesWithoutAUsableNode) {
    struct Case {
        const char* what;
        bool vcInterface, sysfsNode, devNode;
        usb::InterfaceError::Stage stage;
        int32_t code;
    };
    // The first two rows are devices that simply are no usable camera, so no error is reported. In
    // the last one sysfs promises a node that cannot be opened, and that is an error of the PlugIn
    // stage.
    const Case cases[] = {
        {"no video control interface", false, false, false, usb::InterfaceError::None, 0},
        {"interface without a video device (no driver bound)", true, false, false, usb::InterfaceError::None, 0},
        {"node in sysfs, missing under /dev", true, true, false, usb::InterfaceError::PlugIn,
         usb::kIOReturnNoDevice},
    };
    int bus = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Devices of earlier rows stay in the tree, so each row gets a bus of its own, starting at
        // 2. The first device is "2-1", at location 0x02100000.
        const std::string name = std::to_string(++bus) + "-1";
        const std::string dev = k.addUsbDevice(name, 0x1209, 0x0001);
        const std::string iface = k.addInterface(dev, name + ":1.0", 0, c.vcInterface ? 14 : 1, 1);
        if (c.sysfsNode) k.addVideoNode(iface, bus, /*withNode=*/c.devNode);
        auto d = device(static_cast<uint32_t>(bus) << 24 | 0x100000);
        ASSERT_TRUE(d);
        // Starts with a stage and code no row expects, so a backend that leaves err untouched
        // fails the test.
        usb::InterfaceError err{usb::InterfaceError::Query, 1};
        EXPECT_FALSE(d->firstVideoControlInterface(err));
        EXPECT_EQ(err.stage, c.stage);
        EXPECT_EQ(err.code, c.code);
    }
}

TEST_F(V4l2Test, ChannelOnAMissingNodeLogsAndFailsEveryRequest) {
    const std::string dev = k.addUsbDevice("1-2.4", 0x1209, 0x0001);
    k.addVideoNode(k.addInterface(dev, "1-2.4:1.0", 0, 14, 1), 0, /*withNode=*/false);
    // The channel object exists even when its interface could not be opened. The failure is logged
    // once here, and later requests fail with 1 and a message of their own.
    auto ch = channel();
    EXPECT_FALSE(ch->hasInterface());
    EXPECT_THAT(log, ElementsAre("CameraControl Error: Unable to create a plug-in (e00002c0)"));
    uint8_t buf[2];
    EXPECT_EQ(ctrlRead(ch, MSG_TYPE_PU, 2, buf, 2), 1);
    EXPECT_EQ(log.back(), "CameraControl Error: No interface to send request");
}

// --- extension units ---------------------------------------------------------

TEST_F(V4l2Test, TuningReadAsksTheLengthThenReadsExactlyThatManyBytes) {
    addCamera();
    // The text takes 17 of the 24 bytes and zeros fill the rest, so the reply can be compared as a
    // C string while the byte count is still the full 24.
    std::vector<uint8_t> text(24, 0);
    memcpy(text.data(), "V9.1.7 SOC:V2.0.1", 17);
    k.xu[{16, 9}].cur = text;
    auto ch = channel();

    uint8_t buf[24] = {};
    int32_t after = 0;
    ASSERT_EQ(ctrlRead(ch, MSG_TYPE_VENDOR, 9, buf, 24, &after), 0);
    EXPECT_EQ(after, 24);
    EXPECT_STREQ(reinterpret_cast<char*>(buf), "V9.1.7 SOC:V2.0.1");
    // The kernel is asked for the length with size 2 and answers 24 as "1800", low byte first; the
    // read then has exactly that size. The trace below shows the same length request with len=24,
    // since it records what the channel asked and not what the backend passed on.
    EXPECT_THAT(calls(), ElementsAre(xuCall(16, 9, 0x85, 2, "1800"), xuCall(16, 9, 0x81, 24, hexBytes(text))));
    EXPECT_THAT(trace, ElementsAre("trace: rt=a1 rq=85 val=0900 idx=1000 len=24 data=1800 rc=0",
                                   "trace: rt=a1 rq=81 val=0900 idx=1000 len=24 data=" + hexBytes(text) + " rc=0"));
}

TEST_F(V4l2Test, TuningWriteSendsTheControlsBytes) {
    addCamera();
    // The two bytes set the control's length. The write below supplies one byte, 5, and the
    // channel fills it up with a zero after learning the length, so "0500" reaches the camera.
    k.xu[{16, 13}].cur = {0, 0};
    auto ch = channel();
    const uint8_t style[] = {5};
    ASSERT_EQ(ctrlWrite(ch, MSG_TYPE_VENDOR, 13, style, 1), 0);
    EXPECT_THAT(calls(), ElementsAre(xuCall(16, 13, 0x85, 2, "0200"), xuCall(16, 13, 0x01, 2, "0500")));
    EXPECT_THAT(trace, ElementsAre("trace: rt=a1 rq=85 val=0d00 idx=1000 len=2 data=0200 rc=0",
                                   "trace: rt=21 rq=01 val=0d00 idx=1000 len=2 data=0500 rc=0"));
}

TEST_F(V4l2Test, ExtensionRequestsCarryTheControlLengthLearnedOnce) {
    addCamera();
    k.xu[{15, 14}].cur = {1, 2, 3, 4};
    auto iface = open();
    ASSERT_TRUE(iface);

    // The first request learns the length, later ones reuse it.
    EXPECT_EQ(set(*iface, 15, 14, {1, 0, 2, 0}).rc, 0);
    // Same size as before, so no second GET_LEN may appear: three requests make four ioctls in the
    // list below, with the length query first.
    EXPECT_EQ(set(*iface, 15, 14, {0, 0, 0, 0}).rc, 0);
    // A GET with room for more receives the control's 4 bytes.
    const Reply r = request(*iface, usb::UVC_GET_CUR, 15, 14, 8);
    EXPECT_EQ(r.rc, 0);
    EXPECT_THAT(r.data, ElementsAre(0, 0, 0, 0));
    EXPECT_THAT(calls(), ElementsAre(xuCall(15, 14, 0x85, 2, "0400"), xuCall(15, 14, 0x01, 4, "01000200"),
                                     xuCall(15, 14, 0x01, 4, "00000000"), xuCall(15, 14, 0x81, 4, "00000000")));

    // Requests that no camera takes never reach the kernel.
    k.clearCalls();
    // A read needs at least the control's 4 bytes of room, while a write must match them exactly;
    // hence a read of 8 passed above and writes of 3 and of 5 bytes are refused here.
    EXPECT_EQ(request(*iface, usb::UVC_GET_CUR, 15, 14, 3).rc, usb::kIOUSBPipeStalled);  // shorter than the control
    EXPECT_EQ(set(*iface, 15, 14, {1, 2, 3}).rc, usb::kIOUSBPipeStalled);
    EXPECT_EQ(set(*iface, 15, 14, {1, 2, 3, 4, 5}).rc, usb::kIOUSBPipeStalled);
    EXPECT_EQ(request(*iface, usb::UVC_GET_LEN, 15, 14, 1).rc, usb::kIOUSBPipeStalled);
    EXPECT_EQ(request(*iface, 0x8F, 15, 14, 4).rc, usb::kIOUSBPipeStalled);  // no such request
    EXPECT_THAT(calls(), IsEmpty());

    // GET_LEN and GET_INFO go with the sizes the kernel demands, whatever wLength asks.
    EXPECT_THAT(request(*iface, usb::UVC_GET_LEN, 15, 14, 24).data, ElementsAre(4, 0));
    // The fake's info byte is 0x03 unless a test changes it: bit 0 says the control can be read,
    // bit 1 that it can be written.
    EXPECT_THAT(request(*iface, usb::UVC_GET_INFO, 15, 14, 8).data, ElementsAre(3));
    EXPECT_THAT(calls(), ElementsAre(xuCall(15, 14, 0x85, 2, "0400"), xuCall(15, 14, 0x86, 1, "03")));
}

TEST_F(V4l2Test, ALengthTheKernelRefusesIsLearnedAgain) {
    addCamera();
    k.xu[{23, 2}].cur = {0, 0, 0, 0};
    auto iface = open();
    ASSERT_TRUE(iface);
    // This read makes the backend learn the length 4. Asking for 64 leaves room for whatever
    // length the control has, then and after the change.
    ASSERT_EQ(request(*iface, usb::UVC_GET_CUR, 23, 2, 64).rc, 0);
    {
        // The ioctls are answered on umockdev's worker thread, so the control is changed under the
        // kernel's mutex.
        std::lock_guard<std::mutex> lock(k.mutex());
        k.xu[{23, 2}].cur = {7, 7};  // e.g. the camera came back with other firmware
    }
    k.clearCalls();
    // This request still goes out with the old size 4 and fails with ENOBUFS. The backend does not
    // repeat it but forgets the length, so the failure reaches the caller and the next request
    // asks for the length and reads 2 bytes.
    EXPECT_NE(request(*iface, usb::UVC_GET_CUR, 23, 2, 64).rc, 0);
    const Reply r = request(*iface, usb::UVC_GET_CUR, 23, 2, 64);
    EXPECT_EQ(r.rc, 0);
    EXPECT_THAT(r.data, ElementsAre(7, 7));
    EXPECT_THAT(calls(), ElementsAre(xuCall(23, 2, 0x81, 4, "-") + " err=" + std::to_string(ENOBUFS),
                                     xuCall(23, 2, 0x85, 2, "0200"), xuCall(23, 2, 0x81, 2, "0707")));
}

// --- camera terminal and processing unit --------------------------------------

struct PlainCase {
    // The size is that of the control on the wire and can be smaller than the 32-bit value V4L2
    // works with; the bytes are the value's lowest ones, low byte first.
    int unit, selector, size;
    uint32_t cid;
    int32_t min, max, value;
    std::vector<uint8_t> bytes;  // value on the wire
};

TEST_F(V4l2Test, StandardControlsAreTheirV4l2Controls) {
    // Zoom 4660 is 0x1234 and travels as 34 12; brightness -10 is 0xfff6 and travels as f6 ff.
    // Whether two bytes carry a sign follows from the driver's range: brightness reaches below
    // zero, while gain runs from 0 to 65535 and must keep 65000 positive.
    const PlainCase cases[] = {
        {1, 11, 2, V4L2_CID_ZOOM_ABSOLUTE, 0, 16384, 4660, {0x34, 0x12}},
        {1, 6, 2, V4L2_CID_FOCUS_ABSOLUTE, 0, 1023, 300, {0x2c, 0x01}},
        {1, 8, 1, V4L2_CID_FOCUS_AUTO, 0, 1, 1, {1}},
        {1, 4, 4, V4L2_CID_EXPOSURE_ABSOLUTE, 3, 200000, 0x10203, {3, 2, 1, 0}},
        {3, 2, 2, V4L2_CID_BRIGHTNESS, -64, 64, -10, {0xf6, 0xff}},
        {3, 3, 2, V4L2_CID_CONTRAST, 0, 100, 50, {50, 0}},
        {3, 6, 2, V4L2_CID_HUE, -180, 180, -180, {0x4c, 0xff}},
        {3, 7, 2, V4L2_CID_SATURATION, 0, 100, 64, {64, 0}},
        {3, 8, 2, V4L2_CID_SHARPNESS, 0, 7, 3, {3, 0}},
        {3, 9, 2, V4L2_CID_GAMMA, 100, 500, 300, {0x2c, 0x01}},
        {3, 10, 2, V4L2_CID_WHITE_BALANCE_TEMPERATURE, 2800, 6500, 4600, {0xf8, 0x11}},
        {3, 11, 1, V4L2_CID_AUTO_WHITE_BALANCE, 0, 1, 1, {1}},
        {3, 1, 2, V4L2_CID_BACKLIGHT_COMPENSATION, 0, 2, 2, {2, 0}},
        {3, 4, 2, V4L2_CID_GAIN, 0, 65535, 65000, {0xe8, 0xfd}},  // unsigned range: no sign
        {3, 5, 1, V4L2_CID_POWER_LINE_FREQUENCY, 0, 3, 2, {2}},
    };
    addCamera();
    // Each control starts at its minimum, so in every row but hue, whose test value is its
    // minimum, the write has to change the value to pass.
    for (const auto& c : cases) k.controls[c.cid] = {c.min, c.max, 1, c.min, c.min, 0, {}};
    auto iface = open();
    ASSERT_TRUE(iface);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "unit " << c.unit << " selector " << c.selector);
        k.clearCalls();
        EXPECT_EQ(set(*iface, c.unit, c.selector, c.bytes).rc, 0);
        EXPECT_EQ(k.controls[c.cid].value, c.value);
        // Read back with room to spare: the reply is the control's size.
        const Reply r = request(*iface, usb::UVC_GET_CUR, c.unit, c.selector, 8);
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(r.data, c.bytes);
        // Just the last two calls are compared, the set and then the read. The backend may query
        // the driver's range before them, for instance to settle the sign, and the test leaves
        // that open.
        const std::vector<std::string> got = calls();
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), getCtrl(c.cid, c.value));
        EXPECT_EQ(got[got.size() - 2], setCtrl(c.cid, c.value));
        // The range from VIDIOC_QUERYCTRL, the length from the table.
        EXPECT_EQ(request(*iface, usb::UVC_GET_MIN, c.unit, c.selector, c.size).data.size(), size_t(c.size));
        // Takes the low bytes of the maximum as the expected reply, which relies on a
        // little-endian host: 200000 is 0x30d40 and gives 40 0d 03 00.
        uint8_t top[8] = {};
        memcpy(top, &c.max, sizeof c.max);
        EXPECT_EQ(request(*iface, usb::UVC_GET_MAX, c.unit, c.selector, 8).data,
                  std::vector<uint8_t>(top, top + c.size));
        EXPECT_THAT(request(*iface, usb::UVC_GET_LEN, c.unit, c.selector, 2).data, ElementsAre(c.size, 0));
    }
}

TEST_F(V4l2Test, RangeThroughTheChannelIsTheV4l2Range) {
    addCamera();
    k.controls[V4L2_CID_BRIGHTNESS] = {-64, 64, 1, 0, 0, 0, {}};
    auto ch = channel();
    uint8_t buf[8] = {};
    {
        // The channel's buffer pointer and length are globals, so they are set under the control
        // lock. The pointer is cleared again before the lock is released, since buf is a local
        // that no later request may write to.
        std::lock_guard<std::recursive_mutex> lock(ctrlLock());
        g_pCtrlBuf = buf;
        g_nCtrlLen = 8;
        EXPECT_EQ(ch->getRangeForControl({3, 2, 2}), std::make_pair(-64, 64));
        g_pCtrlBuf = nullptr;
    }
    // Minimum and maximum are two requests, and each asks the driver anew. In the trace -64 is
    // 0xffc0, sent as c0ff, and 64 is sent as 4000.
    EXPECT_THAT(calls(), ElementsAre(queryCtrl(V4L2_CID_BRIGHTNESS), queryCtrl(V4L2_CID_BRIGHTNESS)));
    EXPECT_THAT(trace, ElementsAre("trace: rt=a1 rq=82 val=0200 idx=0300 len=2 data=c0ff rc=0",
                                   "trace: rt=a1 rq=83 val=0200 idx=0300 len=2 data=4000 rc=0"));
}

TEST_F(V4l2Test, ControlInfoFromTheV4l2Flags) {
    addCamera();
    k.controls[V4L2_CID_EXPOSURE_ABSOLUTE] = {3, 2047, 1, 156, 156, V4L2_CTRL_FLAG_INACTIVE, {}};
    k.controls[V4L2_CID_PAN_ABSOLUTE] = {-36000, 36000, 3600, 0, 0, V4L2_CTRL_FLAG_READ_ONLY, {}};
    auto iface = open();
    ASSERT_TRUE(iface);
    // 0x07 is bit 0 for reading, bit 1 for writing and bit 2 for a control that an automatic mode
    // has switched off, taken from the inactive flag. The read-only flag below leaves bit 0 alone.
    EXPECT_THAT(request(*iface, usb::UVC_GET_INFO, 1, 4, 1).data, ElementsAre(0x07));  // get, set, disabled by auto
    EXPECT_THAT(request(*iface, usb::UVC_GET_INFO, 1, 13, 1).data, ElementsAre(0x01));
}

TEST_F(V4l2Test, AutoExposureModeIsTheMenuIndexOfItsBit) {
    addCamera();
    // The camera offers manual and aperture priority, as most webcams do.
    k.controls[V4L2_CID_EXPOSURE_AUTO] = {0, 3, 1, 3, 3, 0, {1, 3}};
    auto iface = open();
    ASSERT_TRUE(iface);

    // The V4L2 menu index is not the bit's position: index 0, automatic, is bit value 2 and index
    // 1, manual, is 1, while indices 2 and 3 are 4 and 8. A plain shift by the index would swap
    // the first two.
    const struct {
        int32_t menu;
        uint8_t bit;
    } modes[] = {{0, 2}, {1, 1}, {2, 4}, {3, 8}};
    for (const auto& m : modes) {
        k.clearCalls();
        EXPECT_EQ(set(*iface, 1, 2, {m.bit}).rc, 0);
        EXPECT_THAT(calls(), ElementsAre(setCtrl(V4L2_CID_EXPOSURE_AUTO, m.menu)));
        EXPECT_THAT(request(*iface, usb::UVC_GET_CUR, 1, 2, 2).data, ElementsAre(m.bit));
    }
    // Not one mode bit: refused before the driver.
    k.clearCalls();
    // No bit, two cases of two bits, and 0x10, which is a single bit but lies beyond the four
    // modes.
    for (uint8_t bad : {0x00, 0x03, 0x09, 0x10}) EXPECT_EQ(set(*iface, 1, 2, {bad}).rc, usb::kIOUSBPipeStalled);
    EXPECT_THAT(calls(), IsEmpty());

    // Range as a UVC camera reports it: lowest and highest mode it offers,
    // GET_RES the bitmap of all, GET_DEF the default's bit.
    EXPECT_THAT(request(*iface, usb::UVC_GET_MIN, 1, 2, 1).data, ElementsAre(1));
    EXPECT_THAT(request(*iface, usb::UVC_GET_MAX, 1, 2, 1).data, ElementsAre(8));
    // The menu offers indices 1 and 3, which are bits 1 and 8, so the bitmap is 9. The same two
    // bits are the lowest and highest mode above, and the default index 3 gives 8 below.
    EXPECT_THAT(request(*iface, usb::UVC_GET_RES, 1, 2, 1).data, ElementsAre(9));
    EXPECT_THAT(request(*iface, usb::UVC_GET_DEF, 1, 2, 1).data, ElementsAre(8));

    // Only the menu's four modes are asked for, whatever range the driver gives.
    k.controls[V4L2_CID_EXPOSURE_AUTO] = {INT32_MIN, INT32_MAX, 1, 1, 1, 0, {1}};
    k.clearCalls();
    EXPECT_THAT(request(*iface, usb::UVC_GET_RES, 1, 2, 1).data, ElementsAre(1));
    // One range query and four menu queries. A loop over the range the driver reports here would
    // run through the whole of int32_t.
    EXPECT_EQ(calls().size(), 5u);  // the range, then menu entries 0 to 3

    // The driver reports a mode UVC has no bit for.
    k.controls[V4L2_CID_EXPOSURE_AUTO].value = 7;
    EXPECT_NE(request(*iface, usb::UVC_GET_CUR, 1, 2, 1).rc, 0);
}

TEST_F(V4l2Test, PanTiltIsOneEightByteValueOverTwoControls) {
    addCamera();
    k.controls[V4L2_CID_PAN_ABSOLUTE] = {-612000, 612000, 3600, 0, 0, 0, {}};
    k.controls[V4L2_CID_TILT_ABSOLUTE] = {-108000, 324000, 3600, 0, 0, 0, {}};
    auto iface = open();
    ASSERT_TRUE(iface);

    // pan -36000 (0xffff7360), tilt 7200 (0x1c20), little-endian, pan first.
    const std::vector<uint8_t> wire = {0x60, 0x73, 0xff, 0xff, 0x20, 0x1c, 0x00, 0x00};
    EXPECT_EQ(set(*iface, 1, 13, wire).rc, 0);
    const Reply r = request(*iface, usb::UVC_GET_CUR, 1, 13, 8);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.data, wire);
    // One eight-byte request becomes two ioctls, pan before tilt, in both directions. Nothing else
    // is asked of the driver.
    EXPECT_THAT(calls(), ElementsAre(setCtrl(V4L2_CID_PAN_ABSOLUTE, -36000), setCtrl(V4L2_CID_TILT_ABSOLUTE, 7200),
                                     getCtrl(V4L2_CID_PAN_ABSOLUTE, -36000), getCtrl(V4L2_CID_TILT_ABSOLUTE, 7200)));
    EXPECT_THAT(request(*iface, usb::UVC_GET_MIN, 1, 13, 8).data,
                ElementsAre(0x60, 0xa9, 0xf6, 0xff, 0x20, 0x5a, 0xfe, 0xff));  // -612000, -108000
    // Four bytes would hold the pan half alone; the request is refused rather than answered in
    // part.
    EXPECT_EQ(request(*iface, usb::UVC_GET_CUR, 1, 13, 4).rc, usb::kIOUSBPipeStalled);
}

TEST_F(V4l2Test, StandardRequestsNoCameraTakes) {
    addCamera();
    k.controls[V4L2_CID_BRIGHTNESS] = {-64, 64, 1, 0, 0, 0, {}};
    k.controls[V4L2_CID_GAMMA] = {100, 500, 1, 300, 300, V4L2_CTRL_FLAG_DISABLED, {}};
    auto iface = open();
    ASSERT_TRUE(iface);

    // Refused before the driver.
    EXPECT_EQ(request(*iface, usb::UVC_GET_CUR, 1, 99, 8).rc, usb::kIOUSBPipeStalled);  // no such control
    EXPECT_EQ(request(*iface, usb::UVC_GET_CUR, 3, 2, 1).rc, usb::kIOUSBPipeStalled);   // shorter than the control
    EXPECT_EQ(set(*iface, 3, 2, {1, 0, 0}).rc, usb::kIOUSBPipeStalled);                 // wrong length
    EXPECT_EQ(request(*iface, 0x8F, 3, 2, 2).rc, usb::kIOUSBPipeStalled);               // no such request
    // Built by hand, because request() derives the direction from the request code and cannot form
    // a read marked as a write. It gets a real buffer, so the refusal can come from the direction
    // alone and not from a missing buffer.
    ControlRequest wrongDirection{usb::kRequestTypeSet, usb::UVC_GET_CUR, 0x0200, 0x0300, 2, nullptr, 0};
    uint8_t b[2];
    wrongDirection.pData = b;
    EXPECT_EQ(iface->controlRequest(wrongDirection), usb::kIOUSBPipeStalled);
    EXPECT_THAT(calls(), IsEmpty());

    // What the driver does not carry, or carries disabled, is a stall too.
    EXPECT_EQ(request(*iface, usb::UVC_GET_MIN, 3, 3, 2).rc, usb::kIOUSBPipeStalled);  // contrast: absent
    // Gamma is present in the driver with a valid range, but its disabled flag makes it count as
    // absent.
    EXPECT_EQ(request(*iface, usb::UVC_GET_MAX, 3, 9, 2).rc, usb::kIOUSBPipeStalled);  // gamma: disabled
    EXPECT_EQ(request(*iface, usb::UVC_GET_CUR, 3, 3, 2).rc, usb::kIOUSBPipeStalled);
}

// --- errors ----------------------------------------------------------------------

TEST_F(V4l2Test, IoctlErrorsBecomeTheLayersResultCodes) {
    // A stall stands for three errnos: EPIPE, ERANGE and EINVAL. EIO has no code of its own and
    // becomes the general error.
    const struct {
        int err;
        int32_t code;
    } cases[] = {
        {EPIPE, usb::kIOUSBPipeStalled},     {ERANGE, usb::kIOUSBPipeStalled},
        {EINVAL, usb::kIOUSBPipeStalled},    {ENODEV, usb::kIOReturnNoDevice},
        {EACCES, usb::kIOReturnNotPermitted}, {EBUSY, usb::kIOReturnExclusiveAccess},
        {ETIMEDOUT, usb::kIOReturnTimeout},  {EIO, usb::kIOReturnError},
    };
    addCamera();
    k.xu[{16, 6}].cur = {0, 0};
    k.controls[V4L2_CID_CONTRAST] = {0, 100, 1, 50, 50, 0, {}};
    auto iface = open();
    ASSERT_TRUE(iface);
    // Teaches the backend the control's length before the loop, so that the first armed failure
    // meets the GET_CUR and not a length query.
    ASSERT_EQ(request(*iface, usb::UVC_GET_LEN, 16, 6, 2).rc, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(strerror(c.err));
        trace.clear();
        // The failure holds for one ioctl, so it is armed again before each of the two requests.
        k.failNext(c.err);
        const Reply xu = request(*iface, usb::UVC_GET_CUR, 16, 6, 2);
        EXPECT_EQ(xu.rc, c.code);
        EXPECT_THAT(xu.data, IsEmpty());
        k.failNext(c.err);
        EXPECT_EQ(set(*iface, 3, 3, {7, 0}).rc, c.code);
        // The trace has rc=1 whatever the errno, and "-" for the write too: its two bytes did not
        // count as moved because the ioctl failed.
        EXPECT_THAT(trace, ElementsAre("trace: rt=a1 rq=81 val=0600 idx=1000 len=2 data=- rc=1",
                                       "trace: rt=21 rq=01 val=0300 idx=0300 len=2 data=- rc=1"));
    }
    // None of the eight failed writes of 7 may have changed the control.
    EXPECT_EQ(k.controls[V4L2_CID_CONTRAST].value, 50);
}

TEST_F(V4l2Test, UnpluggedCameraFailsWithTheTransferMessage) {
    addCamera();
    k.controls[V4L2_CID_BRIGHTNESS] = {-64, 64, 1, 0, 0, 0, {}};
    auto ch = channel();
    ASSERT_TRUE(ch->hasInterface());
    // Armed after channel(), since the ioctls of the opening would otherwise use the failure up.
    k.failNext(ENODEV);
    const uint8_t v[] = {5, 0};
    EXPECT_EQ(ctrlWrite(ch, MSG_TYPE_PU, 2, v, 2), 1);
    EXPECT_EQ(log.back(), "CameraControl Error: Control request failed: e00002c0");
    // An extension unit the camera lacks.
    uint8_t buf[8];
    // The emulated camera has no control 6 in unit 16, so the length query itself fails with
    // ENOENT, which becomes a stall, e000404f in the message. The read is then never sent, and the
    // length query 0x85 stays the last call.
    EXPECT_EQ(ctrlRead(ch, MSG_TYPE_VENDOR, 6, buf, 2), 1);
    EXPECT_EQ(log.back(), "CameraControl Error: Control request failed: e000404f");
    EXPECT_EQ(calls().back(), xuCall(16, 6, 0x85, 2, "-") + " err=" + std::to_string(ENOENT));
}

// --- the default backend -----------------------------------------------------

TEST_F(V4l2Test, TheCliUsesThisBackendByDefault) {
    k.addUsbDevice("usb1", 0x1d6b, 0x0002);
    const std::string hub = k.addUsbDevice("1-2", 0x05e3, 0x0610);
    k.addInterface(hub, "1-2:1.0", 0, 9, 0);
    addCamera();
    k.controls[V4L2_CID_BRIGHTNESS] = {-64, 64, 1, 0, 0, 0, {}};

    // The variable would select a backend; without it the CLI has to arrive at v4l2 by itself.
    unsetenv("QUARVEL_BACKEND");
    cli::Result r = cli::runCli("list");
    EXPECT_EQ(r.status, 0) << r.err;
    // Index, ID, name, backend, node and serial number, separated by tabs. The ID joins the
    // location, vendor and product, and "-" stands for the serial number this device does not
    // have.
    EXPECT_EQ(r.out, "0\t0x0124000012090001\tQUARVEL Pelo8\tv4l2\t/dev/video0\t-\n");  // the hubs are no cameras

    r = cli::runCli("--trace set brightness -10");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, ::testing::HasSubstr("trace: rt=21 rq=01 val=0200 idx=0300 len=2 data=f6ff rc=0\n"));
    EXPECT_EQ(k.controls[V4L2_CID_BRIGHTNESS].value, -10);
    // A separate run of the CLI, so the value must come back from the emulated kernel and from
    // nothing the first run kept.
    EXPECT_EQ(cli::runCli("get brightness").out, "-10\n");
}

// Two cameras on ports 1 and 17 of one root hub (xHCI root hubs have more
// than 15): one nibble per port gave both 0x01100000, and requests meant for
// one reached the other. Each is reached through its own node whichever way
// the user names it.
TEST_F(V4l2Test, TwoCamerasOnPorts1And17AreToldApartAndNamedAsV4l2ctlUsersDo) {
    // The first camera gets nodes 0 and 1 and the second 2 and 3, each pair being a capture node
    // and then a metadata node.
    for (const auto& [port, node, serial] : {std::tuple{"1", 0, "A100"}, std::tuple{"17", 2, "B200"}}) {
        const std::string name = std::string("1-") + port;
        const std::string dev = k.addUsbDevice(name, 0x1209, 0x0001, "QUARVEL Pelo8");
        k.setAttribute(dev, "serial", serial);
        const std::string vc = k.addInterface(dev, name + ":1.0", 0, 14, 1);
        k.addVideoNode(vc, node);
        k.addVideoNode(vc, node + 1, true, /*capture=*/false);
        k.addDevLink(std::string("/dev/v4l/by-id/usb-QUARVEL_Pelo8_") + serial + "-video-index0",
                     "../../video" + std::to_string(node));
    }
    k.addDevLink("/dev/v4l/by-path/pci-0000:00:14.0-usb-0:17:1.0-video-index0", "../../video2");
    k.controls[V4L2_CID_BRIGHTNESS] = {-64, 64, 1, 0, 0, 0, {}};
    unsetenv("QUARVEL_BACKEND");

    cli::Result r = cli::runCli("list");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "0\t0x0110000012090001\tQUARVEL Pelo8\tv4l2\t/dev/video0\tA100\n"
              "1\t0x010b291f12090001\tQUARVEL Pelo8\tv4l2\t/dev/video2\tB200\n");
    r = cli::runCli("--json list");
    EXPECT_THAT(r.out, ::testing::HasSubstr(R"("node":"/dev/video2","serial":"B200")"));

    // An index is tried before a node number: "1" means the second camera on /dev/video2, although
    // a /dev/video1 exists and belongs to the first. "2" and "3" are no index in a list of two, so
    // they are read as /dev/video2 and /dev/video3, which both belong to the second camera.
    const struct {
        const char* device;
        const char* node;
    } cases[] = {
        {"/dev/video0", "/dev/video0"},
        {"/dev/video3", "/dev/video2"},  // the metadata node: its camera, through its capture node
        {"B200", "/dev/video2"},
        {"A100", "/dev/video0"},
        {"/dev/v4l/by-id/usb-QUARVEL_Pelo8_B200-video-index0", "/dev/video2"},
        {"/dev/v4l/by-path/pci-0000:00:14.0-usb-0:17:1.0-video-index0", "/dev/video2"},
        {"0x010b291f12090001", "/dev/video2"},
        {"0x0110000012090001", "/dev/video0"},
        {"1", "/dev/video2"},
        // A number that is no index, as v4l2-ctl -d reads it: /dev/videoN.
        {"2", "/dev/video2"},
        {"3", "/dev/video2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        k.clearCalls();
        r = cli::runCli(std::string("-d ") + c.device + " set brightness 9");
        ASSERT_EQ(r.status, 0) << r.err;
        // The emulated kernel keeps one set of controls behind all its nodes, so the brightness
        // value cannot tell which camera was written. The node recorded with each write can, and
        // exactly one must appear.
        std::set<std::string> reached;
        for (const auto& call : k.calls())
            if (call.request == VIDIOC_S_CTRL) reached.insert(call.node);
        EXPECT_THAT(reached, ElementsAre(c.node));
    }

    // Both cameras carry this name: refused, with both to choose from.
    k.clearCalls();
    r = cli::runCli("-d 'QUARVEL Pelo8' set brightness 9");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "quarvel-cli: \"QUARVEL Pelo8\" names 2 cameras: 0 (0x0110000012090001, /dev/video0, serial A100, "
              "QUARVEL Pelo8, by its name) and 1 (0x010b291f12090001, /dev/video2, serial B200, QUARVEL Pelo8, by its "
              "name); choose one by its node or index.\n");
    EXPECT_EQ(cli::runCli("-d 9 get brightness").err, "quarvel-cli: No camera matches \"9\" (see quarvel-cli list).\n");
    for (const char* other : {"-d /dev/video9 get brightness", "-d /dev/null get brightness"})
        EXPECT_EQ(cli::runCli(other).status, 1) << other;
    EXPECT_EQ(cli::runCli("-d /dev/null get brightness").err,
              "quarvel-cli: /dev/null is no node of a camera of the v4l2 backend (see quarvel-cli list).\n");
    // Covers the refusals since the calls were last cleared: neither the ambiguous name nor the
    // unknown devices led to a write.
    for (const auto& call : k.calls()) EXPECT_NE(call.request, static_cast<unsigned long>(VIDIOC_S_CTRL));
}

// The hash of two port paths can still meet (here 16.109 and 20.142): such
// cameras are listed, and neither is opened.
TEST_F(V4l2Test, CamerasWhoseLocationsStillMeetAreNeverOpened) {
    // Ports of 16 and more fit no nibble, so the path is hashed into the low 20 bits. Both paths
    // come to d06b5 there, and with bus 1 both cameras get 0x010d06b5.
    for (const auto& [name, node, serial] : {std::tuple{"1-16.109", 0, "A100"}, std::tuple{"1-20.142", 2, "B200"}}) {
        const std::string dev = k.addUsbDevice(name, 0x1209, 0x0001, "QUARVEL Pelo8");
        k.setAttribute(dev, "serial", serial);
        k.addVideoNode(k.addInterface(dev, std::string(name) + ":1.0", 0, 14, 1), node);
    }
    k.controls[V4L2_CID_BRIGHTNESS] = {-64, 64, 1, 0, 0, 0, {}};
    unsetenv("QUARVEL_BACKEND");
    cli::Result r = cli::runCli("list");
    EXPECT_EQ(r.out,
              "0\t0x010d06b512090001\tQUARVEL Pelo8\tv4l2\t/dev/video0\tA100\n"
              "1\t0x010d06b512090001\tQUARVEL Pelo8\tv4l2\t/dev/video2\tB200\n");
    k.clearCalls();
    // A serial number and a node each name one camera clearly, but opening goes by location ID,
    // which would fit both. Hence the refusal comes at the opening and not at the choice.
    for (const char* device : {"A100", "/dev/video2"}) {
        r = cli::runCli(std::string("-d ") + device + " set brightness 9");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err,
                  "quarvel-cli: The cameras 0 and 1 report the same location ID 0x010d06b5, so neither can be opened: "
                  "plug one of them into another USB port.\n");
    }
    // The full ID is the same for both cameras, so here it is already the choice that fails, with
    // the message for an ambiguous name.
    r = cli::runCli("-d 0x010d06b512090001 get brightness");
    EXPECT_THAT(r.err, ::testing::HasSubstr("names 2 cameras"));
    for (const auto& call : k.calls()) EXPECT_NE(call.request, static_cast<unsigned long>(VIDIOC_S_CTRL));
}

// UVC reports focus, zoom and most processing unit values as unsigned
// 16-bit numbers: a camera's focus of 40000 on 0..65535 is 40000, not
// -25536, in a read, a listing and a write. A tuning range with its minimum
// above its maximum is no range: nothing is refused for it.
TEST_F(V4l2Test, UnsignedValuesReadUnsignedAndAnInvertedRangeRefusesNothing) {
    addCamera();
    // Minimum, maximum, step, default and value. The default and the value of both controls lie
    // above 32767, so reading any of them as a signed 16-bit number would turn it negative.
    k.controls[V4L2_CID_FOCUS_ABSOLUTE] = {0, 65535, 1, 32768, 40000, 0, {}};
    k.controls[V4L2_CID_CONTRAST] = {0, 65535, 1, 50000, 60000, 0, {}};
    k.xu[{16, 12}] = {{2, 0}, {9, 0}, {2, 0}, {1, 0}, {2, 0}};  // drc: minimum 9, maximum 2
    unsetenv("QUARVEL_BACKEND");

    EXPECT_EQ(cli::runCli("get focus").out, "40000\n");
    EXPECT_EQ(cli::runCli("get contrast").out, "60000\n");
    cli::Result r = cli::runCli("controls");
    EXPECT_THAT(r.out, ::testing::HasSubstr(" focus 2:6   (int)  : min=0 max=65535 step=1 default=32768 value=40000\n"));
    r = cli::runCli("set focus 65000");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(k.controls[V4L2_CID_FOCUS_ABSOLUTE].value, 65000);
    // One above the maximum: the CLI refuses it with status 2 and names the range, where cutting
    // it to 16 bits would have written 0.
    r = cli::runCli("set focus 65536");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, ::testing::HasSubstr("from 0 to 65535"));

    // 5 is below the reported minimum 9 and above the reported maximum 2, so checking against
    // either bound would refuse it.
    r = cli::runCli("set drc 5");
    EXPECT_EQ(r.status, 0) << r.err;
    // The inner parentheses are needed: the preprocessor would split the macro's argument at the
    // comma inside the braces.
    EXPECT_THAT((k.xu[{16, 12}].cur), ElementsAre(5, 0));
}

// A user outside the video group: the node of mode 0660 does not open for
// them, and the CLI says which node and what to do, for real (an
// unprivileged process against the emulated node).
TEST_F(V4l2Test, AUserWithoutAccessToTheNodeIsToldTheNodeAndTheFix) {
    addCamera();
    k.controls[V4L2_CID_BRIGHTNESS] = {-64, 64, 1, 0, 0, 0, {}};
    // The testbed's folder is private to its owner. Without this the other user would fail on the
    // path to the node, and the test would not show the effect of the node's own mode.
    k.openToEveryone();
    k.setNodeMode("/dev/video0", 0660);
    unsetenv("QUARVEL_BACKEND");
    // Root's open goes through whatever the mode.
    cli::Result r = cli::runCli("get brightness");
    // Shows that the camera answers as long as the caller may open it, so the failure below can be
    // put down to the user alone.
    ASSERT_EQ(r.status, 0) << r.err;
    k.clearCalls();

    // Changes user and group and drops the supplementary groups, any of which might otherwise
    // still grant access to the node.
    const std::string asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    // The CLI itself may lie in a folder this user cannot enter. That says nothing about the
    // backend, so the test is skipped and not failed.
    if (std::system((asNobody + " test -x " QUARVEL_CLI_PATH).c_str()) != 0)
        GTEST_SKIP() << "the unprivileged user cannot reach " QUARVEL_CLI_PATH " (a private build folder)";
    r = cli::runCli("list", asNobody);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0\t0x0124000012090001\tQUARVEL Pelo8\tv4l2\t/dev/video0\t-\n");  // sysfs is world-readable
    r = cli::runCli("get brightness", asNobody);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "quarvel-cli: Permission denied: cannot open /dev/video0. Add yourself to the video group (sudo "
              "usermod -aG video \"$USER\"), then log out and in again.\n");
    EXPECT_TRUE(calls().empty());  // nothing reached the camera
}

// The same refusal seen by the backend itself: an open made with another
// user's rights (the process's effective IDs, for the moment of the open).
TEST_F(V4l2Test, ANodeThatWillNotOpenForWantOfPermissionIsNamed) {
    addCamera();
    k.openToEveryone();
    k.setNodeMode("/dev/video0", 0660);
    // The device is looked up with root's rights; just the opening of its node is to happen
    // without them.
    auto d = device();
    ASSERT_TRUE(d);
    usb::InterfaceError err;
    // The group goes first, because after the user ID is given up the process may no longer change
    // its group. The way back runs in reverse for the same reason: user, then group.
    ASSERT_EQ(setegid(65534), 0);
    ASSERT_EQ(seteuid(65534), 0);
    auto iface = d->firstVideoControlInterface(err);
    ASSERT_EQ(seteuid(0), 0);
    ASSERT_EQ(setegid(0), 0);
    EXPECT_FALSE(iface);
    EXPECT_EQ(err.stage, usb::InterfaceError::PlugIn);
    EXPECT_EQ(err.code, usb::kIOReturnNotPermitted);
    EXPECT_TRUE(err.permissionDenied);
    EXPECT_EQ(err.node, "/dev/video0");
    // A node that is only missing is no matter of permission.
    EXPECT_TRUE(d->firstVideoControlInterface(err));
    // err still holds the refusal from above, so the successful opening as root has to clear the
    // flag.
    EXPECT_FALSE(err.permissionDenied);
}

}  // namespace
}  // namespace quarvel::test
