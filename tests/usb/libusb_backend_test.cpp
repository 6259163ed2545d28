// The libusb backend on a stand-in for the library: which calls it makes,
// with which SETUP fields, and what it makes of the library's answers.
#include "usb/libusb_backend.h"

#include <gtest/gtest.h>
#include <libusb.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "control_channel/uvc_camera_control.h"
#include "diagnostics/log.h"

namespace quarvel::usb {
namespace {

struct FakeDevice {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint8_t bus = 0;
    uint8_t address = 0;
    std::vector<uint8_t> ports;
    std::vector<LibusbAltSetting> alts;
    int idsError = 0;
    int configError = 0;
    int openError = 0;
};

struct Transfer {
    uint8_t bmRequestType, bRequest;
    uint16_t wValue, wIndex, wLength;
    std::vector<uint8_t> sent;  // the data stage of a host-to-device request
    unsigned timeoutMs;
};

// Stands in for libusb: devices are the FakeDevice records, a handle is the
// record it was opened on. Every call is written to `calls`.
class FakeOps : public LibusbOps {
public:
    std::vector<FakeDevice> devices;
    std::vector<std::string> calls;
    int refs = 0;     // device references handed out and not given back
    int handles = 0;  // handles opened and not closed
    int driverActive = 0;
    int claimResult = 0;
    int transferError = 0;       // negative: the transfer fails with it
    std::vector<uint8_t> reply;  // the device's answer to a device-to-host request
    std::vector<Transfer> transfers;

    int deviceList(std::vector<DeviceRef>& out) override {
        for (auto& d : devices) out.push_back(&d);
        refs += static_cast<int>(devices.size());
        return static_cast<int>(devices.size());
    }
    void unrefDevice(DeviceRef) override { --refs; }
    int deviceIds(DeviceRef d, uint16_t& v, uint16_t& p) override {
        v = fake(d).vendorId;
        p = fake(d).productId;
        return fake(d).idsError;
    }
    uint8_t busNumber(DeviceRef d) override { return fake(d).bus; }
    uint8_t deviceAddress(DeviceRef d) override { return fake(d).address; }
    int portNumbers(DeviceRef d, uint8_t* ports, int capacity) override {
        const auto& p = fake(d).ports;
        int n = std::min(static_cast<int>(p.size()), capacity);
        std::copy_n(p.begin(), n, ports);
        return n;
    }
    int activeConfigInterfaces(DeviceRef d, std::vector<LibusbAltSetting>& out) override {
        if (fake(d).configError) return fake(d).configError;
        out = fake(d).alts;
        return 0;
    }
    int open(DeviceRef d, HandleRef& h) override {
        calls.push_back("open");
        if (fake(d).openError) return fake(d).openError;
        h = d;
        ++handles;
        return 0;
    }
    void close(HandleRef) override {
        calls.push_back("close");
        --handles;
    }
    int kernelDriverActive(HandleRef, int n) override {
        calls.push_back("driver? " + std::to_string(n));
        return driverActive;
    }
    int claimInterface(HandleRef, int n) override {
        calls.push_back("claim " + std::to_string(n));
        return claimResult;
    }
    int releaseInterface(HandleRef, int n) override {
        calls.push_back("release " + std::to_string(n));
        return 0;
    }
    int controlTransfer(HandleRef, uint8_t rt, uint8_t rq, uint16_t val, uint16_t idx, uint8_t* data, uint16_t len,
                        unsigned timeoutMs) override {
        calls.push_back("transfer");
        Transfer t{rt, rq, val, idx, len, {}, timeoutMs};
        if (!(rt & 0x80)) t.sent.assign(data, data + len);
        transfers.push_back(t);
        if (transferError) return transferError;
        if (!(rt & 0x80)) return len;
        int n = std::min<int>(len, static_cast<int>(reply.size()));
        std::memcpy(data, reply.data(), n);
        return n;
    }

private:
    static FakeDevice& fake(DeviceRef d) { return *static_cast<FakeDevice*>(d); }
};

// A camera at bus 1, ports 2.4: audio control first, then video streaming,
// then its video control interface (number 2), then a second one that must
// not be chosen.
FakeDevice camera() {
    FakeDevice d;
    d.vendorId = 0x1209;
    d.productId = 0x0001;
    d.bus = 1;
    d.ports = {2, 4};
    d.alts = {{0, 0, 1, 1}, {1, 0, 14, 2}, {1, 1, 14, 2}, {2, 0, 14, 1}, {3, 0, 14, 1}};
    return d;
}

// Collects the platform log while it lives.
struct LogCapture {
    std::vector<std::string> lines;
    LogSink previous;
    LogCapture() {
        previous = setLogSink([this](const std::string& l) { lines.push_back(l); });
    }
    ~LogCapture() { setLogSink(std::move(previous)); }
    int count(const std::string& part) const {
        return static_cast<int>(
            std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != l.npos; }));
    }
};

class LibusbBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousBus_ = currentBus();
        previousSysVer_ = g_nSysVerMajor;
        g_nSysVerMajor = 0;  // every request opens (claims) the interface first
    }
    void TearDown() override {
        setTracing(false);
        setTraceSink(nullptr);
        setBus(previousBus_);
        g_nSysVerMajor = previousSysVer_;
    }

    // The fake's devices on a libusb bus installed as the current bus.
    std::shared_ptr<FakeOps> install(std::vector<FakeDevice> devices) {
        auto ops = std::make_shared<FakeOps>();
        ops->devices = std::move(devices);
        setBus(makeLibusbBus(ops));
        return ops;
    }

private:
    std::shared_ptr<Bus> previousBus_;
    int32_t previousSysVer_ = 0;
};

TEST(LibusbLocationId, BusInTopByteThenOneNibblePerPortOrAHashOfThePath) {
    struct Case {
        uint8_t bus;
        std::vector<uint8_t> ports;
        uint32_t id;
    } cases[] = {
        {1, {2, 4}, 0x01240000},
        {0x14, {2}, 0x14200000},
        {3, {}, 0x03000000},  // a root hub
        {2, {1, 2, 3, 4, 5, 6}, 0x02123456},
        {2, {1, 2, 3, 4, 5, 6, 7}, 0x02123456},  // no room for a seventh port
        {0xFF, {15, 15}, 0xFFFF0000},
        // A port of 16 or more fits no nibble: bits 23..20 zero, bits 19..0
        // the folded FNV-1a hash of the port path's text.
        {1, {17}, 0x010b291f},  // not 1-1's 0x01100000
        {1, {16}, 0x010b2680},  // not the root hub's 0x01000000
        {2, {2, 16, 1}, 0x02069eae},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(libusbLocationId(c.bus, c.ports.data(), static_cast<int>(c.ports.size())), c.id)
            << "bus " << int(c.bus) << ", " << c.ports.size() << " ports";
    }
}

TEST(LibusbResultCode, MapsLibraryErrorsToTheLayersCodes) {
    struct Case {
        int libusb;
        int32_t code;
    } cases[] = {
        {LIBUSB_SUCCESS, kIOReturnSuccess},
        {LIBUSB_ERROR_PIPE, kIOUSBPipeStalled},
        {LIBUSB_ERROR_NO_DEVICE, kIOReturnNoDevice},
        {LIBUSB_ERROR_ACCESS, kIOReturnNotPermitted},
        {LIBUSB_ERROR_BUSY, kIOReturnExclusiveAccess},
        {LIBUSB_ERROR_TIMEOUT, kIOReturnTimeout},
        {LIBUSB_ERROR_IO, kIOReturnError},
        {LIBUSB_ERROR_OVERFLOW, kIOReturnError},
        {LIBUSB_ERROR_NO_MEM, kIOReturnError},
        {LIBUSB_ERROR_OTHER, kIOReturnError},
    };
    for (const auto& c : cases) EXPECT_EQ(libusbResultCode(c.libusb), c.code) << libusb_error_name(c.libusb);
}

