/*
 * Passes each control request to the backend and then, when tracing is on, turns the finished
 * request into one text line. It also holds the process-wide bus, made on first use or replaced by
 * name. The trace sink and the bus have a mutex each; the tracing switch is atomic, so requests
 * check it without locking.
 */
#include "usb/platform.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace quarvel::usb {

namespace {
std::atomic<bool> g_tracing{false};
std::mutex g_traceMutex;
TraceSink g_traceSink;

std::mutex g_busMutex;
std::shared_ptr<Bus> g_bus;
}  // namespace

void setTracing(bool on) { g_tracing.store(on); }
bool tracing() { return g_tracing.load(); }

void setTraceSink(TraceSink sink) {
    std::lock_guard<std::mutex> lock(g_traceMutex);
    g_traceSink = std::move(sink);
}

std::string formatTrace(const ControlRequest& req, int32_t rc) {
    char head[96];
    snprintf(head, sizeof head, "trace: rt=%02x rq=%02x val=%04x idx=%04x len=%u data=", req.bmRequestType,
             req.bRequest, req.wValue, req.wIndex, static_cast<unsigned>(req.wLength));
    std::string line(head);
    // Clamped so the loop stays inside the buffer: 10 bytes reported for a wLength of 4 print as
    // 4.
    uint32_t moved = req.wLenDone;
    if (moved > req.wLength) moved = req.wLength;
    if (moved == 0 || req.pData == nullptr) {
        line += '-';
    } else {
        static const char* hex = "0123456789abcdef";
        const auto* p = static_cast<const uint8_t*>(req.pData);
        for (uint32_t i = 0; i < moved; ++i) {
            line += hex[p[i] >> 4];
            line += hex[p[i] & 15];
        }
    }
    line += rc == 0 ? " rc=0" : " rc=1";
    return line;
}

int32_t VideoControlInterface::controlRequest(ControlRequest& req) {
    // Cleared first, so a reused request that fails early does not show the previous count.
    req.wLenDone = 0;
    int32_t rc = doControlRequest(req);
    if (g_tracing.load(std::memory_order_relaxed)) {
        std::string line = formatTrace(req, rc);
        // Held while the sink runs, so lines do not interleave; the sink must not call
        // setTraceSink or send a traced request, which would lock this mutex again.
        std::lock_guard<std::mutex> lock(g_traceMutex);
        if (g_traceSink) {
            g_traceSink(line);
        } else {
            fprintf(stderr, "%s\n", line.c_str());
        }
    }
    return rc;
}

std::shared_ptr<Bus> currentBus() {
    std::lock_guard<std::mutex> lock(g_busMutex);
    if (!g_bus) g_bus = makeBackend("v4l2");
    return g_bus;
}

void setBus(std::shared_ptr<Bus> b) {
    std::lock_guard<std::mutex> lock(g_busMutex);
    g_bus = std::move(b);
}

bool selectBackend(const std::string& explicitChoice) {
    std::string choice = explicitChoice;
    if (choice.empty()) {
        const char* env = getenv("QUARVEL_BACKEND");
        if (env && *env) choice = env;
    }
    if (choice.empty()) choice = "v4l2";
    auto b = makeBackend(choice);
    // An unknown name leaves the current bus in place.
    if (!b) return false;
    setBus(std::move(b));
    return true;
}

}  // namespace quarvel::usb
