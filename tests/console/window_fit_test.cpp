// The console's window on the screen it gets (the run's offscreen screen: a
// desktop's, a netbook's, a 4K screen at 200 %): inside the available area
// whatever was kept from a larger screen, the layout at its own size, and
// what does not fit in sight reachable by scrolling, the focus included.
#include <QtTest>

#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QWheelEvent>

#include "app/custom_window.h"
#include "console/console_settings.h"
#include "console/full_window_preview.h"
#include "console_test.h"
#include "controls/ll_custom_btn.h"

using namespace quarvel;

class WindowFitTest : public ConsoleTest {
    Q_OBJECT

    QRect available() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
    bool screenHasRoom() const { return available().width() >= 1140 && available().height() >= 720; }
    CustomWindow* window() const { return app.window.get(); }

private slots:
    void init() {
        // Kept from a run on a larger screen, far beyond this one.
        settings::rememberWindowPosition(QPoint(2400, 1500));
        app = makeConsoleApp();
        c = app.console;
        window()->restorePosition();
        window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        QCoreApplication::processEvents();
    }
    void cleanup() { closeConsole(); }

    void theWindowLiesInsideTheAvailableArea() {
        QVERIFY2(available().contains(window()->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(window()->frameGeometry().x())
                                .arg(window()->frameGeometry().y())
                                .arg(window()->frameGeometry().width())
                                .arg(window()->frameGeometry().height())));
        QCOMPARE(c->size(), QSize(1140, 720));
        if (screenHasRoom()) {
            QCOMPARE(window()->size(), QSize(1140, 720));
            QCOMPARE(window()->visibleContent(), c->rect());
        } else {
            QVERIFY(window()->size().width() <= available().width());
            QVERIFY(window()->size().height() <= available().height());
            QVERIFY(window()->visibleContent() != c->rect());
            // Short only in height, with room beside: the window is wider by
            // the vertical scroll bar, and needs no horizontal one.
            QScrollArea* area = window()->scrollArea();
            const int bar = area->verticalScrollBar()->sizeHint().width();
            if (available().width() >= 1140 + bar) {
                QVERIFY(area->verticalScrollBar()->isVisible());
                QVERIFY(!area->horizontalScrollBar()->isVisible());
                QCOMPARE(window()->visibleContent().width(), 1140);
            }
        }
    }

    // A control out of sight comes into sight when it takes the focus, as
    // Tab gives it; the picture of the full-window preview fills what is
    // in sight.
    void whatDoesNotFitScrollsIntoSight() {
        for (QWidget* w : {static_cast<QWidget*>(c->m_btnPop()), static_cast<QWidget*>(c->m_btnMicIn()),
                           static_cast<QWidget*>(c->m_btnUp())}) {
            w->setFocusPolicy(Qt::StrongFocus);
            w->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(w->hasFocus());
            const QRect at(w->mapTo(c, QPoint(0, 0)), w->size());
            QVERIFY2(window()->visibleContent().contains(at), qPrintable(w->objectName()));
        }
        c->fullWindowPreview().enter();
        QCOMPARE(c->m_preview()->geometry(), window()->visibleContent());
        c->fullWindowPreview().leave();
    }

    // Where the window scrolls, the wheel over a slider the user has not
    // picked scrolls it (a touchpad's two fingers on the way down do not
    // retune the camera); where it does not, the slider takes the wheel.
    void theWheelOverAnUnpickedSliderScrollsASmallWindow() {
        QSlider* bright = c->m_sliderBright2();
        bright->setEnabled(true);
        bright->setValue(7);
        QScrollBar* bar = window()->scrollArea()->verticalScrollBar();
        bar->setValue(0);
        const QPoint at(bright->width() / 2, bright->height() / 2);
        QWheelEvent wheel(QPointF(at), QPointF(bright->mapToGlobal(at)), QPoint(0, -40), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(bright, &wheel);
        if (screenHasRoom()) {
            QVERIFY(bright->value() != 7);
        } else {
            QCOMPARE(bright->value(), 7);
            QVERIFY(bar->value() > 0);
        }
    }

    // The About tab's page scrolls under the wheel on every screen, the
    // window's own scrolling or not: its scroll bar is no control the
    // window takes the wheel from.
    void theWheelScrollsTheAboutPage() {
        c->m_tabs()->setCurrentIndex(2);
        QCoreApplication::processEvents();
        auto* about = c->findChild<QScrollArea*>(QStringLiteral("aboutScroll"));
        QVERIFY(about);
        QScrollBar* own = about->verticalScrollBar();
        QVERIFY(own->maximum() > 0);
        own->setValue(0);
        QWidget* page = about->viewport();
        const QPoint at(page->width() / 2, page->height() / 2);
        QWheelEvent wheel(QPointF(at), QPointF(page->mapToGlobal(at)), QPoint(0, -40), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(page, &wheel);
        QVERIFY(own->value() > 0);
        c->m_tabs()->setCurrentIndex(0);
    }

    void screenshot() {
        const QString dir = qEnvironmentVariable("QUARVEL_SCREENSHOT_DIR");
        if (dir.isEmpty()) QSKIP("QUARVEL_SCREENSHOT_DIR not set");
        QDir().mkpath(dir);
        const QSize screen = QGuiApplication::primaryScreen()->size();
        QVERIFY(window()->grab().save(
            QStringLiteral("%1/console-on-%2x%3.png").arg(dir).arg(screen.width()).arg(screen.height())));
    }
};

QTEST_MAIN(WindowFitTest)
#include "window_fit_test.moc"
