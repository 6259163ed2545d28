// The console on the demo camera without a mouse: Tab goes through every
// control of every tab in reading order, each with its focus mark; Space
// and Enter press buttons and switches; the arrows move a focused slider
// and otherwise the lens; a screen reader finds every control by its name
// with its role, value and state.
#include <QtTest>

#include <QAccessible>
#include <QLineEdit>
#include <QSlider>
#include <QTabBar>

#include "controls/hw_tool_slider_cell.h"
#include "controls/ll_custom_btn.h"
#include "controls/my_popop_button.h"
#include "demo_console.h"

using namespace quarvel;
using quarvel::testing::DemoConsole;

namespace {

QString nameOf(QWidget* w) {
    if (!w) return QStringLiteral("(none)");
    if (qobject_cast<QTabBar*>(w)) return QStringLiteral("tabs");
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    QString name = a ? a->text(QAccessible::Name) : QString();
    // "Preset 4, not set": the preset's number is its name.
    if (name.startsWith(QLatin1String("Preset "))) name = name.left(8);
    return name.isEmpty() ? w->objectName() : name;
}

// Whether the control shows the console's focus mark.
bool marked(QWidget* w) {
    if (auto* b = qobject_cast<LLCustomBtn*>(w)) return b->showsFocusMark();
    if (auto* s = qobject_cast<QSlider*>(w)) return HWToolSliderCell::cellOf(s) && HWToolSliderCell::cellOf(s)->showsFocusMark();
    if (auto* p = qobject_cast<MyPopopButton*>(w)) return p->showsFocusMark();
    return true;  // Qt's own (the tabs, the fields) draw theirs
}

// Every accessible object under `root`, depth first.
void walk(QAccessibleInterface* root, QList<QAccessibleInterface*>& out) {
    if (!root) return;
    out << root;
    for (int i = 0; i < root->childCount(); ++i) walk(root->child(i), out);
}

const QStringList kUnderThePicture{"Video preview", "Speaker", "Microphone", "Snapshot", "Record", "Camera"};

}  // namespace

class KeyboardAccessTest : public DemoConsole {
    Q_OBJECT

    QWidget* focused() const { return QApplication::focusWidget(); }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(focused() ? focused() : app.window.get(), k, mods);
    }
    // Tab from the tabs round to them again: the names met on the way.
    QStringList tabRound() {
        c->m_tabs()->tabBar()->setFocus(Qt::TabFocusReason);
        QStringList met;
        for (int i = 0; i < 60; ++i) {
            key(Qt::Key_Tab);
            if (qobject_cast<QTabBar*>(focused())) return met;
            met << nameOf(focused());
            if (!marked(focused())) met << QStringLiteral("(no mark)");
        }
        met << QStringLiteral("(never back at the tabs)");
        return met;
    }

