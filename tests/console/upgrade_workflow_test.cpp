// The information tab against the demo camera, offscreen: the device report,
// the upgrade from the console with files chosen through the dialog's seam
// and alerts answered through ShowAlert's seam, the status lines in the
// information view, the failures the user sees, and requests that must not
// disturb an upgrade that runs.
#include <QtTest>

#include <QApplication>
#include <QTemporaryDir>
#include <QSlider>
#include <QTextEdit>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/console_app.h"
#include "advanced_page/page_channels.h"
#include "camera_sim/maintenance_unit.h"
#include "camera_sim/virtual_camera.h"
#include "console/my_view_controller.h"
#include "console/show_alert.h"
#include "console/upgrade_workflow.h"
#include "control_channel/uvc_camera_control.h"
#include "maintenance/packets.h"
#include "maintenance/report.h"
#include "maintenance/status.h"
#include "usb/platform.h"

using namespace quarvel;

namespace {

constexpr const char* kDemoName = "QUARVEL Pelo8 (demo)";
constexpr const char* kKeepPowered = "Warning/Do not disconnect the power supply and USB during the upgrade process！！";
constexpr const char* kNotFound = "Warning/Upgrade file not found!";

sim::MaintenanceUnit& demoUnit() { return *sim::maintenanceUnitOf(*sim::demoCamera()); }

// A gate the worker's warning can be held at while the main thread acts.
class Gate {
public:
    void close() {
        std::lock_guard<std::mutex> l(m_);
        open_ = false;
        reached_ = false;
    }
    void open() {
        std::lock_guard<std::mutex> l(m_);
        open_ = true;
        cv_.notify_all();
    }
    void pass() {
        std::unique_lock<std::mutex> l(m_);
        reached_ = true;
        cv_.wait(l, [this] { return open_; });
    }
    bool reached() {
        std::lock_guard<std::mutex> l(m_);
        return reached_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = true;
    bool reached_ = false;
};

}  // namespace

class UpgradeWorkflowTest : public QObject {
    Q_OBJECT
    ConsoleApp app;
    MyViewController* c = nullptr;
    QTemporaryDir dir;

    // Answers of the seams and what they saw.
    std::mutex m;
    std::vector<QString> alerts;  // "title/message"
    std::atomic<int> confirmAnswer{1};
    std::optional<QStringList> chosen;
    int dialogs = 0;
    std::string echoed;
    std::vector<QString> shown;  // every text the information view took
    Gate warningGate;

    QString path(const QString& name) const { return dir.filePath(name); }
    QString file(const QString& name, qsizetype size = 20000) {
        QFile f(path(name));
        f.open(QIODevice::WriteOnly);
        QByteArray data(size, '\0');
        for (qsizetype i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7 + 3);
        f.write(data);
        return path(name);
    }
    std::vector<QString> takeAlerts() {
        std::lock_guard<std::mutex> l(m);
        return std::exchange(alerts, {});
    }
    QString view() const { return c->m_lableShowInfo()->toPlainText(); }

    // Connects the demo camera as camera selection does: the channel, the
    // handle and the camera's title in the pop-up.
    void connectDemo() {
        auto cam = sim::demoCamera();
        QTRY_VERIFY_WITH_TIMEOUT(cam->attached(), 10000);
        g_pUvc = UVCCameraControl::initWithLocationID(cam->facts().locationId);
        g_pUpgradeHandle = OpenUpgradeHandle(g_pUvc.get(), -1, -1, 0);
        QVERIFY(g_pUpgradeHandle);
        MyPopopButton* pop = c->m_btnPop();
        int i = pop->findText(QString::fromLatin1(kDemoName));
        if (i < 0) {
            pop->addItem(QString::fromLatin1(kDemoName));
            i = pop->count() - 1;
        }
        pop->setCurrentIndex(i);
        c->m_bUIEnabe = 1;
    }
    // Runs the upgrade button and waits for the worker to be done with it.
    void upgrade() {
        c->OnUpgrade(c->m_btnUpgrade());
        QTRY_VERIFY_WITH_TIMEOUT(c->upgradeIdle(), 30000);
        QCoreApplication::processEvents();  // the queued view updates
    }
    size_t received() const { return demoUnit().receivedFiles().size(); }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        usb::setBus(sim::demoBus());
        // A quick demo camera: a short reset, no waits between its polls or
        // after a file.
        demoUnit().setResetDelay(std::chrono::milliseconds(100));
        demoUnit().setPollInterval(std::chrono::milliseconds(0));
        MaintenanceTiming t = maintenanceTiming();
        t.fileSettle = std::chrono::milliseconds(0);
        t.returnPoll = std::chrono::milliseconds(10);
        setMaintenanceTiming(t);

