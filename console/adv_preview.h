// The advanced page's live picture on the media layer: a capture session of
// its own (no sound) whose frames fill a preview view laid over the page's
// preview widget.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "media/capture_devices.h"

namespace quarvel {

// Finds the capture device with a unique ID among the listed ones.
using CaptureDeviceLookup = std::function<std::optional<media::CaptureDevice>(const std::string& uniqueId)>;

// Makes the advanced page's sessions media sessions that find their camera
// through `lookup` (the console's device list). An empty lookup restores the
// page's default (a session without a picture).
void installAdvPreviewSessions(CaptureDeviceLookup lookup);

}  // namespace quarvel
