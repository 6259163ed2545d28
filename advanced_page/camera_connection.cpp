// The page's own camera connection: opening its channel by the camera's place
// on the bus, the open-camera action with its preview, the console's current
// camera in the camera box, and the polling connect.
#include <QComboBox>
#include <QLabel>
#include <QMetaObject>
#include <QPalette>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <memory>

#include "advanced_page/page_alert.h"
#include "advanced_page/page_channels.h"
#include "advanced_page/view_controller.h"
#include "control_channel/unique_id.h"
#include "control_channel/uvc_camera_control.h"
#include "diagnostics/log.h"

#ifndef QUARVEL_QUERY_CONNECT_UNIQUE_ID
#define QUARVEL_QUERY_CONNECT_UNIQUE_ID "0x1420000012090001"
#endif

namespace quarvel {

QString queryConnectUniqueId() { return QStringLiteral(QUARVEL_QUERY_CONNECT_UNIQUE_ID); }

namespace {

QString fieldText(const char (&field)[DeviceRecord::kFieldSize]) {
    const std::string_view v = recordField(field);
    return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size()));
}

// A text compared with a record field as the field keeps it (a long text is
// cut to what the field holds).
bool fieldHolds(const char (&field)[DeviceRecord::kFieldSize], const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return recordField(field) == recordFieldText(std::string_view(utf8.constData(), utf8.size()));
}

// A USB camera's unique ID: "0x", 8 hex digits of location, 4 of vendor
// and 4 of product. Other capture devices (and other text) have no place on
// the bus to open.
bool isCameraUniqueId(const QString& text) {
    if (text.size() != 18 || !text.startsWith(QLatin1String("0x"))) return false;
    return std::all_of(text.begin() + 2, text.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
}

// A channel on the camera at the unique ID's place on the bus: the location
// tells apart two cameras of one model. Null for a text that is no camera
// unique ID; *ret is 0 when the camera and its interface were opened, else 1.
std::shared_ptr<UVCCameraControl> channelForUniqueId(const QString& uniqueId, int32_t* ret) {
    *ret = 1;
    const QByteArray text = uniqueId.toUtf8();
    UniqueIdParts parts;
    if (!isCameraUniqueId(uniqueId) ||
        !SplitUniqueId(std::string_view(text.constData(), static_cast<size_t>(text.size())), parts)) {
        platformLog("OpenAdvUvc: \"%s\" is not a camera unique ID", text.constData());
        return nullptr;
    }
    auto channel = UVCCameraControl::initWithLocationID(parts.locationId);
    if (channel->hasInterface()) *ret = 0;
    return channel;
}

}  // namespace

int32_t ViewController::OpenAdvUvc(const QString& uniqueId) {
    int32_t ret = 1;
    if (auto channel = channelForUniqueId(uniqueId, &ret)) {
        g_pAdvUvc = std::move(channel);
        // The page's own thread keeps which camera that is (queryConnect
        // opens from a worker).
        if (QThread::currentThread() == thread())
            channelCameraId_ = uniqueId;
        else
            QMetaObject::invokeMethod(this, [this, uniqueId] { channelCameraId_ = uniqueId; }, Qt::QueuedConnection);
    }
    return ret;
}

QString ViewController::chosenCameraId() const {
    QComboBox* box = m_cbxDevice();
    if (!box) return {};
    const QString text = box->currentText();
    if (g_pAdvDevList) {
        // The chosen item itself: two cameras of one model share a name. The
        // box and the list are kept in step, item for record.
        const int index = box->currentIndex();
        if (index >= 0 && static_cast<size_t>(index) < g_pAdvDevList->size() && box->itemText(index) == text)
            return fieldText((*g_pAdvDevList)[static_cast<size_t>(index)].uniqueId);
        for (const DeviceRecord& r : *g_pAdvDevList) {
            if (fieldHolds(r.displayName, text)) return fieldText(r.uniqueId);
        }
    }
    // Not a listed name: a unique ID typed by hand.
    return text.trimmed();
}

