/*
 * Turns the media layer's device records into the form camera selection uses, and finds single
 * devices for the preview and the recording. Each lookup asks captureDevices() for the list again,
 * so a result reflects the devices listed at that call. Hot-plug signals pass through the same
 * conversion as the list.
 */
#include "console/console_devices.h"

namespace quarvel {

// Whether the device has audio is not carried over, so the microphone search works on the media
// records instead.
CaptureDeviceInfo ConsoleDeviceSource::infoOf(const media::CaptureDevice& device) {
    CaptureDeviceInfo info;
    info.uniqueId = QString::fromStdString(device.uniqueId);
    info.displayName = QString::fromStdString(device.displayName);
    info.hasVideo = device.hasVideo;
    return info;
}

QList<CaptureDeviceInfo> ConsoleDeviceSource::devices() const {
    QList<CaptureDeviceInfo> out;
    for (const media::CaptureDevice& d : captureDevices()) out.push_back(infoOf(d));
    return out;
}

std::optional<media::CaptureDevice> ConsoleDeviceSource::captureDevice(const QString& uniqueId) const {
    const std::string id = uniqueId.toStdString();
    for (const media::CaptureDevice& d : captureDevices())
        if (d.uniqueId == id) return d;
    return std::nullopt;
}

std::optional<media::CaptureDevice> ConsoleDeviceSource::microphoneFor(const QString& cameraName) const {
    const std::string name = cameraName.toStdString();
    for (const media::CaptureDevice& d : captureDevices())
        if (d.hasAudio && media::audioNameMatches(name, d.displayName)) return d;
    return std::nullopt;
}

MediaDeviceSource::MediaDeviceSource(media::CaptureDevices& devices, QObject* parent)
    : ConsoleDeviceSource(parent), devices_(devices) {
    // With this source as context, the connection ends when it is destroyed and the lambda cannot
    // run on a dead object.
    connect(&devices, &media::CaptureDevices::deviceConnected, this,
            [this](const media::CaptureDevice& d) { emit deviceConnected(infoOf(d)); });
    connect(&devices, &media::CaptureDevices::deviceDisconnected, this,
            [this](const media::CaptureDevice& d) { emit deviceDisconnected(infoOf(d)); });
}

std::vector<media::CaptureDevice> MediaDeviceSource::captureDevices() const { return devices_.devices(); }

// The cast also gives null when no source is set.
ConsoleDeviceSource* consoleDeviceSource() { return qobject_cast<ConsoleDeviceSource*>(captureDeviceSource()); }

}  // namespace quarvel