private slots:
    void initTestCase() {
        setUpDemo();
        forgetCameras();
        startConsole();
    }
    void cleanupTestCase() { tearDownDemo(); }

    void tabGoesThroughEveryControlInReadingOrder_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QStringList>("controls");
        QTest::newRow("Camera") << 0
                                << QStringList{"Tilt up",          "Pan left",        "Home",
                                               "Pan right",        "Tilt down",       "Zoom in",
                                               "Zoom out",         "Preset 1",        "Preset 2",
                                               "Preset 3",         "Preset 4",        "Preset 5",
                                               "Preset 6",         "Preset 7",        "Preset 8",
                                               "Preset 9",         "Brightness",      "Contrast",
                                               "Red shift",        "Blue shift",      "Vertical flip",
                                               "Horizontal flip",  "Advanced settings",
                                               "Restore to factory settings"} +
                                       kUnderThePicture;
        QTest::newRow("Audio") << 1 << QStringList{"Audio", "Audio algorithm"} + kUnderThePicture;
        QTest::newRow("About") << 2 << QStringList{"VISCA over IP", "VISCA UDP address", "VISCA TCP address",
                                                        "RTSP stream", "RTSP address", "Gamepad"} +
                                           kUnderThePicture;
        QTest::newRow("Information") << 3 << QStringList{"Device information", "Get information", "Upgrade"} +
                                                 kUnderThePicture;
    }
    void tabGoesThroughEveryControlInReadingOrder() {
        QFETCH(int, tab);
        QFETCH(QStringList, controls);
        c->m_tabs()->setCurrentIndex(tab);
        QCOMPARE(tabRound(), controls);
        // Shift+Tab goes back the same way.
        c->m_tabs()->tabBar()->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(nameOf(focused()), controls.back());
        c->m_tabs()->setCurrentIndex(0);
    }

    // The focused tab shows the console's mark alone (its orange frame and
    // text): the style's own focus box is not drawn over the tab's name, where
    // it crossed the characters of the Chinese names.
    void theFocusedTabShowsOnlyTheConsolesMark() {
        QTabBar* tabs = c->m_tabs()->tabBar();
        c->m_tabs()->setCurrentIndex(2);
        tabs->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(tabs->hasFocus());
        const QImage shot = tabs->grab(tabs->tabRect(2)).toImage();
        int bluish = 0;
        // Inside the frame: the white tab and the orange name, and the blends
        // of the two; nothing blue.
        for (int y = 3; y < shot.height() - 3; ++y)
            for (int x = 3; x < shot.width() - 3; ++x) {
                const QColor px = shot.pixelColor(x, y);
                if (px.blue() > px.red() + 16) ++bluish;
            }
        QCOMPARE(bluish, 0);
        c->m_tabs()->setCurrentIndex(0);
    }

    // Space and Enter press what has the focus: a switch turns (and says
    // so), a pad button moves the lens a step, "Advanced settings" opens
    // the page.
    void spaceAndEnterPressButtonsAndSwitches() {
        LLCustomBtn* flip = c->m_FlipH();
        flip->setFocus(Qt::TabFocusReason);
        const int64_t before = readNow("flip-h").value;
        key(Qt::Key_Space);
        QTRY_COMPARE(readNow("flip-h").value, 1 - before);
        QCOMPARE(QAccessible::queryAccessibleInterface(flip)->state().checked, before == 0);
        key(Qt::Key_Return);
        QTRY_COMPARE(readNow("flip-h").value, before);

        const ControlValue lens = readNow("pan-tilt");
        c->m_btnLeft()->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Space);
        QTRY_VERIFY(!c->m_btnLeft()->isPressed());  // the key's release, once no repeat follows
        QVERIFY(c->ptzPad().WaitIdle(std::chrono::seconds(2)));
        QVERIFY(readNow("pan-tilt").value < lens.value);

        c->m_btnAdvanced()->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Enter);
        auto* page = c->findChild<ViewController*>(QStringLiteral("advancedPage"));
        QVERIFY(page);
        QVERIFY(QTest::qWaitForWindowExposed(page));
        page->close();
        app.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(app.window.get()));
    }

    // A focused slider takes the arrows, one step each (and the camera
    // gets the value); on a pad button or the window itself they steer.
    void theArrowsMoveAFocusedSliderAndOtherwiseTheLens() {
        QSlider* bright = c->m_sliderBright2();
        bright->setFocus(Qt::TabFocusReason);
        const int was = bright->value();
        const ControlValue lens = readNow("pan-tilt");
        key(Qt::Key_Left);
        QCOMPARE(bright->value(), was - 1);
        QTRY_COMPARE(readNow("brightness").value, int64_t(was - 1));
        key(Qt::Key_Right);
        QCOMPARE(bright->value(), was);
        QVERIFY(c->ptzPad().WaitIdle(std::chrono::seconds(2)));
        QCOMPARE(readNow("pan-tilt").value, lens.value);

        for (QWidget* w : {static_cast<QWidget*>(c->m_btnUp()), static_cast<QWidget*>(c)}) {
            w->setFocus(Qt::TabFocusReason);
            const ControlValue at = readNow("pan-tilt");
            key(Qt::Key_Right);
            QVERIFY(c->ptzPad().WaitIdle(std::chrono::seconds(2)));
            QVERIFY2(readNow("pan-tilt").value > at.value, qPrintable(w->objectName()));
        }
    }

    // A screen reader walking the window finds every control by its name,
    // with its role; the sliders tell their value, the switches on or off,
    // a button whether it is pressed.
    void aScreenReaderFindsEveryControl() {
        QList<QAccessibleInterface*> all;
        walk(QAccessible::queryAccessibleInterface(app.window.get()), all);
        // A label may carry the name too ("Brightness" beside its slider):
        // the control is the one with that name and its role.
        auto find = [&all](const QString& name, QAccessible::Role role) -> QAccessibleInterface* {
            for (QAccessibleInterface* a : all)
                if (a->text(QAccessible::Name) == name && a->role() == role) return a;
            return nullptr;
        };
        const struct {
            const char* name;
            QAccessible::Role role;
        } expected[] = {
            {"Tilt up", QAccessible::Button},         {"Pan left", QAccessible::Button},
            {"Home", QAccessible::Button},            {"Pan right", QAccessible::Button},
            {"Tilt down", QAccessible::Button},       {"Zoom in", QAccessible::Button},
            {"Zoom out", QAccessible::Button},        {"Brightness", QAccessible::Slider},
            {"Contrast", QAccessible::Slider},        {"Red shift", QAccessible::Slider},
            {"Blue shift", QAccessible::Slider},      {"Vertical flip", QAccessible::CheckBox},
            {"Horizontal flip", QAccessible::CheckBox}, {"Advanced settings", QAccessible::Button},
            {"Restore to factory settings", QAccessible::Button}, {"Video preview", QAccessible::CheckBox},
            {"Speaker", QAccessible::Button},         {"Microphone", QAccessible::Button},
            {"Snapshot", QAccessible::Button},        {"Record", QAccessible::Button},
            {"Camera", QAccessible::ComboBox},        {"Audio", QAccessible::CheckBox},
            {"Audio algorithm", QAccessible::CheckBox}, {"VISCA over IP", QAccessible::CheckBox},
            {"VISCA UDP address", QAccessible::EditableText}, {"Get information", QAccessible::Button},
            {"Upgrade", QAccessible::Button},         {"Speaker volume", QAccessible::Slider},
            {"Microphone volume", QAccessible::Slider},
        };
        for (const auto& e : expected) QVERIFY2(find(QString::fromUtf8(e.name), e.role), e.name);
        for (int n = 1; n <= 9; ++n) {
            bool seen = false;
            for (QAccessibleInterface* a : all) seen |= a->text(QAccessible::Name).startsWith(QStringLiteral("Preset %1").arg(n));
            QVERIFY(seen);
        }

        QAccessibleInterface* bright = find(QStringLiteral("Brightness"), QAccessible::Slider);
        QVERIFY(bright->valueInterface());
        QCOMPARE(bright->valueInterface()->currentValue().toInt(), c->m_sliderBright2()->value());
        QAccessibleInterface* camera = find(QStringLiteral("Camera"), QAccessible::ComboBox);
        QCOMPARE(camera->text(QAccessible::Value), QStringLiteral("QUARVEL Pelo8 (demo) connected"));
        QAccessibleInterface* preview = find(QStringLiteral("Video preview"), QAccessible::CheckBox);
        QVERIFY(preview->state().checkable && preview->state().checked);
        QCOMPARE(preview->text(QAccessible::Value), QStringLiteral("on"));
        QAccessibleInterface* flip = find(QStringLiteral("Vertical flip"), QAccessible::CheckBox);
        QCOMPARE(flip->state().checked, readNow("flip-v").value != 0);
        QAccessibleInterface* zoom = find(QStringLiteral("Zoom in"), QAccessible::Button);
        QVERIFY(!zoom->state().pressed);
        c->m_btnZoomIn()->setFocus(Qt::TabFocusReason);
        QTest::keyPress(c->m_btnZoomIn(), Qt::Key_Space);
        QVERIFY(zoom->state().pressed);
        QTest::keyRelease(c->m_btnZoomIn(), Qt::Key_Space);
        QTRY_VERIFY(!zoom->state().pressed);
        QVERIFY(c->ptzPad().WaitIdle(std::chrono::seconds(2)));
    }
};

QTEST_MAIN(KeyboardAccessTest)
#include "keyboard_access_test.moc"
