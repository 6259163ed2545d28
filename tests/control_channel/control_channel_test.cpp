// The control channel against the virtual camera: request encodings to the
// byte (through the trace), results, log lines and the shared buffer rules.
#include <gmock/gmock.h>

#include <cstring>
#include <thread>

#include "control_channel/catalogue.h"
#include "tests/support/channel_fixture.h"

namespace quarvel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A tuning read takes two requests. GET_LEN (rq=85) is answered with 18 00, low byte first, which
// is 24, and GET_CUR (rq=81) then asks for that many bytes. Selector 9 and unit 16 each sit in the
// high byte of their word, giving 0900 and 1000.
TEST_F(ChannelTest, TraceLineOfATuningLengthQueryIsTheDocumentedForm) {
    uint8_t buf[24] = {};
    int32_t after = 0;
    ASSERT_EQ(ctrlRead(ch, MSG_TYPE_VENDOR, 9, buf, 24, &after), 0);
    ASSERT_EQ(out.trace.size(), 2u);
    EXPECT_EQ(out.trace[0], "trace: rt=a1 rq=85 val=0900 idx=1000 len=24 data=1800 rc=0");
    // The prefix 56 39 2e 31 is "V9.1". The whole text is checked through buf below, which works
    // as a C string because the 17 characters leave zero bytes in the 24.
    EXPECT_THAT(out.trace[1], ::testing::StartsWith("trace: rt=a1 rq=81 val=0900 idx=1000 len=24 data=56392e31"));
    EXPECT_EQ(after, 24);  // the length the camera reported
    EXPECT_STREQ(reinterpret_cast<char*>(buf), "V9.1.7 SOC:V2.0.1");
}

// len is the length handed to ctrlWrite and may be shorter than val, so a row can place bytes
// behind it that must not be sent. An empty trace means that no request goes out.
struct SetCase {
    const char* what;
    int32_t type, id, len;
    std::vector<uint8_t> val;
    std::vector<std::string> trace;
};

// Values travel low byte first and are padded with zeros up to the length of the control. In the
// first row the camera reports length 2, so val[0] = 5 goes out as 05 00 and both 9s are dropped.
// A single 0x80 for brightness becomes 80 00, which is 128; sign extension would have made it 80
// ff, which is -128. Pairs that are no control still return 0.
TEST_F(ChannelTest, CaptureSetValueSendsTheMappedBytes) {
    const SetCase cases[] = {
        {"tuning style: GET_LEN first, then the reported length with val[0]",
         0, 13, 1, {5, 9, 9},
         {"trace: rt=a1 rq=85 val=0d00 idx=1000 len=2 data=0200 rc=0",
          "trace: rt=21 rq=01 val=0d00 idx=1000 len=2 data=0500 rc=0"}},
        {"brightness -10 as two bytes", 1, 2, 2, {0xF6, 0xFF},
         {"trace: rt=21 rq=01 val=0200 idx=0300 len=2 data=f6ff rc=0"}},
        {"one byte of a 2-byte control: not sign-extended past the shared length", 1, 2, 1, {0x80, 0x77},
         {"trace: rt=21 rq=01 val=0200 idx=0300 len=2 data=8000 rc=0"}},
        {"258 to brightness", 1, 2, 2, {2, 1}, {"trace: rt=21 rq=01 val=0200 idx=0300 len=2 data=0201 rc=0"}},
        {"relative pan: 8 bytes handed, 4 sent", 10, 14, 8, {1, 4, 0, 0, 0, 0, 0, 0},
         {"trace: rt=21 rq=01 val=0e00 idx=0f00 len=4 data=01040000 rc=0"}},
        {"relative zoom out: one byte, three sent", 10, 12, 1, {0xFF},
         {"trace: rt=21 rq=01 val=0c00 idx=0f00 len=3 data=ff0000 rc=0"}},
        {"exposure time, 4 bytes", 2, 4, 4, {0x9c, 0, 0, 0},
         {"trace: rt=21 rq=01 val=0400 idx=0100 len=4 data=9c000000 rc=0"}},
        {"auto-exposure mode, 1 byte", 2, 2, 1, {8}, {"trace: rt=21 rq=01 val=0200 idx=0100 len=1 data=08 rc=0"}},
        {"not a control: tuning id 16", 0, 16, 1, {1}, {}},
        {"not a control: unknown type", 3, 1, 1, {1}, {}},
    };
    // A brightness range the camera takes every 16-bit value of.
    auto brightness = *cam->control(3, 2);
    // Low byte first, these are 0x8000 = -32768 and 0x7FFF = 32767. The range NamedOperations
    // reads is -64 to 64, which would not hold the 128 and 258 of the rows above.
    brightness.min = {0x00, 0x80};
    brightness.max = {0xFF, 0x7F};
    cam->setControl(3, 2, brightness);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row is compared with the complete trace, so the requests of the row before have to
        // go first.
        out.clear();
        EXPECT_EQ(ctrlWrite(ch, c.type, c.id, c.val.data(), c.len), 0);
        EXPECT_EQ(out.trace, c.trace);
    }
}

