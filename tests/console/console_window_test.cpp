// The console window offscreen: start-up steps, the layout table, the
// not-connected look, the hide timers, fonts, the workers and closing.
#include <QtTest>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QStyleHints>
#include <QScrollArea>
#include <QSlider>
#include <QTabWidget>
#include <QTextEdit>
#include <sys/utsname.h>

#include <set>
#include <string>
#include <vector>

#include "advanced_page/page_alert.h"
#include "advanced_page/page_channels.h"
#include "app/console_app.h"
#include "console/console_fonts.h"
#include "console/frames.h"
#include "console/my_view_controller.h"
#include "console/ptz_presets.h"
#include "console/show_alert.h"
#include "console_test.h"
#include "control_channel/system_version.h"
#include "control_channel/uvc_camera_control.h"
#include "controls/hw_tool_slider_cell.h"
#include "controls/images.h"
#include "tests/support/thread_names.h"

using namespace quarvel;

namespace {

// Checks one console window, opened once and shared by the slots through c, app and the captured
// log. Qt Test runs the private slots in the order they are declared, and that order matters: the
// start-up checks come first, the slot that clears the log comes after those that read start-up
// lines, and the slot that closes the window comes last. Many slots hold a table of expected
// values and walk it against the live controls, while others change the state, look at the result
// and put back what they changed. The helpers ahead of the class load reference pictures, read
// label colours and play mouse drags into a widget.
QImage picture(const char* name) { return imageNamed(QString::fromLatin1(name)).toImage(); }

// The palette answers for the widget's present state, so a label that is disabled may give another
// colour than the same label enabled.
QColor textColour(const QWidget* w) { return w->palette().color(QPalette::WindowText); }

// A press at `at` in `target`, moves by each offset with the button held,
// and the release where the last one left the pointer.
void drag(QWidget* target, QPoint at, const std::vector<QPoint>& by) {
    // Worked out once, before the press: the window may move during the drag, and mapping again
    // afterwards would add that movement to the pointer's path.
    const QPoint global = target->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(global), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    // Stays at (0, 0) when there are no moves, so an empty list gives a press and a release on one
    // spot, which is a tap.
    QPoint last;
    for (const QPoint& d : by) {
        // A move names no button of its own but reports the left one as held. Each offset counts
        // from the press point, not from the move before it.
        QMouseEvent move(QEvent::MouseMove, QPointF(at + d), QPointF(global + d), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        // sendEvent hands the event straight to a widget and skips Qt's own mouse routing, so a
        // grab taken during the press or an earlier move has to be followed by hand.
        QApplication::sendEvent(QWidget::mouseGrabber() ? QWidget::mouseGrabber() : target, &move);
        last = d;
    }
    // The list of held buttons is the state after the event, so it is empty here although the left
    // button is the one named.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at + last), QPointF(global + last), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    // The grabber is asked for again because the last move may have changed it.
    QApplication::sendEvent(QWidget::mouseGrabber() ? QWidget::mouseGrabber() : target, &release);
}

}  // namespace

// QVERIFY and QCOMPARE return from the slot at the first failure, so lines at the end of a slot
// that restore shared state run only when its checks passed. After a failure, read the first one
// before trusting the later ones.
class ConsoleWindowTest : public ConsoleTest {
    Q_OBJECT

private slots:
    // When this slot fails, Qt Test runs none of the others. Visiting the tabs matters because
    // later slots compare geometry with the height of each page, and it leaves tab 0 in front.
    void initTestCase() {
        QVERIFY(openConsole());
        visitTabs();
    }
    // Runs after the last slot, also when some failed. The log sink captures this object, so it
    // has to be taken out before the object goes away.
    void cleanupTestCase() { closeConsole(); }

    void loadingRunsTheStepsInOrder() {
        std::vector<int> expected;
        // Gives 1 to 19, so a step that is missing, repeated or out of place fails the comparison.
        for (int i = 1; i <= 19; ++i) expected.push_back(i);
        QCOMPARE(c->loadingSteps(), expected);
        // The page's loading ran first: its title, and no channel yet.
        QCOMPARE(c->windowTitle(), QStringLiteral("Advanced settings"));
        // No camera channel exists at this point, which the not-connected checks further down also
        // build on.
        QVERIFY(g_pAdvUvc == nullptr);
        // The cast gives both sides of the comparison the same pointer type. This has to run
        // before a slot that loads another console, since loading one takes g_pConsole over.
        QCOMPARE(g_pConsole, static_cast<ButtonPressReceiver*>(c));
        // -1 stands for no button; buttonHandlers checks that this id has neither a handler nor a
        // button.
        QCOMPARE(c->curBtnId(), -1);
    }

    // Hidden at the end of the loading, shown 10 ms later by the first timer.
    void viewShowsAfterTheLoading() {
        // A second controller is needed because the shared one was shown long ago and its hidden
        // phase can no longer be seen.
        MyViewController fresh;
        fresh.resize(1140, 720);
        fresh.loadViewIfNeeded();
        // The event loop has not turned since the loading, so the timer cannot have fired yet.
        QVERIFY(fresh.isHidden());
        // This wait turns the event loop, which lets the timer fire. The 2000 ms are an upper
        // limit; the wait ends as soon as the view shows.
        QTRY_VERIFY_WITH_TIMEOUT(!fresh.isHidden(), 2000);
        QVERIFY(c->isVisible());
    }

