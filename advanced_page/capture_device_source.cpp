#include "advanced_page/capture_device_source.h"

#include <QPointer>

namespace quarvel {

namespace {
QPointer<CaptureDeviceSource>& current() {
    static QPointer<CaptureDeviceSource> source;
    return source;
}
}  // namespace

CaptureDeviceSource* captureDeviceSource() { return current().data(); }

void setCaptureDeviceSource(CaptureDeviceSource* source) { current() = source; }

}  // namespace quarvel