// The result is 0 although nothing was read, so a caller cannot tell from it; the untouched 0xAA
// shows it here. The pairs 10:14 and 10:12 do have records and can be written, but they are not
// readable.
TEST_F(ChannelTest, PairsThatAreNoControlReadNothing) {
    for (auto [type, id] : {std::pair{10, 14}, {10, 12}, {0, 8}, {0, 22}, {3, 1}, {1, 12}}) {
        uint8_t buf[8] = {0xAA, 0xAA};
        EXPECT_EQ(ctrlRead(ch, type, id, buf, 8), 0) << type << ":" << id;
        EXPECT_EQ(buf[0], 0xAA);
    }
    EXPECT_THAT(out.trace, IsEmpty());
}

// Unlike a tuning read, this one sends no GET_LEN: the size comes from the catalogue record. The
// caller's 8 is the room it offers, and it is replaced by the 1 byte asked for.
TEST_F(ChannelTest, ReadsOfStandardControlsAskTheRecordSize) {
    uint8_t buf[8] = {};
    int32_t after = 0;
    ASSERT_EQ(ctrlRead(ch, MSG_TYPE_PU, 11, buf, 8, &after), 0);  // one byte, caller's storage of 8
    EXPECT_THAT(out.trace, ElementsAre("trace: rt=a1 rq=81 val=0b00 idx=0300 len=1 data=01 rc=0"));
    EXPECT_EQ(after, 1);
}

// Opening yields an object even when the bus is empty, so callers test hasInterface() and not the
// pointer. The write logs its value before it tries to send, hence a brightness line ahead of the
// error. getDataLen has no error code and answers 0.
TEST_F(ChannelTest, WithoutACameraEveryRequestFailsWithOneLine) {
    usb::setBus(std::make_shared<sim::VirtualBus>());
    auto none = UVCCameraControl::initWithLocationID(0x14200000);
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->hasInterface());
    uint8_t v[2] = {1, 0};
    EXPECT_EQ(ctrlWrite(none, MSG_TYPE_PU, 2, v, 2), 1);
    EXPECT_EQ(none->getDataLen(0, 1, 23), 0);
    EXPECT_THAT(out.log, ElementsAre("Capture_SetValue: brightness 1", "CameraControl Error: No interface to send request",
                                     "CameraControl Error: No interface to send request"));
    EXPECT_THAT(out.trace, IsEmpty());
}