        setStatusEcho([this](const std::string& text) {
            std::lock_guard<std::mutex> l(m);
            echoed += text;
        });
        setAlertSeam([this](const char* title, const char* message, int32_t) {
            const QString seen = QString::fromUtf8(title) + '/' + QString::fromUtf8(message);
            {
                std::lock_guard<std::mutex> l(m);
                alerts.push_back(QString::fromUtf8(title) == QLatin1String("Auto Upgrade") ? QString::fromUtf8(title)
                                                                                           : seen);
            }
            if (seen == QString::fromUtf8(kKeepPowered)) warningGate.pass();
            return QString::fromUtf8(title) == QLatin1String("Auto Upgrade") ? confirmAnswer.load() : 1;
        });
        setUpgradeFileSeam([this]() {
            ++dialogs;
            return chosen;
        });

        app = makeConsoleApp();
        c = app.console;
        connect(c->m_lableShowInfo(), &QTextEdit::textChanged, this, [this] { shown.push_back(view()); });
        connectDemo();
    }
    void cleanupTestCase() {
        warningGate.open();
        app = ConsoleApp();
        g_pUpgradeHandle = nullptr;
        g_pUvc = nullptr;
        setUpgradeFileSeam(nullptr);
        setAlertSeam(nullptr);
        setStatusEcho(nullptr);
    }
    void init() {
        connectDemo();
        takeAlerts();
        confirmAnswer = 1;
        dialogs = 0;
        shown.clear();
        std::lock_guard<std::mutex> l(m);
        echoed.clear();
    }

    // The report of the open handle, in the view and on standard output; no
    // camera, no report.
    void reportShown() {
        c->m_lableShowInfo()->setPlainText(QStringLiteral("before"));
        c->OnGetUpgradeInfo(c->m_btnGetUpgradeInfo());
        const QString report = view();
        QCOMPARE(report, QString::fromStdString(DeviceReport(*g_pUpgradeHandle.get())));
        QCOMPARE(QString::fromStdString(echoed), report);
        const QStringList lines = report.split('\n');
        QCOMPARE(lines.size(), 11);  // ten lines, each ending in a newline
        QVERIFY(lines[2].startsWith(QLatin1String("ZRN UVC Upgrade Version:")));
        QCOMPARE(lines[3], QStringLiteral("Device name:QUARVEL Pelo8 (demo)"));
        QCOMPARE(lines[7], QStringLiteral("SN:DEMO0001"));
        QCOMPARE(lines[8], QStringLiteral("vid:0x1209 pid:0x0001 bcd:0x0100"));

        c->m_lableShowInfo()->setPlainText(QStringLiteral("before"));
        g_pUpgradeHandle = nullptr;
        c->OnGetUpgradeInfo(c->m_btnGetUpgradeInfo());
        QCOMPARE(view(), QStringLiteral("before"));
        connectDemo();
        c->m_bUIEnabe = 0;
        c->OnGetUpgradeInfo(c->m_btnGetUpgradeInfo());
        QCOMPARE(view(), QStringLiteral("before"));
    }

