// Gamepads in the console: any pad SDL2's game-controller layer knows (Xbox,
// PlayStation, Switch, 8BitDo, ...) steers the console's camera, whether or
// not the console has the focus (steering while the call program is in front
// is the point), through the gamepad layer (input/) as quarvel-cli gamepad
// does.
//
// The switch on the About tab turns it on and off (on until the user turns it
// off; remembered across runs). The pad steers whenever a camera is
// connected, also with the preview off: the call program may hold the
// picture, and control requests still reach the camera. That is a departure,
// for the gamepad only, from the pad's rule that its presses need the
// running preview. A pad that connects is named in the bottom bar for a few
// seconds, and the About tab lists the pads connected and shows what each
// control does (input/pad_mapping.h). Presets recalled and stored from the
// pad's buttons are the console's, in cameras.json; a recall takes the lens
// from any other input.
//
// Switching cameras, turning the switch off and closing the console each
// stop what the pad started. The pad is one input of the lens-move registry
// with the console's own pad, its keys and the VISCA bridge's controllers:
// the last input that started a move owns it.
#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class QLabel;
class QWidget;

namespace quarvel {

class MyViewController;

namespace input {
class GamepadService;
}

class ConsoleGamepad : public QObject {
    Q_DECLARE_TR_FUNCTIONS(ConsoleGamepad)

public:
    explicit ConsoleGamepad(MyViewController& console);
    // Stops the pads' thread: the lens stops where a pad moved it.
    ~ConsoleGamepad() override;

    // Its controls on the About tab: the status line and the table the
    // mapping is laid out in (the switch is the console's drawn button
    // m_btnGamepadSwitch). Then switches on unless it was off at the last
    // run.
    void attach(QLabel* status, QWidget* mapping);

    // The switch's press: on, or off.
    void toggle();
    // Starts the pads' thread; false (after saying why, with a notice when
    // `tellByNotice`) when SDL cannot give the gamepads: the switch shows
    // off, and it is tried again at the next start.
    bool switchOn(bool tellByNotice);
    void switchOff();
    bool isOn() const;

    // The pads connected now, by name.
    QStringList pads() const { return pads_; }

    // The console connected another camera, or none: the pads' moves on the
    // old one stop, and a stick held meanwhile waits for its centre.
    void cameraChanged();

    // The pads' service while on (null when off): where tests plug in and
    // drive their virtual pads.
    input::GamepadService* service() const { return service_.get(); }

private:
    void onPad(uint64_t run, const QString& name, bool connected);
    void showState(const QString& problem = QString());

    MyViewController& console_;
    std::unique_ptr<input::GamepadService> service_;
    QPointer<QLabel> status_;
    QStringList pads_;
    // Each switching on is a run of its own: events of an earlier one that
    // arrive late are dropped.
    uint64_t run_ = 0;
};

}  // namespace quarvel
