// Camera discovery, hot-plug and selection: the camera pop-up the user sees,
// the hidden name list that runs beside it (one item less: no placeholder),
// the list of camera records, and the connection to the chosen camera.
//
// Both lists keep each camera's unique ID beside its name, so two cameras of
// the same model (the same display name) are told apart: choosing one
// connects that one, and unplugging either removes its own items.
#include "console/camera_selection.h"

#include <QComboBox>
#include <QLabel>

#include "advanced_page/page_channels.h"
#include "advanced_page/page_profiles.h"
#include "console/console_settings.h"
#include "console/gamepad_switch.h"
#include "console/my_view_controller.h"
#include "console/preview_recording.h"
#include "console/upgrade_workflow.h"
#include "console/visca_switch.h"
#include "console/volume.h"
#include "control_channel/unique_id.h"
#include "control_channel/uvc_camera_control.h"
#include "diagnostics/log.h"
#include "maintenance/packets.h"
#include "maintenance/registers.h"
#include "media/capture_devices.h"

namespace quarvel {

std::unique_ptr<std::vector<DeviceRecord>> g_pDevList;

namespace {

// The pop-up's entry for no camera, in the user's language.
QString noCameraSelected() { return MyViewController::tr("No camera selected"); }

QByteArray utf8(const QString& s) { return s.toUtf8(); }

std::vector<DeviceRecord>& devList() {
    if (!g_pDevList) g_pDevList = std::make_unique<std::vector<DeviceRecord>>();
    return *g_pDevList;
}

// Position in g_pDevList of the camera with this unique ID, or -1. A record
// holds the ID as its field keeps it, so the ID is compared cut the same way.
int recordIndexOfId(const QString& uniqueId) {
    if (!g_pDevList) return -1;
    const QByteArray id = utf8(uniqueId);
    const std::string_view stored = recordFieldText(std::string_view(id.constData(), size_t(id.size())));
    for (size_t i = 0; i < g_pDevList->size(); ++i)
        if (recordField((*g_pDevList)[i].uniqueId) == stored) return int(i);
    return -1;
}

int recordIndexOfName(const QString& name) {
    if (!g_pDevList) return -1;
    const QByteArray n = utf8(name);
    const std::string_view wanted(n.constData(), size_t(n.size()));
    for (size_t i = 0; i < g_pDevList->size(); ++i)
        if (recordField((*g_pDevList)[i].displayName) == wanted) return int(i);
    return -1;
}

// The unique ID the record at position k holds.
QString recordId(int k) {
    const std::string_view id = recordField((*g_pDevList)[size_t(k)].uniqueId);
    return QString::fromUtf8(id.data(), qsizetype(id.size()));
}

QString itemId(const QComboBox* list, int index) {
    if (!list || index < 0 || index >= list->count()) return QString();
    return list->itemData(index, kUniqueIdRole).toString();
}

void addCameraItem(QComboBox* list, const CaptureDeviceInfo& d) {
    if (!list) return;
    list->addItem(d.displayName);
    list->setItemData(list->count() - 1, d.uniqueId, kUniqueIdRole);
}

void select(QComboBox* list, int index) {
    if (list) list->setCurrentIndex(index);
}

// The camera a chosen item stands for: its unique ID `u` and its position `k`
// in g_pDevList (-1 when it has no record). An item without an ID (the
// placeholder) is looked up by its title, which then stands for the ID.
struct Choice {
    QString u;
    int k = -1;
};
Choice choiceOf(const QComboBox* list, int index) {
    const QString id = itemId(list, index);
    if (!id.isEmpty()) return {id, recordIndexOfId(id)};
    const QString name = (list && index >= 0) ? list->itemText(index) : QString();
    const int k = recordIndexOfName(name);
    if (k < 0) return {name, -1};
    return {recordId(k), k};
}

QList<CaptureDeviceInfo> platformDevices() {
    CaptureDeviceSource* source = captureDeviceSource();
    return source ? source->devices() : QList<CaptureDeviceInfo>();
}

// The first present video device with the chosen unique ID, each one looked
// at logged under `logName`.
std::optional<CaptureDeviceInfo> chosenDevice(const Choice& c, const char* logName) {
    for (const CaptureDeviceInfo& d : platformDevices()) {
        if (!d.hasVideo) continue;
        platformLog("%s: uId:%s pdev:%s name:%s", logName, utf8(d.uniqueId).constData(), utf8(c.u).constData(),
                    utf8(d.displayName).constData());
        if (d.uniqueId != c.u) continue;
        platformLog("fitVideo:%d, dev:%s", c.k, utf8(d.uniqueId).constData());
        return d;
    }
    return std::nullopt;
}

}  // namespace

int32_t OpenUvc(const std::string& uniqueIdText) {
    UniqueIdParts parts;
    std::shared_ptr<UVCCameraControl> channel;
    // Only a USB camera's ID carries a location, vendor and product; any
    // other ID would split into numbers that may name an unrelated camera.
    if (media::isUsbCameraUniqueId(uniqueIdText) && SplitUniqueId(uniqueIdText, parts))
        channel = UVCCameraControl::initWithLocationID(static_cast<uint32_t>(parts.locationId));
    // The globals only drop their reference: a worker that took its own
    // keeps the old channel and handle until it is done with them.
    g_pUvc = channel;
    platformLog("pid:%d vid:%d, pUvc:%p", parts.productId, parts.vendorId, static_cast<void*>(channel.get()));
    g_pUpgradeHandle = channel ? OpenUpgradeHandle(channel, parts.vendorId, parts.productId, 1) : UpgradeHandlePtr();
    platformLog("FindCaptureDevice_new:g_pUpgradeHandle:%p", static_cast<void*>(g_pUpgradeHandle.get().get()));
    return 0;
}

QString MyViewController::Get_UniqueID_By_Name(const QString& name) const {
    const int k = recordIndexOfName(name);
    return k < 0 ? QString() : recordId(k);
}

QString MyViewController::GetCurrentDevName() {
    MyPopopButton* pop = m_btnPop();
    if (!pop) return QString();
    // The selected camera's full name (a record may hold it shortened).
    return pop->currentText();
}

void MyViewController::InitUvc(int32_t index) {
    if (!g_pDevList || index < 0 || size_t(index) >= g_pDevList->size()) {
        platformLog("InitUvc: no camera at %d", index);
        return;
    }
    // A hold of the pad ends with its stop on the camera it moves; nothing
    // of it reaches the camera connected now.
    m_pad->EndHold();
    const std::string_view name = recordField((*g_pDevList)[size_t(index)].displayName);
    const settings::Camera camera{recordId(index), QString::fromUtf8(name.data(), qsizetype(name.size()))};
    OpenUvc(camera.uniqueId.toStdString());
    // Selected again at the next start, when it is there.
    settings::rememberCamera(camera);
    ++connection_;
    // Until its panels are read back, no camera is connected: the bridge
    // and the presets wait for this one.
    setConnectedCamera(ConnectedCamera());
    const ConnectedCamera connected = cameraFor(camera.uniqueId, camera.name);
    // Marked before the profile is applied: a service's apply that starts
    // now leaves the camera to this one.
    connectedMark_.reset();
    if (!connected.key.empty()) {
        std::string why;
        connectedMark_ = profiles::CameraLock::markConnected(connected.key, &why);
        if (!connectedMark_) platformLog("connected mark: %s", why.c_str());
    }
    // The camera's profile on connect goes in before the panels read it.
    if (startAutoProfile(connected)) return;
    completeConnection(connected);
}

void MyViewController::completeConnection(const ConnectedCamera& camera) {
    pendingCamera_ = camera;
    readconfig_new();
    UIForConnected(1);
    QueryVersion_uvc();
    loadVolumeState(*this);
}

ConnectedCamera MyViewController::cameraFor(const QString& uniqueId, const QString& name) const {
    ConnectedCamera c;
    c.uniqueId = uniqueId;
    c.name = name;
    c.channel = g_pUvc.get();
    UniqueIdParts parts;
    const std::string id = uniqueId.toStdString();
    if (c.channel && c.channel->hasInterface() && SplitUniqueId(id, parts)) {
        c.vendorId = static_cast<uint16_t>(parts.vendorId);
        c.productId = static_cast<uint16_t>(parts.productId);
        c.key = cameraKeyOf(c.channel->locationId(), uniqueId);
    }
    return c;
}

ConnectedCamera MyViewController::connectedCamera() const {
    std::lock_guard<std::mutex> lock(cameraMutex_);
    return connected_;
}

void MyViewController::setConnectedCamera(const ConnectedCamera& camera) {
    {
        std::lock_guard<std::mutex> lock(cameraMutex_);
        connected_ = camera;
    }
    if (visca_) visca_->cameraChanged(camera.key);
    if (gamepad_) gamepad_->cameraChanged();
    refreshPresets();
}

namespace {

// Position in g_pDevList of the camera connected last time, or 0 (the first)
// when it is not there: by its unique ID, else by its name (a camera plugged
// into another port has another ID).
int startCameraIndex() {
    const settings::Camera last = settings::lastCamera();
    if (last.uniqueId.isEmpty()) return 0;
    int k = recordIndexOfId(last.uniqueId);
    if (k < 0) k = recordIndexOfName(last.name);
    return k < 0 ? 0 : k;
}

}  // namespace

void MyViewController::RegisterHidEvent() {
    g_pDevList = std::make_unique<std::vector<DeviceRecord>>();
    bool first = true;
    for (const CaptureDeviceInfo& d : platformDevices()) {
        platformLog("RegisterHidEvent localname:%s, devId:%s", utf8(d.displayName).constData(),
                    utf8(d.uniqueId).constData());
        if (!d.hasVideo) {
            platformLog("AudioID %s", utf8(d.displayName).constData());
            continue;
        }
        g_pDevList->push_back(makeDeviceRecord(utf8(d.uniqueId).toStdString(), utf8(d.displayName).toStdString()));
        addCameraItem(m_cbxDevice(), d);
        addCameraItem(m_btnPop(), d);
        if (first) {
            select(m_cbxDevice(), 1);
            select(m_btnPop(), 2);
            first = false;
        }
    }
    if (CaptureDeviceSource* source = captureDeviceSource()) {
        connect(source, &CaptureDeviceSource::deviceConnected, this,
                &MyViewController::processAddDeviceEventWithNotification, Qt::UniqueConnection);
        connect(source, &CaptureDeviceSource::deviceDisconnected, this,
                &MyViewController::processRemoveDeviceEventWithNotification, Qt::UniqueConnection);
    }
    showNoCameraHint(g_pDevList->empty());
    if (!g_pDevList->empty()) {
        // The camera connected last time, when it is there; else the first.
        const int k = startCameraIndex();
        setPreviewWanted(*this, true);
        select(m_cbxDevice(), k + 1);
        select(m_btnPop(), k + 2);
        OnCbxDeviceChanged(m_cbxDevice());
    } else {
        setPreviewWanted(*this, false);
        if (m_lableVersion2()) m_lableVersion2()->setText(QString());
    }
}

namespace {
// Choosing "No camera selected": the not-connected look; the channel and the
// handle stay.
void showNoneSelected(MyViewController& c) {
    c.ptzPad().EndHold();
    stopCaptureSession(c);
    c.UIForConnected(0);
    loadVolumeState(c);
    if (QLabel* v = c.m_lableVersion2()) {
        v->setText(QString());
        v->hide();
    }
    if (LLCustomBtn* link = c.m_btnWebLink()) link->hide();
}
}  // namespace

void MyViewController::OnCbxDeviceChanged(QObject*) {
    QComboBox* names = m_cbxDevice();
    if (!names) return;
    if (names->currentIndex() == 0) {
        showNoneSelected(*this);
        return;
    }
    if (m_lableVersion2()) m_lableVersion2()->show();
    const Choice c = choiceOf(names, names->currentIndex());
    if (const auto d = chosenDevice(c, "deviceInfo")) {
        showVideo(*d);
        InitUvc(c.k);
    }
}

void MyViewController::ItemselectedChange(QObject*) {
    MyPopopButton* pop = m_btnPop();
    if (!pop) return;
    select(m_cbxDevice(), pop->currentIndex() - 1);
    if (pop->currentIndex() == 1) {
        showNoneSelected(*this);
        return;
    }
    if (m_lableVersion2()) m_lableVersion2()->show();
    const Choice c = choiceOf(pop, pop->currentIndex());
    if (const auto d = chosenDevice(c, "deviceInfo2")) {
        InitUvc(c.k);
        showVideo(*d);
    }
}

void MyViewController::processAddDeviceEventWithNotification(const CaptureDeviceInfo& d) {
    platformLog("processAddDeviceEventWithNotification123\n");
    if (!d.hasVideo) return;
    platformLog("processAddDeviceEventWithNotification:%s,%s", utf8(d.uniqueId).constData(),
                utf8(d.displayName).constData());
    // A camera listed already (a second notification for it) is not listed twice.
    if (recordIndexOfId(d.uniqueId) >= 0) return;

    QComboBox* names = m_cbxDevice();
    MyPopopButton* pop = m_btnPop();
    const int c1 = names ? names->count() : 0;
    addCameraItem(names, d);
    if (c1 == 1) select(names, 1);
    const int c2 = pop ? pop->count() : 0;
    addCameraItem(pop, d);
    if (c2 == 2) select(pop, 2);

    devList().push_back(makeDeviceRecord(utf8(d.uniqueId).toStdString(), utf8(d.displayName).toStdString()));
    showNoCameraHint(false);
    const QString popText = pop ? pop->currentText() : QString();
    platformLog("g_strUpgradeDev:%s, addDev:%s poptext:%s", utf8(g_strUpgradeDev).constData(),
                utf8(d.displayName).constData(), utf8(popText).constData());

    const int n = int(g_pDevList->size());
    // Listed again, whichever camera the user chose meanwhile: the wait for
    // it is over.
    if (!g_strUpgradeDev.isEmpty() && g_strUpgradeDev == d.displayName) upgradedCameraReturned();
    // The camera the VISCA bridge served, plugged back while no other is
    // connected: connected again, so that the controllers keep their camera.
    UniqueIdParts parts;
    const bool viscaCamera = popText == noCameraSelected() && SplitUniqueId(utf8(d.uniqueId).toStdString(), parts) &&
                             visca_ &&
                             visca_->wantsBack(cameraKeyOf(static_cast<uint32_t>(parts.locationId), d.uniqueId));
    if (viscaCamera ||
        (!g_strUpgradeDev.isEmpty() && g_strUpgradeDev == d.displayName && popText == noCameraSelected())) {
        // The camera just upgraded is back after its reset.
        select(pop, n + 1);
        select(names, n);
        setPreviewWanted(*this, true);
        showVideo(d);
        InitUvc(n - 1);
    } else if (n == 1) {
        setPreviewWanted(*this, true);
        showVideo(d);
        InitUvc(0);
    }
}

void MyViewController::processRemoveDeviceEventWithNotification(const CaptureDeviceInfo& d) {
    platformLog("processRemoveDeviceEventWithNotification\n");
    QComboBox* names = m_cbxDevice();
    const QString current = (names && names->currentIndex() >= 0) ? names->currentText() : QString();
    if (!d.hasVideo) return;
    platformLog("remove:notifyname:%s, currentname:%s", utf8(d.displayName).constData(), utf8(current).constData());
    if (!names) return;

    // The camera's own items, by its unique ID.
    int removed = -1;
    for (int i = 0; i < names->count(); ++i) {
        if (itemId(names, i) == d.uniqueId) {
            removed = i;
            break;
        }
    }
    if (removed < 0) return;  // never listed
    const bool wasSelected = names->currentIndex() == removed;
    names->removeItem(removed);
    if (MyPopopButton* pop = m_btnPop()) pop->removeItem(removed + 1);
    const int k = recordIndexOfId(d.uniqueId);
    if (k >= 0) g_pDevList->erase(g_pDevList->begin() + k);
    showNoCameraHint(g_pDevList->empty());

    if (wasSelected) {
        m_pad->EndHold();
        stopCaptureSession(*this);
        UIForConnected(0);
        loadVolumeState(*this);
        select(names, 0);
        select(m_btnPop(), 1);
        if (m_lableVersion2()) m_lableVersion2()->setText(QString());
    }
}

void MyViewController::showNoCameraHint(bool noCamera) {
    QLabel* area = m_preview();
    if (!area) return;
    if (!noCamera || virtualCameras_) {
        if (noCameraHint_) noCameraHint_->hide();
        return;
    }
    if (!noCameraHint_) {
        // Over the preview's area, in its colours, until a camera comes.
        auto* hint = new QLabel(this);
        hint->setObjectName(QStringLiteral("noCameraHint"));
        // The console's own words, no camera's or file's: a heading in them.
        hint->setTextFormat(Qt::RichText);
        hint->setWordWrap(true);
        hint->setAlignment(Qt::AlignCenter);
        hint->setMargin(48);
        hint->setStyleSheet(QStringLiteral(
            "QLabel#noCameraHint { background-color: rgb(16, 24, 33); color: rgb(196, 206, 216); "
            "font-family: \"BrandonText-Regular\"; font-size: 15px; border: 1px solid rgb(40, 58, 78); "
            "border-radius: 8px; }"));
        const auto para = [](const QString& text) { return QStringLiteral("<p>%1</p>").arg(text); };
        hint->setText(QStringLiteral("<p style=\"font-size: 20px; color: white;\">%1</p>")
                          .arg(tr("No camera found").toHtmlEscaped()) +
                      para(tr("Plug a QUARVEL camera into a USB port: it appears here by itself.").toHtmlEscaped()) +
                      para(tr("If one is plugged in, you may need the right to use it:").toHtmlEscaped() +
                           QStringLiteral("<br>") +
                           tr("join the video group, then log in again: %1")
                               .toHtmlEscaped()
                               .arg(QStringLiteral("<code>sudo usermod -aG video $USER</code>"))) +
                      para(tr("To try the console without a camera, start it with %1.")
                               .toHtmlEscaped()
                               .arg(QStringLiteral("<code>--demo</code>"))));
        noCameraHint_ = hint;
    }
    noCameraHint_->setGeometry(area->geometry());
    noCameraHint_->show();
    noCameraHint_->raise();
}

}  // namespace quarvel
