// The information tab's two buttons: the device report of the connected
// camera, and the firmware upgrade (choose the files, confirm, hand them to
// the upgrade worker, which sends the configuration archive and then the
// image, and follows the flashing until the camera is about to reset).
//
// A confirmed request carries its own copy of everything the worker needs:
// the paths, the channel and the handle of the camera it was confirmed for,
// and that camera's name. The worker never looks at the window's selection
// or at the path strings, which the user may change while it runs.
#include "console/upgrade_workflow.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTextEdit>
#include <mutex>
#include <utility>

#include "console/my_view_controller.h"
#include "console/show_alert.h"
#include "control_channel/uvc_camera_control.h"
#include "maintenance/packets.h"
#include "maintenance/report.h"
#include "maintenance/status.h"
#include "maintenance/upgrade_sequence.h"
#include "usb/log.h"

namespace quarvel {

QString g_strPkgFile;
QString g_strMtdFile;
QString g_strCfgFile;
QString g_strUpgradeDev;

namespace {

std::mutex g_fileSeamMutex;
UpgradeFileSeam g_fileSeam;

constexpr const char* kWarning = "Warning";
constexpr const char* kFileNotFound = "Upgrade file not found!";
constexpr const char* kKeepPowered = "Do not disconnect the power supply and USB during the upgrade process！！";
constexpr const char* kAlreadyRunning =
    "An upgrade is already running. Wait until the camera has restarted, then start the next one.";

std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The handle the upgrade runs on, tied to its camera's channel: a handle that
// would follow the console's current channel gets a copy of its own that
// stays with `channel`.
UpgradeHandlePtr pinnedHandle(const UpgradeHandlePtr& handle, const std::shared_ptr<UVCCameraControl>& channel) {
    if (handle->channel) return handle;
    auto pinned = std::make_shared<UpgradeHandle>(*handle);
    pinned->channel = channel;
    return pinned;
}

}  // namespace

struct MyViewController::UpgradeRequest {
    QString pkgFile;
    QString mtdFile;
    QString cfgFile;
    std::shared_ptr<UVCCameraControl> channel;
    UpgradeHandlePtr handle;  // its requests go to `channel`
    QString cameraName;       // the pop-up's title at the confirmation
};

namespace {

// One run of the worker for a confirmed request.
void runUpgradeRequest(MyViewController& console, const MyViewController::UpgradeRequest& request) {
    if (request.mtdFile.isEmpty() && request.cfgFile.isEmpty()) {
        ShowAlert(kWarning, kFileNotFound, 0);
        return;
    }
    // Nothing is sent unless the warning was seen: a notice that could not
    // be shown (the window is closing) starts no flashing.
    if (ShowAlert(kWarning, kKeepPowered, 0) != 1 || console.workersStop) return;
    // A configuration archive is written only together with an image.
    if (request.mtdFile.isEmpty()) return;

    UpgradeJob job;
    job.handle = request.handle;
    job.mtdFile = localPath(request.mtdFile);
    job.cfgFile = localPath(request.cfgFile);
    // The camera's return is camera selection's to see: it reconnects the
    // camera that comes back under g_strUpgradeDev.
    job.waitForReturn = false;
    const UpgradeOutcome outcome = RunUpgrade(job);
    if (outcome.code != 0) {
        console.DisplayStatus(outcome.failedAt == UpgradeStage::Config ? QStringLiteral("Config Upgrade Error!")
                                                                       : QStringLiteral("MTD Upgrade Error!"));
        return;
    }
    // Queued now, so that it is set before the camera's return is seen on
    // the main thread.
    QMetaObject::invokeMethod(
        &console,
        [name = request.cameraName] {
            g_strUpgradeDev = name;
            platformLog("g_strUpgradeDev:%s", name.toUtf8().constData());
        },
        Qt::QueuedConnection);
}

}  // namespace

UpgradeFileSeam setUpgradeFileSeam(UpgradeFileSeam seam) {
    std::lock_guard<std::mutex> lock(g_fileSeamMutex);
    return std::exchange(g_fileSeam, std::move(seam));
}

QString statusText(const QString& line) {
    if (line.contains(QLatin1String("flash write:")) && line.contains(QLatin1String("100")))
        return QStringLiteral(" flash write:99.0%,please wait ");
    return line;
}

void installConsoleStatusSink() {
    setStatusSink([](const std::string& line) {
        if (auto* console = dynamic_cast<MyViewController*>(g_pConsole))
            console->DisplayStatus(statusText(QString::fromStdString(line)));
    });
}

void MyViewController::DisplayStatus(const QString& text) {
    QMetaObject::invokeMethod(
        this,
        [this, text] {
            if (QTextEdit* view = m_lableShowInfo()) view->setPlainText(text);
        },
        Qt::QueuedConnection);
}

void MyViewController::OnGetUpgradeInfo(QObject*) {
    if (m_bUIEnabe) QueryVersion_uvc();
}

void MyViewController::QueryVersion_uvc() {
    const UpgradeHandlePtr handle = g_pUpgradeHandle.get();
    if (!handle) return;
    const std::string report = DeviceReport(*handle);
    echoText(report);
    if (QTextEdit* view = m_lableShowInfo()) view->setPlainText(QString::fromStdString(report));
}

void MyViewController::Confirm_Upgrade_File() {
    UpgradeFileSeam seam;
    {
        std::lock_guard<std::mutex> lock(g_fileSeamMutex);
        seam = g_fileSeam;
    }
    std::optional<QStringList> chosen;
    if (seam) {
        chosen = seam();
    } else {
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setNameFilter(QStringLiteral("Upgrade files (*.pkg *.img *.gz)"));
        if (dialog.exec() == QDialog::Accepted) chosen = dialog.selectedFiles();
    }
    if (!chosen) return;
    for (qsizetype i = 0; i < chosen->size(); ++i) {
        const QString& path = chosen->at(i);
        platformLog("%d-%s", static_cast<int>(i), path.toUtf8().constData());
        const QString type = QFileInfo(path).suffix();
        if (type == QLatin1String("img"))
            g_strMtdFile = path;
        else if (type == QLatin1String("pkg"))
            g_strPkgFile = path;
        else if (type == QLatin1String("gz"))
            g_strCfgFile = path;
    }
}

void MyViewController::OnUpgrade(QObject*) {
    if (!m_bUIEnabe || !g_pUpgradeHandle || !g_pUvc) return;
    g_strPkgFile.clear();
    g_strMtdFile.clear();
    g_strCfgFile.clear();
    Confirm_Upgrade_File();
    if (g_strPkgFile.isEmpty() && g_strMtdFile.isEmpty() && g_strCfgFile.isEmpty()) return;

    QString text = QStringLiteral("\r\nMTD: ") + g_strMtdFile;
    if (!g_strCfgFile.isEmpty()) text += QStringLiteral("\r\nCFG: ") + g_strCfgFile;
    if (ShowAlert("Auto Upgrade", text.toUtf8().constData(), 1) != 1) return;

    const UpgradeHandlePtr handle = g_pUpgradeHandle.get();
    const std::shared_ptr<UVCCameraControl> current = g_pUvc.get();
    if (!handle || !current) return;
    auto request = std::make_shared<UpgradeRequest>();
    request->pkgFile = g_strPkgFile;
    request->mtdFile = g_strMtdFile;
    request->cfgFile = g_strCfgFile;
    request->channel = handle->channel ? handle->channel : current;
    request->handle = pinnedHandle(handle, request->channel);
    if (MyPopopButton* pop = m_btnPop()) request->cameraName = pop->currentText();

    bool busy = false;
    {
        std::lock_guard<std::mutex> lock(autoUpgradeMutex);
        busy = upgradeRunning || upgradeRuns != upgradeRequests;
        if (!busy) {
            upgradeRequest = std::move(request);
            ++upgradeRequests;
        }
    }
    if (busy) {
        ShowAlert(kWarning, kAlreadyRunning, 0);
        return;
    }
    autoUpgradeCondition.notify_all();
}

bool MyViewController::upgradeIdle() {
    std::lock_guard<std::mutex> lock(autoUpgradeMutex);
    return !upgradeRunning && upgradeRuns == upgradeRequests;
}

void* AutoUpgradeHandle(void* arg) {
    auto* console = static_cast<MyViewController*>(arg);
    for (;;) {
        std::shared_ptr<const MyViewController::UpgradeRequest> request;
        {
            std::unique_lock<std::mutex> lock(console->autoUpgradeMutex);
            // A wake-up without a new request (or one that raced ahead of
            // the wait) is told apart by the counters.
            console->autoUpgradeCondition.wait(lock, [console] {
                return console->workersStop.load() || console->upgradeRuns != console->upgradeRequests;
            });
            if (console->workersStop) return nullptr;
            ++console->upgradeRuns;
            request = std::move(console->upgradeRequest);
            console->upgradeRunning = true;
        }
        if (request) runUpgradeRequest(*console, *request);
        std::lock_guard<std::mutex> lock(console->autoUpgradeMutex);
        console->upgradeRunning = false;
    }
}

}  // namespace quarvel
