// The custom button: press and release reports, the target's action, the hover
// look and the shared pointing-hand cursor, a modal dialog opened by a press,
// and the drawing of its two looks.
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <functional>

#include "controls/button_press_receiver.h"
#include "controls/ll_custom_btn.h"

using namespace quarvel;

namespace {

// Stands in for the console controller: records every report in one log that
// the target's action writes to as well, so that the order shows.
class Recorder : public ButtonPressReceiver {
public:
    // Both the button's reports and Target::fire() append here, so one QStringList comparison
    // checks the order as well as the contents.
    QStringList log;
    // Runs inside the button's press report, after the "down" line is logged, so anything it sets
    // off is logged behind that line.
    std::function<void(int32_t)> onDown;
    void BtnDown(int32_t id) override {
        log << QStringLiteral("down %1").arg(id);
        if (onDown)
            onDown(id);
    }
    void BtnUp(int32_t id) override { log << QStringLiteral("up %1").arg(id); }
};

class Target : public QObject {
    Q_OBJECT
public:
    // Must be set before the button can fire, since fire() writes through it unchecked. The tests
    // point it at recorder.log.
    QStringList* log = nullptr;
    std::function<void()> onFire;
public slots:
    // The tests name this slot to the button as the bare string "fire", without parentheses or a
    // signature.
    void fire() {
        *log << QStringLiteral("action");
        // The hook may delete the button that fired, so nothing here relies on the sender still
        // existing.
        if (onFire)
            onFire();
    }
};

// A pixel that still has this colour was not painted. Its green and blue of 200 also keep it out
// of darkPixels(), whose limits here are 90 and 40.
const QColor kSentinel(12, 200, 200);

// The button's own drawing (no parent background) over a sentinel colour;
// `region` limits the repaint, as a partial update does.
QImage render(LLCustomBtn& button, const QRegion& region = QRegion()) {
    QImage image(button.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so without the fill an unpainted spot could not be told
    // from a painted one.
    image.fill(kSentinel);
    // render() places the region's corner at the offset: keep it in place.
    const QPoint offset = region.isEmpty() ? QPoint() : region.boundingRect().topLeft();
    // Empty flags switch off QWidget::render()'s defaults, which would draw the window background
    // and the children too and cover the sentinel.
    button.render(&image, offset, region, QWidget::RenderFlags());
    return image;
}

// The box around the pixels that are darker than `limit` in every channel.
QRect darkPixels(const QImage& image, int limit = 90) {
    // Starts as a null rectangle, and uniting that with a pixel gives just the pixel. With no dark
    // pixel the result stays null, so isValid() tells whether anything was found.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() < limit && c.green() < limit && c.blue() < limit)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

// The event goes straight to the widget and is handled before the call returns. The real pointer
// stays put, so a test decides the exact order of entries and exits.
void sendEnter(QWidget& w, QPointF pos) {
    QEnterEvent enter(pos, w.mapToGlobal(pos), w.mapToGlobal(pos));
    QApplication::sendEvent(&w, &enter);
}

void sendLeave(QWidget& w) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&w, &leave);
}

// Qt returns null when no override cursor is set, which is reported here as the arrow. Only the
// top of Qt's cursor stack is seen, so cleanup() checks separately that the stack is empty.
Qt::CursorShape currentCursor() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::ArrowCursor;
}

}  // namespace

class CustomBtnTest : public QObject {
    Q_OBJECT

    Recorder recorder;
    // Owns the buttons from makeButton(). It lives for one test function or data row, because
    // QTest calls init() and cleanup() around each of them.
    QWidget* window = nullptr;

