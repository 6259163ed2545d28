/*
 * Puts a modal question on the main thread and gives the answer back to whichever thread asked. A
 * call first tries the seam, then gives up with 0 when there is no QApplication, then runs the
 * dialog directly if it is on the main thread. Any other thread queues the dialog there and sleeps
 * on a condition until its answer or the application's quit is flagged. One mutex guards the seam,
 * another the quit flags and the pending answers.
 */
#include "console/show_alert.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "advanced_page/page_alert.h"
#include "diagnostics/log.h"

namespace quarvel {

namespace {

std::mutex g_seamMutex;
AlertSeam g_seam;

// Alerts handed from workers to the main thread. When the application stops
// its event loop before a handed-over alert ran, the waiting worker is
// released with 0 instead of waiting for ever.
std::mutex g_pendingMutex;
std::condition_variable g_pendingDone;
bool g_quitting = false;
bool g_quitHooked = false;

// Shared by the waiting worker and the queued call, since the worker may leave at quit while that
// call still holds it. Both fields are guarded by g_pendingMutex.
struct PendingAlert {
    bool done = false;
    int32_t result = 0;
};

int32_t runDialog(const QString& title, const QString& message, int32_t withCancel) {
    QMessageBox box;
    box.setIcon(QMessageBox::NoIcon);
    box.setWindowTitle(title);
    // Titles and messages carry camera and file texts: shown as they are,
    // never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(title);
    if (!message.isEmpty()) box.setInformativeText(Qt::convertFromPlainText(message, Qt::WhiteSpaceNormal));
    QPushButton* ok = box.addButton(QCoreApplication::translate("quarvel::ShowAlert", "OK"), QMessageBox::AcceptRole);
    QPushButton* cancel = nullptr;
    if (withCancel == 1) {
        cancel = box.addButton(QCoreApplication::translate("quarvel::ShowAlert", "Cancel"), QMessageBox::RejectRole);
        // Escape and the window's close button now count as Cancel, so they give 0.
        box.setEscapeButton(cancel);
    }
    box.setDefaultButton(ok);
    fitAlertToText(box);
    box.exec();
    return box.clickedButton() == ok ? 1 : 0;
}

void hookQuit(QCoreApplication* app) {
    std::lock_guard<std::mutex> lock(g_pendingMutex);
    if (g_quitHooked) return;
    g_quitHooked = true;
    QObject::connect(app, &QCoreApplication::aboutToQuit, [] {
        // Setting the flag under the mutex keeps a worker between its check and its sleep from
        // missing the wake-up.
        std::lock_guard<std::mutex> l(g_pendingMutex);
        g_quitting = true;
        g_pendingDone.notify_all();
    });
}

}  // namespace

void routePageAlertsToShowAlert() {
    setPageAlertHandler([](const QString& title, const QString& message, int32_t withCancel) {
        return ShowAlert(title, message, withCancel);
    });
}

int32_t ShowAlert(const QString& title, const QString& message, int32_t withCancel) {
    // The temporary byte arrays live until the call returns, so both pointers stay valid while it
    // blocks.
    return ShowAlert(title.toUtf8().constData(), message.toUtf8().constData(), withCancel);
}

AlertSeam setAlertSeam(AlertSeam seam) {
    std::lock_guard<std::mutex> lock(g_seamMutex);
    return std::exchange(g_seam, std::move(seam));
}

int32_t ShowAlert(const char* title, const char* message, int32_t withCancel) {
    AlertSeam seam;
    {
        std::lock_guard<std::mutex> lock(g_seamMutex);
        // Copied so that the seam runs without the lock and may itself call setAlertSeam.
        seam = g_seam;
    }
    if (seam) return seam(title ? title : "", message ? message : "", withCancel);

    const QString t = QString::fromUtf8(title ? title : "");
    const QString m = QString::fromUtf8(message ? message : "");
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
        platformLog("alert not shown (no window system): %s", t.toUtf8().constData());
        return 0;
    }
    if (QThread::currentThread() == app->thread()) return runDialog(t, m, withCancel);

    hookQuit(app);
    auto pending = std::make_shared<PendingAlert>();
    {
        std::lock_guard<std::mutex> lock(g_pendingMutex);
        if (g_quitting) return 0;
    }
    QMetaObject::invokeMethod(
        app,
        [pending, t, m, withCancel] {
            const int32_t r = runDialog(t, m, withCancel);
            std::lock_guard<std::mutex> lock(g_pendingMutex);
            pending->result = r;
            pending->done = true;
            g_pendingDone.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(g_pendingMutex);
    // Waiting workers share this condition, so each rechecks its own answer after a wake-up. An
    // answer that has arrived counts even when the application is quitting too.
    g_pendingDone.wait(lock, [&] { return pending->done || g_quitting; });
    return pending->done ? pending->result : 0;
}

}  // namespace quarvel