void ViewController::OnBtnOpenCamera(QObject*) {
    const QString uniqueId = chosenCameraId();
    const CaptureDeviceSource* source = captureDeviceSource();
    const QList<CaptureDeviceInfo> devices = source ? source->devices() : QList<CaptureDeviceInfo>();
    const auto device = std::find_if(devices.begin(), devices.end(), [&uniqueId](const CaptureDeviceInfo& d) {
        return d.hasVideo && d.uniqueId == uniqueId;
    });
    const bool hasPicture = !uniqueId.isEmpty() && device != devices.end();
    int32_t ret = 1;
    std::shared_ptr<UVCCameraControl> channel = channelForUniqueId(uniqueId, &ret);

    // A text that names neither a picture nor a camera on the bus changes
    // nothing: preview, channel and both halves stay on one camera.
    if (!hasPicture && ret != 0) {
        const QString text = m_cbxDevice() ? m_cbxDevice()->currentText().trimmed() : QString();
        const QString why =
            text.isEmpty() ? tr("Choose a camera to open.") : tr("No camera called \"%1\" is connected.").arg(text);
        pageAlert(tr("Notice"), why + tr(" The page keeps its camera."), 0);
        showPageCameraInBox();
        return;
    }

    // One preview at a time: the current one stops, whichever page began it.
    if (g_pAdvSession) g_pAdvSession->stop();
    advSession_ = makeAdvPreviewSession();
    g_pAdvSession = advSession_.get();

    // A capture device that is no camera of ours leaves the page without a
    // channel: nothing is written to the camera it had.
    g_pAdvUvc = channel;
    pageCameraId_ = uniqueId;
    channelCameraId_ = channel ? uniqueId : QString();
    ReadConfig_UVC();

    if (hasPicture) {
        if (QLabel* view = m_previewWnd()) {
            // The picture is drawn over a mid-grey background.
            QPalette palette = view->palette();
            palette.setColor(QPalette::Window, QColor::fromRgbF(0.6f, 0.6f, 0.6f, 1.0f));
            view->setPalette(palette);
            view->setAutoFillBackground(true);
            view->update();
            platformLog("viewLayer = %s", view->objectName().toUtf8().constData());
        }
        QString error;
        if (!advSession_->start(device->uniqueId, m_previewWnd(), &error))
            platformLog("ERROR: trying to open camera: %s", error.toUtf8().constData());
    }

    InitISPPage();
    InitUVCPage();
    refreshProfileBox();
}

void ViewController::setCurrentCamera(const QString& uniqueId) {
    currentCameraId_ = uniqueId;
    selectCurrentCamera();
}

void ViewController::followConsoleCamera(const QString& uniqueId) {
    if (profileBusy_) return;
    setCurrentCamera(uniqueId);
    if (!pageCameraId_.isEmpty()) {
        // The console's camera with the page's own channel and preview, as
        // the open-camera action gives them (the camera it had already: its
        // values read again).
        if (pageCameraId_ != uniqueId) {
            OnBtnOpenCamera(m_cbxDevice());
            return;
        }
        InitISPPage();
    } else {
        g_pAdvUvc = g_pUvc.get();
        channelCameraId_ = g_pAdvUvc ? uniqueId : QString();
        ReadConfig_UVC();
    }
    InitUVCPage();
    refreshProfileBox();
}

void ViewController::selectCurrentCamera() { selectCameraInBox(currentCameraId_); }

bool ViewController::selectCameraInBox(const QString& uniqueId) {
    QComboBox* box = m_cbxDevice();
    if (!box || !g_pAdvDevList || uniqueId.isEmpty()) return false;
    for (size_t i = 0; i < g_pAdvDevList->size() && static_cast<int>(i) < box->count(); ++i) {
        if (fieldHolds((*g_pAdvDevList)[i].uniqueId, uniqueId)) {
            box->setCurrentIndex(static_cast<int>(i));
            box->setEditText(box->itemText(static_cast<int>(i)));
            return true;
        }
    }
    return false;
}

void ViewController::showPageCameraInBox() {
    // The camera the page opened, else the console's that it started on.
    const QString camera = pageCameraId_.isEmpty() ? currentCameraId_ : pageCameraId_;
    if (!selectCameraInBox(camera) && m_cbxDevice()) m_cbxDevice()->setEditText(pageCameraId_);
}

void ViewController::stopQueryConnect() {
    {
        std::lock_guard<std::mutex> lock(queryMutex_);
        queryStop_ = true;
    }
    queryWake_.notify_all();
}

void ViewController::queryConnect(QObject*) {
    const QString uniqueId = queryConnectUniqueId();
    std::unique_lock<std::mutex> lock(queryMutex_);
    // The page waits for a running loop before it goes (waitForQueryConnect).
    ++queryRunning_;
    for (int32_t found = 0; !queryStop_;) {
        lock.unlock();
        platformLog("queryConnect,find:%d", found);
        if (OpenAdvUvc(uniqueId) == 0) {
            ++found;
            // The controls belong to the page's thread; the reload is queued
            // there and dropped if the page is gone by then.
            const auto reload = [this] {
                ReadConfig_UVC();
                InitUVCPage();
            };
            if (QThread::currentThread() == thread())
                reload();
            else
                QMetaObject::invokeMethod(this, reload, Qt::QueuedConnection);
        }
        lock.lock();
        queryWake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return queryStop_; });
    }
    --queryRunning_;
    queryWake_.notify_all();
}

void ViewController::waitForQueryConnect() {
    std::unique_lock<std::mutex> lock(queryMutex_);
    queryWake_.wait(lock, [this] { return queryRunning_ == 0; });
}

}  // namespace quarvel