    LLCustomBtn* makeButton(int32_t id, QRect frame = QRect(20, 20, 80, 40)) {
        auto* button = new LLCustomBtn(window);
        button->setButtonId(id);
        button->setGeometry(frame);
        // The window is already visible, and a child added to a visible parent stays hidden until
        // it is shown itself.
        button->show();
        return button;
    }

private slots:
    void init() {
        // Drops the log and also onDown, whose lambda may hold references to locals of a test that
        // returned early on a failed check.
        recorder = Recorder();
        g_pConsole = &recorder;
        window = new QWidget;
        window->resize(400, 200);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void cleanup() {
        // Deleting the window destroys the remaining buttons first, so the checks below see what
        // is left after their destructors. The console pointer is still set while that happens.
        delete window;
        window = nullptr;
        g_pConsole = nullptr;
        QCOMPARE(g_nHoverCount, 0);
        // Compares the pointer and not the shape, so an override cursor that was pushed and never
        // popped is caught even if it is an arrow.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    void pressAndRelease_data() {
        QTest::addColumn<QPoint>("releaseAt");
        QTest::addColumn<QByteArray>("action");
        QTest::addColumn<QStringList>("expected");
        // The button is 80 x 40, so (40, 20) is its middle and the next row's (150, 20) lies 70 to
        // the right of its edge. Only a release inside fires the action, and it does so before the
        // "up" report.
        QTest::newRow("release inside") << QPoint(40, 20) << QByteArray("fire")
                                        << QStringList{"down 7", "action", "up 7"};
        QTest::newRow("release outside") << QPoint(150, 20) << QByteArray("fire") << QStringList{"down 7", "up 7"};
        // Target has no slot called "missing". The release must still be reported, with no
        // "action" line.
        QTest::newRow("target lacks the action")
            << QPoint(40, 20) << QByteArray("missing") << QStringList{"down 7", "up 7"};
    }

    void pressAndRelease() {
        QFETCH(QPoint, releaseAt);
        QFETCH(QByteArray, action);
        QFETCH(QStringList, expected);
        LLCustomBtn* button = makeButton(7);
        Target target;
        target.log = &recorder.log;
        button->setTarget(&target);
        button->setAction(action);

        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(button->GetMouseDown());
        // The action belongs to the release: after the press the log holds the "down" line alone.
        QCOMPARE(recorder.log, QStringList{"down 7"});
        QTest::mouseRelease(button, Qt::LeftButton, {}, releaseAt);
        QVERIFY(!button->GetMouseDown());
        QCOMPARE(recorder.log, expected);
    }

    // Space, Enter and Return press the button from the key's press to its
    // release, as the mouse does; X's repeats of a held key (release and
    // press pairs, flagged or not) keep the one press; another key, a
    // modifier or the focus going elsewhere end nothing early or leave no
    // press open.
    void keysPressTheButton() {
        LLCustomBtn* button = makeButton(5);
        button->setFocus(Qt::TabFocusReason);
        QVERIFY(button->hasFocus());
        for (Qt::Key k : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
            recorder.log.clear();
            QTest::keyPress(button, k);
            QVERIFY(button->isPressed());
            QTest::keyRelease(button, k);
            // The release just before this has reported no "up" yet, and this press must take it
            // back. The log therefore still reads only "down 5" after the Key_A press below.
            QTest::keyPress(button, k);  // an unflagged repeat pair
            QTest::keyPress(button, Qt::Key_A);
            QCOMPARE(recorder.log, QStringList{"down 5"});
            QTest::keyRelease(button, k);
            // The "up" of a key release comes later, once no new press has followed, so the check
            // has to run the event loop and retry instead of comparing at once.
            QTRY_COMPARE(recorder.log, (QStringList{"down 5", "up 5"}));
            QVERIFY(!button->isPressed());
        }
        recorder.log.clear();
        // With Control held, Space is not a press at all: neither "down" nor "up" may appear.
        QTest::keyClick(button, Qt::Key_Space, Qt::ControlModifier);
        QVERIFY(recorder.log.isEmpty());

        LLCustomBtn* other = makeButton(6, QRect(120, 20, 80, 40));
        QTest::keyPress(button, Qt::Key_Space);
        // Losing the focus ends the open press at once, which is why the next line can compare
        // without waiting.
        other->setFocus(Qt::TabFocusReason);
        QCOMPARE(recorder.log, (QStringList{"down 5", "up 5"}));
        // The key comes up over a button that never saw it go down, so no "up 6" may follow.
        QTest::keyRelease(other, Qt::Key_Space);
        QCOMPARE(recorder.log, (QStringList{"down 5", "up 5"}));
    }

    // The focus mark shows where the keyboard brought the focus (Tab), not
    // where a click did; a key used there shows it too. It follows the
    // picture's shape, or rings a titled button.
    void theFocusMarkShowsTheKeyboardsFocus() {
        // The same size as the 40 x 40 picture, so picture and button coordinates agree in the
        // pixel checks below.
        LLCustomBtn* pictured = makeButton(1, QRect(20, 20, 40, 40));
        QPixmap round(40, 40);
        round.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the pixmap is handed to the button; a pixmap
            // should not be used elsewhere while it is being painted on.
            QPainter p(&round);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(QColor(9, 33, 57));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRectF(0, 0, 40, 40));
        }
        pictured->setImage(round);
        LLCustomBtn* titled = makeButton(2, QRect(120, 20, 120, 30));
        titled->setDefaultTitle(QStringLiteral("Upgrade"));
        // Both are drawn before either has the focus, as the reference for "no mark".
        const QImage plainPicture = render(*pictured), plainTitle = render(*titled);

