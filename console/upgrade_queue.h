// The console's upgrade worker "Thread-AutoUpgrade" and the one request it
// works on. The upgrade button hands it a confirmed request; the worker
// sleeps on its condition until then, runs the request and sleeps again. One
// request at a time: while one waits or runs, another is refused.
#pragma once

#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "maintenance/registers.h"

namespace quarvel {

class UVCCameraControl;

// A confirmed upgrade with its own copy of everything the worker needs: the
// paths, the handle of the camera it was confirmed for (its requests go to
// that camera's channel) and that camera's name. The worker never looks at
// the window's selection or at the path strings, which the user may change
// while it runs.
struct UpgradeRequest {
    QString pkgFile;
    QString mtdFile;
    QString cfgFile;
    UpgradeHandlePtr handle;
    QString cameraName;  // the pop-up's title at the confirmation
};

class UpgradeQueue {
public:
    // `run` runs one request on the worker; `runEnded` (may be null) is
    // called on the worker once the queue is idle again.
    explicit UpgradeQueue(std::function<void(const UpgradeRequest&)> run, std::function<void()> runEnded = nullptr);
    // Stops the worker (after the request it runs, if any).
    ~UpgradeQueue();
    UpgradeQueue(const UpgradeQueue&) = delete;
    UpgradeQueue& operator=(const UpgradeQueue&) = delete;

    // Starts the worker (once).
    void Start();
    // Ends the worker: it takes no further request and is joined.
    void Stop();
    bool Running() const { return thread_.joinable(); }
    // Set once Stop was called: a run in progress should end early.
    bool Stopping() const;

    // Hands a request to the worker and wakes it; false, with nothing
    // handed over, while another request waits or runs (or the queue stops).
    bool Submit(UpgradeRequest request);
    // No request waits and none runs.
    bool Idle() const;
    // The channel of the camera that the waiting or running request is for;
    // null when the queue is idle.
    std::shared_ptr<UVCCameraControl> Camera() const;

private:
    void Loop();

    std::function<void(const UpgradeRequest&)> run_;
    std::function<void()> runEnded_;
    mutable std::mutex m_;
    std::condition_variable wake_;
    std::optional<UpgradeRequest> waiting_;
    std::shared_ptr<UVCCameraControl> camera_;  // of the request waiting or running
    bool busy_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace quarvel
