// Handlers whose camera work is not wired yet: each is connected to its
// control and does nothing, so the window already behaves as a console with
// no camera. The panels replace them one by one.
#include "console/my_view_controller.h"

namespace quarvel {


}  // namespace quarvel
