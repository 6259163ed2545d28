// The information tab's two buttons: the device report of the connected
// camera, and the firmware upgrade (choose the files, confirm, hand them to
// the upgrade worker, which sends the configuration archive and then the
// image, and follows the flashing until the camera is about to reset).
//
// A confirmed request carries its own copy of everything the worker needs
// (UpgradeRequest). While it waits or runs, the controls that would send to
// its camera are disabled.
#include "console/upgrade_workflow.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTextEdit>
#include <QTimer>
#include <chrono>
#include <mutex>
#include <utility>

#include "advanced_page/page_channels.h"
#include "console/console_settings.h"
#include "console/my_view_controller.h"
#include "console/ptz_presets.h"
#include "console/show_alert.h"
#include "control_channel/uvc_camera_control.h"
#include "diagnostics/log.h"
#include "maintenance/report.h"
#include "maintenance/status.h"
#include "maintenance/upgrade_sequence.h"

namespace quarvel {

QString g_strPkgFile;
QString g_strMtdFile;
QString g_strCfgFile;
QString g_strUpgradeDev;

namespace {

std::mutex g_fileSeamMutex;
UpgradeFileSeam g_fileSeam;

constexpr const char* kWarning = QT_TRANSLATE_NOOP("quarvel::MyViewController", "Warning");
constexpr const char* kFileNotFound = QT_TRANSLATE_NOOP("quarvel::MyViewController", "Upgrade file not found!");
constexpr const char* kKeepPowered = QT_TRANSLATE_NOOP(
    "quarvel::MyViewController", "Do not disconnect the power supply and USB during the upgrade process！！");
constexpr const char* kAlreadyRunning =
    QT_TRANSLATE_NOOP("quarvel::MyViewController",
                      "An upgrade is already running. Wait until the camera has restarted, then start the next one.");

std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

namespace {

// One run of the worker for a confirmed request.
void runUpgradeRequest(MyViewController& console, const UpgradeRequest& request) {
    if (request.mtdFile.isEmpty() && request.cfgFile.isEmpty()) {
        ShowAlert(MyViewController::tr(kWarning), MyViewController::tr(kFileNotFound), 0);
        return;
    }
    // Nothing is sent unless the warning was seen: a notice that could not
    // be shown (the window is closing) starts no flashing.
    if (ShowAlert(MyViewController::tr(kWarning), MyViewController::tr(kKeepPowered), 0) != 1 ||
        console.upgradeQueue().Stopping())
        return;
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
        console.DisplayStatus(outcome.failedAt == UpgradeStage::Config ? MyViewController::tr("Config Upgrade Error!")
                                                                       : MyViewController::tr("MTD Upgrade Error!"));
        return;
    }
    // Queued now, so that it is set before the camera's return is seen on
    // the main thread.
    QMetaObject::invokeMethod(
        &console,
        [&console, name = request.cameraName] {
            g_strUpgradeDev = name;
            platformLog("g_strUpgradeDev:%s", name.toUtf8().constData());
            console.awaitUpgradedCamera();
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
        dialog.setNameFilter(tr("Upgrade files (*.pkg *.img *.gz)"));
        // Where the user last took upgrade files from.
        const QString folder = settings::lastFolder(settings::Panel::Open);
        if (!folder.isEmpty()) dialog.setDirectory(folder);
        if (dialog.exec() == QDialog::Accepted) chosen = dialog.selectedFiles();
    }
    if (!chosen) return;
    if (!chosen->isEmpty()) settings::rememberFolder(settings::Panel::Open, chosen->first());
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
    if (ShowAlert(tr("Auto Upgrade"), text, 1) != 1) return;

    const UpgradeHandlePtr handle = g_pUpgradeHandle.get();
    if (!handle || !g_pUvc) return;
    UpgradeRequest request;
    request.pkgFile = g_strPkgFile;
    request.mtdFile = g_strMtdFile;
    request.cfgFile = g_strCfgFile;
    // The handle keeps the channel of the camera it was opened on: the whole
    // upgrade goes there, whatever the user selects meanwhile.
    request.handle = handle;
    if (MyPopopButton* pop = m_btnPop()) request.cameraName = pop->currentText();
    if (!m_upgrades->Submit(std::move(request))) {
        ShowAlert(tr(kWarning), tr(kAlreadyRunning), 0);
        return;
    }
    showUpgradeLock();
}

bool MyViewController::upgradeIdle() const { return m_upgrades->Idle(); }

// The camera restarts with its new firmware and is connected again when it
// returns (camera selection). One that does not return within the bound the
// command line waits too ends the "please wait" with what to do.
void MyViewController::awaitUpgradedCamera() {
    const uint64_t watch = ++upgradeReturnWatch_;
    awaitingReturn_ = true;
    const std::chrono::milliseconds bound = maintenanceTiming().returnTimeout;
    QTimer::singleShot(bound, this, [this, watch, bound] {
        if (watch != upgradeReturnWatch_ || !awaitingReturn_) return;
        awaitingReturn_ = false;
        const char* const said =
            QT_TR_NOOP("The firmware was written, but the camera has not come back within %1 s of its restart. "
                       "Unplug it and plug it in again; once it is listed, \"Get information\" shows its new "
                       "version.");
        const qint64 seconds = (bound.count() + 999) / 1000;
        // The log in the source's words, the window in the user's.
        platformLog("%s", QString::fromUtf8(said).arg(seconds).toUtf8().constData());
        if (QTextEdit* view = m_lableShowInfo()) view->setPlainText(tr(said).arg(seconds));
    });
}

void MyViewController::upgradedCameraReturned() {
    if (!awaitingReturn_) return;
    awaitingReturn_ = false;
    ++upgradeReturnWatch_;
}

namespace {

// Two channels reach the same camera: the same object, or the same place on
// the bus (a reconnection makes a new object for the camera).
bool sameCamera(const std::shared_ptr<UVCCameraControl>& a, const std::shared_ptr<UVCCameraControl>& b) {
    if (!a || !b) return false;
    return a == b || (a->locationId() != 0 && a->locationId() == b->locationId());
}

// The buttons whose press sends to the camera: the pad and Home, the
// advanced page, the restore, the flips, anti-flicker and the audio switches.
bool sendsToCamera(int32_t buttonId) { return (buttonId >= 0 && buttonId <= 11) || buttonId == 16 || buttonId == 17; }

}  // namespace

bool MyViewController::upgradeHoldsCamera() const { return sameCamera(m_upgrades->Camera(), g_pUvc.get()); }

bool MyViewController::refusedDuringUpgrade(int32_t buttonId) const {
    if (!sendsToCamera(buttonId) || !upgradeHoldsCamera()) return false;
    platformLog("button %d refused: the camera's firmware upgrade runs", buttonId);
    return true;
}

void MyViewController::showUpgradeLock() {
    // While the camera's upgrade runs, nothing on the main thread sends to
    // it: the controls that would are disabled (the upgrade itself refuses
    // other threads' requests), and a hold of the pad ends.
    const bool locked = upgradeHoldsCamera();
    if (locked) m_pad->EndHold();
    for (int32_t id = 0; id <= 24; ++id) {
        if (!sendsToCamera(id)) continue;
        if (LLCustomBtn* b = buttonWithId(id)) b->setEnabled(!locked);
    }
    for (QSlider* s : {m_sliderBright2(), m_sliderContrast2(), m_sliderRedshift(), m_sliderBlueshift()}) {
        if (s) s->setEnabled(m_bUIEnabe != 0 && !locked);
    }
    if (presetRow_) presetRow_->setEnabled(connectedCamera().channel != nullptr && !locked);
}

std::unique_ptr<UpgradeQueue> MyViewController::makeUpgradeQueue() {
    return std::make_unique<UpgradeQueue>(
        [this](const UpgradeRequest& request) { runUpgradeRequest(*this, request); },
        [this] { QMetaObject::invokeMethod(this, [this] { showUpgradeLock(); }, Qt::QueuedConnection); });
}

}  // namespace quarvel
