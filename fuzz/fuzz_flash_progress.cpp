// The flashing of a firmware image as the host follows it: a camera takes the
// image without fault and then answers every read of its progress record
// (register 7, 14 bytes) with the fuzzer's next 14 bytes; once fewer are
// left, the read fails.
//
// Checked on every input: the upgrade succeeds exactly when the last record
// read said UPGRADE_WAIT_RST; the host never polls more often than its bound,
// never waits longer than its cap between polls nor longer than its deadline
// in all; every status line fits its 255 characters, and a progress figure is
// a number from 0 to 100 whenever the camera's units done do not exceed its
// total.
#include <cmath>
#include <cstring>
#include <fstream>

#include "control_channel/uvc_camera_control.h"
#include "fuzz/fuzz_support.h"
#include "maintenance/names.h"
#include "maintenance/packets.h"
#include "maintenance/upgrade.h"
#include "usb/little_endian.h"

namespace {

using namespace quarvel;
using namespace quarvel::fuzz;

constexpr uint16_t kPackageSize = kMaxPackageSize;

// A maintenance unit that takes every state and packet, reports no error,
// and reads its progress records from the fuzzer.
class FlashingCamera : public usb::VideoControlInterface {
public:
    int32_t open() override { return 0; }
    int32_t close() override { return 0; }

    void start(const uint8_t* data, size_t size) {
        data_ = data;
        left_ = size;
        state_ = 0;
        progressReads = 0;
        lastRecordState = 0;
        lastReadOk = false;
        progress.clear();
    }

    uint32_t progressReads = 0;
    uint8_t lastRecordState = 0;
    bool lastReadOk = false;
    // done and total of each record that asks for a progress line
    std::vector<std::pair<uint32_t, uint32_t>> progress;

protected:
    int32_t doControlRequest(usb::ControlRequest& r) override {
        const uint8_t unit = static_cast<uint8_t>(r.wIndex >> 8);
        const uint8_t selector = static_cast<uint8_t>(r.wValue >> 8);
        auto* p = static_cast<uint8_t*>(r.pData);
        if (unit != kMaintenanceUnit) return usb::kIOUSBPipeStalled;
        if (r.bRequest == usb::UVC_SET_CUR) {
            if (selector == kRegState && r.wLength >= 1) state_ = p[0];
            r.wLenDone = r.wLength;
            return 0;
        }
        if (r.bRequest == usb::UVC_GET_LEN) {
            if (r.wLength < 2) return usb::kIOUSBPipeStalled;
            putLe(p, selector == kRegPacket ? kPackageSize : 1, 2);
            r.wLenDone = 2;
            return 0;
        }
        if (r.bRequest != usb::UVC_GET_CUR) return usb::kIOUSBPipeStalled;
        std::memset(p, 0, r.wLength);
        r.wLenDone = r.wLength;
        switch (selector) {
            case kRegVersion:
                if (r.wLength >= 2) p[0] = 2, p[1] = 1;
                return 0;
            case kRegErrorStatus: return 0;
            case kRegState:
                if (r.wLength >= 1) p[0] = state_;
                return 0;
            case kRegProgress: {
                ++progressReads;
                lastReadOk = false;
                if (left_ < kProgressLen || r.wLength < kProgressLen) {
                    r.wLenDone = 0;
                    return usb::kIOReturnNoDevice;
                }
                std::memcpy(p, data_, kProgressLen);
                data_ += kProgressLen;
                left_ -= kProgressLen;
                lastReadOk = true;
                lastRecordState = p[1];
                if (p[1] == UPGRADE_SYNC || p[1] == UPGRADE_WAIT_RST)
                    progress.emplace_back(readLe32(p + 6), readLe32(p + 10));
                return 0;
            }
            default: return usb::kIOUSBPipeStalled;
        }
    }

private:
    const uint8_t* data_ = nullptr;
    size_t left_ = 0;
    uint8_t state_ = 0;
};

// The figure of a progress line, or -1 when the line is no progress line.
double flashFigure(const std::string& line) {
    static constexpr char kPrefix[] = "   flash write:";
    if (line.rfind(kPrefix, 0) != 0) return -1;
    char* end = nullptr;
    const double v = std::strtod(line.c_str() + sizeof kPrefix - 1, &end);
    FUZZ_CHECK(end && std::strcmp(end, "% , please wait ") == 0);
    return v;
}

struct Setup {
    std::shared_ptr<FlashingCamera> camera = std::make_shared<FlashingCamera>();
    std::shared_ptr<UVCCameraControl> channel;
    VirtualClock clock;
    MaintenanceTiming timing;
    ScratchDir dir{"fuzz-flash"};
    std::string image = dir.path + "/P8_fuzz.img";
    std::vector<std::string> lines;

    Setup() {
        usb::setBus(std::make_shared<OneDeviceBus>(camera));
        channel = UVCCameraControl::initWithLocationID(kLocationId);
        quietSinks([this](const std::string& line) { lines.push_back(line); });
        clock.install();
        timing = maintenanceTiming();
        std::ofstream(image, std::ios::binary) << "image";
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup s;
    s.camera->start(data, size);
    s.lines.clear();

    UpgradeHandle h;
    h.channel = s.channel;
    uint8_t version[kVersionLen];
    FUZZ_CHECK(GetUpgradeVersion(&h, version) == 0);
    s.clock.resetCounters();
    const int32_t rc = MTD_Upgrade(&h, s.image.c_str());

    FUZZ_CHECK(rc == 0 || rc == -1);
    FUZZ_CHECK((rc == 0) == (s.camera->lastReadOk && s.camera->lastRecordState == UPGRADE_WAIT_RST));
    FUZZ_CHECK(s.camera->progressReads <= static_cast<uint32_t>(kMaxFlashPolls));
    FUZZ_CHECK(s.clock.longestSleep <= s.timing.flashWaitCap);
    FUZZ_CHECK(s.clock.slept <= s.timing.flashDeadline);

    // One progress line for each record that asks for one, in order, its
    // figure within 0 to 100 for a record whose done does not pass its total.
    std::vector<double> figures;
    for (const std::string& line : s.lines) {
        FUZZ_CHECK(line.size() <= kStatusLineMax);
        if (const double figure = flashFigure(line); figure >= 0) figures.push_back(figure);
    }
    const auto& progress = s.camera->progress;
    FUZZ_CHECK(figures.size() == progress.size());
    for (size_t i = 0; i < figures.size(); ++i) {
        FUZZ_CHECK(std::isfinite(figures[i]));
        if (progress[i].first <= progress[i].second) FUZZ_CHECK(figures[i] <= 100.0);
    }
    return 0;
}
