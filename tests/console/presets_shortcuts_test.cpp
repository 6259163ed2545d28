// The console's PTZ presets and keyboard shortcuts on the demo camera:
// presets stored and recalled through the row under the pad and the keys,
// kept in cameras.json across runs, a recall that stops a pad hold first,
// the keys a text field keeps, and the full-window preview.
#include <QtTest>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "console/full_window_preview.h"
#include "console/ptz_presets.h"
#include "console/shortcuts.h"
#include "console/status_line.h"
#include "controls/ll_custom_btn.h"
#include "demo_console.h"
#include "profiles/camera_store.h"

using namespace quarvel;
using quarvel::testing::DemoConsole;

namespace {

const std::vector<uint8_t> kPanStop{0x00, 0x04, 0x00, 0x00};

struct Lens {
    ControlValue panTilt, zoom;
    bool operator==(const Lens&) const = default;
};
// The lens as camera terminal 13 (pan/tilt) and 11 (zoom) read it back.
Lens lensNow() { return {DemoConsole::readNow("pan-tilt"), DemoConsole::readNow("zoom")}; }

char* toString(const Lens& l) {
    return QTest::toString(QStringLiteral("pan %1 tilt %2 zoom %3").arg(l.panTilt.value).arg(l.panTilt.tilt).arg(l.zoom.value));
}

// The settings file another program writes: this camera's presets, and
// `others` other cameras with nine presets each.
std::string camerasText(const profiles::CameraSettings& mine, int others) {
    auto presets = [](const profiles::CameraSettings& s) {
        std::string t;
        for (size_t i = 0; i < s.presets.size(); ++i) {
            const auto& p = s.presets[i];
            if (!p) continue;
            t += (t.empty() ? "\"" : ", \"") + std::to_string(i + 1) + "\": {\"pan\": " + std::to_string(p->pan) +
                 ", \"tilt\": " + std::to_string(p->tilt) + ", \"zoom\": " + std::to_string(p->zoom) +
                 (p->focus ? ", \"focus\": " + std::to_string(*p->focus) : std::string()) + "}";
        }
        return "{\"presets\": {" + t + "}}";
    };
    profiles::CameraSettings other;
    for (size_t i = 0; i < other.presets.size(); ++i) other.presets[i] = profiles::PresetPosition{int(i) * 3600, 0, 10, 500};
    std::string t = R"({"format": "quarvel-cameras", "version": 1, "cameras": {"serial:DEMO0001": )" + presets(mine);
    for (int c = 0; c < others; ++c) t += ",\n\"serial:OTHER" + std::to_string(c) + "\": " + presets(other);
    return t + "}}\n";
}

// Replaces the file as another program does: a new file renamed over it.
void replaceCamerasFile(const std::filesystem::path& file, const std::string& text) {
    const std::filesystem::path next = file.string() + ".other";
    std::ofstream(next) << text;
    std::filesystem::rename(next, file);
}

}  // namespace

class PresetsShortcutsTest : public DemoConsole {
    Q_OBJECT

    QWidget* window() const { return app.window.get(); }
    void key(QWidget* to, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(to, k, mods); }
    bool presetSet(int n) const { return c->presetsSet()[size_t(n - 1)]; }
    // Somewhere else than where the lens is now.
    void moveAway() {
        holdPad(kBtnLeft);
        writeNow("zoom", {readNow("zoom").value + 40, 0});
    }

private slots:
    void initTestCase() {
        setUpDemo();
        forgetCameras();
    }
    void cleanupTestCase() { tearDownDemo(); }
    void init() {
        startConsole();
        takeAlerts();
        answer = 1;
    }

