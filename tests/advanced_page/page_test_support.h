// What the advanced-page suites share besides the camera: the machine's
// capture devices as a test sets them, the items of a list, and saving a
// look at a page.
#pragma once

#include <QtTest>

#include <QComboBox>
#include <QDir>
#include <QWidget>

#include "advanced_page/capture_device_source.h"

namespace quarvel::test {

// The capture devices of a test: the list and the two notifications.
class FakeDevices : public CaptureDeviceSource {
public:
    QList<CaptureDeviceInfo> list;
    QList<CaptureDeviceInfo> devices() const override { return list; }
    // The notification alone, the list as it is.
    void connectDevice(const CaptureDeviceInfo& d) { emit deviceConnected(d); }
    void disconnectDevice(const CaptureDeviceInfo& d) { emit deviceDisconnected(d); }
    // A device that arrives or leaves: the list changes, then the notification.
    void plug(const CaptureDeviceInfo& d) {
        list.append(d);
        connectDevice(d);
    }
    void unplug(const CaptureDeviceInfo& d) {
        list.removeIf([&d](const CaptureDeviceInfo& x) { return x.uniqueId == d.uniqueId; });
        disconnectDevice(d);
    }
};

inline QStringList items(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

// Shows the page at a size that fits its controls and saves it next to the
// test binary (QUARVEL_SCREENSHOT_DIR), for a look.
inline bool saveScreenshot(QWidget& page, const QString& fileName) {
    page.resize(page.sizeHint().expandedTo(QSize(1100, 700)));
    page.show();
    if (!QTest::qWaitForWindowExposed(&page)) return false;
    const QImage shot = page.grab().toImage();
    const QString dir = qEnvironmentVariable("QUARVEL_SCREENSHOT_DIR", QDir::tempPath());
    return !shot.isNull() && shot.save(dir + QLatin1Char('/') + fileName);
}

}  // namespace quarvel::test
