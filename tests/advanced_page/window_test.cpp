// The advanced page as a window on a screen of a laptop's size and smaller
// (the test runs once per screen: 1366x768, 1024x600, 800x600): it opens
// within the screen's available area, every control is whole and apart from
// the others, it needs no scrolling where it fits and scrolls where it does
// not, and its size is kept between runs.
#include <QtTest>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QWheelEvent>
#include <memory>

#include "advanced_page/page_window.h"
#include "advanced_page/page_channels.h"
#include "advanced_page/view_controller.h"
#include "camera_sim/virtual_camera.h"
#include "control_channel/uvc_camera_control.h"
#include "page_test_camera.h"
#include "page_test_support.h"
#include "usb/platform.h"

using namespace quarvel;

namespace {

// The controls a user reads or works: every label, slider, list and button.
QList<QWidget*> controlsOf(QWidget* page) {
    QList<QWidget*> out;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QLabel*>(w) || qobject_cast<QSlider*>(w) ||
                             qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractButton*>(w);
        // The parts Qt builds into a control (a list's line edit, a scroll
        // bar's buttons) belong to it.
        if (!control || w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_"))) continue;
        if (w->isVisibleTo(page)) out << w;
    }
    return out;
}

QRect rectIn(QWidget* w, QWidget* page) { return QRect(w->mapTo(page, QPoint(0, 0)), w->size()); }

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

    std::shared_ptr<sim::VirtualCamera> cam;
    test::FakeDevices devices;
    QWidget console;  // the window the page belongs to, as the console's
    QRect available;

    // The page as the console opens it: a window of its own over the
    // console's, loaded, then shown.
    std::unique_ptr<ViewController> openPage() {
        auto page = std::make_unique<ViewController>(&console);
        page->setWindowFlag(Qt::Window);
        page->loadViewIfNeeded();
        page->show();
        if (!QTest::qWaitForWindowExposed(page.get())) return nullptr;
        return page;
    }
    QString screenTag() const { return QStringLiteral("%1x%2").arg(available.width()).arg(available.height()); }

private slots:
    void initTestCase() {
        available = QGuiApplication::primaryScreen()->availableGeometry();
        console.resize(400, 300);
        console.show();
        QVERIFY(QTest::qWaitForWindowExposed(&console));
    }
    void init() {
        cam = test::attachTestCamera();
        devices.list = {{QString::fromStdString(cam->facts().uniqueId()), QString::fromStdString(cam->facts().name),
                         true}};
        setCaptureDeviceSource(&devices);
        clearSavedPageSize();
    }
    void cleanup() {
        g_pUvc = nullptr;
        g_pAdvUvc = nullptr;
        g_pAdvDevList.reset();
        setCaptureDeviceSource(nullptr);
        usb::setBus(nullptr);
        cam.reset();
    }

    // Opened with nothing kept: within the available area, frame included;
    // where the window system has not told its frame yet, the window leaves
    // room above for the title bar it will add (a window manager puts it
    // above the window's own area).
    void opensWithinTheScreen() {
        auto page = openPage();
        QVERIFY(page);
        QVERIFY2(available.contains(page->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(page->frameGeometry().x())
                                .arg(page->frameGeometry().y())
                                .arg(page->frameGeometry().width())
                                .arg(page->frameGeometry().height())));
        if (page->frameGeometry() == page->geometry()) QVERIFY(page->geometry().top() >= available.top() + 20);
    }