    // Move with the pad, store, move away, recall: the camera reads back
    // the stored position. The row shows which presets are set.
    void aPresetBringsTheLensBack() {
        QVERIFY(!presetSet(1));
        holdPad(kBtnRight);
        writeNow("zoom", {120, 0});
        const Lens stored = lensNow();
        QVERIFY(stored.panTilt.value > 0);

        key(window(), Qt::Key_1, Qt::ControlModifier);
        QTRY_VERIFY(presetSet(1));
        QCOMPARE(c->statusLine()->message(), QStringLiteral("Preset 1 stored"));
        QVERIFY(takeAlerts().empty());  // nothing to replace: no question
        // Set and unset presets look different.
        QVERIFY(c->presetRow().button(1)->defaultBackgroundImage().toImage() !=
                c->presetRow().button(2)->defaultBackgroundImage().toImage());

        moveAway();
        QVERIFY(lensNow() != stored);
        key(window(), Qt::Key_1);
        QTRY_COMPARE(lensNow(), stored);

        // A click on the row's button recalls as well.
        moveAway();
        c->BtnDown(kBtnPresetFirst);
        c->BtnUp(kBtnPresetFirst);
        QTRY_COMPARE(lensNow(), stored);

        // A preset that is not set moves nothing and says how to store it.
        moveAway();
        const Lens away = lensNow();
        key(window(), Qt::Key_9);
        QTRY_VERIFY(c->statusLine()->message().contains(QStringLiteral("Preset 9 is not set")));
        QCOMPARE(lensNow(), away);
    }

    // A long press or a right click stores; replacing a preset that is set
    // asks first, and Cancel keeps it.
    void storingByTheRowAsksBeforeReplacing() {
        QTRY_VERIFY(presetSet(1));  // from the test before: kept across runs
        const auto kept = [] {
            profiles::CameraSettings s;
            std::string error;
            profiles::CameraStore().read("serial:DEMO0001", &s, &error);
            return s.presets;
        };
        const auto before = kept();

        moveAway();
        answer = 0;
        emit c->presetRow().button(1)->customContextMenuRequested({});
        QCOMPARE(takeAlerts().size(), size_t(1));
        QTest::qWait(100);
        QCOMPARE(kept(), before);

        answer = 1;
        emit c->presetRow().button(1)->customContextMenuRequested({});
        QVERIFY(!takeAlerts().empty());
        QTRY_VERIFY(kept()[0] != before[0]);

        // A long press on an unset preset stores without a question; a
        // shorter press is a click.
        QVERIFY(!presetSet(4));
        c->BtnDown(kBtnPresetFirst + 3);
        QTest::qWait(kPresetLongPressMs + 100);
        c->BtnUp(kBtnPresetFirst + 3);
        QTRY_VERIFY(presetSet(4));
        QVERIFY(takeAlerts().empty());
    }

    // Recalls pressed in quick succession go one after the other: the lens
    // ends at the last one, not at a mix of their moves.
    void quickRecallsEndAtTheLastOne() {
        QTRY_VERIFY(presetSet(1) && presetSet(4));
        const auto kept = [] {
            profiles::CameraSettings s;
            std::string error;
            profiles::CameraStore().read("serial:DEMO0001", &s, &error);
            return s;
        };
        moveAway();
        const auto before = kept().presets[3];
        key(window(), Qt::Key_4, Qt::ControlModifier);  // replaces preset 4 (the question answered yes)
        QTRY_VERIFY(kept().presets[3] != before);
        const profiles::CameraSettings s = kept();
        QVERIFY(s.presets[0] != s.presets[3]);
        const Lens last{{s.presets[0]->pan, s.presets[0]->tilt}, {s.presets[0]->zoom, 0}};
        for (Qt::Key k : {Qt::Key_4, Qt::Key_1, Qt::Key_4, Qt::Key_1}) key(window(), k);
        QTRY_COMPARE(lensNow(), last);
        QTest::qWait(200);
        QCOMPARE(lensNow(), last);
    }

    // A preset another program (a script with quarvel-cli) stores in
    // cameras.json shows in the row while the console runs.
    void anotherProgramsPresetShowsInTheRow() {
        QVERIFY(!presetSet(7));
        std::string error;
        QVERIFY(profiles::CameraStore().update(
            "serial:DEMO0001", [](profiles::CameraSettings& s) { s.presets[6] = profiles::PresetPosition{3600, 0, 10, {}}; },
            &error));
        QTRY_VERIFY(presetSet(7));
    }

    // A preset edited by hand beyond the lens's reach: the status line says
    // so, and the camera gets no write.
    void aPresetOutsideTheCamerasRangeMovesNothing() {
        std::string error;
        QVERIFY(profiles::CameraStore().update(
            "serial:DEMO0001",
            [](profiles::CameraSettings& s) { s.presets[7] = profiles::PresetPosition{99999999, 0, 10, {}}; }, &error));
        auto demo = sim::demoCamera();
        const size_t from = demo->requests().size();
        key(window(), Qt::Key_8);
        QTRY_VERIFY(c->statusLine()->message().contains(QStringLiteral(
            "Preset 8 not reached: The preset's pan 99999999 is outside the camera's range -612000..612000: nothing "
            "was moved.")));
        QVERIFY(writesTo(demo->requests(), from, 1, 11).empty());
        QVERIFY(writesTo(demo->requests(), from, 1, 13).empty());
    }