    void systemVersionFromUname() {
        struct utsname u {};
        QCOMPARE(uname(&u), 0);
        // The release string is parsed here a second time, so the globals are compared with the
        // running kernel and not with a fixed version.
        const SystemVersion v = parseSystemVersion(u.release);
        QCOMPARE(g_nSysVerMajor, v.major);
        QCOMPARE(g_nSysVerMinor, v.minor);
        QCOMPARE(g_nSysVerPatch, v.patch);
        // Without this, a parse that gave 0 on both sides would pass the three comparisons above.
        QVERIFY(g_nSysVerMajor > 0);
        // Parts of 6, 8 and 0 give "system version: 6.8.0".
        const std::string line = "system version: " + std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
                                 std::to_string(v.patch);
        // The line was written while the console started, so this slot has to stay ahead of
        // fontFiles, which clears the log.
        QVERIFY(std::find(log.begin(), log.end(), line) != log.end());
    }

    // Every drawn button: its container, frame, identifier and pictures.
    void buttonsOfTheLayoutTable() {
        QWidget* tab0 = c->m_tabs()->widget(0);
        QWidget* tab1 = c->m_tabs()->widget(1);
        QWidget* tab3 = c->m_tabs()->widget(3);
        // Frames are x, y, width and height, with y counted upwards from the container's bottom
        // edge: the up button at 470 sits above the down button at 356. A null picture marks a
        // text button, whose pictures are not compared.
        const struct {
            const char* member;
            LLCustomBtn* button;
            QWidget* container;
            NSRect frame;
            int id;
            const char* normal;
            const char* pressed;
        } rows[] = {
            {"m_btnLeft", c->m_btnLeft(), tab0, {70, 380, 45, 110}, 0, "left.png", "left2.png"},
            {"m_btnRight", c->m_btnRight(), tab0, {185, 380, 45, 110}, 1, "right.png", "right2.png"},
            {"m_btnUp", c->m_btnUp(), tab0, {95, 470, 110, 45}, 2, "up.png", "up2.png"},
            {"m_btnDown", c->m_btnDown(), tab0, {95, 356, 110, 45}, 3, "down.png", "down2.png"},
            {"m_btnHome", c->m_btnHome(), tab0, {108, 393, 84, 85}, 4, "home.png", "home2.png"},
            {"m_btnZoomIn", c->m_btnZoomIn(), tab0, {270, 463, 48, 48}, 5, "zoomin.png", "zoomin2.png"},
            {"m_btnZoomOut", c->m_btnZoomOut(), tab0, {270, 361, 48, 48}, 6, "zoomout.png", "zoomout2.png"},
            {"m_btnAdvanced", c->m_btnAdvanced(), tab0, {10, 48, 130, 25}, 7, nullptr, nullptr},
            {"m_btnRestore", c->m_btnRestore(), tab0, {9, 13, 190, 25}, 8, nullptr, nullptr},
            {"m_btnWebLink", c->m_btnWebLink(), c, {666, 11, 108, 23}, 12, nullptr, nullptr},
            {"m_btnAntiFlick", c->m_btnAntiFlick(), tab0, {698, 184, 41, 23}, 11, "off.png", "off.png"},
            {"m_FlipH", c->m_FlipH(), tab0, {270, 86, 41, 22}, 9, "off.png", "off.png"},
            {"m_FlipV", c->m_FlipV(), tab0, {270, 126, 41, 22}, 10, "off.png", "off.png"},
            {"m_btnAudioSwitch", c->m_btnAudioSwitch(), tab1, {260, 515, 41, 22}, 16, "off.png", "off.png"},
            {"m_btnAudioAlgoSwitch", c->m_btnAudioAlgoSwitch(), tab1, {260, 480, 41, 22}, 17, "off.png", "off.png"},
            {"m_btnPreview", c->m_btnPreview(), c, {380, 47, 41, 22}, 18, "on.png", "on.png"},
            // no audio device is matched yet: the muted pictures
            {"m_btnMicOut", c->m_btnMicOut(), c, {765, 43, 33, 33}, 19, "mic_out_mute.png", "mic_out_mute.png"},
            {"m_btnMicIn", c->m_btnMicIn(), c, {850, 43, 33, 33}, 20, "mic_in_mute.png", "mic_in_mute.png"},
            {"m_btnSnap", c->m_btnSnap(), c, {935, 43, 33, 33}, 21, "snap.png", "snap.png"},
            {"m_btnRecord", c->m_btnRecord(), c, {1020, 43, 33, 33}, 22, "video.png", "video.png"},
            {"m_btnGetUpgradeInfo", c->m_btnGetUpgradeInfo(), tab3, {10, 78, 130, 25}, 23, nullptr, nullptr},
            {"m_btnUpgrade", c->m_btnUpgrade(), tab3, {230, 78, 60, 25}, 24, nullptr, nullptr},
        };
        for (const auto& r : rows) {
            // Names the row in a failure message, since the line number is the same for each row
            // of the loop.
            const QByteArray what(r.member);
            QVERIFY2(r.button, what);
            QVERIFY2(r.button->parentWidget() == r.container, what);
            // In the 720 high console the preview switch, {380, 47, 41, 22}, gets its top at 720 -
            // 47 - 22 = 651. Frames on a tab use the height of that page instead.
            QVERIFY2(r.button->geometry() == toTopLeft(r.frame, r.container->height()), what);
            QVERIFY2(r.button->buttonId() == r.id, what);
            QVERIFY2(r.button->target() == c, what);
            // No action of its own is set; which handler belongs to a button follows from its id,
            // as buttonHandlers checks.
            QVERIFY2(r.button->action().isEmpty(), what);
            if (r.normal) {
                // Has to come before the comparisons: a picture that failed to load on both sides
                // would be two null images, and those compare equal.
                QVERIFY2(!picture(r.normal).isNull(), what);
                QVERIFY2(r.button->defaultBackgroundImage().toImage() == picture(r.normal), what);
                // For the switches and the microphone, snapshot and record buttons both columns
                // name the same picture, so pressing them does not change their look.
                QVERIFY2(r.button->selectedBackgroundImage().toImage() == picture(r.pressed), what);
            }
        }
        // Hover looks; the link, the anti-flicker switch stay hidden.
        for (LLCustomBtn* b : {c->m_btnWebLink(), c->m_btnAdvanced(), c->m_btnRestore(), c->m_btnGetUpgradeInfo(),
                               c->m_btnUpgrade()})
            QCOMPARE(b->selStatus(), 1);
        // The table checked the place and id of these two as well, because a hidden button keeps
        // its geometry.
        QVERIFY(c->m_btnWebLink()->isHidden());
        QVERIFY(c->m_btnAntiFlick()->isHidden());
        QCOMPARE(c->m_btnWebLink()->defaultTitle(), QStringLiteral("| Check for updates"));
        QCOMPARE(c->m_btnWebLink()->selectedTitle(), QStringLiteral("| Check for updates"));
        QCOMPARE(c->m_btnWebLink()->defaultTitleColor(), QColor(233, 143, 53));
        QCOMPARE(c->m_btnWebLink()->selectedTitleColor(), QColor(255, 255, 255));
    }