// Two cameras that report one location (a bus whose ports outnumber what
// its IDs can tell apart): a request for one could reach the other, so
// neither is opened. A device without a video control interface at that
// location (a hub) does not count.
TEST_F(ChannelTest, ALocationTwoCamerasShareOpensNeither) {
    // The hub stands between the two cameras and has no interface, so the message must count 2 and
    // not 3.
    auto sb = std::make_shared<ScriptedBus>();
    auto first = std::make_shared<ScriptedInterface>(), second = std::make_shared<ScriptedInterface>();
    usb::DeviceEntry a, b, hub;
    a.device = std::make_shared<ScriptedDevice>(0x01100000, first);
    b.device = std::make_shared<ScriptedDevice>(0x01100000, second);
    hub.device = std::make_shared<ScriptedDevice>(0x01100000, nullptr);
    sb->entries = {a, hub, b};
    usb::setBus(sb);
    auto shared = UVCCameraControl::initWithLocationID(0x01100000);
    EXPECT_FALSE(shared->hasInterface());
    EXPECT_THAT(out.log, ElementsAre("CameraControl Error: 2 cameras share the location ID 0x01100000; none is opened"));
    uint8_t v[2] = {1, 0};
    EXPECT_EQ(ctrlWrite(shared, MSG_TYPE_PU, 2, v, 2), 1);
    // The refusal comes before any traffic: neither interface sees a request, not even from the
    // write above.
    EXPECT_EQ(first->transfers + second->transfers, 0);

    // With one camera left beside the hub the location is unambiguous again, and it opens.
    sb->entries = {hub, a};
    EXPECT_TRUE(UVCCameraControl::initWithLocationID(0x01100000)->hasInterface());
}

TEST_F(ChannelTest, OpeningByVendorAndProduct) {
    int32_t ret = -1;
    auto found = UVCCameraControl::initWithVendorID(0x1209, 0x0001, &ret);
    EXPECT_EQ(ret, 0);
    EXPECT_TRUE(found->hasInterface());
    // The high 32 bits are not compared.
    auto high = UVCCameraControl::initWithVendorID(0x500001209LL, 0x0001, &ret);
    // 0x500001209 cut to its low 32 bits is 0x1209, so the same camera matches.
    EXPECT_EQ(ret, 0);
    EXPECT_TRUE(high->hasInterface());

    out.clear();
    // No match gives ret 1 and a plug-in error line, the same code as a real plug-in failure in
    // the next test, so ret alone does not tell the two apart.
    auto absent = UVCCameraControl::initWithVendorID(0x1234, 0x5678, &ret);
    ASSERT_NE(absent, nullptr);
    EXPECT_EQ(ret, 1);
    EXPECT_FALSE(absent->hasInterface());
    EXPECT_THAT(out.log, ElementsAre("CameraControl Error: IOCreatePlugInInterfaceForService returned 0xe00002c2."));
}

