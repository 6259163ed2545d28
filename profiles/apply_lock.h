// Never two applications of a camera's kept profile at once. The console
// (when it connects a camera) and `quarvel-cli profile apply` (run by the
// user's service manager when a camera is plugged in) take the camera's
// apply lock around the writing. The console also marks the camera it is
// connected to for as long as it is: it applies that camera's profile
// itself, and the service then leaves the camera alone.
//
// One lock file per camera, in $XDG_RUNTIME_DIR/quarvel (else the
// configuration folder), named after the camera's key in cameras.json with
// every byte outside [A-Za-z0-9_-] as %XX, so that no key becomes a path.
// Its byte 0 is the apply lock (a write lock), its byte 1 the console's mark
// (read locks): open-file-description locks, which the kernel drops with the
// holder, even when it crashes, and which tell apart two holders in one
// process.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace quarvel::profiles {

// The folder of the lock files, and the lock file of a camera.
std::filesystem::path lockDir();
std::filesystem::path lockFileOf(const std::string& cameraKey);

class CameraLock {
public:
    ~CameraLock();
    CameraLock(const CameraLock&) = delete;
    CameraLock& operator=(const CameraLock&) = delete;

    // The camera's apply lock, once no one else holds it: `waiting` (when
    // given) is called first when someone does. Null with a sentence when
    // the lock file cannot be made or locked.
    static std::unique_ptr<CameraLock> apply(const std::string& cameraKey, std::string* error,
                                             const std::function<void()>& waiting = {});
    // The apply lock when it is free now; null otherwise (*busy tells a
    // lock held by another from a failure, which has a sentence).
    static std::unique_ptr<CameraLock> tryApply(const std::string& cameraKey, bool* busy, std::string* error);

    // The console's mark on the camera it is connected to; never waits.
    static std::unique_ptr<CameraLock> markConnected(const std::string& cameraKey, std::string* error);

private:
    explicit CameraLock(int fd) : fd_(fd) {}
    int fd_;
};

// Whether a console has marked the camera as connected now.
bool consoleConnected(const std::string& cameraKey);

}  // namespace quarvel::profiles
