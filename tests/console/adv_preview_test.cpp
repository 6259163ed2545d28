// The advanced page's own preview on the media layer: opening the demo camera
// on the page shows its live picture in the page's preview widget, over the
// page's grey; a camera that is not listed leaves the page without a picture
// and says so in the log.
#include <gst/gst.h>

#include <QLabel>
#include <QtTest>
#include <mutex>
#include <string>
#include <vector>

#include "advanced_page/capture_device_source.h"
#include "advanced_page/page_channels.h"
#include "advanced_page/preview_session.h"
#include "advanced_page/view_controller.h"
#include "app/console_app.h"
#include "camera_sim/virtual_camera.h"
#include "console/adv_preview.h"
#include "console/camera_selection.h"
#include "console/my_view_controller.h"
#include "control_channel/uvc_camera_control.h"
#include "demo_link/demo_camera_link.h"
#include "diagnostics/log.h"
#include "media/capture_devices.h"
#include "media/preview_view.h"
#include "usb/platform.h"

using namespace quarvel;

namespace {

// The demo devices as the page sees them.
class DemoSource : public CaptureDeviceSource {
public:
    // Keeps only a reference, so the CaptureDevices passed in must outlive this source.
    explicit DemoSource(const media::CaptureDevices& d) : d_(d) {}
    // Builds the list afresh on each call, in the order of the media layer; an entry without video
    // is passed on with its flag false, not dropped here.
    QList<CaptureDeviceInfo> devices() const override {
        QList<CaptureDeviceInfo> out;
        for (const auto& d : d_.devices())
            out.append({QString::fromStdString(d.uniqueId), QString::fromStdString(d.displayName), d.hasVideo});
        return out;
    }

private:
    const media::CaptureDevices& d_;
};

}  // namespace

class AdvPreviewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<media::CaptureDevices> devices;
    // Refers to *devices, and is declared after it so that it is destroyed first.
    std::unique_ptr<DemoSource> source;
    std::mutex logMutex;
    std::vector<std::string> log;

    // Null until a camera has been opened on the page, as the search finds only a view that
    // already sits below the preview widget.
    media::PreviewView* previewOf(ViewController& page) { return page.m_previewWnd()->findChild<media::PreviewView*>(); }

private slots:
    // Runs a second time from theConsoleOpensThePageOnItsCamera, so each step has to bear
    // repeating; gst_init does nothing once GStreamer is initialised.
    void initTestCase() {
        gst_init(nullptr, nullptr);
        usb::setBus(sim::demoBus());
        installDemoCameraLink();
        // The two flags are system and demo: real capture devices stay out, so the result does not
        // depend on the machine.
        devices = std::make_unique<media::CaptureDevices>(media::CaptureDevices::Options{false, true});
        source = std::make_unique<DemoSource>(*devices);
        setCaptureDeviceSource(source.get());
        // The lookup reads the member at call time, so it follows devices when a later
        // initTestCase replaces it.
        installAdvPreviewSessions([this](const std::string& id) { return devices->deviceWithId(id); });
        setLogSink([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(logMutex);
            log.push_back(line);
        });
    }
    // The hooks set above capture this object or point to its source, so they are taken back
    // before the members go.
    void cleanupTestCase() {
        setLogSink(nullptr);
        installAdvPreviewSessions(nullptr);
        setCaptureDeviceSource(nullptr);
        g_pAdvUvc = nullptr;
    }

    void theDemoCamerasPictureFillsThePagesPreview() {
        ViewController page;
        page.loadViewIfNeeded();
        page.resize(1100, 800);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(page.m_cbxDevice()->currentText(), QStringLiteral("QUARVEL Pelo8 (demo)"));
        page.OnBtnOpenCamera(nullptr);

        media::PreviewView* view = previewOf(page);
        QVERIFY(view);
        QCOMPARE(view->background(), QColor::fromRgbF(0.6f, 0.6f, 0.6f));
        QCOMPARE(view->geometry(), page.m_previewWnd()->rect());
        // Frames arrive through the event loop after the open call has returned; the wait ends at
        // the first one and fails after 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(!view->frame().isNull(), 10000);
        QVERIFY(g_pAdvUvc && g_pAdvUvc->hasInterface());

        const QImage shot = page.grab().toImage();
        const QString dir = qEnvironmentVariable("QUARVEL_SCREENSHOT_DIR", QDir::tempPath());
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(shot.save(dir + QStringLiteral("/advanced_page_preview.png")));

        // A second open replaces the picture rather than stacking another.
        page.OnBtnOpenCamera(nullptr);
        // Counted right after the call with no wait, so an old view that was only hidden would
        // still make this 2.
        QCOMPARE(page.m_previewWnd()->findChildren<media::PreviewView*>().size(), 1);
    }

    // From the console: its "Advanced settings" button opens the page on the
    // console's camera, and the page's open-camera action shows its picture.
    void theConsoleOpensThePageOnItsCamera() {
        // Takes this test's own source and sessions out first, so the page cannot get its camera
        // from them instead of from the console.
        cleanupTestCase();
        g_pDevList.reset();
        media::CaptureDevices::Options options;
        options.system = false;
        options.demo = true;
        ConsoleApp app = makeConsoleApp(options);
        app.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(g_pUvc != nullptr, 5000);

        app.console->OnAdvanced(nullptr);
        auto* page = app.console->findChild<ViewController*>(QStringLiteral("advancedPage"));
        QVERIFY(page);
        QCOMPARE(page->m_cbxDevice()->currentText(), QStringLiteral("QUARVEL Pelo8 (demo)"));
        page->OnBtnOpenCamera(nullptr);
        media::PreviewView* view = previewOf(*page);
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(!view->frame().isNull(), 10000);
        page->close();
        // Assigning an empty ConsoleApp lets go of the console before initTestCase puts the hooks
        // back for the tests that follow.
        app = ConsoleApp();
        initTestCase();
    }

    void aCameraThatIsNotListedShowsNoPicture() {
        auto session = makeAdvPreviewSession();
        QWidget host;
        QString error;
        // No demo device has this ID, so start must return false, fill in the reason and leave the
        // host without a view.
        QVERIFY(!session->start(QStringLiteral("0x1111111111111111"), &host, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(host.findChildren<media::PreviewView*>().isEmpty());
        // Stopping must also be harmless after a start that failed.
        session->stop();
    }
};

// Runs the private slots in the order they are declared, except that initTestCase comes first and
// cleanupTestCase last.
QTEST_MAIN(AdvPreviewTest)
#include "adv_preview_test.moc"
