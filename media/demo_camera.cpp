/*
 * Keeps one demo camera for the whole program, swapped and fetched under a mutex.
 */
#include "media/demo_camera.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace quarvel::media {

namespace {

std::mutex g_mutex;
std::shared_ptr<DemoCamera> g_camera;

}  // namespace

void setDemoCamera(std::shared_ptr<DemoCamera> camera) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_camera = std::move(camera);
}

// The returned reference keeps the camera alive after a later swap.
std::shared_ptr<DemoCamera> demoCamera() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_camera;
}

// NaN compares false with both bounds, so it becomes 0 before the clamp.
float clampVolume(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

}  // namespace quarvel::media
