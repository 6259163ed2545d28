// The base device list: capture devices with video, and the hot-plug
// notifications that keep the list and the camera box in step.
#include <QComboBox>

#include "advanced_page/page_controls.h"
#include "advanced_page/view_controller.h"
#include "diagnostics/log.h"

namespace quarvel {

std::unique_ptr<std::vector<DeviceRecord>> g_pAdvDevList;

namespace {

DeviceRecord recordFor(const CaptureDeviceInfo& device) {
    return makeDeviceRecord(device.uniqueId.toUtf8().toStdString(), device.displayName.toUtf8().toStdString());
}

// The camera's item: its name, and its unique ID as the item's tip (two
// cameras of one model have the same name).
void addCameraItem(QComboBox* box, const CaptureDeviceInfo& device) {
    if (!box) return;
    addItem(box, device.displayName);
    box->setItemData(box->count() - 1, device.uniqueId, Qt::ToolTipRole);
}

}  // namespace

void ViewController::RegisterHidEvent() {
    g_pAdvDevList = std::make_unique<std::vector<DeviceRecord>>();
    CaptureDeviceSource* source = captureDeviceSource();
    const QList<CaptureDeviceInfo> devices = source ? source->devices() : QList<CaptureDeviceInfo>();
    for (const CaptureDeviceInfo& d : devices) {
        if (!d.hasVideo) continue;
        g_pAdvDevList->push_back(recordFor(d));
        addCameraItem(m_cbxDevice(), d);
    }
    if (!devices.isEmpty()) selectItemAt(m_cbxDevice(), 0);
    if (source) {
        connect(source, &CaptureDeviceSource::deviceConnected, this,
                &ViewController::processAddDeviceEventWithNotification, Qt::UniqueConnection);
        connect(source, &CaptureDeviceSource::deviceDisconnected, this,
                &ViewController::processRemoveDeviceEventWithNotification, Qt::UniqueConnection);
    }
}

void ViewController::processAddDeviceEventWithNotification(const CaptureDeviceInfo& device) {
    platformLog("processAddDeviceEventWithNotification123\n");
    if (!device.hasVideo) return;
    platformLog("%s", device.uniqueId.toUtf8().constData());
    const int count = itemCount(m_cbxDevice());
    addCameraItem(m_cbxDevice(), device);
    if (count == 0) selectItemAt(m_cbxDevice(), 0);
    if (!g_pAdvDevList) g_pAdvDevList = std::make_unique<std::vector<DeviceRecord>>();
    g_pAdvDevList->push_back(recordFor(device));
    if (device.uniqueId == currentCamera()) selectCurrentCamera();
}

void ViewController::processRemoveDeviceEventWithNotification(const CaptureDeviceInfo& device) {
    platformLog("processRemoveDeviceEventWithNotification\n");
    if (device.hasVideo) platformLog("%s", device.displayName.toUtf8().constData());
    QComboBox* box = m_cbxDevice();
    std::vector<DeviceRecord>* list = g_pAdvDevList.get();
    if (!box || !list) return;
    // The camera's own item and record, by its unique ID: two cameras of one
    // model share a name.
    const std::string id = device.uniqueId.toUtf8().toStdString();
    const std::string_view stored = recordFieldText(id);
    for (int i = 0; i < box->count() && static_cast<size_t>(i) < list->size(); ++i) {
        if (recordField((*list)[static_cast<size_t>(i)].uniqueId) != stored) continue;
        list->erase(list->begin() + i);
        box->removeItem(i);
        box->setEditText(QString());
        break;
    }
}

}  // namespace quarvel
