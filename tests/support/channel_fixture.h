// A control channel opened on a private virtual camera, with the trace lines
// and the platform log collected.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "camera_sim/virtual_camera.h"
#include "control_channel/lens_moves.h"
#include "control_channel/uvc_camera_control.h"
#include "diagnostics/log.h"
#include "usb/platform.h"

namespace quarvel::testing {

// The input a test's own moves are made as.
inline const MoveSource& testMoves() {
    // One static object for the whole program, so moves made through this function share the same
    // source object.
    static const MoveSource source("a test");
    return source;
}

// The sinks hold a pointer to this object and the destructor clears them for everyone, so keep one
// alive at a time and do not copy or move it.
class Collect {
public:
    Collect() {
        usb::setTracing(true);
        usb::setTraceSink([this](const std::string& l) { trace.push_back(l); });
        setLogSink([this](const std::string& l) { log.push_back(l); });
    }
    ~Collect() {
        usb::setTracing(false);
        usb::setTraceSink(nullptr);
        setLogSink(nullptr);
    }
    void clear() {
        trace.clear();
        log.clear();
    }
    std::vector<std::string> trace;
    std::vector<std::string> log;
};

class ChannelTest : public ::testing::Test {
protected:
    // The bus must be installed before the channel is opened by location id. Opening already
    // writes to out, so it is cleared last and a test starts with empty lists.
    void SetUp() override {
        cam = sim::makeDemoLikeCamera();
        bus = std::make_shared<sim::VirtualBus>();
        bus->add(cam);
        usb::setBus(bus);
        // A global that a test may change; it is reset here and in TearDown so that no value leaks
        // into the next test.
        g_nSysVerMajor = 0;
        ch = UVCCameraControl::initWithLocationID(cam->facts().locationId);
        ASSERT_TRUE(ch->hasInterface());
        out.clear();
    }
    // The channel goes first, while the bus is still installed; out is still collecting at this
    // point.
    void TearDown() override {
        ch.reset();
        usb::setBus(nullptr);
        g_nSysVerMajor = 0;
    }

    std::shared_ptr<sim::VirtualCamera> cam;
    std::shared_ptr<sim::VirtualBus> bus;
    std::shared_ptr<UVCCameraControl> ch;
    // Declared last, so destroyed first: the sinks are gone before the fixture's other members
    // are.
    Collect out;
};

// A device whose interface runs a test's own handler: for cameras that do
// what no well-behaved camera does.
class ScriptedInterface : public usb::VideoControlInterface {
public:
    // The default answers 0 and leaves the request untouched, so a test that needs bytes back must
    // set its own.
    std::function<int32_t(usb::ControlRequest&)> onRequest = [](usb::ControlRequest&) { return 0; };
    int32_t openResult = 0;
    int opens = 0, closes = 0, transfers = 0;
    int32_t open() override {
        ++opens;
        return openResult;
    }
    int32_t close() override {
        ++closes;
        return 0;
    }

protected:
    // Counted before the handler runs, so the handler sees its own request included in transfers.
    int32_t doControlRequest(usb::ControlRequest& r) override {
        ++transfers;
        return onRequest(r);
    }
};

class ScriptedDevice : public usb::Device {
public:
    explicit ScriptedDevice(uint32_t loc, std::shared_ptr<ScriptedInterface> i, usb::InterfaceError e = {})
        : loc_(loc), iface_(std::move(i)), err_(e) {}
    uint32_t locationId() const override { return loc_; }
    uint16_t vendorId() const override { return 0x1234; }
    uint16_t productId() const override { return 0xabcd; }
    // Writes err on success too. Each successful call hands out the same interface, so its
    // counters add up over reopenings.
    std::shared_ptr<usb::VideoControlInterface> firstVideoControlInterface(usb::InterfaceError& err) override {
        err = err_;
        return err_.stage == usb::InterfaceError::None ? std::shared_ptr<usb::VideoControlInterface>(iface_)
                                                       : nullptr;
    }

private:
    uint32_t loc_;
    std::shared_ptr<ScriptedInterface> iface_;
    usb::InterfaceError err_;
};

class ScriptedBus : public usb::Bus {
public:
    std::vector<usb::DeviceEntry> entries;
    std::string name() const override { return "scripted"; }
    std::vector<usb::DeviceEntry> enumerate() override { return entries; }
};

}  // namespace quarvel::testing
