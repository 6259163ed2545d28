// The camera a bridge run from the command line serves, found again after it
// was unplugged and plugged back, wherever it went: by its key in
// cameras.json (its serial number, else its unique ID), among the cameras of
// the current bus. The bridge then serves it without a restart.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "remote/visca_camera.h"

namespace quarvel::remote {

class CameraFinder {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Clock = std::function<TimePoint()>;
    // How often a lost camera is looked for, at most (each look lists the
    // bus), while controllers keep asking for it.
    static constexpr std::chrono::milliseconds kLookInterval{250};

    // `key` as profiles::cameraKey makes it; `first` the camera as opened.
    CameraFinder(std::string key, CameraLink first, Clock clock = {});

    // The camera now (any thread): the one opened, until a request finds it
    // gone from the bus; then none until a look finds it back.
    CameraLink current();
    // A CameraSource over this finder, which must outlive it.
    CameraSource source() {
        return [this] { return current(); };
    }

private:
    std::optional<CameraLink> look() const;
    TimePoint now() const;

    const std::string key_;
    Clock clock_;
    std::mutex m_;
    CameraLink link_;
    std::optional<TimePoint> lastLook_;
};

}  // namespace quarvel::remote
