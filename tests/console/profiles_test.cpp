// Profiles through the console on the demo camera: saved on the advanced
// page and loaded into a fresh camera, reboot switches only after their
// question and last, bad files that write nothing, and the profile a camera
// gets when it returns from a firmware upgrade, written before the panels
// read it back.
#include <QtTest>

#include <QCheckBox>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include "advanced_page/page_channels.h"
#include "advanced_page/view_controller.h"
#include "console/status_line.h"
#include "console/upgrade_workflow.h"
#include "demo_console.h"
#include "maintenance/registers.h"
#include "profiles/apply_lock.h"
#include "profiles/camera_store.h"
#include "profiles/profile.h"

using namespace quarvel;
using quarvel::testing::DemoConsole;

namespace {

// Settings the test changes on the demo camera before it saves them.
const struct {
    const char* control;
    int64_t value;
} kChanged[] = {
    {"brightness", 20},   {"contrast", 3},     {"saturation", 90},     {"gamma", 220},
    {"white-balance-auto", 0}, {"white-balance", 5200}, {"exposure-mode", 1}, {"exposure", 300},
    {"nr2d", 5},          {"drc", 6},          {"red-gain", -3},       {"style", 3},
    {"flip-h", 1},        {"anti-flicker", 0},
};

std::string readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

void writeFile(const QString& path, const QByteArray& text) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

QByteArray profileText(const char* model, const char* controls) {
    return QByteArray("{\"format\": \"quarvel-profile\", \"version\": 1, \"model\": \"") + model +
           "\", \"software\": \"V9.1.7\", \"controls\": " + controls + "}";
}

}  // namespace

class ProfilesTest : public DemoConsole {
    Q_OBJECT

    QTemporaryDir dir;
    std::shared_ptr<sim::VirtualCamera> fresh;
    QPointer<ViewController> page;

