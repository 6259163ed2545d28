/*
 * Passes one request at a time from the submitting thread to a single worker thread through a
 * one-place slot. Submit fills the slot and marks the queue busy; Loop empties it, runs the
 * request without the lock, then clears the mark and calls the end callback. One mutex guards the
 * slot, the camera, and the busy and stop flags.
 */
#include "console/upgrade_queue.h"

#include "diagnostics/thread_name.h"

namespace quarvel {

UpgradeQueue::UpgradeQueue(std::function<void(const UpgradeRequest&)> run, std::function<void()> runEnded)
    : run_(std::move(run)), runEnded_(std::move(runEnded)) {}

UpgradeQueue::~UpgradeQueue() { Stop(); }

void UpgradeQueue::Start() {
    if (thread_.joinable()) return;
    thread_ = std::thread([this] { Loop(); });
    nameThread(thread_, "Thread-AutoUpgrade");
}

void UpgradeQueue::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_);
        stop_ = true;
    }
    wake_.notify_all();
    // Waits out a run in progress, so the worker itself must not call this.
    if (thread_.joinable()) thread_.join();
}

bool UpgradeQueue::Stopping() const {
    std::lock_guard<std::mutex> lock(m_);
    return stop_;
}

bool UpgradeQueue::Submit(UpgradeRequest request) {
    {
        std::lock_guard<std::mutex> lock(m_);
        if (busy_ || stop_) return false;
        camera_ = channelOf(request.handle.get());
        waiting_ = std::move(request);
        busy_ = true;
    }
    wake_.notify_all();
    return true;
}

bool UpgradeQueue::Idle() const {
    std::lock_guard<std::mutex> lock(m_);
    return !busy_;
}

std::shared_ptr<UVCCameraControl> UpgradeQueue::Camera() const {
    std::lock_guard<std::mutex> lock(m_);
    return busy_ ? camera_ : nullptr;
}

void UpgradeQueue::Loop() {
    for (;;) {
        std::optional<UpgradeRequest> request;
        {
            std::unique_lock<std::mutex> lock(m_);
            wake_.wait(lock, [this] { return stop_ || waiting_.has_value(); });
            // Stop wins over a waiting request, which is then not run.
            if (stop_) return;
            request = std::move(waiting_);
            // A moved-from optional still holds a value, which would wake the loop again.
            waiting_.reset();
        }
        if (run_) run_(*request);
        request.reset();  // the handle and its channel go before the queue says it is idle
        {
            std::lock_guard<std::mutex> lock(m_);
            busy_ = false;
            camera_.reset();
        }
        if (runEnded_) runEnded_();
    }
}

}  // namespace quarvel
