// The tuning read-back belongs with the page's camera connection (the version
// label, the styles, the switches and the value lists from the camera). Until
// that connection code defines it, the restore reloads the standard half only;
// the definition there takes the place of this weak one.
#include "advanced_page/view_controller.h"

namespace quarvel {

__attribute__((weak)) void ViewController::InitISPPage() {}

}  // namespace quarvel