// A device that fails during the search must not hide the ones behind it: both failing entries
// stand before the good one, which still opens. Plug-in errors are logged in hex, query errors as
// signed decimals.
TEST_F(ChannelTest, EnumerationFailuresAreLoggedAndSkipped) {
    auto sb = std::make_shared<ScriptedBus>();
    auto iface = std::make_shared<ScriptedInterface>();
    usb::DeviceEntry plug, query, plugInFail, queryFail, good;
    plug.plugInError = static_cast<int32_t>(0xE00002BE);
    query.queryError = -2147483644;
    good.device = std::make_shared<ScriptedDevice>(0x01240000, iface);
    good.vendorId = 0x1234;
    good.productId = 0xabcd;
    sb->entries = {plug, query, good};
    usb::setBus(sb);
    auto c = UVCCameraControl::initWithLocationID(0x01240000);
    EXPECT_TRUE(c->hasInterface());
    EXPECT_THAT(out.log, ElementsAre("CameraControl Error: IOCreatePlugInInterfaceForService returned 0xe00002be.",
                                     "CameraControl Error: QueryInterface returned -2147483644."));

    // Vendor/product: ret 1 for a plug-in failure, 2 for a query failure.
    int32_t ret = -1;
    // The copies keep the error codes set above and gain a vendor ID to search for. The search for
    // vendor 8 ends in 2 although the plug-in failure is listed first.
    plugInFail = plug;
    plugInFail.vendorId = 7;
    queryFail = query;
    queryFail.vendorId = 8;
    sb->entries = {plugInFail, queryFail};
    UVCCameraControl::initWithVendorID(7, 0, &ret);
    EXPECT_EQ(ret, 1);
    UVCCameraControl::initWithVendorID(8, 0, &ret);
    EXPECT_EQ(ret, 2);

    // The interface handle could not be made.
    out.clear();
    // Here the entries themselves carry no error; making the interface fails instead. The two log
    // lines show that each opening reports its own location's failure and not the neighbour's.
    usb::DeviceEntry badPlug, badQuery;
    badPlug.device = std::make_shared<ScriptedDevice>(1, iface, usb::InterfaceError{usb::InterfaceError::PlugIn, 5});
    badQuery.device = std::make_shared<ScriptedDevice>(2, iface, usb::InterfaceError{usb::InterfaceError::Query, 6});
    sb->entries = {badPlug, badQuery};
    EXPECT_FALSE(UVCCameraControl::initWithLocationID(1)->hasInterface());
    EXPECT_FALSE(UVCCameraControl::initWithLocationID(2)->hasInterface());
    EXPECT_THAT(out.log, ElementsAre("CameraControl Error: Unable to create a plug-in (00000005)",
                                     "CameraControl Error: Couldn\u2019t create a device interface for the interface "
                                     "(00000006)"));
}

// With major version 12 the interface is not opened but closed before and after the transfer; with
// 11 it is opened first. The version is looked up for each request, since the same object changes
// its behaviour when the global changes.
TEST_F(ChannelTest, OpenAndCloseFollowTheSystemVersion) {
    auto sb = std::make_shared<ScriptedBus>();
    auto iface = std::make_shared<ScriptedInterface>();
    usb::DeviceEntry e;
    e.device = std::make_shared<ScriptedDevice>(9, iface);
    sb->entries = {e};
    usb::setBus(sb);
    auto c = UVCCameraControl::initWithLocationID(9);
    uint8_t v[2] = {0, 0};

    g_nSysVerMajor = 12;
    EXPECT_EQ(ctrlWrite(c, MSG_TYPE_PU, 3, v, 2), 0);
    EXPECT_EQ(iface->opens, 0);
    EXPECT_EQ(iface->closes, 2);  // before and after
    EXPECT_EQ(iface->transfers, 1);

    g_nSysVerMajor = 11;
    EXPECT_EQ(ctrlWrite(c, MSG_TYPE_PU, 3, v, 2), 0);
    EXPECT_EQ(iface->opens, 1);
    iface->openResult = static_cast<int32_t>(0xE00002C5);
    out.clear();
    EXPECT_EQ(ctrlWrite(c, MSG_TYPE_PU, 3, v, 2), 1);
    // One transfer under version 12 and one under 11 make 2.
    EXPECT_EQ(iface->transfers, 2);  // no transfer after the failed open
    EXPECT_THAT(out.log, ElementsAre("CameraControl Error: Unable to open interface (e00002c5)"));

    iface->openResult = 0;
    // Whatever code the transfer fails with goes to the log in hex, and the caller gets a plain 1.
    iface->onRequest = [](usb::ControlRequest&) { return static_cast<int32_t>(0xE000404F); };
    out.clear();
    EXPECT_EQ(ctrlWrite(c, MSG_TYPE_PU, 3, v, 2), 1);
    EXPECT_THAT(out.log, ElementsAre("CameraControl Error: Control request failed: e000404f"));
}