    // The nine preset buttons sit in a row under the pad and its zoom
    // buttons, clear of them and of the settings moved down below them.
    void presetRowUnderThePad() {
        QWidget* tab0 = c->m_tabs()->widget(0);
        // Starts as a null rectangle; uniting it with the first button gives that button's
        // rectangle, so no special first step is needed.
        QRect row;
        for (int n = 1; n <= 9; ++n) {
            LLCustomBtn* b = c->presetRow().button(n);
            QVERIFY(b);
            QCOMPARE(b->parentWidget(), tab0);
            // The preset buttons have the ids 31 to 39, clear of the ids 0 to 24 in the layout
            // table.
            QCOMPARE(b->buttonId(), 30 + n);
            QCOMPARE(b->defaultTitle(), QString::number(n));
            // True only while tab 0 is in front, which is how visitTabs leaves the tabs.
            QVERIFY(b->isVisible());
            row |= b->geometry();
        }
        // The row's bottom edge lies 330 above the bottom of the page. The settings heading has
        // the frame {0, 289, 125, 41} and ends at 289 + 41 = 330, so the two meet without
        // overlapping.
        QCOMPARE(toBottomLeft(row, tab0->height()).y, 330.0);
        // The list type is spelled out because buttons, labels and a slider stand in it together,
        // and no common type could be deduced from them.
        for (QWidget* other : std::initializer_list<QWidget*>{c->m_btnLeft(), c->m_btnRight(), c->m_btnDown(),
                                                               c->m_btnZoomOut(), c->m_lableSettings(),
                                                               c->m_sliderBright2()})
            QVERIFY2(!row.intersects(other->geometry()), qPrintable(other->objectName()));
        // The heading's text below the row, not under it.
        const QRect heading = c->m_lableSettings()->geometry();
        // Takes the text as centred in its 41 high box: half a line above the centre is where the
        // letters can begin.
        const int textTop = heading.center().y() - c->m_lableSettings()->fontMetrics().height() / 2;
        // QRect::bottom() is the last pixel row inside the rectangle, so the text has to start
        // strictly below it.
        QVERIFY(textTop > row.bottom());
    }

    // A press runs the handler of the button's row; the pad's moving buttons
    // have none (the pad worker serves them).
    void buttonHandlers() {
        using H = MyViewController::ButtonHandler;
        // A null handler is an expected answer here, not a gap: the six moving and zooming buttons
        // must have none, while the home button in the middle of the pad has one.
        const struct {
            LLCustomBtn* button;
            H handler;
        } rows[] = {
            {c->m_btnLeft(), nullptr},
            {c->m_btnRight(), nullptr},
            {c->m_btnUp(), nullptr},
            {c->m_btnDown(), nullptr},
            {c->m_btnZoomIn(), nullptr},
            {c->m_btnZoomOut(), nullptr},
            {c->m_btnHome(), &MyViewController::OnHome},
            {c->m_btnAdvanced(), &MyViewController::OnAdvanced},
            {c->m_btnRestore(), &MyViewController::OnRestore},
            {c->m_btnWebLink(), &MyViewController::OnWebLink},
            {c->m_btnAntiFlick(), &MyViewController::OnAntiFlick},
            {c->m_FlipH(), &MyViewController::OnFlipH},
            {c->m_FlipV(), &MyViewController::OnFlipV},
            {c->m_btnAudioSwitch(), &MyViewController::OnAudioSwitch},
            {c->m_btnAudioAlgoSwitch(), &MyViewController::OnAudioAlgoSwitch},
            {c->m_btnPreview(), &MyViewController::OnPreview},
            {c->m_btnMicOut(), &MyViewController::OnMicout},
            {c->m_btnMicIn(), &MyViewController::OnMicin},
            {c->m_btnSnap(), &MyViewController::OnSnap},
            {c->m_btnRecord(), &MyViewController::OnRecord},
            {c->m_btnGetUpgradeInfo(), &MyViewController::OnGetUpgradeInfo},
            {c->m_btnUpgrade(), &MyViewController::OnUpgrade},
            {c->m_btnViscaSwitch(), &MyViewController::OnViscaSwitch},
        };
        for (const auto& r : rows) {
            const int32_t id = r.button->buttonId();
            // The lookup is static and needs no press, so the table can be checked without
            // starting a restore, an upgrade or a recording.
            QVERIFY2(MyViewController::handlerForButton(id) == r.handler, qPrintable(QString::number(id)));
            // Looking the button up by its own id also catches duplicates: if two rows shared an
            // id, at most one of them could get its own button back.
            QCOMPARE(c->buttonWithId(id), r.button);
        }
        QVERIFY(MyViewController::handlerForButton(-1) == nullptr);
        QVERIFY(c->buttonWithId(-1) == nullptr);
    }

