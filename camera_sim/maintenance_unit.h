// The camera's maintenance unit (unit 23): registers, attribute records, file
// reception, flashing and the device log, as the camera runs them.
#pragma once

namespace quarvel::sim {

class VirtualCamera;

// Gives the camera its maintenance unit.
void installMaintenanceUnit(VirtualCamera& cam);

}  // namespace quarvel::sim
