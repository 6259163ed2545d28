#include "camera_sim/maintenance_unit.h"

#include "camera_sim/virtual_camera.h"

namespace quarvel::sim {

void installMaintenanceUnit(VirtualCamera&) {}

}  // namespace quarvel::sim
