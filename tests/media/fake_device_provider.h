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
// test picture, or one that fails to open when the camera is `inUse`.
GstDevice* makeFakeCamera(const std::string& displayName, const std::string& devicePath, bool inUse = false);

// Whether a device is one of these.
bool isFakeCamera(GstDevice* device);

// Devices the provider has from its start on (a reference is taken).
void setInitialFakeCameras(std::initializer_list<GstDevice*> devices);

}  // namespace quarvel::media::testing
