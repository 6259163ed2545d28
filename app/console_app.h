// Bringing up the console: the window with its controller, as the program's
// entry and the tests both need it.
#pragma once

#include <memory>

#include "app/app_delegate.h"
#include "app/custom_window.h"
#include "console/my_view_controller.h"

namespace quarvel {

struct ConsoleApp {
    std::unique_ptr<AppDelegate> delegate;
    // The window owns the controller (its content view).
    std::unique_ptr<CustomWindow> window;
    MyViewController* console = nullptr;
};

// Needs a QApplication. Installs the font substitutions, creates the delegate
// (attached to the application), the window and the console controller, and
// runs the console's loading. The window is not shown yet.
ConsoleApp makeConsoleApp();

}  // namespace quarvel
