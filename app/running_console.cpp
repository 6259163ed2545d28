#include "app/running_console.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

#include <QApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QWidget>

#include "diagnostics/log.h"

namespace quarvel {

namespace {

constexpr char kRaise[] = "raise";
constexpr char kRaised[] = "raised";
constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 3000;

// The other end of a local socket is a process of this user.
bool peerIsThisUser(qintptr fd) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (fd < 0 || ::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == ::getuid();
}

// A folder only this user may enter, for when the session has no runtime
// folder; empty when it cannot be had (someone else's folder by that name).
QString privateTempFolder() {
    const QString folder = QDir::tempPath() + QStringLiteral("/quarvel-console-%1").arg(::getuid());
    const QByteArray path = QFile::encodeName(folder);
    ::mkdir(path.constData(), 0700);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0)
        return QString();
    return folder;
}

}  // namespace

QString RunningConsole::defaultPath() {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir(folder).exists()) folder = privateTempFolder();
    if (folder.isEmpty()) return QString();
    return folder + QStringLiteral("/quarvel-console");
}

RunningConsole::RunningConsole(QString path, std::function<void()> raise)
    : path_(std::move(path)), raise_(std::move(raise)) {}

RunningConsole::~RunningConsole() = default;

bool RunningConsole::listening() const { return server_ && server_->isListening(); }

RunningConsole::Claim RunningConsole::claim() {
    if (path_.isEmpty()) return Claim::First;
    // Two starts at the same moment: one of them listens, the other finds it.
    QLockFile lock(path_ + QStringLiteral(".lock"));
    lock.setStaleLockTime(kAnswerMs * 3);
    lock.tryLock(kAnswerMs * 2);

    QLocalSocket socket;
    socket.connectToServer(path_);
    if (socket.waitForConnected(kConnectMs)) {
        if (!peerIsThisUser(socket.socketDescriptor())) {
            platformLog("running console: %s belongs to another user; starting alone", path_.toUtf8().constData());
            return Claim::First;
        }
        socket.write(QByteArray(kRaise) + '\n');
        socket.waitForBytesWritten(kConnectMs);
        while (!socket.canReadLine() && socket.waitForReadyRead(kAnswerMs)) {
        }
        if (socket.canReadLine() && socket.readLine().trimmed() == kRaised) return Claim::Raised;
        platformLog("running console: no answer on %s; starting", path_.toUtf8().constData());
    }
    socket.abort();

    // Nobody answers: a socket file there is one a console left behind.
    QLocalServer::removeServer(path_);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path_)) {
        platformLog("running console: cannot listen on %s: %s", path_.toUtf8().constData(),
                    server_->errorString().toUtf8().constData());
        server_.reset();
        return Claim::First;
    }
    connect(server_.get(), &QLocalServer::newConnection, this, &RunningConsole::answer);
    return Claim::First;
}

void RunningConsole::answer() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                if (socket->readLine().trimmed() != kRaise) {
                    socket->abort();
                    return;
                }
                if (raise_) raise_();
                socket->write(QByteArray(kRaised) + '\n');
                socket->disconnectFromServer();
            }
            // A line never ends: nothing else is listened to.
            if (socket->bytesAvailable() > 64) socket->abort();
        });
    }
}

namespace {

// X11: Qt asks with the time of the last event it saw, which the X server
// and window managers take as older than the focus the user gave another
// window since. The user asked for the console by starting it again, as a
// click on its taskbar entry would: the request says so (a pager's, at the
// current time), to the window manager, or without one to the server.
void activateOnX11(QWidget* window) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return;
    const xcb_window_t id = static_cast<xcb_window_t>(window->winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    };
    // A window manager is there when it names a window of its own.
    const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK"), active = atom("_NET_ACTIVE_WINDOW");
    bool manager = false;
    if (check != XCB_ATOM_NONE) {
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(c, xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
        manager = r && xcb_get_property_value_length(r) == 4;
        std::free(r);
    }
    if (manager && active != XCB_ATOM_NONE) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = active;
        event.data.data32[0] = 2;  // a pager's request
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&event));
    } else {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
    }
    xcb_flush(c);
}

}  // namespace

void bringForward(QWidget* window) {
    if (!window) return;
    if (window->isMinimized()) window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
    activateOnX11(window);
    // Where the window system keeps the focus elsewhere (a Wayland
    // compositor, for one), the taskbar shows that the console asks for it
    // until it is active.
    QApplication::alert(window, 0);
}

}  // namespace quarvel
