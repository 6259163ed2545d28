// The page's own camera connection: opening its channel by vendor and product
// ID, the open-camera action with its preview, the console's current camera
// in the camera box, and the polling connect.
#include <QComboBox>
#include <QLabel>
#include <QMetaObject>
#include <QPalette>
#include <QThread>
#include <chrono>

#include "advanced_page/page_controls.h"
#include "advanced_page/view_controller.h"
#include "control_channel/unique_id.h"
#include "control_channel/uvc_camera_control.h"
#include "usb/log.h"

#ifndef QUARVEL_QUERY_CONNECT_UNIQUE_ID
#define QUARVEL_QUERY_CONNECT_UNIQUE_ID "0x1420000012090001"
#endif

namespace quarvel {

QString queryConnectUniqueId() { return QStringLiteral(QUARVEL_QUERY_CONNECT_UNIQUE_ID); }

int32_t ViewController::OpenAdvUvc(const QString& uniqueId) {
    const QByteArray text = uniqueId.toUtf8();
    UniqueIdParts parts;
    if (!SplitUniqueId(std::string_view(text.constData(), static_cast<size_t>(text.size())), parts)) {
        platformLog("OpenAdvUvc: \"%s\" is not a camera unique ID", text.constData());
        return 1;
    }
    int32_t ret = 0;
    // The first attached camera with these IDs, wherever it is plugged in.
    g_pAdvUvc = UVCCameraControl::initWithVendorID(parts.vendorId, parts.productId, &ret);
    return ret;
}

void ViewController::OnBtnOpenCamera(QObject*) {
    // One preview at a time: the current one stops, whichever page began it.
    if (g_pAdvSession) g_pAdvSession->stop();
    advSession_ = makeAdvPreviewSession();
    g_pAdvSession = advSession_.get();

    // The box shows display names; a name it does not list is taken as a
    // unique ID typed by hand.
    const QString name = m_cbxDevice() ? m_cbxDevice()->currentText() : QString();
    QString uniqueId = name;
    if (g_pAdvDevList) {
        const QByteArray utf8 = name.toUtf8();
        const std::string_view stored = recordFieldText(std::string_view(utf8.constData(), utf8.size()));
        for (const DeviceRecord& r : *g_pAdvDevList) {
            if (recordField(r.displayName) == stored) {
                uniqueId = QString::fromUtf8(recordField(r.uniqueId).data(),
                                             static_cast<qsizetype>(recordField(r.uniqueId).size()));
                break;
            }
        }
    }

    OpenAdvUvc(uniqueId);
    ReadConfig_UVC();

    const CaptureDeviceSource* source = captureDeviceSource();
    const QList<CaptureDeviceInfo> devices = source ? source->devices() : QList<CaptureDeviceInfo>();
    for (const CaptureDeviceInfo& d : devices) {
        if (d.uniqueId != uniqueId || !d.hasVideo) continue;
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
        if (!advSession_->start(d.uniqueId, m_previewWnd(), &error))
            platformLog("ERROR: trying to open camera: %s", error.toUtf8().constData());
        break;
    }

    InitISPPage();
    InitUVCPage();
}

void ViewController::setCurrentCamera(const QString& uniqueId) {
    currentCameraId_ = uniqueId;
    selectCurrentCamera();
}

void ViewController::selectCurrentCamera() {
    QComboBox* box = m_cbxDevice();
    if (!box || !g_pAdvDevList || currentCameraId_.isEmpty()) return;
    const QByteArray id = currentCameraId_.toUtf8();
    const std::string_view stored = recordFieldText(std::string_view(id.constData(), id.size()));
    // The box and the list are kept in step, item for record.
    for (size_t i = 0; i < g_pAdvDevList->size() && static_cast<int>(i) < box->count(); ++i) {
        if (recordField((*g_pAdvDevList)[i].uniqueId) == stored) {
            box->setCurrentIndex(static_cast<int>(i));
            return;
        }
    }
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
}

}  // namespace quarvel