TEST_F(LibusbBackendTest, EnumeratesEveryDeviceAndFindsTheFirstVideoControlInterface) {
    FakeDevice hub;
    hub.vendorId = 0x1d6b;
    hub.productId = 0x0002;
    hub.bus = 1;
    hub.alts = {{0, 0, 9, 0}};
    FakeDevice broken = camera();
    broken.idsError = LIBUSB_ERROR_NO_DEVICE;
    FakeDevice unconfigured = camera();
    unconfigured.configError = LIBUSB_ERROR_NOT_FOUND;
    FakeDevice locked = camera();
    locked.ports = {3};
    locked.openError = LIBUSB_ERROR_ACCESS;
    locked.address = 7;

    auto ops = install({hub, camera(), broken, unconfigured, locked});
    {
        auto entries = currentBus()->enumerate();
        ASSERT_EQ(entries.size(), 5u);

        ASSERT_TRUE(entries[0].device);
        EXPECT_EQ(entries[0].vendorId, 0x1d6b);
        EXPECT_EQ(entries[0].device->locationId(), 0x01000000u);
        InterfaceError err{InterfaceError::Query, 1};
        EXPECT_EQ(entries[0].device->firstVideoControlInterface(err), nullptr);
        EXPECT_EQ(err.stage, InterfaceError::None);
        EXPECT_TRUE(ops->calls.empty()) << "a device without video control is never opened";

        ASSERT_TRUE(entries[1].device);
        EXPECT_EQ(entries[1].vendorId, 0x1209);
        EXPECT_EQ(entries[1].productId, 0x0001);
        EXPECT_EQ(entries[1].device->locationId(), 0x01240000u);
        auto iface = entries[1].device->firstVideoControlInterface(err);
        ASSERT_TRUE(iface);
        EXPECT_EQ(err.stage, InterfaceError::None);
        EXPECT_EQ(iface->interfaceNumber(), 2);

        EXPECT_FALSE(entries[2].device);
        EXPECT_EQ(entries[2].plugInError, kIOReturnNoDevice);

        EXPECT_EQ(entries[3].device->firstVideoControlInterface(err), nullptr);
        EXPECT_EQ(err.stage, InterfaceError::None);

        EXPECT_EQ(entries[4].device->firstVideoControlInterface(err), nullptr);
        EXPECT_EQ(err.stage, InterfaceError::PlugIn);
        EXPECT_EQ(err.code, kIOReturnNotPermitted);
        // Denied: said so, with the node a user must be given.
        EXPECT_TRUE(err.permissionDenied);
        EXPECT_EQ(err.node, "/dev/bus/usb/001/007");
    }
    // Every device reference and handle is given back.
    EXPECT_EQ(ops->refs, 0);
    EXPECT_EQ(ops->handles, 0);
}

TEST_F(LibusbBackendTest, RequestsCarryTheInterfaceNumberOnTheWireAndAreTracedAsFormed) {
    auto ops = install({camera()});
    std::vector<std::string> trace;
    setTraceSink([&](const std::string& l) { trace.push_back(l); });
    setTracing(true);

    auto ch = UVCCameraControl::initWithLocationID(0x01240000);
    ASSERT_TRUE(ch->hasInterface());

    // A read: GET_CUR of unit 3, selector 2; the device answers 0x1234.
    ops->reply = {0x34, 0x12};
    uint8_t buf[2] = {};
    EXPECT_EQ(ch->getDataCur(0, 2, 2, 3, buf), 0);
    EXPECT_EQ(buf[0], 0x34);
    EXPECT_EQ(buf[1], 0x12);

    // A write: SET_CUR of unit 16, selector 5, two bytes out.
    const uint8_t value[2] = {0x01, 0x02};
    EXPECT_EQ(ch->setDataCur(value, 2, 5, 16), 0);

    // A short reply: three bytes asked, one given.
    ops->reply = {0x07};
    uint8_t three[3] = {};
    EXPECT_EQ(ch->getDataCur(0, 3, 9, 16, three), 0);

    ASSERT_EQ(ops->transfers.size(), 3u);
    const Transfer& rd = ops->transfers[0];
    EXPECT_EQ(rd.bmRequestType, 0xA1);
    EXPECT_EQ(rd.bRequest, 0x81);
    EXPECT_EQ(rd.wValue, 0x0200);
    EXPECT_EQ(rd.wIndex, 0x0302);
    EXPECT_EQ(rd.wLength, 2);
    EXPECT_EQ(rd.timeoutMs, kLibusbTimeoutMs);
    const Transfer& wr = ops->transfers[1];
    EXPECT_EQ(wr.bmRequestType, 0x21);
    EXPECT_EQ(wr.bRequest, 0x01);
    EXPECT_EQ(wr.wValue, 0x0500);
    EXPECT_EQ(wr.wIndex, 0x1002);
    EXPECT_EQ(wr.sent, (std::vector<uint8_t>{0x01, 0x02}));

    EXPECT_EQ(trace, (std::vector<std::string>{
                         "trace: rt=a1 rq=81 val=0200 idx=0300 len=2 data=3412 rc=0",
                         "trace: rt=21 rq=01 val=0500 idx=1000 len=2 data=0102 rc=0",
                         "trace: rt=a1 rq=81 val=0900 idx=1000 len=3 data=07 rc=0",
                     }));

    // Each request claims the interface around itself and releases it after.
    const std::vector<std::string> oneRequest = {"driver? 2", "claim 2", "transfer", "release 2"};
    std::vector<std::string> expected = {"open"};
    for (int i = 0; i < 3; ++i) expected.insert(expected.end(), oneRequest.begin(), oneRequest.end());
    EXPECT_EQ(ops->calls, expected);

    ch.reset();
    EXPECT_EQ(ops->calls.back(), "close");
    EXPECT_EQ(ops->handles, 0);
}

