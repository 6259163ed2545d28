// The VISCA over IP bridge in the console: studio controllers (Companion,
// OBS's PTZ plugin, vMix, joysticks) steer the console's camera.
//
// The switch on the About tab turns it on and off (off until the user turns
// it on; remembered across runs with its two addresses, 127.0.0.1:52381 UDP
// and 127.0.0.1:5678 TCP unless changed). The bridge drives the camera the
// console is connected to, whichever that is at each request, with that
// camera's presets from cameras.json: a controller's memory set and recall
// are the console's Ctrl+digit and digit. A recall from a controller also
// ends a move of the pad first. While a controller is connected the bottom
// bar says so. An address that cannot be used (in use, not this machine's)
// is said plainly and the switch goes back off. Listening beyond this
// computer, the About tab says that any host on that network can steer the
// camera. Switching cameras stops the moves a controller started on the old
// one; the camera the bridge served, unplugged and plugged back while no
// other is connected, is connected again and served. Closing the console
// stops the bridge and the moves it started.
#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

class QLabel;
class QLineEdit;

namespace quarvel {

class LLCustomBtn;
class MyViewController;

namespace remote {
class ViscaBridge;
struct ControllerEvent;
}  // namespace remote

class ConsoleVisca : public QObject {
    Q_DECLARE_TR_FUNCTIONS(ConsoleVisca)

public:
    explicit ConsoleVisca(MyViewController& console);
    // Stops the bridge: the lens stops where a controller moved it.
    ~ConsoleVisca() override;

    // Its controls: the address fields and the status line on the About
    // tab (the switch is the console's drawn button m_btnViscaSwitch), and
    // the controllers' indicator in the bottom bar. Then switches on when it
    // was on at the last run.
    void attach(QLineEdit* udp, QLineEdit* tcp, QLabel* status, QLabel* indicator);

    // The switch's press: on, or off.
    void toggle();
    // Starts the bridge on the fields' addresses; false (after saying why,
    // with a notice when `tellByNotice`) when an address is wrong or cannot
    // be used: the switch stays off.
    bool switchOn(bool tellByNotice);
    void switchOff();
    bool isOn() const;

    // The addresses the bridge listens on ("udp 127.0.0.1:52381", ports
    // resolved) and the controllers connected now.
    QStringList addresses() const;
    QStringList controllers() const { return controllers_; }

    // The console connected another camera, or none: the bridge's moves on
    // the old one stop, and the new one is what it serves.
    void cameraChanged(const std::string& key);
    // Whether a camera with this key that comes back should be connected
    // again: the one the bridge served, while the switch is on.
    bool wantsBack(const std::string& key) const;

private:
    void onController(const QString& name, bool connected);
    void showState(const QString& problem = QString());
    void remember(bool on);

    MyViewController& console_;
    std::unique_ptr<remote::ViscaBridge> bridge_;
    QPointer<QLineEdit> udp_, tcp_;
    QPointer<QLabel> status_, indicator_;
    QStringList controllers_;
    std::string servedKey_;  // the camera the bridge served last
};

}  // namespace quarvel