    // Every control whole (no list squeezed to a sliver, no label cut) and
    // apart from the others; on a laptop's screen all of it in view, on a
    // smaller one the rest a scroll away.
    void everyControlWholeAndApart() {
        cam->setCurrentValue(3, 2, 12);
        g_pUvc = UVCCameraControl::initWithLocationID(cam->facts().locationId);
        auto page = openPage();
        QVERIFY(page);
        page->OnBtnOpenCamera(nullptr);
        auto* scroll = page->findChild<QScrollArea*>();
        QVERIFY(scroll);
        QWidget* content = scroll->widget();

        const QList<QWidget*> controls = controlsOf(content);
        QVERIFY(controls.size() > 80);
        // The first control smaller than it needs, none once the layout has
        // settled: the camera's read-back refills lists after the opening,
        // and the layout follows on the event loop.
        auto squeezed = [&]() -> QString {
            for (QWidget* w : controls) {
                const QSize least = qobject_cast<QLabel*>(w) && w != page->m_previewWnd() ? w->sizeHint()
                                                                                          : w->minimumSizeHint();
                if (w->width() < least.width() || w->height() < least.height())
                    return QStringLiteral("%1 is %2x%3, needs %4x%5")
                        .arg(w->objectName())
                        .arg(w->width())
                        .arg(w->height())
                        .arg(least.width())
                        .arg(least.height());
            }
            return {};
        };
        QTRY_VERIFY2_WITH_TIMEOUT(squeezed().isEmpty(), qPrintable(squeezed()), 10000);
        for (int i = 0; i < controls.size(); ++i) {
            for (int j = i + 1; j < controls.size(); ++j) {
                if (controls[i]->isAncestorOf(controls[j]) || controls[j]->isAncestorOf(controls[i])) continue;
                QVERIFY2(!rectIn(controls[i], content).intersects(rectIn(controls[j], content)),
                         qPrintable(controls[i]->objectName() + " over " + controls[j]->objectName()));
            }
        }

        const bool laptop = available.width() >= 1366 && available.height() >= 768;
        if (laptop) {
            QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
            QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
        } else {
            // What the window cannot hold is reachable by scrolling.
            QVERIFY(content->height() >= content->minimumSizeHint().height());
            QCOMPARE(scroll->verticalScrollBar()->maximum(), content->height() - scroll->viewport()->height());
        }
        const QString dir = qEnvironmentVariable("QUARVEL_SCREENSHOT_DIR", QDir::tempPath());
        QVERIFY(page->grab().save(dir + QStringLiteral("/advanced_page_%1.png").arg(screenTag())));
        // And all of it, the part a scroll away included.
        QVERIFY(content->grab().save(dir + QStringLiteral("/advanced_page_%1_all.png").arg(screenTag())));
    }

    // The wheel over a control the user has not picked scrolls the page and
    // leaves the camera alone; a picked control takes it.
    void theWheelScrollsThePageNotTheControlsUnderIt() {
        g_pUvc = UVCCameraControl::initWithLocationID(cam->facts().locationId);
        auto page = openPage();
        QVERIFY(page);
        page->OnBtnOpenCamera(nullptr);
        auto* scroll = page->findChild<QScrollArea*>();
        auto* hue = page->findChild<QSlider*>(QStringLiteral("m_sliderHue"));
        auto* list = page->findChild<QComboBox*>();
        QVERIFY(scroll && hue && list);
        QVERIFY(!hue->hasFocus());
        auto wheel = [](QWidget* w, int steps) {
            const QPointF at(w->width() / 2.0, w->height() / 2.0);
            QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120 * steps), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(w, &e);
        };
        const int value = hue->value(), index = list->currentIndex();
        const int top = scroll->verticalScrollBar()->value();
        wheel(hue, 3);
        wheel(list, 3);
        QCOMPARE(hue->value(), value);
        QCOMPARE(list->currentIndex(), index);
        if (scroll->verticalScrollBar()->maximum() > 0) QVERIFY(scroll->verticalScrollBar()->value() > top);
        hue->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(hue->hasFocus());
        wheel(hue, 3);
        QVERIFY(hue->value() != value);
    }

    // The size a user gives the page is kept and comes back; a kept size
    // larger than the screen comes back within its available area.
    void sizeKeptBetweenRuns() {
        const QSize chosen(std::min(760, available.width() - 40), std::min(520, available.height() - 60));
        {
            auto page = openPage();
            QVERIFY(page);
            page->resize(chosen);
            page->close();
        }
        QCOMPARE(savedPageSize(), chosen);
        {
            auto page = openPage();
            QVERIFY(page);
            QCOMPARE(page->size(), chosen);
            QVERIFY(available.contains(page->frameGeometry()));
        }
        savePageSize(QSize(4000, 3000));
        {
            auto page = openPage();
            QVERIFY(page);
            QVERIFY(available.contains(page->frameGeometry()));
            QVERIFY(page->width() > available.width() - 60 && page->height() > available.height() - 80);
        }
    }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
