// The pieces under the console window: frame conversion and the command line.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <signal.h>
#include <QProcess>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "app/console_options.h"
#include "camera_sim/demo_faults.h"
#include "console/diagnostic_log.h"
#include "console/frames.h"
#include "console/my_view_controller.h"
#include "console/status_line.h"
#include "diagnostics/log.h"
#include "usb/platform.h"

using namespace quarvel;

class ConsolePartsTest : public QObject {
    Q_OBJECT
    QTemporaryDir stateDir;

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
        using A = ConsoleCommandLine::Action;
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("demo");
        QTest::addColumn<bool>("trace");
        QTest::addColumn<bool>("verbose");
        QTest::addColumn<QString>("backend");
        const int run = int(A::Run), help = int(A::Help), version = int(A::Version), error = int(A::UsageError);
        QTest::newRow("none") << QStringList{} << run << false << false << false << "";
        QTest::newRow("demo trace") << QStringList{"--demo", "--trace"} << run << true << true << false << "";
        QTest::newRow("-v") << QStringList{"-v"} << run << false << false << true << "";
        QTest::newRow("--verbose") << QStringList{"--verbose", "--demo"} << run << true << false << true << "";
        QTest::newRow("help") << QStringList{"--help"} << help << false << false << false << "";
        QTest::newRow("-h") << QStringList{"-h", "--demo"} << help << false << false << false << "";
        QTest::newRow("version") << QStringList{"--version"} << version << false << false << false << "";
        QTest::newRow("backend") << QStringList{"--backend", "libusb"} << run << false << false << false << "libusb";
        QTest::newRow("backend=") << QStringList{"--backend=sim"} << run << false << false << false << "sim";
        // Qt's own options are the application object's.
        QTest::newRow("Qt's options") << QStringList{"-platform", "offscreen", "--style=fusion", "-reverse", "--demo"}
                                      << run << true << false << false << "";
        QTest::newRow("backend without name") << QStringList{"--backend"} << error << false << false << false << "";
        QTest::newRow("unknown") << QStringList{"--frobnicate"} << error << false << false << false << "";
        QTest::newRow("stray argument") << QStringList{"--demo", "camera"} << error << false << false << false << "";
    }
    void commandLine() {
        QFETCH(QStringList, args);
        QFETCH(int, action);
        const ConsoleCommandLine line = parseConsoleCommandLine(QStringList{"quarvel-console"} + args);
        QCOMPARE(int(line.action), action);
        switch (line.action) {
            case ConsoleCommandLine::Action::UsageError:
                QVERIFY(line.text.contains(QLatin1String("--help")));
                return;
            case ConsoleCommandLine::Action::Help:
                QVERIFY(line.text.startsWith(QLatin1String("usage: quarvel-console")));
                return;
            case ConsoleCommandLine::Action::Version:
                QCOMPARE(line.text, QStringLiteral("quarvel-console 1.0.0.0\n"));
                return;
            case ConsoleCommandLine::Action::Run:
                break;
        }
        QTEST(line.options.demo, "demo");
        QTEST(line.options.trace, "trace");
        QTEST(line.options.verbose, "verbose");
        QTEST(QString::fromStdString(line.options.backend), "backend");
    }

    // A notice longer than the bottom bar's room is shown whole: wrapped at
    // its words, growing upwards from the bar; a short one keeps to its line.
    void aLongNoticeIsShownWhole() {
        QWidget window;
        window.resize(1140, 720);
        auto* line = new StatusLine(&window);
        setFrame(line, {380, 8, 330, 23});
        window.show();
        line->showMessage(QStringLiteral("Preset 3 stored"));
        QCOMPARE(line->text(), QStringLiteral("Preset 3 stored"));
        QCOMPARE(line->geometry().bottom(), 720 - 8 - 1);
        QCOMPARE(line->height(), 23);

        const QString longer = QStringLiteral(
            "Preset 8 not reached: The preset's pan 99999999 is outside the camera's range -612000..612000: nothing "
            "was moved.");
        line->showMessage(longer);
        QCOMPARE(line->text(), longer);
        QVERIFY(line->wordWrap());
        QVERIFY(line->width() <= 330);
        QCOMPARE(line->geometry().bottom(), 720 - 8 - 1);
        const QRect needed = line->fontMetrics().boundingRect(line->contentsRect(), Qt::TextWordWrap, longer);
        QVERIFY2(line->height() >= needed.height(), qPrintable(QString::number(needed.height())));
    }

    // A run that names its cameras starts alone (a running console is not
    // brought forward instead); the sim backend lists the virtual camera.
    void whichRunsStartAloneAndWhichShowTheVirtualCamera_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("backendVariable");
        QTest::addColumn<bool>("alone");
        QTest::addColumn<bool>("virtualCamera");
        QTest::newRow("plain") << QStringList{} << "" << false << false;
        QTest::newRow("--trace") << QStringList{"--trace", "-v"} << "" << false << false;
        QTest::newRow("--demo") << QStringList{"--demo"} << "" << true << true;
        QTest::newRow("--backend v4l2") << QStringList{"--backend", "v4l2"} << "" << true << false;
        QTest::newRow("--backend sim") << QStringList{"--backend=sim"} << "" << true << true;
        QTest::newRow("QUARVEL_BACKEND=sim") << QStringList{} << "sim" << true << true;
        QTest::newRow("QUARVEL_BACKEND=libusb") << QStringList{} << "libusb" << true << false;
    }
    void whichRunsStartAloneAndWhichShowTheVirtualCamera() {
        QFETCH(QStringList, args);
        QFETCH(QString, backendVariable);
        const QByteArray kept = qgetenv("QUARVEL_BACKEND");
        qputenv("QUARVEL_BACKEND", backendVariable.toUtf8());
        const ConsoleOptions o = parseConsoleCommandLine(QStringList{"quarvel-console"} + args).options;
        QTEST(startsAlone(o), "alone");
        QTEST(usesVirtualCamera(o), "virtualCamera");
        qputenv("QUARVEL_BACKEND", kept);
    }

    // The program itself: help, version and usage errors with no display at
    // all; a demo fault it does not know ends it with 2 before any window.
    // Without a display to open the window on it says so in one sentence
    // and ends with 1 (Qt alone would abort).
    void programWithoutADisplay_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("faults");
        QTest::addColumn<QString>("display");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stdoutStart");
        QTest::addColumn<QString>("stderrHas");
        QTest::newRow("help") << QStringList{"--help"} << "" << "" << 0 << "usage: quarvel-console" << "";
        QTest::newRow("version") << QStringList{"--version"} << "" << "" << 0 << "quarvel-console 1.0.0.0\n" << "";
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << "" << "" << 2 << "" << "frobnicate";
        QTest::newRow("unknown fault") << QStringList{"--demo"} << "bad-crc,wobble" << "" << 2 << ""
                                       << "QUARVEL_DEMO_FAULTS: The demo fault \"wobble\"";
        QTest::newRow("no display") << QStringList{} << "" << "" << 1 << ""
                                    << "quarvel-console: there is no display to open the window on (neither DISPLAY nor "
                                       "WAYLAND_DISPLAY is set); quarvel-cli works without a display.\n";
        QTest::newRow("a display that does not answer")
            << QStringList{"--demo"} << "" << ":987" << 1 << ""
            << "quarvel-console: the window cannot open: no display answers at DISPLAY=\":987\"; quarvel-cli works "
               "without a display.\n";
    }
    void programWithoutADisplay() {
        QFETCH(QStringList, args);
        QFETCH(QString, faults);
        QFETCH(QString, display);
        QFETCH(int, exitCode);
        QFETCH(QString, stdoutStart);
        QFETCH(QString, stderrHas);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
        if (!display.isEmpty()) env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("XDG_STATE_HOME"), stateDir.path());
        env.insert(QStringLiteral("QUARVEL_DEMO_FAULTS"), faults);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QUARVEL_CONSOLE_PROGRAM), args);
        QVERIFY(p.waitForFinished(20000));
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == exitCode, qPrintable(err));
        QVERIFY2(stdoutStart.isEmpty() ? out.isEmpty() : out.startsWith(stdoutStart), qPrintable(out));
        QVERIFY2(stderrHas.isEmpty() ? err.isEmpty() : err.contains(stderrHas), qPrintable(err));
        if (exitCode == 1) QCOMPARE(err, stderrHas);  // that sentence alone
    }

    // The console on the demo camera: its platform log, its standard output
    // and the maintenance echo (the device report) go to the log file, and
    // to the terminal only with --verbose. SIGTERM ends it as closing the
    // window does: exit status 0, the window's place kept.
    // The sim backend lists the virtual camera as --demo does.
    void theProgramKeepsItsLogAndEndsOnATerminationSignal_data() {
        QTest::addColumn<bool>("verbose");
        QTest::addColumn<QString>("cameras");
        QTest::newRow("quiet") << false << "--demo";
        QTest::newRow("verbose") << true << "--demo";
        QTest::newRow("the sim backend") << false << "--backend=sim";
    }
    void theProgramKeepsItsLogAndEndsOnATerminationSignal() {
        QFETCH(bool, verbose);
        QFETCH(QString, cameras);
        QTemporaryDir home;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.remove(QStringLiteral("QUARVEL_DEMO_FAULTS"));
        p.setProcessEnvironment(env);
        QStringList args{cameras};
        if (verbose) args << QStringLiteral("-v");
        p.start(QStringLiteral(QUARVEL_CONSOLE_PROGRAM), args);
        QVERIFY(p.waitForStarted());

        const QString logPath = home.filePath(QStringLiteral("state/quarvel/quarvel-console.log"));
        auto logText = [&] {
            QFile f(logPath);
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        // the report is echoed once the demo camera is connected
        QTRY_VERIFY_WITH_TIMEOUT(logText().contains(QLatin1String(" SN:DEMO0001\n")), 20000);
        ::kill(pid_t(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);

        const QString log = logText(), out = QString::fromLocal8Bit(p.readAllStandardOutput()),
                      err = QString::fromLocal8Bit(p.readAllStandardError());
        for (const char* line : {" system version: ", " SN:DEMO0001\n", " Device name:QUARVEL Pelo8 (demo)\n"})
            QVERIFY2(log.contains(QLatin1String(line)), line);
        QCOMPARE(out.contains(QLatin1String("SN:DEMO0001")), verbose);
        QCOMPARE(err.contains(QLatin1String("system version: ")), verbose);
        QSettings kept(home.filePath(QStringLiteral("config/quarvel/quarvel-console.conf")), QSettings::IniFormat);
        QVERIFY(kept.contains(QStringLiteral("window/position")));
        QCOMPARE(kept.value(QStringLiteral("camera/uniqueId")).toString(), QStringLiteral("0x1420000012090001"));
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

        // The demo camera's faults come from QUARVEL_DEMO_FAULTS, under --demo
        // only: a real camera never gets them.
        qputenv("QUARVEL_DEMO_FAULTS", "wobble");
        ConsoleOptions real;
        real.backend = "sim";
        QVERIFY(applyConsoleOptions(real, &error));
        QVERIFY(!applyConsoleOptions(demo, &error));
        QVERIFY2(error.find("\"wobble\"") != std::string::npos, error.c_str());
        qputenv("QUARVEL_DEMO_FAULTS", "stop-after=3,bad-crc");
        QVERIFY(applyConsoleOptions(demo, &error));
        qunsetenv("QUARVEL_DEMO_FAULTS");
        QVERIFY(applyConsoleOptions(demo, &error));
        sim::applyDemoFaults("", nullptr);
        usb::setTracing(false);
    }

    // The diagnostic log's file: one line per line with the time before it,
    // for the user alone, rotated before it grows past its size.
    void diagnosticLogKeepsASmallRotatedFile() {
        QTemporaryDir home;
        const QString path = home.filePath(QStringLiteral("state/quarvel/quarvel-console.log"));
        {
            DiagnosticLog log(path, 400, 2);
            QVERIFY(log.isOpen());
            log.write("system version: 6.1.0");
            log.write("Device name:Desk\nSN:1234\n");
            log.write("send file:10.0%");
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        QCOMPARE(lines.size(), 5);  // four lines, each ending in a newline
        const QRegularExpression stamped(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} (.*)$"));
        const QStringList texts{"system version: 6.1.0", "Device name:Desk", "SN:1234", "send file:10.0%"};
        for (int i = 0; i < 4; ++i) {
            const QRegularExpressionMatch m = stamped.match(QString::fromUtf8(lines[i]));
            QVERIFY2(m.hasMatch(), lines[i].constData());
            QCOMPARE(m.captured(1), texts[i]);
        }
        QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QCOMPARE(QFileInfo(QFileInfo(path).absolutePath()).permissions() & (QFile::ExeOther | QFile::ReadOther),
                 QFile::Permissions());

        // Rotated: the file stays under its size, two older ones are kept.
        {
            DiagnosticLog log(path, 400, 2);
            for (int i = 0; i < 100; ++i) log.write("CameraControl Error: line " + std::to_string(i));
        }
        for (const QString& name : {path, path + ".1", path + ".2"}) {
            QVERIFY2(QFileInfo::exists(name), qPrintable(name));
            QVERIFY(QFileInfo(name).size() <= 400);
        }
        QVERIFY(!QFileInfo::exists(path + ".3"));
        QFile last(path);
        QVERIFY(last.open(QIODevice::ReadOnly));
        QVERIFY(last.readAll().trimmed().endsWith("line 99"));

        // A log that cannot be kept writes nowhere and says so.
        QFile blocker(home.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        DiagnosticLog nowhere(home.filePath(QStringLiteral("file/quarvel/x.log")));
        QVERIFY(!nowhere.isOpen());
        nowhere.write("lost");
    }

    // Installed, the log takes the platform log; where it is kept.
    void diagnosticLogTakesThePlatformLog() {
        QTemporaryDir home;
        const QString path = home.filePath(QStringLiteral("quarvel-console.log"));
        installDiagnosticLog(std::make_shared<DiagnosticLog>(path), false);
        QCOMPARE(diagnosticLogPath(), path);
        platformLog("ss_bright:%d", 7);
        installDiagnosticLog(nullptr, false);
        QVERIFY(diagnosticLogPath().isEmpty());
        setLogSink(nullptr);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY2(text.contains(" ss_bright:7\n"), text.constData());
        QCOMPARE(defaultDiagnosticLogPath().endsWith(QLatin1String("/quarvel/quarvel-console.log")), true);
        qputenv("XDG_STATE_HOME", "/var/tmp/state");
        QCOMPARE(defaultDiagnosticLogPath(), QStringLiteral("/var/tmp/state/quarvel/quarvel-console.log"));
        qputenv("XDG_STATE_HOME", "relative/state");  // not absolute: ignored
        QCOMPARE(defaultDiagnosticLogPath(), QDir::homePath() + QStringLiteral("/.local/state/quarvel/quarvel-console.log"));
        qunsetenv("XDG_STATE_HOME");
    }
};

QTEST_MAIN(ConsolePartsTest)
#include "console_parts_test.moc"
