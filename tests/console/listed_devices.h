// A console started on a list of capture devices that the test holds and
// changes: plugging and unplugging one tells the console as the media
// layer's monitor does.
#pragma once

#include <QtTest>

#include <memory>
#include <string>
#include <vector>

#include "app/console_app.h"
#include "console/camera_selection.h"
#include "console/console_devices.h"
#include "console/my_view_controller.h"

namespace quarvel::testing {

class ListedDevices : public ConsoleDeviceSource {
public:
    std::vector<media::CaptureDevice> list;
    std::vector<media::CaptureDevice> captureDevices() const override { return list; }

    void plug(const media::CaptureDevice& d) {
        list.push_back(d);
        emit deviceConnected(infoOf(d));
    }
    void unplug(const std::string& uniqueId) {
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->uniqueId != uniqueId) continue;
            const media::CaptureDevice d = *it;
            list.erase(it);
            emit deviceDisconnected(infoOf(d));
            return;
        }
    }
};

// The console with `listed` at start-up, shown, its camera list built; the
// devices stay the test's (`devices`). False when the window did not show.
inline bool startListedConsole(ConsoleApp& app, std::unique_ptr<ListedDevices>& devices,
                               std::vector<media::CaptureDevice> listed) {
    app = ConsoleApp();
    devices = std::make_unique<ListedDevices>();
    devices->list = std::move(listed);
    setCaptureDeviceSource(devices.get());
    g_pDevList.reset();
    app = makeConsoleApp();
    app.window->show();
    if (!QTest::qWaitForWindowExposed(app.window.get())) return false;
    return QTest::qWaitFor([] { return g_pDevList != nullptr; }, 5000);
}

}  // namespace quarvel::testing