    // A recall while the pad holds the lens moving: the pad's stop goes out
    // before the recall's first write, and no start after it.
    void aRecallDuringAHoldStopsThePadFirst() {
        QTRY_VERIFY(presetSet(1));
        auto demo = sim::demoCamera();
        c->BtnDown(kBtnLeft);
        QTest::qWait(900);  // the hold moves the lens
        const size_t from = demo->requests().size();
        key(window(), Qt::Key_1);
        QTRY_VERIFY(!writesTo(demo->requests(), from, 1, 11).empty());  // the recall's zoom
        c->BtnUp(kBtnLeft);
        QVERIFY(c->ptzPad().WaitIdle(std::chrono::seconds(2)));
        QTest::qWait(50);

        const auto log = demo->requests();
        const size_t zoom = writesTo(log, from, 1, 11).front();
        const std::vector<size_t> pad = writesTo(log, from, 15, 14);
        QVERIFY(!pad.empty());
        QVERIFY(pad.back() < zoom);
        QCOMPARE(log[pad.back()].data, kPanStop);
        QVERIFY(!demo->moving());
    }

    // X names a key's release by the modifiers of that moment: "+" pressed
    // under Shift comes back as "=", a keypad key held while NumLock
    // changes as its other face. The release ends the hold all the same,
    // and the other face is no shortcut meanwhile (keypad 8 held as Up is
    // not preset 8).
    void aKeysReleaseUnderAnotherNameEndsItsHold() {
        auto send = [this](QEvent::Type type, int k, Qt::KeyboardModifiers mods, quint32 scan) {
            QKeyEvent ev(type, k, mods, scan, 0, 0);
            QWidget* to = QApplication::focusWidget();
            QApplication::sendEvent(to ? to : window(), &ev);
        };
        send(QEvent::KeyPress, Qt::Key_Plus, Qt::ShiftModifier, 21);
        QCOMPARE(c->ptzPad().CurrentButton(), int32_t(kBtnZoomIn));
        send(QEvent::KeyRelease, Qt::Key_Equal, Qt::NoModifier, 21);
        QVERIFY(c->ptzPad().WaitIdle(std::chrono::seconds(2)));

        c->showStatus(QString());
        const Qt::KeyboardModifiers kp = Qt::KeypadModifier;
        send(QEvent::KeyPress, Qt::Key_Up, kp, 80);
        QCOMPARE(c->ptzPad().CurrentButton(), int32_t(kBtnUp));
        send(QEvent::KeyRelease, Qt::Key_8, kp, 80);  // an unflagged repeat pair
        send(QEvent::KeyPress, Qt::Key_8, kp, 80);
        send(QEvent::KeyRelease, Qt::Key_8, kp, 80);
        QVERIFY(c->ptzPad().WaitIdle(std::chrono::seconds(2)));
        QVERIFY2(!c->statusLine()->message().contains(QLatin1String("Preset 8")),
                 qPrintable(c->statusLine()->message()));
    }

