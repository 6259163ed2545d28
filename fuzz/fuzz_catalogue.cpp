// The panels' (message type, message ID) addressing over a camera that
// answers from the fuzzer's bytes: reads and writes of any pair with any
// shared length, ranges of the catalogued controls and the named getters.
//
// The camera: every request takes one byte, 0xFF failing it; a GET then takes
// a reply length (at most wLength) and that many bytes. Once the input runs
// out every request fails.
//
// Checked, besides the sanitizers' watch over the caller's buffers (each
// allocated with exactly the length the caller gives): a pair that is no
// control, or is not readable, sends nothing and succeeds; a read never
// reports more bytes than the caller's buffer holds; a write sends one SET_CUR
// of the control's size (the reported size for the tuning unit, at most 8)
// whose bytes are the value as the addressing takes it from the caller's.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "control_channel/uvc_camera_control.h"
#include "fuzz/fuzz_support.h"
#include "usb/little_endian.h"

namespace {

using namespace quarvel;
using namespace quarvel::fuzz;

struct Sent {
    uint8_t bRequest = 0;
    uint8_t unit = 0, selector = 0;
    uint16_t wLength = 0;
    std::vector<uint8_t> data;
    bool ok = false;
};

class AnsweringCamera : public usb::VideoControlInterface {
public:
    int32_t open() override { return 0; }
    int32_t close() override { return 0; }
    FuzzedDataProvider* in = nullptr;
    std::vector<Sent> sent;

protected:
    int32_t doControlRequest(usb::ControlRequest& r) override {
        Sent s{r.bRequest, static_cast<uint8_t>(r.wIndex >> 8), static_cast<uint8_t>(r.wValue >> 8), r.wLength, {}};
        const bool ok = in->remaining_bytes() > 0 && in->ConsumeIntegral<uint8_t>() != 0xFF;
        if (!ok) {
            sent.push_back(std::move(s));
            return usb::kIOReturnNoDevice;
        }
        auto* p = static_cast<uint8_t*>(r.pData);
        if (r.bmRequestType == usb::kRequestTypeSet) {
            s.data.assign(p, p + r.wLength);
            r.wLenDone = r.wLength;
        } else {
            const size_t n = in->ConsumeIntegralInRange<size_t>(0, r.wLength);
            const std::vector<uint8_t> reply = in->ConsumeBytes<uint8_t>(n);
            if (!reply.empty()) std::memcpy(p, reply.data(), reply.size());
            r.wLenDone = static_cast<uint32_t>(reply.size());
            s.data = reply;
        }
        s.ok = true;
        sent.push_back(std::move(s));
        return 0;
    }
};

// Types and IDs near the catalogue's, and now and then any at all.
int32_t pickType(FuzzedDataProvider& in) {
    static constexpr int32_t kTypes[] = {MSG_TYPE_VENDOR, MSG_TYPE_PU, MSG_TYPE_CT, MSG_TYPE_PTZ, 3, -1};
    return in.ConsumeBool() ? in.PickValueInArray(kTypes) : in.ConsumeIntegral<int32_t>();
}
int32_t pickId(FuzzedDataProvider& in) {
    return in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(0, 32) : in.ConsumeIntegral<int32_t>();
}
int32_t pickLength(FuzzedDataProvider& in) {
    return in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(0, 40) : in.ConsumeIntegral<int32_t>();
}

// The buffer a caller hands over: exactly `len` bytes (none for a length
// below 1), so that any access past it is seen.
std::vector<uint8_t> callerBuffer(FuzzedDataProvider& in, int32_t len) {
    std::vector<uint8_t> b(static_cast<size_t>(std::clamp(len, 0, 4096)));
    for (auto& x : b) x = in.ConsumeIntegral<uint8_t>();
    return b;
}

void read(AnsweringCamera& cam, const std::shared_ptr<UVCCameraControl>& ch, FuzzedDataProvider& in) {
    const int32_t type = pickType(in), id = pickId(in), len = pickLength(in);
    std::vector<uint8_t> buf = callerBuffer(in, len);
    const std::vector<uint8_t> before = buf;
    int32_t after = -1;
    const int64_t rc = ctrlRead(ch, type, id, buf.empty() ? nullptr : buf.data(), len, &after);
    FUZZ_CHECK(rc == 0 || rc == 1);
    if (!isReadable(type, id)) {
        FUZZ_CHECK(rc == 0 && cam.sent.empty() && buf == before);
        return;
    }
    if (rc == 0) {
        FUZZ_CHECK(after >= 0 && after <= len);
        FUZZ_CHECK(!cam.sent.empty() && cam.sent.back().ok && cam.sent.back().wLength == after);
        if (controlFor(type, id)->unit != kUnitTuning) FUZZ_CHECK(after == controlFor(type, id)->size);
    }
}

void write(AnsweringCamera& cam, const std::shared_ptr<UVCCameraControl>& ch, FuzzedDataProvider& in) {
    const int32_t type = pickType(in), id = pickId(in), len = pickLength(in);
    // Writes of the tuning unit and relative zoom take the first byte
    // whatever the length: the caller always has one.
    std::vector<uint8_t> val = callerBuffer(in, std::max(len, 1));
    const int8_t rc = ctrlWrite(ch, type, id, val.data(), len);
    FUZZ_CHECK(rc == 0 || rc == 1);
    const auto record = controlFor(type, id);
    if (!record) {
        FUZZ_CHECK(rc == 0 && cam.sent.empty());
        return;
    }
    if (rc != 0) return;
    FUZZ_CHECK(!cam.sent.empty());
    const Sent& set = cam.sent.back();
    FUZZ_CHECK(set.bRequest == usb::UVC_SET_CUR && set.unit == record->unit && set.selector == record->selector);
    FUZZ_CHECK(set.data.size() <= 8);
    if (record->unit != kUnitTuning) FUZZ_CHECK(set.data.size() == static_cast<size_t>(record->size));
    // The value as the addressing reads it from the caller's bytes.
    uint8_t want[8] = {};
    if (type == MSG_TYPE_VENDOR || (type == MSG_TYPE_PTZ && id == 12)) {
        want[0] = val[0];
    } else {
        const int32_t width = type == MSG_TYPE_PTZ ? 8 : record->size;
        FUZZ_CHECK(len >= 0 && len <= width);
        std::memcpy(want, val.data(), static_cast<size_t>(len));
        if (width < 8) putLe(want, static_cast<uint64_t>(signedLe(want, width)), 8);
    }
    FUZZ_CHECK(set.data.empty() || std::memcmp(set.data.data(), want, set.data.size()) == 0);
}

void range(const std::shared_ptr<UVCCameraControl>& ch, FuzzedDataProvider& in) {
    const UvcControlInfo& c = kUvcControls[in.ConsumeIntegralInRange<size_t>(0, kUvcControls.size() - 1)];
    std::vector<uint8_t> buf = callerBuffer(in, in.ConsumeIntegralInRange<int32_t>(0, 16));
    std::lock_guard<std::recursive_mutex> lock(ctrlLock());
    g_pCtrlBuf = buf.empty() ? nullptr : buf.data();
    g_nCtrlLen = static_cast<int32_t>(buf.size());
    (void)ch->getRangeForControl(c);
    g_pCtrlBuf = buf.empty() ? nullptr : buf.data();
    g_nCtrlLen = static_cast<int32_t>(buf.size());
    switch (in.ConsumeIntegralInRange(0, 4)) {
        case 0: (void)ch->getAutoExposure(); break;
        case 1: (void)ch->getExposure(); break;
        case 2: (void)ch->getBrightness(); break;
        case 3: (void)ch->GetExpCompSwitch(); break;
        default: (void)ch->getAutoWhiteBalance(); break;
    }
    g_pCtrlBuf = nullptr;
}

struct Setup {
    std::shared_ptr<AnsweringCamera> camera = std::make_shared<AnsweringCamera>();
    std::shared_ptr<UVCCameraControl> channel;
    Setup() {
        usb::setBus(std::make_shared<OneDeviceBus>(camera));
        channel = UVCCameraControl::initWithLocationID(kLocationId);
        quietSinks();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup s;
    FuzzedDataProvider in(data, size);
    s.camera->in = &in;
    for (int op = 0; op < 16 && in.remaining_bytes() > 0; ++op) {
        s.camera->sent.clear();
        switch (in.ConsumeIntegralInRange(0, 2)) {
            case 0: read(*s.camera, s.channel, in); break;
            case 1: write(*s.camera, s.channel, in); break;
            default: range(s.channel, in); break;
        }
    }
    return 0;
}