    // Labels and sliders from the layout: container, frame, text, font, colour.
    void labelsOfTheLayoutTable() {
        QWidget* tab0 = c->m_tabs()->widget(0);
        QWidget* tab1 = c->m_tabs()->widget(1);
        const QColor heading(9, 33, 57), label(15, 40, 65);
        // The frames follow the same rule as in the button table, and sizes are in pixels.
        const struct {
            const char* member;
            QLabel* control;
            QWidget* container;
            NSRect frame;
            const char* text;
            const char* font;
            int size;
            QColor colour;
        } rows[] = {
            {"m_lableCameraCtrl", c->m_lableCameraCtrl(), tab0, {0, 510, 125, 44}, "Camera control",
             "BrandonGrotesque-Bold", 20, heading},
            {"m_lableSettings", c->m_lableSettings(), tab0, {0, 289, 125, 41}, "Settings", "BrandonGrotesque-Bold", 20,
             heading},
            {"m_lableFlipV", c->m_lableFlipV(), tab0, {10, 114, 125, 41}, "Vertical Flip", "BrandonText-Medium", 16,
             label},
            {"m_lableFlipH", c->m_lableFlipH(), tab0, {10, 74, 125, 41}, "Horizontal Flip", "BrandonText-Medium", 16,
             label},
            {"m_labelBright", c->m_labelBright(), tab0, {10, 254, 100, 41}, "Brightness", "BrandonText-Medium", 16,
             label},
            {"m_labelContrast", c->m_labelContrast(), tab0, {10, 219, 100, 41}, "Contrast", "BrandonText-Medium", 16,
             label},
            {"m_labelRedshift", c->m_labelRedshift(), tab0, {10, 184, 100, 41}, "Red shift", "BrandonText-Medium", 16,
             label},
            {"m_labelBlueshift", c->m_labelBlueshift(), tab0, {10, 149, 100, 41}, "Blue shift", "BrandonText-Medium",
             16, label},
            {"m_lableAudio", c->m_lableAudio(), tab1, {10, 500, 125, 41}, "Audio", "BrandonText-Medium", 16, label},
            {"m_lableAudioAlgo", c->m_lableAudioAlgo(), tab1, {10, 465, 125, 41}, "Audio Algo", "BrandonText-Medium",
             16, label},
            {"m_lablePreview", c->m_lablePreview(), c, {425, 33, 125, 41}, "Video Preview", "BrandonText-Medium", 16,
             QColor(16, 16, 16)},
            {"m_lableStatus", c->m_lableStatus(), c, {174, 10, 178, 23}, "No Camera detected", "BrandonText-Regular",
             12, QColor(255, 255, 255)},
            {"m_lableVersion2", c->m_lableVersion2(), c, {841, 8, 286, 23}, "", "BrandonText-Regular", 12,
             QColor(255, 255, 255)},
            {"m_lableRecord", c->m_lableRecord(), c, {1065, 40, 50, 30}, "00:00", "BrandonText-Medium", 16,
             QColor(255, 16, 16)},
        };
        for (const auto& r : rows) {
            const QByteArray what(r.member);
            // The pointer is tested first, so a control that was never made fails by name instead
            // of crashing the run.
            QVERIFY2(r.control && r.control->parentWidget() == r.container, what);
            QVERIFY2(r.control->geometry() == toTopLeft(r.frame, r.container->height()), what);
            QVERIFY2(r.control->text() == QLatin1String(r.text), what + " text " + r.control->text().toUtf8());
            // QFont::family() gives the name that was asked for, not the face in use. fontsResolve
            // checks which installed face stands in for it.
            QVERIFY2(r.control->font().family() == QLatin1String(r.font), what);
            // pixelSize() is -1 for a font sized in points, so this also shows that the size was
            // set in pixels.
            QVERIFY2(r.control->font().pixelSize() == r.size, what);
            QVERIFY2(textColour(r.control) == r.colour, what);
        }
        // Checked apart from the table because the title uses another font and plain black.
        QCOMPARE(c->m_lableTitle()->text(), QStringLiteral("QUARVEL_Webcam_Console_V1.0.0.0"));
        QCOMPARE(c->m_lableTitle()->font().family(), QStringLiteral("Arial"));
        QCOMPARE(textColour(c->m_lableTitle()), QColor(0, 0, 0));
        // Looks at each label's own hidden flag, not at whether it can be seen, so the result does
        // not depend on which tab is in front.
        for (QLabel* hidden : {c->m_lableStatus(), c->m_lableVersion2(), c->m_lableRecord(),
                               c->m_label_slider_Bright(), c->m_label_slider_Contrast(), c->m_label_slider_Redshift(),
                               c->m_label_slider_Blueshift(), c->m_label_slider_Micout(), c->m_label_slider_Micin()})
            QVERIFY2(hidden->isHidden(), hidden->objectName().toUtf8());
        for (QLabel* value : {c->m_label_slider_Bright(), c->m_label_slider_Micin()}) {
            QCOMPARE(value->text(), QStringLiteral("0"));
            QCOMPARE(value->font().pixelSize(), 12);
        }
        // The combo box stays hidden with its single entry; the device choice that is shown is the
        // pop-up checked in cameraPopUp.
        QVERIFY(c->m_cbxDevice()->isHidden());
        QCOMPARE(c->m_cbxDevice()->count(), 1);
        QCOMPARE(c->m_cbxDevice()->currentText(), QStringLiteral("No camera selected"));
        QVERIFY(!c->m_bk()->pixmap().isNull());
        QCOMPARE(c->m_bk()->pixmap().toImage(), picture("2-0.png"));
        QVERIFY(!c->m_btnLogo()->icon().isNull());
        QVERIFY(!c->m_btnLogoLarge()->icon().isNull());
        QCOMPARE(c->m_btnLogoLarge()->geometry(), toTopLeft({17, 8, 115, 20}, c->height()));
    }