TEST_F(ChannelTest, AFailedLengthQueryEndsATuningWriteOrRead) {
    // The next request is the length query. It is traced although it fails, and nothing follows
    // it, so the trace grows by one line for the write and by one for the read.
    cam->failRequestAt(cam->requestIndex() + 1, usb::kIOUSBPipeStalled);
    uint8_t v[1] = {3};
    EXPECT_EQ(ctrlWrite(ch, MSG_TYPE_VENDOR, 13, v, 1), 1);
    EXPECT_EQ(out.trace.size(), 1u);
    cam->failRequestAt(cam->requestIndex() + 1, usb::kIOUSBPipeStalled);
    uint8_t buf[24];
    EXPECT_EQ(ctrlRead(ch, MSG_TYPE_VENDOR, 13, buf, 24), 1);
    EXPECT_EQ(out.trace.size(), 2u);
    // The injected failure hits a single request: the same query now gets its length of 2 again.
    EXPECT_EQ(ch->getDataLen(0, 13, 16), 2);
}

// A camera that answers a length query with more than the caller can hold,
// and fills every byte of the data stage it is given.
TEST_F(ChannelTest, ReportedLengthsBeyondTheCallersStorageAreRefused) {
    auto sb = std::make_shared<ScriptedBus>();
    auto iface = std::make_shared<ScriptedInterface>();
    // The handler captures this by reference, so assigning it later changes what the next length
    // query is told.
    uint16_t reported = 40;
    iface->onRequest = [&](usb::ControlRequest& r) {
        auto* p = static_cast<uint8_t*>(r.pData);
        std::memset(p, 0xEE, r.wLength);  // the whole data stage
        if (r.bRequest == usb::UVC_GET_LEN) {
            p[0] = static_cast<uint8_t>(reported);
            p[1] = static_cast<uint8_t>(reported >> 8);
        }
        r.wLenDone = r.wLength;
        return 0;
    };
    usb::DeviceEntry e;
    e.device = std::make_shared<ScriptedDevice>(9, iface);
    sb->entries = {e};
    usb::setBus(sb);
    auto c = UVCCameraControl::initWithLocationID(9);

    // 40 is more than the 24 bytes offered, so the read must stop after the length query. A
    // GET_CUR of 40 bytes would run over the guard, whose 0x11 differs from the camera's 0xEE.
    std::vector<uint8_t> storage(24 + 8, 0x11);  // 24 for the caller, a guard behind
    int32_t after = 0;
    EXPECT_EQ(ctrlRead(c, MSG_TYPE_VENDOR, 9, storage.data(), 24, &after), 1);
    EXPECT_EQ(after, 24);  // left at the caller's length
    EXPECT_TRUE(std::all_of(storage.begin() + 24, storage.end(), [](uint8_t b) { return b == 0x11; }));
    EXPECT_EQ(iface->transfers, 1);

    // A write whose reported length is more than a value's 8 bytes.
    reported = 9;
    uint8_t v[1] = {1};
    EXPECT_EQ(ctrlWrite(c, MSG_TYPE_VENDOR, 13, v, 1), 1);
    EXPECT_EQ(iface->transfers, 2);  // the length query only
    // The length query before a write lands in storage as long as its wLength.
    reported = 8;
    EXPECT_EQ(c->setData(1, 300, 13, 16), 0);  // the camera fills all 300 bytes
    // 8 is the largest length a value can have, so this time the write follows its query: 2
    // transfers before, 4 now.
    EXPECT_EQ(iface->transfers, 4);
    EXPECT_GE(out.log.size(), 2u);
}