    // What each key press is. A layout that types its digits with Shift
    // (French, Belgian) reports Shift+1 as 1: still the preset's digit.
    void shortcutsOfTheKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::addColumn<bool>("typing");
        QTest::addColumn<int>("action");  // -1: none
        QTest::addColumn<int>("preset");
        const int recall = int(ShortcutAction::RecallPreset), store = int(ShortcutAction::StorePreset);
        const int shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier, kp = Qt::KeypadModifier;
        QTest::newRow("1") << int(Qt::Key_1) << 0 << false << recall << 1;
        QTest::newRow("Shift+1 (AZERTY)") << int(Qt::Key_1) << shift << false << recall << 1;
        QTest::newRow("keypad 9") << int(Qt::Key_9) << kp << false << recall << 9;
        QTest::newRow("Ctrl+2") << int(Qt::Key_2) << ctrl << false << store << 2;
        QTest::newRow("Ctrl+Shift+2 (AZERTY)") << int(Qt::Key_2) << (ctrl | shift) << false << store << 2;
        QTest::newRow("Ctrl+keypad 3") << int(Qt::Key_3) << (ctrl | kp) << false << store << 3;
        QTest::newRow("Ctrl+2 typing") << int(Qt::Key_2) << ctrl << true << store << 2;
        QTest::newRow("1 typing") << int(Qt::Key_1) << 0 << true << -1 << 0;
        QTest::newRow("Shift+1 (US: !)") << int(Qt::Key_Exclam) << shift << false << -1 << 0;
        QTest::newRow("0") << int(Qt::Key_0) << 0 << false << -1 << 0;
        QTest::newRow("Alt+1") << int(Qt::Key_1) << int(Qt::AltModifier) << false << -1 << 0;
        QTest::newRow("Shift+S") << int(Qt::Key_S) << shift << false << int(ShortcutAction::Still) << 0;
        QTest::newRow("Ctrl+S") << int(Qt::Key_S) << ctrl << false << -1 << 0;
    }
    void shortcutsOfTheKeys() {
        QFETCH(int, key);
        QFETCH(int, mods);
        QFETCH(bool, typing);
        QFETCH(int, action);
        QFETCH(int, preset);
        const QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(mods));
        const std::optional<Shortcut> s = ShortcutFromKey(press, typing);
        QCOMPARE(s ? int(s->action) : -1, action);
        if (s) QCOMPARE(s->preset, preset);
        // Its repeats and its release are none.
        QVERIFY(!ShortcutFromKey(QKeyEvent(QEvent::KeyPress, key, Qt::KeyboardModifiers(mods), QString(), true), typing));
        QVERIFY(!ShortcutFromKey(QKeyEvent(QEvent::KeyRelease, key, Qt::KeyboardModifiers(mods)), typing));
    }

    // Another program replaces cameras.json by a large one (5,000 other
    // cameras): the row, a recall and the camera's connection read it off
    // the window's thread, which goes on drawing the preview meanwhile.
    void aChangedFileIsReadOffTheWindowsThread() {
        profiles::CameraSettings mine;
        std::string error;
        QVERIFY(profiles::CameraStore().read("serial:DEMO0001", &mine, &error));
        QVERIFY(!presetSet(6));
        mine.presets[5] = profiles::PresetPosition{7200, 0, 50, {}};
        const Lens six{{7200, 0}, {50, 0}};
        const std::thread::id windowThread = std::this_thread::get_id();
        std::atomic<int> onWindowThread{0}, elsewhere{0};
        profiles::setCameraStoreReadObserver([&](const std::filesystem::path&) {
            ++(std::this_thread::get_id() == windowThread ? onWindowThread : elsewhere);
        });

        replaceCamerasFile(camerasFile(), camerasText(mine, 5000));
        QTRY_VERIFY(presetSet(6));
        moveAway();
        replaceCamerasFile(camerasFile(), camerasText(mine, 5001));
        key(window(), Qt::Key_6);
        QTRY_COMPARE(lensNow(), six);
        replaceCamerasFile(camerasFile(), camerasText(mine, 5002));
        c->InitUvc(0);
        QTRY_VERIFY(!c->connectedCamera().key.empty());
        QTRY_COMPARE(c->uiEnabled(), 1);

        profiles::setCameraStoreReadObserver(nullptr);
        QCOMPARE(onWindowThread.load(), 0);
        QVERIFY(elsewhere >= 3);
        replaceCamerasFile(camerasFile(), camerasText(mine, 0));
    }

    // The keys a text field keeps: the digits, S, R and P (and the pad's
    // arrows) type there, Ctrl+digit and F11 still work. The advanced page's
    // camera box is such a field; the page's other controls are not.
    void aTextFieldKeepsItsKeys() {
        QTRY_VERIFY(presetSet(1));
        c->m_tabs()->setCurrentIndex(2);
        auto* field = c->findChild<QLineEdit*>(QStringLiteral("viscaUdp"));
        QVERIFY(field && field->isVisible());
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        field->clear();
        moveAway();
        const Lens away = lensNow();
        saveTitles.clear();
        for (Qt::Key k : {Qt::Key_1, Qt::Key_S, Qt::Key_R, Qt::Key_P, Qt::Key_Left}) key(field, k);
        QTest::qWait(100);
        QCOMPARE(field->text(), QStringLiteral("1srp"));
        QCOMPARE(lensNow(), away);
        QVERIFY(saveTitles.empty());
        QVERIFY(g_pCaptureSession->isRunning());

        key(field, Qt::Key_5, Qt::ControlModifier);
        QTRY_VERIFY(presetSet(5));
        key(field, Qt::Key_F11);
        QVERIFY(c->fullWindowPreview().isOn());
        key(field, Qt::Key_F11);
        QVERIFY(!c->fullWindowPreview().isOn());
        // A click beside the field gives the keys back to the console.
        QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(700, 700));
        QVERIFY(!field->hasFocus());
        key(QApplication::focusWidget() ? QApplication::focusWidget() : window(), Qt::Key_1);
        QTRY_VERIFY(lensNow() != away);
        field->clear();
        c->m_tabs()->setCurrentIndex(0);
        moveAway();

        // On the advanced page: its camera box types, its buttons do not.
        c->OnAdvanced(c->m_btnAdvanced());
        auto* page = c->findChild<ViewController*>(QStringLiteral("advancedPage"));
        QVERIFY(page);
        QVERIFY(QTest::qWaitForWindowExposed(page));
        page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page));
        QLineEdit* box = page->m_cbxDevice()->lineEdit();
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        const QString text = box->text();
        const Lens before = lensNow();
        key(box, Qt::Key_1);
        QTest::qWait(100);
        QCOMPARE(lensNow(), before);
        QCOMPARE(box->text(), text + QStringLiteral("1"));
        auto* open = page->findChild<QPushButton*>(QStringLiteral("btnOpenCamera"));
        open->setFocus();
        QTRY_VERIFY(open->hasFocus());
        key(open, Qt::Key_1);
        QTRY_VERIFY(lensNow() != before);
        page->close();
    }

    // S, R and P act as their buttons: the still's and the recording's save
    // panels, the preview switched off and on.
    void theCaptureKeys() {
        saveTitles.clear();
        saveAnswer.reset();  // Cancel: nothing is written
        key(window(), Qt::Key_S);
        key(window(), Qt::Key_R);
        QCOMPARE(saveTitles, (std::vector<QString>{QStringLiteral("保存图片"), QStringLiteral("保存视频")}));
        key(window(), Qt::Key_P);
        QVERIFY(!g_pCaptureSession->isRunning());
        key(window(), Qt::Key_P);
        QTRY_VERIFY(g_pCaptureSession->isRunning());
        // Held down, a key acts once.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(window(), &repeat);
        QCOMPARE(saveTitles.size(), size_t(2));
    }

    // F11 lays the picture over the whole window; Escape (or F11) gives the
    // window back, and Escape does nothing else.
    void theFullWindowPreview() {
        const QRect normal = c->m_preview()->geometry();
        key(window(), Qt::Key_F11);
        QVERIFY(c->fullWindowPreview().isOn());
        QCOMPARE(c->m_preview()->geometry(), c->rect());
        QTRY_COMPARE(g_pPreviewLayer->geometry(), c->m_preview()->rect());
        const QByteArray shots = qgetenv("QUARVEL_SCREENSHOT_DIR");
        if (!shots.isEmpty()) {
            QDir().mkpath(QString::fromUtf8(shots));
            QTest::qWait(200);
            QVERIFY(window()->grab().save(QDir(QString::fromUtf8(shots)).filePath("console_full_window.png")));
        }
        key(window(), Qt::Key_Escape);
        QVERIFY(!c->fullWindowPreview().isOn());
        QCOMPARE(c->m_preview()->geometry(), normal);
        QCOMPARE(g_pPreviewLayer->geometry(), c->m_preview()->rect());
        key(window(), Qt::Key_Escape);
        QCOMPARE(c->m_preview()->geometry(), normal);

        // The console with presets set, for a person to look at.
        if (!shots.isEmpty()) {
            c->m_tabs()->setCurrentIndex(0);
            QTest::qWait(100);
            QVERIFY(window()->grab().save(QDir(QString::fromUtf8(shots)).filePath("console_presets.png")));
            c->m_tabs()->setCurrentIndex(2);
            QTest::qWait(100);
            QVERIFY(window()->grab().save(QDir(QString::fromUtf8(shots)).filePath("console_about.png")));
        }
    }
};

QTEST_MAIN(PresetsShortcutsTest)
#include "presets_shortcuts_test.moc"