        pictured->setFocus(Qt::MouseFocusReason);
        QVERIFY(pictured->hasFocus() && !pictured->showsFocusMark());
        QCOMPARE(render(*pictured), plainPicture);
        // The focus came by mouse and does not move here; the key alone turns the mark on.
        QTest::keyClick(pictured, Qt::Key_Space);
        QVERIFY(pictured->showsFocusMark());

        titled->setFocus(Qt::TabFocusReason);
        QVERIFY(titled->showsFocusMark() && !pictured->showsFocusMark());
        QCOMPARE(render(*pictured), plainPicture);
        const QImage marked = render(*titled);
        QCOMPARE(marked.pixelColor(0, 15), QColor(255, 127, 39));  // on the frame's edge
        pictured->setFocus(Qt::TabFocusReason);
        const QImage outlined = render(*pictured);
        // The circle has radius 20 about (20, 20). The probe at (20, 1) lies just inside its top,
        // where the fill's red is only 9, so a red above 200 must come from the mark. The corner
        // probe (1, 1) is about 26 from the centre.
        QCOMPARE(outlined.pixelColor(20, 20), plainPicture.pixelColor(20, 20));  // the inside stays
        QVERIFY(outlined.pixelColor(20, 1).red() > 200);                         // the shape's edge
        QCOMPARE(outlined.pixelColor(1, 1), plainPicture.pixelColor(1, 1));      // outside the shape
    }

    // Screen readers read a button's name and whether it is pressed, and a
    // switch as a check box that is on or off.
    void assistiveToolsReadTheButton() {
        LLCustomBtn* plain = makeButton(21);
        plain->setAccessibleName(QStringLiteral("Take a still"));
        LLCustomBtn* titled = makeButton(23, QRect(120, 20, 80, 40));
        titled->setDefaultTitle(QStringLiteral("Get information"));
        LLCustomBtn* sw = makeButton(9, QRect(220, 20, 41, 22));
        sw->setCheckable(true);
        sw->setAccessibleName(QStringLiteral("Horizontal flip"));

        // Qt keeps ownership of the interface, so it is not deleted here. The same pointer is read
        // again after the press and the release, so its state has to follow the button live.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(plain);
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::Button);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Take a still"));
        QVERIFY(!a->state().pressed);
        QTest::mousePress(plain, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(a->state().pressed);
        QTest::mouseRelease(plain, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(!a->state().pressed);
        // No accessible name was set on this one, so its title serves as the name.
        QCOMPARE(QAccessible::queryAccessibleInterface(titled)->text(QAccessible::Name), QStringLiteral("Get information"));

        QAccessibleInterface* s = QAccessible::queryAccessibleInterface(sw);
        QCOMPARE(s->role(), QAccessible::CheckBox);
        QVERIFY(s->state().checkable && !s->state().checked);
        QCOMPARE(s->text(QAccessible::Value), QStringLiteral("off"));
        sw->setState(1);
        QVERIFY(s->state().checked);
        QCOMPARE(s->text(QAccessible::Value), QStringLiteral("on"));
        // Its action is a click.
        recorder.log.clear();
        // The log is cleared first because the mouse press on the plain button left its own two
        // lines. The action must produce both reports before doAction() returns.
        s->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(recorder.log, (QStringList{"down 9", "up 9"}));
    }

    void releaseWithoutPressReportsNothing() {
        LLCustomBtn* button = makeButton(3);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), button->mapToGlobal(QPointF(10, 10)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(button, &release);
        QVERIFY(recorder.log.isEmpty());
    }

    void noConsoleNoReports() {
        // Undoes what init() set. The press must still open and close on the button itself, only
        // without reports.
        g_pConsole = nullptr;
        LLCustomBtn* button = makeButton(3);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(!button->GetMouseDown());
        QVERIFY(recorder.log.isEmpty());
    }

    void actionThatDeletesTheButtonStillEndsThePress() {
        QPointer<LLCustomBtn> button = makeButton(9);
        Target target;
        target.log = &recorder.log;
        // Deletes the button while its own release handling is still running. The "up 9" that must
        // follow therefore cannot depend on reading anything from the button after the action.
        target.onFire = [&] { delete button.data(); };
        button->setTarget(&target);
        button->setAction("fire");
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(button.isNull());
        QCOMPARE(recorder.log, (QStringList{"down 9", "action", "up 9"}));
    }

    void hoverLookFollowsThePointer() {
        LLCustomBtn* button = makeButton(4);
        // With this set, hovering alone gives the pressed look, so GetMouseDown() is true below
        // although no mouse button is down.
        button->setSelStatus(1);
        sendEnter(*button, QPointF(10, 10));
        QVERIFY(button->GetMouseDown());
        sendLeave(*button);
        QVERIFY(!button->GetMouseDown());

        // After a click the normal look returns, the pointer still over it.
        sendEnter(*button, QPointF(10, 10));
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(!button->GetMouseDown());
        QCOMPARE(recorder.log, (QStringList{"down 4", "up 4"}));
        sendLeave(*button);
    }

    void hoverWithoutSelStatusKeepsTheNormalLook() {
        LLCustomBtn* button = makeButton(4);
        sendEnter(*button, QPointF(10, 10));
        QVERIFY(!button->GetMouseDown());
        // The hand cursor does not depend on setSelStatus(); only the look does.
        QCOMPARE(currentCursor(), Qt::PointingHandCursor);
        sendLeave(*button);
        QCOMPARE(currentCursor(), Qt::ArrowCursor);
    }

    void cursorStaysAHandBetweenNeighbours() {
        // The frames touch: this one covers x 20 to 59 and the neighbour starts at 60.
        LLCustomBtn* a = makeButton(0, QRect(20, 20, 40, 40));
        LLCustomBtn* b = makeButton(1, QRect(60, 20, 40, 40));
        sendEnter(*a, QPointF(30, 10));
        QCOMPARE(g_nHoverCount, 1);
        // The entry into the neighbour arrives before the exit from the first.
        sendEnter(*b, QPointF(1, 10));
        sendLeave(*a);
        // One button is still hovered. A flag cleared by any exit would lose the hand here, which
        // is why entries are counted.
        QCOMPARE(g_nHoverCount, 1);
        QCOMPARE(currentCursor(), Qt::PointingHandCursor);
        sendLeave(*b);
        QCOMPARE(g_nHoverCount, 0);
        QCOMPARE(currentCursor(), Qt::ArrowCursor);
    }

    void buttonDestroyedUnderThePointerLeavesTheCount() {
        LLCustomBtn* button = makeButton(0);
        sendEnter(*button, QPointF(10, 10));
        QCOMPARE(g_nHoverCount, 1);
        // No leave event is sent, so the destructor has to give back the button's share of the
        // count and the cursor.
        delete button;
        QCOMPARE(g_nHoverCount, 0);
        QCOMPARE(currentCursor(), Qt::ArrowCursor);
    }

    void exitDuringPressStillReportsTheRelease() {
        LLCustomBtn* button = makeButton(2);
        button->setSelStatus(1);
        sendEnter(*button, QPointF(10, 10));
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
        // The exit of the pointer reaches the button before the release.
        sendLeave(*button);
        // The exit takes away the pressed look but not the open press, so GetMouseDown() cannot be
        // used to tell whether an "up" is still owed.
        QVERIFY(!button->GetMouseDown());
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(200, 100));
        QCOMPARE(recorder.log, (QStringList{"down 2", "up 2"}));
    }

    void modalDialogOpenedByThePressEndsIt_data() {
        QTest::addColumn<bool>("blocking");
        QTest::newRow("exec inside the press handler") << true;
        QTest::newRow("window-modal dialog left open") << false;
    }

    void modalDialogOpenedByThePressEndsIt() {
        QFETCH(bool, blocking);
        LLCustomBtn* button = makeButton(24);
        button->setSelectedBackgroundColor(Qt::green);
        button->setDefaultBackgroundColor(Qt::red);
        // Being a local, the dialog is destroyed at the end of the test, before cleanup() deletes
        // its parent window, so it is not deleted twice.
        QDialog dialog(window);
        dialog.setModal(true);
        QStringList seenWhileOpen;
        // Starts as true, the failing value, so the test also fails if whileOpen() never runs.
        bool pressedLookWhileOpen = true;
        auto whileOpen = [&] {
            seenWhileOpen = recorder.log;
            pressedLookWhileOpen = button->GetMouseDown();
        };
        recorder.onDown = [&](int32_t) {
            if (blocking) {
                // Must be queued before exec(), which blocks. The timer fires in the dialog's own
                // event loop, still inside the press handler, and there the "up 24" must already
                // be in the log.
                QTimer::singleShot(0, &dialog, [&] {
                    whileOpen();
                    dialog.accept();
                });
                dialog.exec();
            } else {
                // Returns at once, so the press handler finishes with the dialog still open;
                // whileOpen() is then called after mousePress() instead.
                dialog.open();
            }
        };

        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
        if (!blocking) {
            QVERIFY(dialog.isVisible());
            whileOpen();
        }
        QCOMPARE(seenWhileOpen, (QStringList{"down 24", "up 24"}));
        QVERIFY(!pressedLookWhileOpen);
        QCOMPARE(render(*button).pixelColor(5, 5), QColor(Qt::red));

        // The mouse-up that follows, wherever Qt delivers it, adds nothing.
        dialog.close();
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), button->mapToGlobal(QPointF(10, 10)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(button, &release);
        QCOMPARE(recorder.log, (QStringList{"down 24", "up 24"}));

        // And the next press works as usual.
        recorder.onDown = nullptr;
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
        // Two lines from the first press and two from this click. Clearing onDown above keeps the
        // click from opening the dialog again.
        QCOMPARE(recorder.log.size(), 4);
    }

    void looksFollowThePress() {
        LLCustomBtn* button = makeButton(5);
        // Two pixels stretched over 80 x 40 give a red left and a blue right half. The probes at x
        // 5 and 75 stay far from the middle, where scaling may blend the colours.
        QImage normal(2, 1, QImage::Format_ARGB32);
        normal.setPixelColor(0, 0, Qt::red);
        normal.setPixelColor(1, 0, Qt::blue);
        // The second pixmap, for the pressed look, is null, so a press shows the plain green
        // background and no picture.
        button->setImage2(QPixmap::fromImage(normal), QPixmap());
        button->setSelectedBackgroundColor(Qt::green);

        QImage image = render(*button);
        QCOMPARE(image.pixelColor(5, 20), QColor(Qt::red));
        QCOMPARE(image.pixelColor(75, 20), QColor(Qt::blue));
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(render(*button).pixelColor(40, 20), QColor(Qt::green));
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(render(*button).pixelColor(75, 20), QColor(Qt::blue));
    }

    // A disabled button (the console's while its camera is being upgraded)
    // shows its look faded over what lies beneath.
    void disabledButtonLooksFaded() {
        LLCustomBtn* button = makeButton(5);
        button->setDefaultBackgroundColor(Qt::red);
        QCOMPARE(render(*button).pixelColor(40, 20), QColor(Qt::red));
        button->setEnabled(false);
        const QColor faded = render(*button).pixelColor(40, 20);
        // Pure red has no green or blue, so any must come from the sentinel beneath. Each has to
        // exceed 66, a third of 200; an even blend, for example, would give about (133, 100, 100).
        QVERIFY2(faded.red() < 255 && faded.green() > kSentinel.green() / 3 && faded.blue() > kSentinel.blue() / 3,
                 qPrintable(faded.name()));
    }

    void partialRepaintKeepsTheImageScaledToTheButton() {
        // Half red, half blue, scaled to the whole button: a repaint of the
        // right half alone must still show blue there, not a squeezed copy.
        LLCustomBtn* button = makeButton(5);
        // Columns 0 to 9 are red and 10 to 19 blue. At x 45 of 80 the right scaling reads column
        // 11, which is blue; squeezed into the 40-wide region it would read column 2, which is
        // red.
        QImage picture(20, 1, QImage::Format_ARGB32);
        picture.fill(Qt::blue);
        for (int x = 0; x < 10; ++x)
            picture.setPixelColor(x, 0, Qt::red);
        button->setImage(QPixmap::fromImage(picture));
        const QImage image = render(*button, QRegion(40, 0, 40, 40));
        // Outside the requested region nothing may be painted.
        QCOMPARE(image.pixelColor(20, 20), kSentinel);
        QCOMPARE(image.pixelColor(45, 20), QColor(Qt::blue));
        QCOMPARE(image.pixelColor(78, 20), QColor(Qt::blue));
    }

    void emptyLookDrawsNothing() {
        LLCustomBtn* button = makeButton(5);
        const QImage image = render(*button);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                QCOMPARE(image.pixelColor(x, y), kSentinel);
    }

    void titleDefaultsToSystemFont17InBlack() {
        LLCustomBtn* button = makeButton(5, QRect(0, 0, 160, 60));
        button->setDefaultBackgroundColor(Qt::white);
        button->setDefaultTitle(QStringLiteral("Restore"));
        const QImage byDefault = render(*button);
        QVERIFY(darkPixels(byDefault, 40).isValid());

        QFont font = QGuiApplication::font();
        font.setPixelSize(17);
        button->setDefaultFont(font);
        button->setDefaultTitleColor(Qt::black);
        // Setting the supposed defaults by hand must give the same picture, pixel for pixel.
        QCOMPARE(render(*button), byDefault);

        font.setPixelSize(11);
        button->setDefaultFont(font);
        // Shows that the font setting has an effect at all; without this the equality above would
        // hold even if setDefaultFont() did nothing.
        QVERIFY(render(*button) != byDefault);
    }

    void longTitleWrapsAt300AndIsCentred() {
        LLCustomBtn* button = makeButton(5, QRect(0, 0, 500, 200));
        button->setDefaultBackgroundColor(Qt::white);
        const QString words = QStringLiteral("Upgrade the firmware of the camera from image and configuration files");
        button->setDefaultTitle(words);
        const QRect text = darkPixels(render(*button));
        QFont font = QGuiApplication::font();
        // The same size as the default title font, so these metrics describe the text that was
        // drawn.
        font.setPixelSize(17);
        const QFontMetrics metrics(font);
        // Checks the test's own premise: on one line the title would be wider than 300, so it has
        // to wrap.
        QVERIFY(metrics.horizontalAdvance(words) > 300);
        // The upper bound is the wrap width, well below the button's 500. The lower bound rejects
        // a wrap that is much too narrow.
        QVERIFY2(text.width() <= 300 && text.width() > 200, qPrintable(QString::number(text.width())));
        QVERIFY(text.height() > metrics.lineSpacing());
        // The middle of a 500 x 200 button is (250, 100). The tolerances allow for the box holding
        // only inked pixels, which need not sit evenly within the text lines.
        QVERIFY(qAbs(text.center().x() - 250) <= 3);
        QVERIFY(qAbs(text.center().y() - 100) <= metrics.lineSpacing() / 2);
    }
};

QTEST_MAIN(CustomBtnTest)
#include "custom_btn_test.moc"