TEST_F(LibusbBackendTest, AnInterfaceHeldByAKernelDriverIsRefusedWithOneLineAndNeverTaken) {
    auto ops = install({camera()});
    ops->driverActive = 1;
    LogCapture log;

    auto ch = UVCCameraControl::initWithLocationID(0x01240000);
    uint8_t buf[2];
    EXPECT_EQ(ch->getDataCur(0, 2, 2, 3, buf), 1);
    EXPECT_EQ(ch->getDataCur(0, 2, 2, 3, buf), 1);

    EXPECT_EQ(log.count("held by a kernel driver"), 1);
    EXPECT_EQ(log.count("Unable to open interface (e00002c5)"), 2);
    // The backend only asked; it neither claimed nor sent (and it has no way
    // to detach the driver).
    EXPECT_EQ(ops->calls, (std::vector<std::string>{"open", "driver? 2", "driver? 2"}));
}

TEST_F(LibusbBackendTest, LibraryFailuresBecomeTheLayersCodes) {
    auto ops = install({camera()});
    auto entries = currentBus()->enumerate();
    InterfaceError err;
    auto iface = entries[0].device->firstVideoControlInterface(err);
    ASSERT_TRUE(iface);

    // Claiming fails: another program has the interface.
    ops->claimResult = LIBUSB_ERROR_BUSY;
    EXPECT_EQ(iface->open(), kIOReturnExclusiveAccess);
    EXPECT_EQ(iface->close(), 0);
    EXPECT_EQ(std::count(ops->calls.begin(), ops->calls.end(), "release 2"), 0) << "nothing claimed, nothing released";

    // The transfer stalls: nothing moved.
    ops->claimResult = 0;
    ops->transferError = LIBUSB_ERROR_PIPE;
    ASSERT_EQ(iface->open(), 0);
    uint8_t buf[4];
    ControlRequest req;
    req.bmRequestType = kRequestTypeGet;
    req.bRequest = UVC_GET_CUR;
    req.wIndex = 0x1000;
    req.wLength = 4;
    req.pData = buf;
    EXPECT_EQ(iface->controlRequest(req), kIOUSBPipeStalled);
    EXPECT_EQ(req.wLenDone, 0u);

    // A data stage without a buffer never reaches the library.
    req.pData = nullptr;
    const auto sent = ops->transfers.size();
    EXPECT_EQ(iface->controlRequest(req), kIOReturnBadArgument);
    EXPECT_EQ(ops->transfers.size(), sent);
}

TEST(LibusbSystemBus, EnumeratesThisMachineWithoutCrashing) {
    LogCapture log;
    auto bus = makeLibusbBus();
    ASSERT_TRUE(bus);
    EXPECT_EQ(bus->name(), "libusb");
    auto first = bus->enumerate();
    auto second = bus->enumerate();
    EXPECT_EQ(first.size(), second.size());
    // Without a usable libusb (as in some containers) the bus is empty and
    // says so once.
    EXPECT_LE(log.count("libusb:"), 1);
}

}  // namespace
}  // namespace quarvel::usb