    void slidersOfTheLayoutTable() {
        QWidget* tab0 = c->m_tabs()->widget(0);
        // A maximum of -1 marks the two volume sliders, which start hidden and whose range is not
        // checked. The cell column tells whether a custom-drawn cell is attached to the slider.
        const struct {
            QSlider* slider;
            QWidget* container;
            NSRect frame;
            int maximum;
            bool cell;
        } rows[] = {
            {c->m_sliderBright2(), tab0, {110, 266, 210, 30}, 14, true},
            {c->m_sliderContrast2(), tab0, {110, 231, 210, 30}, 14, true},
            {c->m_sliderRedshift(), tab0, {110, 196, 210, 30}, 10, true},
            {c->m_sliderBlueshift(), tab0, {110, 161, 210, 30}, 10, true},
            {c->m_sliderMicout(), c, {770, 80, 30, 100}, -1, false},
            {c->m_sliderMicin(), c, {852, 80, 30, 100}, -1, false},
        };
        for (const auto& r : rows) {
            QVERIFY(r.slider && r.slider->parentWidget() == r.container);
            QCOMPARE(r.slider->geometry(), toTopLeft(r.frame, r.container->height()));
            QCOMPARE(HWToolSliderCell::cellOf(r.slider) != nullptr, r.cell);
            if (r.maximum < 0) {
                QVERIFY(r.slider->isHidden());
                continue;
            }
            QCOMPARE(r.slider->minimum(), 0);
            // Brightness and contrast run from 0 to 14, which is 15 positions; red and blue shift
            // run from 0 to 10, which is 11.
            QCOMPARE(r.slider->maximum(), r.maximum);
            QCOMPARE(r.slider->singleStep(), 1);
        }
    }

    // The pop-up: "0" and "No camera selected", the second one shown.
    void cameraPopUp() {
        MyPopopButton* pop = c->m_btnPop();
        QCOMPARE(pop->geometry(), toTopLeft({165, 7, 200, 20}, c->height()));
        QCOMPARE(pop->count(), 2);
        QCOMPARE(pop->itemText(0), QStringLiteral("0"));
        QCOMPARE(pop->itemText(1), QStringLiteral("No camera selected"));
        // Index 1 is the "No camera selected" entry, so the entry "0" ahead of it is in the list
        // but not chosen.
        QCOMPARE(pop->currentIndex(), 1);
        QCOMPARE(pop->shownTitle(), QStringLiteral("No camera selected"));
        QCOMPARE(pop->font().family(), QStringLiteral("BrandonText-Regular"));
    }

    // The information tab: text view in its scroll view, plain and empty.
    void informationTab() {
        QWidget* tab3 = c->m_tabs()->widget(3);
        QScrollArea* scroll = c->m_scrollView();
        QTextEdit* info = c->m_lableShowInfo();
        // Both pointers are tested before the lines below use them.
        QVERIFY(scroll && info);
        QCOMPARE(scroll->parentWidget(), tab3);
        QCOMPARE(scroll->geometry(), toTopLeft({5, 200, 395, 330}, tab3->height()));
        QCOMPARE(scroll->widget(), info);
        QCOMPARE(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(info->isReadOnly());
        // With rich text refused, pasted or dropped formatting cannot get into the view, which is
        // meant for plain text.
        QVERIFY(!info->acceptRichText());
        QVERIFY(info->toPlainText().isEmpty());
        QCOMPARE(info->font().family(), QStringLiteral("BrandonText-Medium"));
        QCOMPARE(info->font().pixelSize(), 12);
    }

    // Every visible control lies inside its container, and every container
    // inside the window.
    void everythingFits() {
        const QRect window(QPoint(0, 0), c->size());
        QCOMPARE(c->size(), QSize(1140, 720));
        for (int i = 0; i < c->m_tabs()->count(); ++i) {
            QWidget* page = c->m_tabs()->widget(i);
            // The page is brought to the front and the events are run, so that its layout is up to
            // date before its children are measured.
            c->m_tabs()->setCurrentIndex(i);
            QCoreApplication::processEvents();
            // geometry() is relative to the direct parent, so only direct children can be compared
            // with the page's rectangle; deeper widgets would be measured from another origin.
            for (QWidget* w : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (w->isHidden()) continue;
                QVERIFY2(QRect(QPoint(0, 0), page->size()).contains(w->geometry()),
                         qPrintable(QStringLiteral("%1 in tab %2").arg(w->objectName()).arg(i)));
            }
        }
        // Puts back the tab that visitTabs left in front, since the slots that follow share this
        // window.
        c->m_tabs()->setCurrentIndex(0);
        for (QWidget* w : c->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!w->isHidden()) QVERIFY2(window.contains(w->geometry()), qPrintable(w->objectName()));
        }
    }

