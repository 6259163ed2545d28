// One console a user: the first start listens, a second one asks it to come
// forward; a socket file left by a console that is gone is taken over, and
// a request that is not the one line the socket speaks raises nothing. (The
// window coming forward on X11 is tests/console/second_start_test.sh.)
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalSocket>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

#include "app/running_console.h"

using namespace quarvel;

namespace {

// A later start's claim, on a thread of its own: the running console answers
// on this one's event loop.
RunningConsole::Claim claimFromAnotherStart(const QString& path) {
    std::atomic<bool> done{false};
    RunningConsole::Claim claim = RunningConsole::Claim::First;
    std::thread later([&] {
        RunningConsole second(path, nullptr);
        claim = second.claim();
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    later.join();
    return claim;
}

}  // namespace

class RunningConsoleTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("quarvel-console")); }

private slots:
    void aSecondStartRaisesTheFirst() {
        int raised = 0;
        RunningConsole first(path(), [&] { ++raised; });
        QCOMPARE(first.claim(), RunningConsole::Claim::First);
        QVERIFY(first.listening());
        QCOMPARE(claimFromAnotherStart(path()), RunningConsole::Claim::Raised);
        QCOMPARE(raised, 1);
        QCOMPARE(claimFromAnotherStart(path()), RunningConsole::Claim::Raised);
        QCOMPARE(raised, 2);
    }

    // A console that ended without removing its socket (a crash) left the
    // file: the next start listens in its place.
    void aSocketLeftBehindIsTakenOver() {
        const QByteArray file = QFile::encodeName(path());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, file.constData(), sizeof addr.sun_path - 1);
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
        QVERIFY(QFile::exists(path()));

        RunningConsole first(path(), nullptr);
        QCOMPARE(first.claim(), RunningConsole::Claim::First);
        QVERIFY(first.listening());
        QCOMPARE(claimFromAnotherStart(path()), RunningConsole::Claim::Raised);
    }

    void anythingElseOnTheSocketRaisesNothing() {
        int raised = 0;
        RunningConsole first(path(), [&] { ++raised; });
        QCOMPARE(first.claim(), RunningConsole::Claim::First);
        QLocalSocket other;
        other.connectToServer(path());
        QVERIFY(other.waitForConnected(2000));
        other.write("open /etc/passwd\nraise\n");
        QTRY_COMPARE(other.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(raised, 0);
    }
};

QTEST_MAIN(RunningConsoleTest)
#include "running_console_test.moc"
