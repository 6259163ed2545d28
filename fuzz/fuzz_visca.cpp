// The VISCA packet parser and the camera mapping behind it, fuzzed: the
// input's first byte says how many of the next bytes describe the camera
// (minimum, maximum and current value of the controls the mapping reads, in
// turn, zeros when they run out); the rest is what arrives from the network,
// taken as a datagram with the header, as raw VISCA in pieces, and as one
// message. Every command decoded runs on a virtual camera.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "camera_sim/virtual_camera.h"
#include "control_channel/uvc_camera_control.h"
#include "diagnostics/log.h"
#include "remote/address_allow_list.h"
#include "remote/preset_store.h"
#include "remote/visca_camera.h"
#include "remote/visca_dispatch.h"
#include "remote/visca_protocol.h"
#include "remote/visca_server.h"
#include "usb/platform.h"

namespace {

using namespace quarvel;
using namespace quarvel::remote;

// The controls whose ranges the mapping reads, set from the input: unit,
// selector, size.
struct Ranged {
    uint8_t unit, selector;
    size_t size;
};
constexpr Ranged kRanged[] = {{1, 11, 2}, {1, 6, 2}, {3, 2, 2}, {1, 13, 8}, {1, 8, 1}};

// Takes n bytes of the input's camera part, zeros once it runs out.
std::vector<uint8_t> take(const uint8_t*& p, size_t& left, size_t n) {
    std::vector<uint8_t> out(n, 0);
    const size_t k = std::min(n, left);
    std::copy(p, p + k, out.begin());
    p += k;
    left -= k;
    return out;
}

void runMessage(ViscaDispatcher& d, const Bytes& m) {
    Decoded dec = decodeMessage(m.data(), m.size());
    if (dec.command) {
        Bytes reply = d.run(*dec.command, 1);
        if (reply.size() < 3 || reply.size() > kMaxMessage || reply.back() != 0xFF) abort();
    } else if (!dec.error.empty() && dec.error.back() != 0xFF) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (setLogSink([](const std::string&) {}), true);
    (void)quiet;
    if (size == 0) return 0;
    size_t left = std::min<size_t>(data[0], size - 1);
    const uint8_t* p = data + 1;
    const uint8_t* net = data + 1 + left;
    const size_t n = size - 1 - left;

    // A fresh camera each time, its ranges from this input.
    auto cam = sim::makeDemoLikeCamera();
    cam->setRecording(false);
    // The lens moves on a clock of the input's own (a millisecond a look),
    // not the machine's: the same input takes the same path on every run.
    cam->setClock([t = sim::TimePoint{}]() mutable { return t += std::chrono::milliseconds(1); });
    for (const auto& r : kRanged) {
        sim::Control c;
        c.min = take(p, left, r.size);
        c.max = take(p, left, r.size);
        c.cur = take(p, left, r.size);
        c.res = c.def = c.cur;
        cam->setControl(r.unit, r.selector, c);
    }
    auto bus = std::make_shared<sim::VirtualBus>();
    bus->add(cam);
    usb::setBus(bus);
    const CameraLink link{UVCCameraControl::initWithLocationID(cam->facts().locationId), 0x1209, 0x0001};
    CoreViscaCamera camera([link] { return link; });
    MemoryPresetStore presets;
    ViscaDispatcher dispatcher(camera, presets);

    HeaderSession session;
    auto r = session.handle(net, n);
    for (const auto& reply : r.replies)
        if (reply.size() < kHeaderSize) abort();
    if (r.message) runMessage(dispatcher, *r.message);
    // The same datagram again: a retransmission, answered from the record.
    for (const auto& reply : session.handle(net, n).replies)
        if (reply.size() < kHeaderSize) abort();

    RawSplitter split;
    for (size_t at = 0; at < n; at += 7) {
        for (auto& piece : split.feed(net + at, std::min<size_t>(7, n - at)))
            if (!piece.overlong) runMessage(dispatcher, piece.message);
    }
    runMessage(dispatcher, Bytes(net, net + n));

    // The focus steps a drive left behind, then every stop.
    dispatcher.tick();
    dispatcher.stopAll();

    std::string why;
    parseListenAddress(Transport::Tcp, std::string(reinterpret_cast<const char*>(net), n), &why);
    AddressAllowList allow;
    if (allow.add(std::string(reinterpret_cast<const char*>(net), n), &why)) allow.allows(std::string("10.1.2.3"));
    uint8_t major, minor;
    parseFirmwareVersion(std::string(reinterpret_cast<const char*>(net), n), major, minor);
    usb::setBus(nullptr);
    return 0;
}
