// The pieces under the console window: frame conversion and the command line.
#include <QApplication>
#include <QSlider>
#include <QTest>
#include <QWidget>

#include "app/console_options.h"
#include "console/frames.h"
#include "console/my_view_controller.h"
#include "usb/platform.h"

using namespace quarvel;

class ConsolePartsTest : public QObject {
    Q_OBJECT
private slots:
    void framesConvert_data() {
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<int>("height");
        QTest::addColumn<QRect>("geometry");
        // bottom-left (x, y, w, h) in a container of that height -> top-left
        QTest::newRow("at the bottom") << QRectF(165, 7, 200, 20) << 720 << QRect(165, 693, 200, 20);
        QTest::newRow("at the top") << QRectF(0, 510, 125, 44) << 554 << QRect(0, 0, 125, 44);
        QTest::newRow("origin") << QRectF(0, 0, 10, 10) << 10 << QRect(0, 0, 10, 10);
        QTest::newRow("above the container") << QRectF(5, 30, 10, 10) << 20 << QRect(5, -20, 10, 10);
    }
    void framesConvert() {
        QFETCH(QRectF, frame);
        QFETCH(int, height);
        QFETCH(QRect, geometry);
        const NSRect f{frame.x(), frame.y(), frame.width(), frame.height()};
        QCOMPARE(toTopLeft(f, height), geometry);
        const NSRect back = toBottomLeft(geometry, height);
        QCOMPARE(QRectF(back.x, back.y, back.width, back.height), frame);
    }

    // A frame is measured from the container's bottom, so a container that
    // grows (a tab page laid out late) takes its controls along.
    void frameFollowsItsContainer() {
        QWidget container;
        container.resize(300, 100);
        container.show();  // a hidden widget gets its resize events only when shown
        auto* child = new QWidget(&container);
        setFrame(child, {10, 20, 30, 40});
        QCOMPARE(child->geometry(), QRect(10, 40, 30, 40));
        container.resize(300, 500);
        QCOMPARE(child->geometry(), QRect(10, 440, 30, 40));
        const NSRect f = frameOf(child);
        QCOMPARE(QRectF(f.x, f.y, f.width, f.height), QRectF(10, 20, 30, 40));
        setFrame(nullptr, {1, 2, 3, 4});  // nothing to place
    }

    // A slider's action runs for the user's moves only: a value the program
    // sets (a camera read, the not-connected look) must not be written back.
    void sliderActionIsTheUsersMove() {
        QWidget context;
        QSlider slider(Qt::Horizontal);
        slider.setRange(0, 14);
        slider.resize(210, 30);
        slider.show();
        std::vector<int> seen;
        connectSliderAction(&slider, &context, [&] { seen.push_back(slider.value()); });
        slider.setValue(5);                              // the program
        slider.triggerAction(QAbstractSlider::SliderSingleStepAdd);  // a key or the wheel
        QTest::keyClick(&slider, Qt::Key_Right);
        QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(205, 15));  // a click on the track
        QCoreApplication::processEvents();
        slider.setValue(0);
        QCOMPARE(seen.size(), size_t(3));
        QCOMPARE(seen[0], 6);
        QCOMPARE(seen[1], 7);
        QVERIFY(seen[2] > 7);  // toward the click
    }

    void commandLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("demo");
        QTest::addColumn<bool>("trace");
        QTest::addColumn<bool>("help");
        QTest::addColumn<QString>("backend");
        QTest::newRow("none") << QStringList{} << true << false << false << false << "";
        QTest::newRow("demo trace") << QStringList{"--demo", "--trace"} << true << true << true << false << "";
        QTest::newRow("help") << QStringList{"--help"} << true << false << false << true << "";
        QTest::newRow("backend") << QStringList{"--backend", "libusb"} << true << false << false << false << "libusb";
        QTest::newRow("backend=") << QStringList{"--backend=sim"} << true << false << false << false << "sim";
        QTest::newRow("backend without name") << QStringList{"--backend"} << false << false << false << false << "";
        QTest::newRow("unknown") << QStringList{"--frobnicate"} << false << false << false << false << "";
    }
    void commandLine() {
        QFETCH(QStringList, args);
        QFETCH(bool, ok);
        std::vector<std::string> a;
        for (const QString& s : args) a.push_back(s.toStdString());
        ConsoleOptions o;
        std::string error;
        QCOMPARE(parseConsoleOptions(a, o, &error), ok);
        if (!ok) {
            QVERIFY(!error.empty());
            return;
        }
        QTEST(o.demo, "demo");
        QTEST(o.trace, "trace");
        QTEST(o.help, "help");
        QTEST(QString::fromStdString(o.backend), "backend");
    }

    // --demo puts the demo camera alone on the bus; it refuses a real backend.
    void demoIsTheSimBusAlone() {
        std::string error;
        ConsoleOptions demo;
        demo.demo = true;
        demo.trace = true;
        QVERIFY(applyConsoleOptions(demo, &error));
        QCOMPARE(QString::fromStdString(usb::currentBus()->name()), QStringLiteral("sim"));
        QVERIFY(usb::tracing());
        ConsoleOptions mixed = demo;
        mixed.backend = "v4l2";
        QVERIFY(!applyConsoleOptions(mixed, &error));
        QVERIFY(error.find("--demo") != std::string::npos);
        ConsoleOptions unknown;
        unknown.backend = "floppy";
        QVERIFY(!applyConsoleOptions(unknown, &error));
        usb::setTracing(false);
    }
};

QTEST_MAIN(ConsolePartsTest)
#include "console_parts_test.moc"