    QString file(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    void openPage() {
        c->OnAdvanced(c->m_btnAdvanced());
        page = c->findChild<ViewController*>(QStringLiteral("advancedPage"));
        QVERIFY(page);
    }
    // The page on another camera, by its unique ID typed in the box.
    void openPageOn(const std::shared_ptr<sim::VirtualCamera>& cam) {
        page->m_cbxDevice()->setEditText(QString::fromStdString(cam->facts().uniqueId()));
        page->OnBtnOpenCamera(nullptr);
        QVERIFY(g_pAdvUvc && g_pAdvUvc->locationId() == cam->facts().locationId);
    }
    void save(const QString& path) {
        saveAnswer = path;
        page->OnBtnSaveProfile(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!page->profileBusy(), 10000);
    }
    void load(const QString& path) {
        openAnswer = path;
        page->OnBtnLoadProfile(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!page->profileBusy(), 10000);
    }
    // The camera's settings written (SET_CUR outside the maintenance unit,
    // which reading the camera's software record also writes to).
    static size_t setCurs(const sim::VirtualCamera& cam, size_t from) {
        const auto log = cam.requests();
        size_t n = 0;
        for (size_t i = from; i < log.size(); ++i) n += log[i].bRequest == 0x01 && log[i].unit() != 23;
        return n;
    }
    std::string lastAlert() {
        const auto all = takeAlerts();
        return all.empty() ? std::string() : all.back();
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        setUpDemo();
        forgetCameras();
        sim::CameraFacts facts;
        facts.locationId = 0x14300000;
        facts.serial = "DEMO0002";
        fresh = sim::makeDemoLikeCamera(facts);
        fresh->setRecording(true);
        bus->add(fresh);
        startConsole();
        openPage();
    }
    void cleanupTestCase() {
        if (page) page->close();
        tearDownDemo();
    }
    void init() {
        takeAlerts();
        answer = 1;
    }

    // Saved from the demo camera after several changes, loaded into a fresh
    // camera of the same model: every profile control reads back the same.
    void aSavedProfileLoadsIntoAFreshCamera() {
        openPageOn(sim::demoCamera());
        for (const auto& ch : kChanged) writeNow(ch.control, {ch.value, 0});
        save(file("room.json"));
        const std::string saved = lastAlert();
        QVERIFY2(saved.rfind("Profile saved: ", 0) == 0, saved.c_str());
        const auto doc = nlohmann::json::parse(readFile(file("room.json")));
        QCOMPARE(doc["format"].get<std::string>(), std::string("quarvel-profile"));
        QCOMPARE(doc["model"].get<std::string>(), std::string("P8"));
        QCOMPARE(doc["controls"]["brightness"].get<int>(), 20);
        QVERIFY(!doc["controls"].contains("pan-tilt") && !doc["controls"].contains("restore-defaults"));

        openPageOn(fresh);
        load(file("room.json"));
        const std::string loaded = lastAlert();
        QVERIFY2(loaded.rfind("Profile loaded: room.json was applied", 0) == 0, loaded.c_str());
        QVERIFY2(loaded.find("Not written") == std::string::npos, loaded.c_str());
        for (const ControlEntry& entry : controlTable()) {
            if (!profiles::isProfileControl(entry)) continue;
            const std::string name(entry.name);
            QVERIFY2(readNow(name.c_str(), fresh) == readNow(name.c_str()), name.c_str());
        }
        // The page shows what the fresh camera holds now.
        QCOMPARE(page->m_sliderBright()->value(), 20);
    }

    // A reboot switch that differs is written only after its question, and
    // after everything else; Cancel leaves it and says so.
    void rebootSwitchesOnlyAfterTheQuestionAndLast() {
        openPageOn(sim::demoCamera());
        writeNow("h264", {0, 0});
        save(file("h264.json"));
        takeAlerts();
        openPageOn(fresh);
        writeNow("h264", {1, 0}, fresh);

        answer = 0;
        load(file("h264.json"));
        auto said = takeAlerts();
        QCOMPARE(said.size(), size_t(2));
        QVERIFY2(said[0].rfind("Reboot switches: The profile also switches H.264 off", 0) == 0, said[0].c_str());
        QVERIFY2(said[1].find("h264 0: not written: a reboot switch") != std::string::npos, said[1].c_str());
        QCOMPARE(readNow("h264", fresh).value, 1);

        answer = 1;
        const size_t from = fresh->requests().size();
        load(file("h264.json"));
        QCOMPARE(readNow("h264", fresh).value, 0);
        const auto log = fresh->requests();
        const std::vector<size_t> h264 = writesTo(log, from, 16, 18);
        QCOMPARE(h264.size(), size_t(1));
        QVERIFY(setCurs(*fresh, from) > 1);
        QVERIFY(setCurs(*fresh, h264.front() + 1) == 0);  // the switch was the last write
        writeNow("h264", {1, 0});
        writeNow("h264", {1, 0}, fresh);
    }

    // Files that are no profile for this camera: a plain message, nothing
    // written; a value outside the camera's range: nothing of that control.
    void aBadFileWritesNothing_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("said");
        QTest::newRow("not JSON") << QByteArray("{\"format\": ") << "is not JSON";
        QTest::newRow("another format") << QByteArray("{\"format\": \"cameras\", \"version\": 1}") << "is not a profile";
        QTest::newRow("another version")
            << QByteArray("{\"format\": \"quarvel-profile\", \"version\": 2, \"model\": \"P8\", \"controls\": {}}")
            << "version is not 1";
        QTest::newRow("another model") << profileText("P9", "{\"brightness\": 10}") << "for the model P9";
        QTest::newRow("unknown control") << profileText("P8", "{\"brightness\": 10, \"warp\": 1}")
                                         << "unknown control \"warp\"";
        QTest::newRow("a position") << profileText("P8", "{\"pan-tilt\": 1}") << "is not a picture or tuning";
        QTest::newRow("over 1 MiB") << profileText("P8", "{\"brightness\": 10}") + QByteArray(1 << 20, ' ')
                                    << "is larger than 1 MiB";
    }
    void aBadFileWritesNothing() {
        QFETCH(QByteArray, text);
        QFETCH(QString, said);
        openPageOn(fresh);
        writeFile(file("bad.json"), text);
        const size_t from = fresh->requests().size();
        load(file("bad.json"));
        const std::string alert = lastAlert();
        QVERIFY2(alert.rfind("Profile not loaded: ", 0) == 0, alert.c_str());
        QVERIFY2(QString::fromStdString(alert).contains(said), alert.c_str());
        QCOMPARE(setCurs(*fresh, from), size_t(0));
    }
    void aValueOutOfRangeIsLeftOut() {
        openPageOn(fresh);
        writeFile(file("range.json"), profileText("P8", "{\"brightness\": 500, \"contrast\": 4}"));
        const int64_t brightness = readNow("brightness", fresh).value;
        const size_t from = fresh->requests().size();
        load(file("range.json"));
        const std::string alert = lastAlert();
        QVERIFY2(alert.find("the camera took 1 setting.") != std::string::npos, alert.c_str());
        QVERIFY2(alert.find("brightness 500: not written: outside the camera's range -64..64") != std::string::npos,
                 alert.c_str());
        QVERIFY(writesTo(fresh->requests(), from, 3, 2).empty());
        QCOMPARE(readNow("brightness", fresh).value, brightness);
        QCOMPARE(readNow("contrast", fresh).value, 4);
    }