    // No camera: the greyed text buttons, the sliders disabled at 0, the
    // preview toggle and its caption hidden.
    void notConnectedLook() {
        QCOMPARE(c->uiEnabled(), 0);
        const QColor grey(117, 122, 123);
        const struct {
            LLCustomBtn* button;
            const char* title;
        } texts[] = {
            {c->m_btnAdvanced(), "Advanced settings"},
            {c->m_btnRestore(), "Restore to factory settings"},
            {c->m_btnUpgrade(), "Upgrade"},
            {c->m_btnGetUpgradeInfo(), "Get information"},
        };
        for (const auto& t : texts) {
            QCOMPARE(t.button->defaultTitle(), QLatin1String(t.title));
            QCOMPARE(t.button->selectedTitle(), QLatin1String(t.title));
            QCOMPARE(t.button->defaultTitleColor(), grey);
            QCOMPARE(t.button->selectedTitleColor(), grey);
            // The font is reached through a pointer, and the name compared is again the requested
            // one, not the face that replaces it.
            QCOMPARE(t.button->defaultFont()->family(), QStringLiteral("BrandonText-Regular"));
            QCOMPARE(t.button->defaultFont()->pixelSize(), 16);
        }
        for (QSlider* s : {c->m_sliderBright2(), c->m_sliderContrast2(), c->m_sliderRedshift(), c->m_sliderBlueshift()}) {
            QCOMPARE(s->value(), 0);
            QVERIFY(!s->isEnabled());
        }
        QVERIFY(c->m_btnPreview()->isHidden());
        QVERIFY(c->m_lablePreview()->isHidden());

        // The connected look lights the text buttons and the sliders; going
        // back zeroes the sliders and empties the version and the report.
        c->m_sliderBright2()->setEnabled(true);
        c->UIForConnected(1);
        QCOMPARE(c->uiEnabled(), 1);
        QCOMPARE(c->m_btnAdvanced()->defaultTitleColor(), QColor(255, 127, 39));
        QCOMPARE(c->m_btnAdvanced()->selectedTitleColor(), QColor(9, 33, 57));
        // The slider was enabled by hand before the call, so this shows that the connected look
        // leaves an enabled slider enabled.
        QVERIFY(c->m_sliderBright2()->isEnabled());
        QVERIFY(!c->m_btnPreview()->isHidden());
        QCOMPARE(c->m_lableStatus()->text(), QStringLiteral("Camera connected"));
        // The value 9, the version and the report are set so that going back has something to
        // clear; from 0 and empty texts the checks below would prove nothing.
        c->m_sliderBright2()->setValue(9);
        c->m_lableVersion2()->setText(QStringLiteral("V9.1.7"));
        c->m_lableShowInfo()->setPlainText(QStringLiteral("report"));
        c->UIForConnected(0);
        QCOMPARE(c->m_sliderBright2()->value(), 0);
        QVERIFY(c->m_lableVersion2()->text().isEmpty());
        QVERIFY(c->m_lableShowInfo()->toPlainText().isEmpty());
        QCOMPARE(c->m_lableStatus()->text(), QStringLiteral("No Camera detected"));
        QVERIFY(c->m_btnPreview()->isHidden());
    }