// Lengths are checked before anything is sent, so even the tuning read at -5 causes no length
// query.
TEST_F(ChannelTest, BadSharedLengthsSendNothing) {
    uint8_t buf[8] = {};
    uint8_t v[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(ctrlRead(ch, MSG_TYPE_PU, 2, buf, -1), 1);        // negative length
    EXPECT_EQ(ctrlRead(ch, MSG_TYPE_VENDOR, 9, buf, -5), 1);
    EXPECT_EQ(ctrlRead(ch, MSG_TYPE_CT, 13, buf, 4), 1);        // 8-byte control, 4 bytes of storage
    EXPECT_EQ(ctrlRead(ch, MSG_TYPE_PU, 2, nullptr, 2), 1);     // no storage
    // A standard control takes fewer bytes than its record but not more. Relative pan differs: its
    // record has 4 bytes, yet up to 8 may be handed over, as the last line shows.
    EXPECT_EQ(ctrlWrite(ch, MSG_TYPE_PU, 2, v, 3), 1);           // longer than the 2-byte record
    EXPECT_EQ(ctrlWrite(ch, MSG_TYPE_CT, 4, v, 5), 1);
    EXPECT_EQ(ctrlWrite(ch, MSG_TYPE_PTZ, 14, v, 9), 1);         // more than the 8 bytes of a value
    EXPECT_EQ(ctrlWrite(ch, MSG_TYPE_PU, 2, v, -2), 1);
    EXPECT_THAT(out.trace, IsEmpty());
    EXPECT_EQ(ctrlWrite(ch, MSG_TYPE_PTZ, 14, v, 8), 0);          // 8 is allowed
}

TEST_F(ChannelTest, NamedOperations) {
    uint8_t buf[8] = {};
    g_pCtrlBuf = buf;  // the named getters read into the shared buffer, as the Part says
    // A read overwrites this length with the number of bytes it got, so it is set back to 8 before
    // each getter. Left at 1 after the auto-exposure mode, it would be too short for the 4 bytes
    // of exposure time.
    g_nCtrlLen = 8;
    std::lock_guard<std::recursive_mutex> lock(ctrlLock());
    // The fraction is cut off towards zero: -10.7 is sent as -10, not -11.
    EXPECT_EQ(ch->setBrightness(-10.7f), 0);
    g_nCtrlLen = 8;
    EXPECT_FLOAT_EQ(ch->getBrightness(), -10.0f);
    EXPECT_EQ(ch->setAutoExposure(false), 0);
    g_nCtrlLen = 8;
    EXPECT_FALSE(ch->getAutoExposure());
    EXPECT_EQ(ch->setAutoExposure(true), 0);
    g_nCtrlLen = 8;
    EXPECT_TRUE(ch->getAutoExposure());
    EXPECT_EQ(ch->setExposure(-155.0f), 0);  // 1 - value = 156
    // The camera is asked by unit and selector, not by type and id: exposure time is 2:4 in the
    // channel and 1, 4 here.
    EXPECT_EQ(cam->currentValue(1, 4), 156);
    g_nCtrlLen = 8;
    EXPECT_FLOAT_EQ(ch->getExposure(), -155.0f);
    EXPECT_EQ(ch->setAutoWhiteBalance(false), 0);
    g_nCtrlLen = 8;
    EXPECT_FALSE(ch->getAutoWhiteBalance());
    EXPECT_EQ(ch->setAntiFlickerSwitch(0), 0);
    g_nCtrlLen = 8;
    EXPECT_EQ(ch->getAntiFlickerSwitch(), 0);
    EXPECT_EQ(ch->SetExpCompSwitch(1), 0);
    g_nCtrlLen = 8;
    EXPECT_EQ(ch->GetExpCompSwitch(), 1);
    g_nCtrlLen = 8;
    auto [min, max] = ch->getRangeForControl({3, 2, 2});
    EXPECT_EQ(min, -64);
    EXPECT_EQ(max, 64);
    // buf lives on this test's stack, so the global pointer must not outlive it.
    g_pCtrlBuf = nullptr;
    ch->setBAutoFocus(3);
    // The value is kept as a number and not reduced to 0 or 1.
    EXPECT_EQ(ch->bAutoFocus(), 3);
    EXPECT_FLOAT_EQ(UVCCameraControl::mapValue(5, 0, 10, 0, 100), 50);
}

// 10 0e 00 00 is 0x0e10 = 3600 for pan, and the zero bytes behind it are tilt. An 8-byte write
// logs a second line with its length.
TEST_F(ChannelTest, EightByteWritesAreLogged) {
    uint8_t v[8] = {0x10, 0x0e, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ctrlWrite(ch, MSG_TYPE_CT, 13, v, 8), 0);
    EXPECT_THAT(out.log, ElementsAre("Capture_SetValue: pan/tilt 3600", "set:length:8 , 3600"));
    EXPECT_EQ(cam->position().pan, 3600);
}

// Whole sequences never interleave: each tuning read's length query is
// followed by its own GET_CUR, whatever other threads send.
TEST_F(ChannelTest, SequencesFromSeveralThreadsStayWhole) {
    std::atomic<bool> bad{false};
    auto reader = [&] {
        for (int i = 0; i < 200; ++i) {
            uint8_t buf[24] = {};
            if (ctrlRead(ch, MSG_TYPE_VENDOR, 9, buf, 24) != 0 ||
                std::strcmp(reinterpret_cast<char*>(buf), "V9.1.7 SOC:V2.0.1") != 0)
                bad = true;
        }
    };
    auto writer = [&] {
        for (int i = 0; i < 200; ++i) {
            // The remainder keeps brightness between 0 and 59, inside the camera's limit of 64, so
            // a failed write can be blamed on the threads.
            uint8_t v[2] = {static_cast<uint8_t>(i % 60), 0};
            if (ctrlWrite(ch, MSG_TYPE_PU, 2, v, 2) != 0) bad = true;
            uint8_t s[1] = {static_cast<uint8_t>(i % 7)};
            if (ctrlWrite(ch, MSG_TYPE_VENDOR, 13, s, 1) != 0) bad = true;
        }
    };
    // The brightness writes log from their own thread; this sink stores nothing.
    setLogSink([](const std::string&) {});
    std::thread a(reader), b(writer), c(reader);
    a.join();
    b.join();
    c.join();
    EXPECT_FALSE(bad);
    auto reqs = cam->requests();
    for (size_t i = 0; i < reqs.size(); ++i) {
        if (reqs[i].bRequest == usb::UVC_GET_LEN) {
            // A length query may not be the last request, and the check also keeps the next line
            // inside the list. A write cutting into a read would show as 0d00 after 0900.
            ASSERT_LT(i + 1, reqs.size());
            EXPECT_EQ(reqs[i + 1].wValue, reqs[i].wValue) << i;
        }
    }
}

TEST(Catalogue, ThirtyFiveRecordsAndTheirAddressing) {
    EXPECT_EQ(kUvcControls.size(), 35u);
    struct Row {
        int32_t type, id, unit, sel, size;
    };
    // In these rows the type picks the unit (0 is 16, 1 is 3, 2 is 1, 10 is 15) and the selector
    // equals the id. The idx and val fields of the traces above follow from this.
    for (auto r : {Row{0, 9, 16, 9, 2}, Row{0, 28, 16, 28, 2}, Row{1, 5, 3, 5, 1}, Row{1, 10, 3, 10, 2},
                   Row{2, 4, 1, 4, 4}, Row{2, 13, 1, 13, 8}, Row{10, 14, 15, 14, 4}, Row{10, 12, 15, 12, 3}}) {
        auto c = controlFor(r.type, r.id);
        ASSERT_TRUE(c) << r.type << ":" << r.id;
        EXPECT_EQ(c->unit, r.unit);
        EXPECT_EQ(c->selector, r.sel);
        EXPECT_EQ(c->size, r.size);
    }
    for (int id : {8, 16, 17, 19, 20, 21, 22}) EXPECT_FALSE(controlFor(0, id)) << id;
    EXPECT_FALSE(controlFor(2, 11 + 1));
    EXPECT_FALSE(isReadable(10, 14));
    EXPECT_TRUE(isReadable(2, 13));
}

}  // namespace
}  // namespace quarvel::testing
