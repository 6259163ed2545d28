/*
 * Builds the console's window and handles two events around it: Qt finding no display, and a
 * signal asking the program to end. DisplayGuard swaps in a message handler that queues into
 * file-level globals, so only one guard may live at a time. Signals pass through a pipe to a
 * notifier that quits the event loop. makeConsoleApp sets the process-wide hooks before it creates
 * the window and loads the controller.
 */
#include "app/console_app.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <utility>
#include <vector>

#include "app/app_delegate.h"
#include "app/custom_window.h"
#include "console/adv_preview.h"
#include "console/console_devices.h"
#include "console/console_fonts.h"
#include "console/file_panels.h"
#include "console/my_view_controller.h"
#include "console/show_alert.h"

namespace quarvel {

namespace {

// Read end, then write end; -1 means no pipe yet, which is how quitOnTerminationSignals tells a
// first call from a repeat.
int g_signalPipe[2] = {-1, -1};

// The pipe is non-blocking: when it is full the write fails at once, and the bytes already waiting
// still wake the loop.
void onTerminationSignal(int) {
    const char byte = 1;
    // Only async-signal-safe calls here: the event loop does the rest.
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

}  // namespace

namespace {

// A log context holds bare pointers that may not outlast the handler call, so a queued message
// keeps its own copies.
struct HeldMessage {
    QtMsgType type;
    int line;
    QByteArray category, file, function;
    QString text;
};
std::vector<HeldMessage>* g_heldMessages = nullptr;
QtMessageHandler g_previousHandler = nullptr;
bool g_guardVerbose = false;

void holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        g_heldMessages->push_back({type, context.line, context.category, context.file, context.function, text});
        return;
    }
    // Qt gives up: the only fatal message while the application object is
    // made is that no platform plugin could start, for want of a display.
    if (g_guardVerbose) {
        for (const HeldMessage& m : *g_heldMessages) {
            const QMessageLogContext held(m.file.constData(), m.line, m.function.constData(), m.category.constData());
            std::fprintf(stderr, "%s\n", qFormatLogMessage(m.type, held, m.text).toLocal8Bit().constData());
        }
        std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, text).toLocal8Bit().constData());
    }
    std::fprintf(stderr, "quarvel-console: %s\n", noDisplaySentence().c_str());
    // _exit runs no destructors and flushes no stdio buffers, hence the flush by hand.
    std::fflush(stderr);
    ::_exit(1);
}

}  // namespace

// A variable that is set but empty counts as unset. With DISPLAY=:0 alone the middle reads: no
// display answers at DISPLAY=":0"; with both set, the two are joined by "or".
std::string noDisplaySentence() {
    std::string set;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const QString value = qEnvironmentVariable(name);
        if (value.isEmpty()) continue;
        set += (set.empty() ? "" : " or ") + std::string(name) + "=\"" + value.toStdString() + "\"";
    }
    const std::string where = set.empty()
                                  ? "there is no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)"
                                  : "the window cannot open: no display answers at " + set;
    return where + "; quarvel-cli works without a display.";
}

DisplayGuard::DisplayGuard(bool verbose) {
    g_heldMessages = new std::vector<HeldMessage>();
    g_guardVerbose = verbose;
    g_previousHandler = qInstallMessageHandler(holdMessage);
}

DisplayGuard::~DisplayGuard() {
    // Restored before the replay, because qt_message_output calls whichever handler is installed:
    // holdMessage would queue the messages again.
    qInstallMessageHandler(g_previousHandler);
    std::vector<HeldMessage>* held = std::exchange(g_heldMessages, nullptr);
    for (HeldMessage& m : *held) {
        const QMessageLogContext context(m.file.constData(), m.line, m.function.constData(), m.category.constData());
        qt_message_output(m.type, context, m.text);
    }
    delete held;
}

void quitOnTerminationSignals() {
    if (g_signalPipe[0] >= 0) return;
    // Close-on-exec keeps both ends out of programs started later; non-blocking also lets the
    // drain loop below stop at an empty pipe.
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_signalPipe[0] = g_signalPipe[1] = -1;
        return;
    }
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char drain[16];
        // Bytes left behind would activate the notifier again, so several signals are drained into
        // one quit.
        while (::read(g_signalPipe[0], drain, sizeof drain) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    // Installed last, so the handler cannot run before the pipe and its notifier exist.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

ConsoleApp makeConsoleApp(std::optional<media::CaptureDevices::Options> devices) {
    ConsoleApp app;
    if (devices) {
        app.captureDevices = std::make_unique<media::CaptureDevices>(*devices);
        app.deviceSource = std::make_unique<MediaDeviceSource>(*app.captureDevices);
        // The raw pointer stays good when app is returned or moved, since moving a unique_ptr
        // leaves its object in place.
        setCaptureDeviceSource(app.deviceSource.get());
    }
    // The advanced page's own preview finds its camera among the console's
    // devices, whichever source is installed when it opens.
    installAdvPreviewSessions([](const std::string& uniqueId) -> std::optional<media::CaptureDevice> {
        ConsoleDeviceSource* source = consoleDeviceSource();
        if (!source) return std::nullopt;
        return source->captureDevice(QString::fromStdString(uniqueId));
    });
    installConsoleFontSubstitutions();
    routePageAlertsToShowAlert();
    routePagePanelsToConsole();
    app.delegate = std::make_unique<AppDelegate>();
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) app.delegate->attach(*gui);
    app.window = std::make_unique<CustomWindow>();
    app.console = new MyViewController(app.window.get());
    // The virtual camera alone: no hint how to plug a camera in.
    app.console->setVirtualCameras(devices && devices->demo && !devices->system);
    // setContentView fixes the view at the size it has at that moment, so loading has to come
    // first.
    app.console->loadViewIfNeeded();
    app.window->setContentView(app.console);
    app.delegate->applicationDidFinishLaunching();
    return app;
}

}  // namespace quarvel