    // Each hide timer hides its own control; every scheduling adds a timer.
    void hideTimers() {
        // Each row pairs a timer slot with the one control it may hide.
        const struct {
            MyViewController::TimerSlot slot;
            QWidget* control;
        } rows[] = {
            {&MyViewController::doTimer3, c->m_label_slider_Bright()},
            {&MyViewController::doTimer4, c->m_label_slider_Contrast()},
            {&MyViewController::doTimer5, c->m_label_slider_Redshift()},
            {&MyViewController::doTimer6, c->m_label_slider_Blueshift()},
            {&MyViewController::doTimer7, c->m_sliderMicout()},
            {&MyViewController::doTimer8, c->m_sliderMicin()},
            {&MyViewController::doTimer9, c->m_label_slider_Micin()},
            {&MyViewController::doTimer10, c->m_label_slider_Micout()},
        };
        for (const auto& r : rows) {
            // The controls are all shown again for each row, because the row before has hidden one
            // of them.
            for (const auto& other : rows) other.control->show();
            (c->*r.slot)();
            QVERIFY(r.control->isHidden());
            // The other seven controls must still be shown, so a slot that hides a neighbour as
            // well is caught.
            for (const auto& other : rows) {
                if (other.control != r.control) QVERIFY(!other.control->isHidden());
            }
        }
        // One-shot on the event loop: not before it turns, once after.
        QLabel* label = c->m_label_slider_Bright();
        label->show();
        // The delays are in seconds: 0.05 is 50 ms and 0.3 is 300 ms. Both calls name the same
        // slot, to show that a second scheduling does not replace the first.
        c->scheduleTimer(0.05, &MyViewController::doTimer3);
        c->scheduleTimer(0.3, &MyViewController::doTimer3);
        // No event has been processed since the scheduling, so neither timer can have run.
        QVERIFY(!label->isHidden());
        // The first timer ends this wait after about 50 ms, which leaves roughly a quarter of a
        // second to show the label again before the second one fires.
        QTRY_VERIFY_WITH_TIMEOUT(label->isHidden(), 2000);
        label->show();  // shown again by a later change: the second timer hides it too
        QTRY_VERIFY_WITH_TIMEOUT(label->isHidden(), 2000);
        // Back to hidden, the state in which labelsOfTheLayoutTable and slidersOfTheLayoutTable
        // found these controls.
        for (const auto& r : rows) r.control->hide();
    }

    // The five names resolve to the installed faces.
    void fontsResolve() {
        for (const QString& name : consoleFontNames()) {
            const QStringList wanted = substitutesFor(name);
            QVERIFY2(!wanted.isEmpty(), qPrintable(name));
            // QFontInfo reports the face that Qt really matched, while the QFont itself would only
            // repeat the requested name.
            const QString got = QFontInfo(consoleFont(name, 12)).family();
            // Passes only where the first substitute is installed; the message shows the requested
            // name and the face that came instead.
            QVERIFY2(got == wanted.first(), qPrintable(name + " -> " + got));
        }
        // The weight has to follow from the ending of the name, so that a substitute family is
        // drawn as heavy as the name asks.
        QCOMPARE(consoleFont(QStringLiteral("BrandonGrotesque-Bold"), 20).weight(), QFont::Bold);
        QCOMPARE(consoleFont(QStringLiteral("BrandonText-Medium"), 16).weight(), QFont::Medium);
        // Step 8 listed the families, one line each.
        QVERIFY(std::find(log.begin(), log.end(), "Lato") != log.end());
    }

    void fontFiles() {
        const QString lato = QStringLiteral("/usr/share/fonts/truetype/lato/Lato-Regular.ttf");
        // Checked first, so that a machine without this font file fails here and not in the
        // registration below.
        QVERIFY(QFile::exists(lato));
        // Drops the start-up lines for good. Slots that look for them have to run earlier, as
        // systemVersionFromUname and fontsResolve do.
        log.clear();
        c->loadExternFonts(lato);
        // Comparing the whole log shows that a success writes this one line and nothing else.
        QCOMPARE(log, std::vector<std::string>{"register font success"});
        log.clear();
        c->loadExternFonts(QStringLiteral("/nonexistent/font.ttf"));
        // The size is checked before log[0] is read; on an empty log the slot returns here.
        QCOMPARE(log.size(), size_t(1));
        // rfind with position 0 tests whether the line starts with this text; what follows it is
        // left open.
        QVERIFY(log[0].rfind("register font failed ", 0) == 0);
        const QFont f = c->customFontWithPath(lato, 14);
        QCOMPARE(f.family(), QStringLiteral("Lato"));
        QCOMPARE(f.pixelSize(), 14);
    }

    // The two workers run under their names and end with their controller.
    void workersRunNamed() {
        // The shared console's workers are already running, so their names are taken before the
        // second console is made.
        std::set<std::string> names = quarvel::testing::threadNames();
        QVERIFY(names.count("Query-connect"));
        // "Thread-AutoUpgrade" cut to the 15 bytes Linux keeps of a name
        QVERIFY(names.count("Thread-AutoUpgr"));
        {
            // The block ends the second console's life before g_pConsole is looked at below.
            MyViewController second;
            second.loadViewIfNeeded();
            QVERIFY(second.ptzPad().Running());
            QVERIFY(second.upgradeQueue().Running());
        }
        // The second console took the buttons' reports while it loaded and
        // gave them up when it went away.
        QVERIFY(g_pConsole == nullptr);
        // Gives the reports back to the shared console, which the remaining slots still use.
        g_pConsole = c;
    }

    // A screenshot of the window for the eye.
    void screenshot() {
        const QString dir = qEnvironmentVariable("QUARVEL_SCREENSHOT_DIR");
        // QSKIP leaves the slot at once, so a run without the variable writes no files and does
        // not fail.
        if (dir.isEmpty()) QSKIP("QUARVEL_SCREENSHOT_DIR not set");
        QDir().mkpath(dir);
        for (int i : {0, 1, 2, 3}) {
            c->m_tabs()->setCurrentIndex(i);
            // Lets the new page be laid out and painted before the window is grabbed.
            QCoreApplication::processEvents();
            const QImage shot = app.window->grab().toImage();
            // An image's size is in device pixels, so this holds at a device pixel ratio of 1; at
            // a ratio of 2 it would be 2280 by 1440.
            QCOMPARE(shot.size(), QSize(1140, 720));
            QVERIFY(shot.save(QStringLiteral("%1/console-tab%2.png").arg(dir).arg(i)));
        }
        c->m_tabs()->setCurrentIndex(0);
        // and the connected look, for comparison
        c->UIForConnected(1);
        QVERIFY(app.window->grab().save(QStringLiteral("%1/console-connected.png").arg(dir)));
        // Returns to the not-connected look for the slots that follow.
        c->UIForConnected(0);
    }

