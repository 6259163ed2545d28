// The capture devices of the machine as the advanced page sees them: the list
// in the platform's order and the connected/disconnected notifications. The
// media layer provides the real source; without one the page lists nothing.
#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

namespace quarvel {

struct CaptureDeviceInfo {
    QString uniqueId;     // "0x" + location + vendor + product for a USB camera
    QString displayName;
    bool hasVideo = false;
};

class CaptureDeviceSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~CaptureDeviceSource() override = default;

    // Every capture device, video or not, in the platform's order.
    virtual QList<CaptureDeviceInfo> devices() const = 0;

signals:
    // May be emitted from any thread; receivers in the UI get them queued.
    void deviceConnected(const quarvel::CaptureDeviceInfo& device);
    void deviceDisconnected(const quarvel::CaptureDeviceInfo& device);
};

// The process-wide source, null until the application sets one. Not owned:
// the pointer clears itself when the source is destroyed.
CaptureDeviceSource* captureDeviceSource();
void setCaptureDeviceSource(CaptureDeviceSource* source);

}  // namespace quarvel

Q_DECLARE_METATYPE(quarvel::CaptureDeviceInfo)