    // A whole upgrade: the archive goes first whatever the dialog's order,
    // the progress shows in the view and ends at 99.0%, the camera resets
    // and comes back running the new version.
    void wholeUpgrade_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("version");
        QTest::newRow("archive and image") << QStringList{"settings.gz", "P8_V9.2.0.img"} << "9.2.0";
        QTest::newRow("image only") << QStringList{"P8_V9.3.1.img"} << "9.3.1";
    }
    void wholeUpgrade() {
        QFETCH(QStringList, files);
        QFETCH(QString, version);
        QStringList paths;
        for (const QString& f : files) paths << file(f);
        chosen = paths;
        const QString image = paths.last();
        const QString archive = files.size() > 1 ? paths.first() : QString();
        const uint64_t generation = sim::demoCamera()->generation();
        const size_t before = received();

        QString confirmation = "\r\nMTD: " + image;
        if (!archive.isEmpty()) confirmation += "\r\nCFG: " + archive;
        QString asked;
        const AlertSeam answering = setAlertSeam(nullptr);
        setAlertSeam([&](const char* title, const char* message, int32_t withCancel) {
            if (QString::fromUtf8(title) == QLatin1String("Auto Upgrade")) {
                asked = QString::fromUtf8(message);
                if (withCancel != 1) asked += " (no Cancel)";
            }
            return answering(title, message, withCancel);
        });
        upgrade();
        setAlertSeam(answering);
        QCOMPARE(asked, confirmation);
        QCOMPARE(takeAlerts(), (std::vector<QString>{"Auto Upgrade", kKeepPowered}));

        // What the camera took in, in order.
        const auto got = demoUnit().receivedFiles();
        QCOMPARE(got.size() - before, size_t(files.size()));
        if (!archive.isEmpty()) {
            QCOMPARE(got[before].command, uint8_t(sim::MaintenanceUnit::CONFIG));
            QCOMPARE(got[before].name, std::string("settings.gz"));
        }
        QCOMPARE(got.back().command, uint8_t(sim::MaintenanceUnit::MTD));
        QVERIFY(got.back().digestOk);

        // The progress of the sending and the flashing, the last line as 99.0%.
        QVERIFY(std::any_of(shown.begin(), shown.end(), [](const QString& s) {
            return s.contains(QLatin1String("flash write:")) && !s.contains(QLatin1String("100"));
        }));
        QCOMPARE(view(), QStringLiteral(" flash write:99.0%,please wait "));
        QCOMPARE(g_strUpgradeDev, QString::fromLatin1(kDemoName));

        // The camera resets and comes back with the new version; camera
        // selection reconnects it and shows its report.
        QTRY_VERIFY_WITH_TIMEOUT(sim::demoCamera()->generation() != generation && sim::demoCamera()->attached(),
                                 10000);
        connectDemo();
        QCOMPARE(QString::fromStdString(demoUnit().softwareVersion().text()), version);
        c->QueryVersion_uvc();
        QVERIFY2(view().contains(version), qPrintable(view()));
    }

    // The situations where the user sees nothing, a warning or an error line.
    void failures_data() {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("dialogConfirmed");
        QTest::addColumn<QStringList>("files");  // "-" before a name: chosen, then gone
        QTest::addColumn<int>("confirm");
        QTest::addColumn<QStringList>("alertsSeen");
        QTest::addColumn<QString>("viewShows");  // "before": unchanged
        QTest::addColumn<QString>("echoEnds");

        const QStringList none;
        const QStringList asked{"Auto Upgrade"};
        const QStringList warned{"Auto Upgrade", kKeepPowered};
        QTest::newRow("no camera") << false << true << QStringList{"P8_a.img"} << 1 << none << "before" << "";
        QTest::newRow("dialog cancelled") << true << false << QStringList{"P8_a.img"} << 1 << none << "before" << "";
        QTest::newRow("no recognised file") << true << true << QStringList{"notes.txt", "P8.IMG"} << 1 << none
                                            << "before" << "";
        QTest::newRow("confirmation cancelled") << true << true << QStringList{"P8_a.img"} << 0 << asked << "before"
                                                << "";
        QTest::newRow("only a package") << true << true << QStringList{"P8_a.pkg"} << 1
                                        << QStringList{"Auto Upgrade", kNotFound} << "before" << "";
        QTest::newRow("only an archive") << true << true << QStringList{"settings.gz"} << 1 << warned << "before"
                                         << "";
        QTest::newRow("archive fails") << true << true << QStringList{"-gone.gz", "P8_a.img"} << 1 << warned
                                       << "Config Upgrade Error!" << "Config Upgrade Error!\n";
        QTest::newRow("image fails") << true << true << QStringList{"x_r12.img"} << 1 << warned << "MTD Upgrade Error!"
                                     << "device model error! FileName:x_r12, device model:P8\nMTD Upgrade Error!\n";
    }
    void failures() {
        QFETCH(bool, connected);
        QFETCH(bool, dialogConfirmed);
        QFETCH(QStringList, files);
        QFETCH(int, confirm);
        QFETCH(QStringList, alertsSeen);
        QFETCH(QString, viewShows);
        QFETCH(QString, echoEnds);

        QStringList paths;
        for (const QString& f : files) {
            if (f.startsWith('-')) {
                paths << path(f.mid(1));
                QFile::remove(paths.last());
            } else {
                paths << file(f);
            }
        }
        chosen = dialogConfirmed ? std::optional<QStringList>(paths) : std::nullopt;
        confirmAnswer = confirm;
        c->m_bUIEnabe = connected ? 1 : 0;
        c->m_lableShowInfo()->setPlainText(QStringLiteral("before"));
        const size_t before = received();
        const uint64_t generation = sim::demoCamera()->generation();

        upgrade();
        QCOMPARE(dialogs, connected ? 1 : 0);
        const std::vector<QString> seen = takeAlerts();
        QCOMPARE(QStringList(seen.begin(), seen.end()), alertsSeen);
        QCOMPARE(view(), viewShows);
        QVERIFY2(QString::fromStdString(echoed).endsWith(echoEnds), echoed.c_str());
        QCOMPARE(received(), before);  // no file reached the camera
        QCOMPARE(sim::demoCamera()->generation(), generation);
    }

    // The information view under the status sink: the last flash line of an
    // image reads 99.0%, every other line as it is.
    void statusLines_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("shown");
        QTest::newRow("flash at 100") << "   flash write:100.0% , please wait " << " flash write:99.0%,please wait ";
        QTest::newRow("flash at 10") << "   flash write:10.0% , please wait " << "   flash write:10.0% , please wait ";
        QTest::newRow("send at 100") << "send file:100.0%" << "send file:100.0%";
        QTest::newRow("busy") << "UPGRADE_BUSY\n" << "UPGRADE_BUSY\n";
    }
    void statusLines() {
        QFETCH(QString, line);
        QFETCH(QString, shown);
        ReportStatus(line.toStdString());
        QCoreApplication::processEvents();
        QCOMPARE(view(), shown);
    }

    // From the confirmation to the end of the run, what would send to the
    // camera being upgraded is disabled and refused: the pad, the picture
    // sliders and switches, the restore and the advanced button. Another
    // camera selected meanwhile is not held; the upgraded one is free again
    // once the run is over.
    void whileAnUpgradeRunsNothingElseSendsToItsCamera() {
        auto cam = sim::demoCamera();
        cam->setRecording(true);
        c->UIForConnected(1);
        chosen = QStringList{file("P8_V9.5.0.img")};
        warningGate.close();
        c->OnUpgrade(c->m_btnUpgrade());
        QTRY_VERIFY(warningGate.reached());

        const std::vector<LLCustomBtn*> sending{c->m_btnLeft(),    c->m_btnHome(),    c->m_btnZoomIn(),
                                                c->m_btnAdvanced(), c->m_btnRestore(), c->m_FlipH(),
                                                c->m_FlipV(),       c->m_btnAudioSwitch(), c->m_btnAudioAlgoSwitch()};
        QVERIFY(c->upgradeHoldsCamera());
        for (LLCustomBtn* b : sending) QVERIFY2(!b->isEnabled(), qPrintable(QString::number(b->buttonId())));
        for (QSlider* sl : {c->m_sliderBright2(), c->m_sliderBlueshift()}) QVERIFY(!sl->isEnabled());
        QVERIFY(c->m_btnGetUpgradeInfo()->isEnabled());
        QVERIFY(c->m_btnPreview()->isEnabled());
        const size_t before = cam->requests().size();
        const int32_t algo = c->m_btnAudioAlgoSwitch()->getState();
        c->BtnDown(17);  // the audio algorithm switch sends at once when it may
        c->BtnUp(17);
        QCOMPARE(c->m_btnAudioAlgoSwitch()->getState(), algo);
        QCOMPARE(cam->requests().size(), before);

        // The upgrade's camera is not the console's any more: nothing held.
        auto elsewhere = UVCCameraControl::initWithLocationID(0x01700000);
        std::shared_ptr<UVCCameraControl> mine = g_pUvc.get();
        g_pUvc = elsewhere;
        QVERIFY(!c->upgradeHoldsCamera());
        g_pUvc = mine;

        warningGate.open();
        QTRY_VERIFY_WITH_TIMEOUT(c->upgradeIdle(), 30000);
        QTRY_VERIFY(c->m_btnLeft()->isEnabled());
        for (LLCustomBtn* b : sending) QVERIFY(b->isEnabled());
        QVERIFY(c->m_sliderBright2()->isEnabled());
        // (the camera resets after its flashing: it is connected afresh)
        QTRY_VERIFY_WITH_TIMEOUT(cam->attached(), 10000);
        takeAlerts();
    }

    // While an upgrade runs (held at its warning), the user selects another
    // camera, chooses other files and confirms a second request: that request
    // is refused with a notice, and the running upgrade still writes its own
    // image to its own camera and remembers that camera's name.
    void runningUpgradeKeepsItsRequest() {
        auto other = sim::makeDemoLikeCamera(
            sim::CameraFacts{.locationId = 0x01300000, .name = "Other camera", .serial = "OTHER001"});
        sim::demoBus()->add(other);
        auto* otherUnit = sim::maintenanceUnitOf(*other);
        otherUnit->setPollInterval(std::chrono::milliseconds(0));
        g_strUpgradeDev.clear();

        const QString image = file("P8_V9.4.0.img");
        chosen = QStringList{image};
        warningGate.close();
        c->OnUpgrade(c->m_btnUpgrade());
        QTRY_VERIFY(warningGate.reached());

        g_pUvc = UVCCameraControl::initWithLocationID(0x01300000);
        g_pUpgradeHandle = OpenUpgradeHandle(g_pUvc.get(), -1, -1, 0);
        QVERIFY(g_pUpgradeHandle);
        c->m_btnPop()->addItem(QStringLiteral("Other camera"));
        c->m_btnPop()->setCurrentIndex(c->m_btnPop()->count() - 1);
        chosen = QStringList{file("P8_V1.0.0.img")};
        c->OnUpgrade(c->m_btnUpgrade());
        QVERIFY(!c->upgradeIdle());

        const size_t before = received();
        warningGate.open();
        QTRY_VERIFY_WITH_TIMEOUT(c->upgradeIdle(), 30000);
        QCoreApplication::processEvents();
        const std::vector<QString> seen = takeAlerts();
        QCOMPARE(seen.size(), size_t(4));
        QCOMPARE(seen[0], QStringLiteral("Auto Upgrade"));
        QCOMPARE(seen[1], QString::fromUtf8(kKeepPowered));
        QCOMPARE(seen[2], QStringLiteral("Auto Upgrade"));
        QVERIFY2(seen[3].startsWith(QLatin1String("Warning/An upgrade is already running")), qPrintable(seen[3]));

        QCOMPARE(received(), before + 1);
        QCOMPARE(demoUnit().receivedFiles().back().name, std::string("P8_V9.4.0.img"));
        QVERIFY(otherUnit->receivedFiles().empty());
        QCOMPARE(g_strUpgradeDev, QString::fromLatin1(kDemoName));

        // The worker takes the next request once it is free.
        sim::demoBus()->remove(other);
        QTRY_VERIFY_WITH_TIMEOUT(sim::demoCamera()->attached(), 10000);
        connectDemo();
        chosen = QStringList{path("settings.gz")};
        upgrade();
        QCOMPARE(takeAlerts(), (std::vector<QString>{"Auto Upgrade", kKeepPowered}));
    }
};

int main(int argc, char** argv) {
    QApplication a(argc, argv);
    UpgradeWorkflowTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "upgrade_workflow_test.moc"