    // The window follows a drag on its background (a press that no control
    // takes) once the pointer has moved the platform's drag distance with
    // the button held: a tap, or a touchpad's jitter under it, moves
    // nothing. A press on a control does not move it.
    void windowMovesByItsBackground() {
        CustomWindow* w = app.window.get();
        QVERIFY(w->canBecomeKeyWindow() && w->canBecomeMainWindow());
        QCOMPARE(w->contentView(), static_cast<QWidget*>(c));
        QCOMPARE(w->size(), QSize(1140, 720));

        const QPoint before = w->pos();
        drag(c->m_bk(), QPoint(700, 20), {QPoint(40, 25)});
        // The window moves by the pointer's full way, (40, 25); the distance needed to start the
        // drag is not taken off.
        QCOMPARE(w->pos(), before + QPoint(40, 25));
        const QPoint after = w->pos();
        drag(c->m_sliderBright2(), QPoint(100, 10), {QPoint(40, 25)});
        // Compared with the position after the first drag, since that one really moved the window.
        QCOMPARE(w->pos(), after);
        // One pixel short of the platform's distance: a distance of 10 gives 9.
        const int near = QGuiApplication::styleHints()->startDragDistance() - 1;
        // With near at 9 the pointer ends 9 pixels from the press, because the offsets do not add
        // up. This shows that the distance from the press counts, not the length of the path.
        drag(c->m_bk(), QPoint(700, 20), {QPoint(2, 1), QPoint(near, 0)});
        QCOMPARE(w->pos(), after);
        drag(c->m_bk(), QPoint(700, 20), {});
        QCOMPARE(w->pos(), after);
    }

    // Taskbars and Alt+Tab name the window; the drawn title bar keeps its
    // own text.
    void theWindowIsNamed() {
        QCOMPARE(app.window->windowTitle(), QStringLiteral("QUARVEL Webcam Console"));
        QCOMPARE(c->m_lableTitle()->text(), QStringLiteral("QUARVEL_Webcam_Console_V1.0.0.0"));
    }

    // Where the window manager takes the drag, it is asked once, when the
    // pointer has moved that far with the button held; never for a tap.
    void theWindowManagerGetsTheDragOnlyOnceThePointerMoves() {
        // Stands in for a platform that takes the drag: the override counts the requests and
        // returns true to say that the move was accepted.
        struct Window : CustomWindow {
            int asked = 0;
            bool beginSystemMove() override {
                ++asked;
                return true;
            }
        } w;
        // The label is a child of w, so it is shown and destroyed with it. It has to exist before
        // w.show(), since children added later stay hidden until shown themselves.
        auto* background = new QLabel(&w);
        background->resize(400, 300);
        w.resize(400, 300);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QPoint at = w.pos();
        drag(background, QPoint(50, 50), {});
        // Both points lie only a few pixels from the press, like the jitter of a finger on a
        // touchpad.
        drag(background, QPoint(50, 50), {QPoint(2, 1), QPoint(-2, 1)});
        QCOMPARE(w.asked, 0);
        // With a drag distance of 10, (3, 3) is still too near, (30, 30) starts the move, and (60,
        // 40) must not ask a second time.
        drag(background, QPoint(50, 50), {QPoint(3, 3), QPoint(30, 30), QPoint(60, 40)});
        QCOMPARE(w.asked, 1);
        QCOMPARE(w.pos(), at);  // the window manager moves it, not the window itself
    }

    // The advanced page's questions reach the console's one alert.
    void pageQuestionsUseTheConsolesAlert() {
        QString seen;
        // The replacement answers in place of a real dialog, which would wait for a user. It
        // writes to a local variable by reference, so it must not stay set after this slot.
        setAlertSeam([&](const char* title, const char* message, int32_t withCancel) {
            seen = QStringLiteral("%1|%2|%3").arg(QString::fromUtf8(title), QString::fromUtf8(message)).arg(withCancel);
            return 1;
        });
        // The result 1 is what the replacement returned, so the answer is carried back to the page
        // as well as the question forward.
        QCOMPARE(pageAlert(QStringLiteral("Notice"), QStringLiteral("Restore to default settings?"), 1), 1);
        QCOMPARE(seen, QStringLiteral("Notice|Restore to default settings?|1"));
        setAlertSeam(nullptr);
    }

    // Closing the window ends the program: the event loop returns.
    void closingTheWindowEnds() {
        // Closing the window can end the event loop only while this application setting is on.
        QVERIFY(QGuiApplication::quitOnLastWindowClosed());
        // The close is delayed so that it happens inside the loop started below. With the window
        // as context, the timer is dropped if the window goes away first.
        QTimer::singleShot(50, app.window.get(), &QWidget::close);
        // A safety net: if closing does not end the loop, it returns 7 after 5 seconds and the
        // comparison with 0 fails, instead of the run hanging.
        QTimer::singleShot(5000, [] { QCoreApplication::exit(7); });
        QCOMPARE(QCoreApplication::exec(), 0);
    }
};

// Supplies main() and the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(ConsoleWindowTest)
#include "console_window_test.moc"
