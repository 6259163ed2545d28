// Bringing up the console: the window with its controller, as the program's
// entry and the tests both need it.
#pragma once

#include <memory>

#include <optional>
#include <string>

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

// Around the making of the application object: Qt's messages wait while it
// lives, and should Qt find no display to open the window on (its platform
// plugin cannot connect, where Qt itself would abort), the program says so
// in one sentence, naming quarvel-cli, which needs none, and ends with
// status 1; with `verbose` Qt's own lines come first. Once the application
// object stands, Qt's messages that waited go out as they would have.
class DisplayGuard {
public:
    explicit DisplayGuard(bool verbose);
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard&) = delete;
    DisplayGuard& operator=(const DisplayGuard&) = delete;
};

// The sentence for a display that cannot be had, from the environment the
// program got (DISPLAY, WAYLAND_DISPLAY).
std::string noDisplaySentence();

// Needs a QApplication. SIGINT (Ctrl-C in the terminal), SIGTERM and SIGHUP
// end the event loop as closing the window does, so that a recording is
// finished and moved and the settings are kept.
void quitOnTerminationSignals();

}  // namespace quarvel
