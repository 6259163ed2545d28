// Bringing up the console: the window with its controller, as the program's
// entry and the tests both need it.
#pragma once

#include <memory>

#include <optional>

#include "app/app_delegate.h"
#include "app/custom_window.h"
#include "console/console_devices.h"
#include "console/my_view_controller.h"
#include "media/capture_devices.h"

namespace quarvel {

struct ConsoleApp {
    ConsoleApp() = default;
    ConsoleApp(ConsoleApp&&) = default;
    // The window goes first, the devices it lists last.
    ConsoleApp& operator=(ConsoleApp&& other) {
        window.reset();
        console = nullptr;
        delegate.reset();
        deviceSource.reset();
        captureDevices = std::move(other.captureDevices);
        deviceSource = std::move(other.deviceSource);
        delegate = std::move(other.delegate);
        window = std::move(other.window);
        console = std::exchange(other.console, nullptr);
        return *this;
    }

    // The capture devices the console lists (when the app made them); they
    // outlive the window.
    std::unique_ptr<media::CaptureDevices> captureDevices;
    std::unique_ptr<MediaDeviceSource> deviceSource;
    std::unique_ptr<AppDelegate> delegate;
    // The window owns the controller (its content view).
    std::unique_ptr<CustomWindow> window;
    MyViewController* console = nullptr;
};

// Needs a QApplication. Installs the font substitutions, creates the delegate
// (attached to the application), the window and the console controller, and
// runs the console's loading. The window is not shown yet. With `devices`
// the console lists the media layer's capture devices made with those
// options; without, it lists what the process-wide capture device source
// (if any) offers.
ConsoleApp makeConsoleApp(std::optional<media::CaptureDevices::Options> devices = std::nullopt);

// Needs a QApplication. SIGINT (Ctrl-C in the terminal), SIGTERM and SIGHUP
// end the event loop as closing the window does, so that a recording is
// finished and moved and the settings are kept.
void quitOnTerminationSignals();

}  // namespace quarvel
