// One console a user: the first start on the machine's cameras listens on
// a local socket of the user's own ($XDG_RUNTIME_DIR/quarvel-console, else
// a folder of the user's in the temporary folder); a second start finds it,
// asks it to bring its window forward and ends, instead of opening a second
// window on the same camera and log. Runs that name their cameras (--demo,
// --backend, QUARVEL_BACKEND) start alone and take no part.
//
// The socket speaks one line each way: "raise" and "raised". Either side
// talks only to a peer of its own user, checked on the socket.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

namespace quarvel {

class RunningConsole : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        First,   // no console ran: this one listens now
        Raised,  // a running console was asked to come forward
    };

    // The socket's path for this user.
    static QString defaultPath();

    // `raise` runs on the main thread when a later start asks.
    RunningConsole(QString path, std::function<void()> raise);
    ~RunningConsole() override;

    // Needs a Qt application. Asks a running console to come forward, or
    // else listens for later starts. A console that does not answer within
    // a few seconds counts as gone; a socket file left by a console that
    // ended without removing it is replaced.
    Claim claim();
    // This console listens.
    bool listening() const;

private:
    void answer();

    QString path_;
    std::function<void()> raise_;
    std::unique_ptr<QLocalServer> server_;
};

// Brings a window forward as far as the window system lets a program: out
// of the taskbar, on top, active; where the system keeps the focus where it
// is (a compositor's or window manager's focus-stealing rule), at least
// marked as asking for attention.
void bringForward(class QWidget* window);

}  // namespace quarvel
