// The console offscreen on the demo camera, as --demo runs it: the media
// layer's demo camera and microphone, the virtual camera behind them on the
// sim bus, its requests recorded. Alerts and file panels answer through the
// console's seams; cameras.json and the console's settings live in the
// test's own XDG_CONFIG_HOME (tests/console/CMakeLists.txt).
#pragma once

#include <QtTest>

#include <QApplication>
#include <QDir>
#include <QFile>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/console_app.h"
#include "camera_sim/maintenance_unit.h"
#include "camera_sim/sim_bus.h"
#include "camera_sim/virtual_camera.h"
#include "console/camera_selection.h"
#include "console/file_panels.h"
#include "console/my_view_controller.h"
#include "console/preview_recording.h"
#include "console/show_alert.h"
#include "control_channel/control_table.h"
#include "control_channel/uvc_camera_control.h"
#include "demo_link/demo_camera_link.h"
#include "diagnostics/log.h"
#include "maintenance/registers.h"
#include "profiles/files.h"
#include "usb/platform.h"

namespace quarvel::testing {

// A console on the media layer's own devices as --demo has them: the demo
// camera and its microphone (they leave and return with the virtual camera).
// The window is not shown yet.
inline ConsoleApp demoConsoleApp() {
    g_pDevList.reset();
    media::CaptureDevices::Options options;
    options.system = false;
    options.demo = true;
    return makeConsoleApp(options);
}

// The demo camera flashes and resets at once and the host skips its fixed
// waits, for a whole upgrade in a test. Returns the timing to put back.
inline MaintenanceTiming quickDemoUpgrades() {
    sim::MaintenanceUnit& unit = *sim::maintenanceUnitOf(*sim::demoCamera());
    unit.setResetDelay(std::chrono::milliseconds(100));
    unit.setPollInterval(std::chrono::milliseconds(0));
    const MaintenanceTiming timing = maintenanceTiming();
    MaintenanceTiming quick = timing;
    quick.fileSettle = std::chrono::milliseconds(0);
    quick.returnPoll = std::chrono::milliseconds(10);
    setMaintenanceTiming(quick);
    return timing;
}

class DemoConsole : public QObject {
public:
    // The demo camera's current value of a control, read over a channel of
    // the test's own; and a write of it.
    static ControlValue readNow(const char* control, const std::shared_ptr<sim::VirtualCamera>& cam = sim::demoCamera()) {
        auto ch = UVCCameraControl::initWithLocationID(cam->facts().locationId);
        ControlValue v;
        if (!readControlValue(ch, *findControlEntry(control), usb::UVC_GET_CUR, &v)) return {-999999, -999999};
        return v;
    }
    static void writeNow(const char* control, ControlValue v, const std::shared_ptr<sim::VirtualCamera>& cam = sim::demoCamera()) {
        auto ch = UVCCameraControl::initWithLocationID(cam->facts().locationId);
        QCOMPARE(writeControlValue(ch, *findControlEntry(control), v), int8_t(0));
    }

protected:
    // Once per test program: the demo camera on the sim bus, the seams.
    void setUpDemo() {
        installDemoCameraLink();
        bus = std::make_shared<sim::VirtualBus>();
        bus->add(sim::demoCamera());
        usb::setBus(bus);
        sim::demoCamera()->setRecording(true);
        setLogSink([](const std::string&) {});
        setAlertSeam([this](const char* title, const char* message, int32_t withCancel) {
            std::lock_guard<std::mutex> lock(m);
            alerts.push_back(std::string(title) + ": " + message);
            return withCancel == 1 ? answer : 1;
        });
        setSavePanelSeam([this](const SavePanelRequest& r) {
            saveTitles.push_back(r.title);
            return saveAnswer;
        });
        setOpenPanelSeam([this](const OpenPanelRequest&) { return openAnswer; });
    }
    void tearDownDemo() {
        closeConsole();
        setAlertSeam(nullptr);
        setSavePanelSeam(nullptr);
        setOpenPanelSeam(nullptr);
        setLogSink(nullptr);
        usb::setBus(nullptr);
    }

    // A console listing the demo camera, shown and connected to it.
    void startConsole() {
        closeConsole();
        app = demoConsoleApp();
        c = app.console;
        app.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.window.get()));
        QTRY_COMPARE_WITH_TIMEOUT(c->uiEnabled(), 1, 10000);
        QTRY_VERIFY(g_pCaptureSession && g_pCaptureSession->isRunning());
        app.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(app.window.get()));
    }
    void closeConsole() {
        app = ConsoleApp();
        c = nullptr;
    }

    static std::filesystem::path camerasFile() { return profiles::configDir() / "cameras.json"; }
    static void forgetCameras() { std::filesystem::remove(camerasFile()); }

    std::vector<std::string> takeAlerts() {
        std::lock_guard<std::mutex> lock(m);
        return std::exchange(alerts, {});
    }

    // Holds a pad button until the lens has moved for a while (a hold starts
    // at 750 ms), then lets go.
    void holdPad(int32_t button, std::chrono::milliseconds moving = std::chrono::milliseconds(400)) {
        c->BtnDown(button);
        QTest::qWait(int(750 + moving.count()));
        c->BtnUp(button);
        QVERIFY(c->ptzPad().WaitIdle(std::chrono::seconds(2)));
    }

    // The requests of the demo camera from `from` on that wrote to a unit
    // and selector (SET_CUR), as their positions in the log.
    static std::vector<size_t> writesTo(const std::vector<sim::RecordedRequest>& log, size_t from, int unit, int selector) {
        std::vector<size_t> out;
        for (size_t i = from; i < log.size(); ++i)
            if (log[i].bRequest == 0x01 && log[i].unit() == unit && log[i].selector() == selector) out.push_back(i);
        return out;
    }

    std::shared_ptr<sim::VirtualBus> bus;
    ConsoleApp app;
    MyViewController* c = nullptr;
    std::mutex m;
    std::vector<std::string> alerts;
    int32_t answer = 1;  // to a question with Cancel
    std::vector<QString> saveTitles;
    std::optional<QString> saveAnswer;
    std::optional<QString> openAnswer;
};

}  // namespace quarvel::testing