    // The profile kept for the camera: when the demo camera returns from
    // its firmware upgrade (having forgotten its picture), the profile goes
    // in before the panels read the camera back, and the window says so.
    void theProfileOnConnectComesBackAfterAnUpgrade() {
        openPageOn(sim::demoCamera());
        writeFile(file("desk.json"), profileText("P8", "{\"brightness\": 25, \"saturation\": 40, \"contrast\": 9}"));
        load(file("desk.json"));
        auto* onConnect = page->findChild<QCheckBox*>(QStringLiteral("checkAutoProfile"));
        QVERIFY(onConnect && onConnect->isEnabled() && !onConnect->isChecked());
        onConnect->click();
        profiles::CameraSettings kept;
        std::string error;
        QVERIFY(profiles::CameraStore().read("serial:DEMO0001", &kept, &error));
        QVERIFY(kept.autoProfile);
        QCOMPARE(QFileInfo(QString::fromStdString(kept.autoProfileSource)).fileName(), QStringLiteral("desk.json"));
        page->close();

        // The camera forgets its picture settings while it is away.
        auto demo = sim::demoCamera();
        const int listener = demo->addPresenceListener([](sim::VirtualCamera& cam, bool attached) {
            if (!attached) {
                cam.setCurrentValue(3, 2, 7);
                cam.setCurrentValue(3, 3, 7);
                cam.setCurrentValue(3, 7, 64);
            }
        });
        const MaintenanceTiming timing = quarvel::testing::quickDemoUpgrades();
        const QString image = file("P8_V9.4.2.img");
        writeFile(image, QByteArray(20000, '\x5a'));
        setUpgradeFileSeam([image]() { return std::optional<QStringList>(QStringList{image}); });

        std::mutex traceMutex;
        std::vector<std::string> trace;
        usb::setTraceSink([&](const std::string& line) {
            std::lock_guard<std::mutex> lock(traceMutex);
            trace.push_back(line);
        });
        usb::setTracing(true);
        const uint64_t generation = demo->generation();
        c->BtnDown(24);
        c->BtnUp(24);
        QTRY_VERIFY_WITH_TIMEOUT(demo->generation() != generation, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(c->uiEnabled() == 1 && c->m_lableShowInfo()->toPlainText().contains("9.4.2"), 15000);
        usb::setTracing(false);
        usb::setTraceSink(nullptr);
        setUpgradeFileSeam(nullptr);
        setMaintenanceTiming(timing);
        demo->removePresenceListener(listener);

        QCOMPARE(readNow("brightness").value, 25);
        QCOMPARE(readNow("saturation").value, 40);
        QCOMPARE(c->m_sliderContrast2()->value(), 9);  // the panel read the profile's value back
        QVERIFY2(c->statusLine()->message().startsWith(QStringLiteral("Profile desk.json applied to QUARVEL Pelo8 (demo)")),
                 qPrintable(c->statusLine()->message()));
        // In the trace: the profile's brightness write comes before the
        // panels' first read of it.
        std::lock_guard<std::mutex> lock(traceMutex);
        const auto at = [&](const char* part) {
            for (size_t i = 0; i < trace.size(); ++i)
                if (trace[i].find(part) != std::string::npos) return i;
            return trace.size();
        };
        const size_t write = at("rq=01 val=0200 idx=0300");
        const size_t read = at("rq=81 val=0200 idx=0300");
        QVERIFY(write < trace.size());
        QVERIFY2(write < read, qPrintable(QStringLiteral("write %1, read %2").arg(write).arg(read)));
        g_strUpgradeDev.clear();
    }

    // The camera's lock, shared with `quarvel-cli profile apply` (the
    // service run at every plug): the console marks the camera it is
    // connected to, and its own apply on connect waits while another holds
    // the lock. (The profile kept above is still kept.)
    void theApplyOnConnectWaitsForTheCamerasLockAndTheCameraIsMarked() {
        const std::string key = "serial:DEMO0001";
        QTRY_VERIFY_WITH_TIMEOUT(c->uiEnabled() == 1, 15000);
        QVERIFY(profiles::consoleConnected(key));
        std::string why;
        auto services = profiles::CameraLock::apply(key, &why);
        QVERIFY2(services, why.c_str());
        c->InitUvc(0);  // the demo camera, connected again
        // (cameras.json may be read off the window's thread first.)
        QTRY_VERIFY_WITH_TIMEOUT(c->statusLine()->message().startsWith(QStringLiteral("Applying profile desk.json")),
                                 15000);
        const QString applying = c->statusLine()->message();
        QVERIFY(profiles::consoleConnected(key));  // marked while it waits
        // Nothing completes while the lock is held.
        QCoreApplication::processEvents();
        QCOMPARE(c->statusLine()->message(), applying);
        services.reset();
        QTRY_VERIFY_WITH_TIMEOUT(c->statusLine()->message().startsWith(QStringLiteral("Profile desk.json applied")), 15000);
        QCOMPARE(c->connectedCamera().key, key);
        // No camera chosen: no mark.
        c->UIForConnected(0);
        QVERIFY(!profiles::consoleConnected(key));
        c->InitUvc(0);
        QTRY_VERIFY_WITH_TIMEOUT(c->connectedCamera().key == key, 15000);
        QVERIFY(profiles::consoleConnected(key));
    }

    // The advanced page's profile box, for a person to look at.
    void screenshot() {
        const QByteArray shots = qgetenv("QUARVEL_SCREENSHOT_DIR");
        if (shots.isEmpty()) QSKIP("no screenshot folder");
        openPage();
        page->resize(1180, 720);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page));
        openPageOn(sim::demoCamera());
        QTest::qWait(300);
        QDir().mkpath(QString::fromUtf8(shots));
        QVERIFY(page->grab().save(QDir(QString::fromUtf8(shots)).filePath("advanced_page_profiles.png")));
    }
};

QTEST_MAIN(ProfilesTest)
#include "profiles_test.moc"
