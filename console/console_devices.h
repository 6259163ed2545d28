// The capture devices as the console uses them: the list and the hot-plug
// notifications that camera selection follows (the advanced page's view of
// them), and the capture devices the preview opens and the recording's
// microphone, found by unique ID and by the camera's name.
#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <vector>

#include "advanced_page/capture_device_source.h"
#include "media/capture_devices.h"

namespace quarvel {

class ConsoleDeviceSource : public CaptureDeviceSource {
    Q_OBJECT
public:
    using CaptureDeviceSource::CaptureDeviceSource;

    // The listed devices, in the platform's order.
    virtual std::vector<media::CaptureDevice> captureDevices() const = 0;

    QList<CaptureDeviceInfo> devices() const override;
    // The listed device with this unique ID.
    std::optional<media::CaptureDevice> captureDevice(const QString& uniqueId) const;
    // The camera's microphone: the first device with audio whose display name
    // is contained in the camera's display name.
    std::optional<media::CaptureDevice> microphoneFor(const QString& cameraName) const;

    static CaptureDeviceInfo infoOf(const media::CaptureDevice& device);
};

// The machine's devices (and the demo camera's) from the media layer.
class MediaDeviceSource : public ConsoleDeviceSource {
    Q_OBJECT
public:
    // `devices` outlives this source.
    explicit MediaDeviceSource(media::CaptureDevices& devices, QObject* parent = nullptr);
    std::vector<media::CaptureDevice> captureDevices() const override;

private:
    media::CaptureDevices& devices_;
};

// The console's source: the process-wide capture device source when it is a
// console source, else null.
ConsoleDeviceSource* consoleDeviceSource();

}  // namespace quarvel
