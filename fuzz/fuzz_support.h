// Pieces the fuzz targets share: a bus with one camera whose video control
// interface is the target's own, quiet status and log sinks, a virtual clock
// for the maintenance protocol's waits, and checks that abort with a message
// (an abort is what libFuzzer reports as a crash, with the input saved).
#pragma once

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/log.h"
#include "maintenance/registers.h"
#include "maintenance/status.h"
#include "usb/platform.h"

namespace quarvel::fuzz {

#define FUZZ_CHECK(cond)                                                                   \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)

constexpr uint32_t kLocationId = 0x01100000;
constexpr uint16_t kVendorId = 0x1209;
constexpr uint16_t kProductId = 0x0001;

// A bus holding one camera; its video control interface is the one given.
class OneDeviceBus : public usb::Bus {
public:
    explicit OneDeviceBus(std::shared_ptr<usb::VideoControlInterface> iface) : iface_(std::move(iface)) {}
    std::string name() const override { return "fuzz"; }
    std::vector<usb::DeviceEntry> enumerate() override {
        usb::DeviceEntry e;
        e.vendorId = kVendorId;
        e.productId = kProductId;
        e.device = std::make_shared<OneDevice>(iface_);
        return {e};
    }

private:
    class OneDevice : public usb::Device {
    public:
        explicit OneDevice(std::shared_ptr<usb::VideoControlInterface> iface) : iface_(std::move(iface)) {}
        uint32_t locationId() const override { return kLocationId; }
        uint16_t vendorId() const override { return kVendorId; }
        uint16_t productId() const override { return kProductId; }
        std::shared_ptr<usb::VideoControlInterface> firstVideoControlInterface(usb::InterfaceError& err) override {
            err = {};
            return iface_;
        }

    private:
        std::shared_ptr<usb::VideoControlInterface> iface_;
    };
    std::shared_ptr<usb::VideoControlInterface> iface_;
};

// Status lines, the echo and the platform log go nowhere; `onLine` (when
// set) sees every status line.
inline void quietSinks(StatusSink onLine = nullptr) {
    setStatusSink(std::move(onLine));
    setStatusEcho([](const std::string&) {});
    setLogSink([](const std::string&) {});
}

// The maintenance protocol's waits on a virtual clock: a sleep moves it on
// at once, and every look at it moves it by a millisecond, so that a
// camera that never finishes still runs into the protocol's limits.
struct VirtualClock {
    std::chrono::steady_clock::time_point now{};
    std::chrono::milliseconds slept{0};
    std::chrono::milliseconds longestSleep{0};

    void install(MaintenanceTiming t = {}) {
        t.fileSettle = std::chrono::milliseconds(0);
        t.now = [this] { return now += std::chrono::milliseconds(1); };
        t.sleep = [this](std::chrono::milliseconds d) {
            now += d;
            slept += d;
            if (d > longestSleep) longestSleep = d;
        };
        setMaintenanceTiming(t);
    }
    void resetCounters() {
        slept = longestSleep = std::chrono::milliseconds(0);
    }
};

// A folder of the target's own for the files it writes, removed at exit; in
// memory where there is a tmpfs, as some targets write a file every run.
struct ScratchDir {
    std::string path;
    explicit ScratchDir(const char* name) {
        for (const char* base : {"/dev/shm", "/tmp"}) {
            std::string tmpl = std::string(base) + "/quarvel-" + name + "XXXXXX";
            if (mkdtemp(tmpl.data())) {
                path = tmpl;
                return;
            }
        }
        std::abort();
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
};

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points past U+10FFFF).
inline bool validUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t n;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + n >= s.size()) return false;  // the character runs past the end
        for (size_t k = 1; k <= n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = cp << 6 | (d & 0x3F);
        }
        static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

}  // namespace quarvel::fuzz
