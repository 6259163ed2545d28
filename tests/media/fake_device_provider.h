// A device provider of video sources for tests: the device monitor finds its
// cameras as it finds the machine's, and a test plugs and unplugs them.
#pragma once

#include <gst/gst.h>

#include <string>

namespace quarvel::media::testing {

// Registers the provider (once per process) and returns it, started or not.
GstDeviceProvider* fakeCameraProvider();

// A camera device as the platform's video provider describes one: a
// display name and the device node in "device.path". Its source is a live
// test picture, or one that fails to open when the camera is `inUse`. With
// `modes` (caps such as "image/jpeg,width=1280,height=720,framerate=30/1;
// ...", all raw or all MJPG) the source offers those modes alone, as a
// camera lists its own.
GstDevice* makeFakeCamera(const std::string& displayName, const std::string& devicePath, bool inUse = false,
                          const std::string& modes = "");

// Whether a device is one of these.
bool isFakeCamera(GstDevice* device);

// Devices the provider has from its start on (a reference is taken).
void setInitialFakeCameras(std::initializer_list<GstDevice*> devices);

}  // namespace quarvel::media::testing
