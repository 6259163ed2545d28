// The demo camera of --demo: the virtual camera (sim::demoCamera()) as the
// media layer sees a demo camera, its picture following the lens, the flips
// and the picture settings the console and the advanced page write to it.
#pragma once

#include <memory>

#include "media/demo_camera.h"

namespace quarvel {

namespace sim {
class VirtualCamera;
}

// The media layer's view of a virtual camera.
std::shared_ptr<media::DemoCamera> makeDemoCameraLink(std::shared_ptr<sim::VirtualCamera> camera);

// Installs the process's virtual demo camera as the media layer's demo
// camera (what --demo does before the window is made).
void installDemoCameraLink();

}  // namespace quarvel
