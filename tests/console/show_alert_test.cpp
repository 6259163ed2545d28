// ShowAlert: its answers, its buttons, and its use from a worker thread, both
// through the test seam and with the real dialog clicked by a timer.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

#include "console/show_alert.h"

using namespace quarvel;

namespace {

struct SeenDialog {
    QStringList buttons;
    QString title, text, informative;
    bool onMainThread = false;
};

// Once the alert's dialog is up, records it and clicks the button titled
// `press` (or closes it when `press` is empty).
void answerNextDialog(SeenDialog* seen, const QString& press) {
    auto* poll = new QTimer(qApp);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, seen, press] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        seen->onMainThread = QThread::currentThread() == qApp->thread();
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->informative = box->informativeText();
        for (QAbstractButton* b : box->buttons()) seen->buttons << b->text();
        if (press.isEmpty()) {
            box->close();
            return;
        }
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == press) b->click();
        }
    });
    poll->start();
}

}  // namespace

class ShowAlertTest : public QObject {
    Q_OBJECT
private slots:
    void seamAnswersOnTheCallersThread() {
        std::thread::id seamThread;
        QString seenTitle;
        int32_t seenCancel = -1;
        setAlertSeam([&](const char* title, const char*, int32_t withCancel) {
            seamThread = std::this_thread::get_id();
            seenTitle = QString::fromUtf8(title);
            seenCancel = withCancel;
            return withCancel == 1 ? 0 : 1;
        });
        QCOMPARE(ShowAlert("Restore", "Restore the factory settings?", 1), 0);
        QCOMPARE(seamThread, std::this_thread::get_id());
        QCOMPARE(seenTitle, QStringLiteral("Restore"));

        int32_t fromWorker = -1;
        std::thread::id workerId;
        std::thread worker([&] {
            workerId = std::this_thread::get_id();
            fromWorker = ShowAlert("Upgrade", "Done", 0);
        });
        worker.join();
        QCOMPARE(fromWorker, 1);
        QCOMPARE(seamThread, workerId);
        QCOMPARE(seenCancel, 0);
        setAlertSeam(nullptr);
    }

    // The real dialog on the main thread: Cancel only for withCancel 1; OK
    // gives 1, Cancel 0; texts are shown as plain text.
    void realDialog_data() {
        QTest::addColumn<int>("withCancel");
        QTest::addColumn<QString>("press");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("OK of OK/Cancel") << 1 << "OK" << 1 << QStringList{"OK", "Cancel"};
        QTest::newRow("Cancel") << 1 << "Cancel" << 0 << QStringList{"OK", "Cancel"};
        QTest::newRow("closed with Cancel offered") << 1 << "" << 0 << QStringList{"OK", "Cancel"};
        QTest::newRow("no Cancel for 0") << 0 << "OK" << 1 << QStringList{"OK"};
        QTest::newRow("no Cancel for 2") << 2 << "OK" << 1 << QStringList{"OK"};
    }
    void realDialog() {
        QFETCH(int, withCancel);
        QFETCH(QString, press);
        SeenDialog seen;
        answerNextDialog(&seen, press);
        const int32_t r = ShowAlert("Camera <b>P8</b>", "Line one\n<i>not markup</i>", withCancel);
        QTEST(int(r), "result");
        QTEST(seen.buttons, "buttons");
        QCOMPARE(seen.title, QStringLiteral("Camera <b>P8</b>"));
        QCOMPARE(seen.text, QStringLiteral("Camera <b>P8</b>"));
        QVERIFY(seen.informative.contains(QStringLiteral("&lt;i&gt;not markup&lt;/i&gt;")));
    }

    // From a worker the dialog runs on the main thread, which keeps serving
    // events; only the worker waits for the answer.
    void realDialogFromAWorker() {
        SeenDialog seen;
        answerNextDialog(&seen, QStringLiteral("OK"));
        std::atomic<int32_t> result{-1};
        std::atomic<bool> done{false};
        std::thread worker([&] {
            result = ShowAlert("Upgrade", "Upgrade the camera?", 1);
            done = true;
        });
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(5);
        QTRY_VERIFY_WITH_TIMEOUT(done.load(), 10000);
        worker.join();
        QCOMPARE(result.load(), 1);
        QVERIFY(seen.onMainThread);
        QCOMPARE(seen.buttons, (QStringList{"OK", "Cancel"}));
        QVERIFY(ticks > 0);
    }

    // The application quits while a worker's question is open: the worker is
    // released with 0 (not confirmed) instead of waiting for ever. Runs last:
    // the application does not take questions after quitting.
    void quittingReleasesTheWorker() {
        std::atomic<int32_t> result{-1};
        std::thread worker([&] { result = ShowAlert("Upgrade", "Upgrade the camera?", 1); });
        auto* poll = new QTimer(qApp);
        poll->setInterval(10);
        connect(poll, &QTimer::timeout, [poll] {
            if (!qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) return;
            poll->stop();
            QCoreApplication::exit(0);
        });
        poll->start();
        QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });
        QCOMPARE(QCoreApplication::exec(), 0);
        worker.join();
        QCOMPARE(result.load(), 0);
        // After quitting a question is not shown at all, and not confirmed.
        std::thread late([&] { result = ShowAlert("Late", "", 0); });
        late.join();
        QCOMPARE(result.load(), 0);
    }
};

QTEST_MAIN(ShowAlertTest)
#include "show_alert_test.moc"
