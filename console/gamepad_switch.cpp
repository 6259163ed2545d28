/*
 * Starts and stops the gamepad service for the console and keeps the About tab's switch and status
 * text in step with it. attach restores the remembered choice; after that toggle picks switchOn or
 * switchOff, which make or drop the service, and showState redraws the result. What the pads
 * report comes in on their own thread, so the callbacks queue it to the event loop together with
 * the number of the run it belongs to. There the number is compared with run_, so that a report
 * from a run already ended changes nothing.
 */
#include "console/gamepad_switch.h"

#include <QLabel>
#include <QMetaObject>

#include "console/about_table.h"
#include "console/button_looks.h"
#include "console/console_settings.h"
#include "console/my_view_controller.h"
#include "console/show_alert.h"
#include "control_channel/uvc_camera_control.h"
#include "diagnostics/log.h"
#include "input/gamepad_service.h"
#include "input/pad_lens.h"
#include "input/pad_mapping.h"
#include "input/pad_presets.h"
#include "profiles/camera_store.h"

namespace quarvel {

namespace {

// Marked in the context "ConsoleGamepad" without the namespace, because that is the name
// Q_DECLARE_TR_FUNCTIONS gives the class and so the one tr(kTitle) searches.
constexpr const char* kTitle = QT_TRANSLATE_NOOP("ConsoleGamepad", "Gamepad");

// The mapping table's words (input/pad_mapping.cpp, which has no Qt), for
// the translations; the table itself stays the input layer's.
[[maybe_unused]] constexpr const char* kMappingWords[] = {
    QT_TRANSLATE_NOOP("quarvel::GamepadMapping", "Left stick"),
    QT_TRANSLATE_NOOP("quarvel::GamepadMapping",
                      "pan and tilt; the further it is pushed, the faster (a dead zone around the centre)"),
    QT_TRANSLATE_NOOP("quarvel::GamepadMapping", "Right stick up/down"),
    QT_TRANSLATE_NOOP("quarvel::GamepadMapping", "zoom in (up) and out (down), the speed from the deflection"),
    QT_TRANSLATE_NOOP("quarvel::GamepadMapping", "Right trigger"),
    QT_TRANSLATE_NOOP("quarvel::GamepadMapping", "zoom in, the speed from how far it is pulled"),
    QT_TRANSLATE_NOOP("quarvel::GamepadMapping", "Left trigger"),
    QT_TRANSLATE_NOOP("quarvel::GamepadMapping", "zoom out, the speed from how far it is pulled"),
    QT_TRANSLATE_NOOP("quarvel::GamepadMapping", "D-pad"),
    QT_TRANSLATE_NOOP("quarvel::GamepadMapping", "a short step each press, as a click on the console's pad"),
    QT_TRANSLATE_NOOP("quarvel::GamepadMapping", "A, B, X, Y"),
    QT_TRANSLATE_NOOP("quarvel::GamepadMapping", "go to preset 1, 2, 3, 4"),
    QT_TRANSLATE_NOOP("quarvel::GamepadMapping", "Right shoulder + A, B, X, Y"),
    QT_TRANSLATE_NOOP("quarvel::GamepadMapping", "go to preset 5, 6, 7, 8"),
    QT_TRANSLATE_NOOP("quarvel::GamepadMapping", "Left shoulder held + a preset's buttons"),
    QT_TRANSLATE_NOOP("quarvel::GamepadMapping", "store the lens position as that preset if it is empty; a set "
                                                 "preset is replaced only when the button is held for 2 s"),
    QT_TRANSLATE_NOOP("quarvel::GamepadMapping", "Start"),
    QT_TRANSLATE_NOOP("quarvel::GamepadMapping", "centre the lens (home)"),
    QT_TRANSLATE_NOOP("quarvel::GamepadMapping", "Back"),
    QT_TRANSLATE_NOOP("quarvel::GamepadMapping", "auto focus on or off"),
};

// The lookup is by exact text: a line of the mapping table that differs from its entry in
// kMappingWords finds no translation and is shown untranslated.
QString mappingWords(const std::string& text) {
    return QCoreApplication::translate("quarvel::GamepadMapping", text.c_str());
}

QString withCapital(const std::string& line) {
    QString s = QString::fromStdString(line);
    if (!s.isEmpty()) s[0] = s[0].toUpper();
    return s;
}

}  // namespace

ConsoleGamepad::ConsoleGamepad(MyViewController& console) : console_(console) {}

// Unlike switchOff this leaves the remembered setting alone, so closing the console with the
// gamepads on brings them back at the next run.
ConsoleGamepad::~ConsoleGamepad() {
    // What the pads started stops with their thread; their last events come
    // now and are dropped with this object.
    if (service_) service_->stop();
}

// status_ is set first because both branches end in showState, which writes to it. At start-up a
// failure is told in the bottom bar, not in an alert the user would have to answer.
void ConsoleGamepad::attach(QLabel* status, QWidget* mapping) {
    status_ = status;
    if (mapping) {
        std::vector<std::pair<QString, QString>> rows;
        for (const input::MappingLine& l : input::padMappingLines())
            rows.emplace_back(mappingWords(l.control), mappingWords(l.does));
        fillAboutTable(mapping, rows, true);
    }
    if (settings::gamepadOn())
        switchOn(false);
    else
        showState();
}

bool ConsoleGamepad::isOn() const { return service_ && service_->running(); }

void ConsoleGamepad::toggle() {
    if (isOn())
        switchOff();
    else
        switchOn(true);
}

// Already running counts as success and keeps the current run. The setting is remembered only
// after the service has started, so a failed start leaves the user's earlier choice as it was.
bool ConsoleGamepad::switchOn(bool tellByNotice) {
    if (isOn()) return true;
    // The callbacks hold this number by value. Switching on, off and on again takes run_ through
    // 1, 2 and 3: a late event of the first run still carries 1 and is dropped, although isOn() is
    // true again.
    const uint64_t run = ++run_;
    // The camera the console is connected to at each request: none while it
    // shows none (a stop still reaches the camera its move runs on).
    const input::PadCameraSource source = [c = &console_] {
        const ConnectedCamera now = c->connectedCamera();
        return input::PadCameraLink{now.channel, now.key};
    };
    input::GamepadOptions o;
    // From the pads' thread: shown by the event loop.
    o.onPad = [this, run](const input::PadInfo& pad, bool connected) {
        // The name is copied into the queued call, which runs after the callback has returned.
        // With this as the context, Qt discards calls still waiting when the object is destroyed.
        QMetaObject::invokeMethod(
            this, [this, run, name = QString::fromStdString(pad.name), connected] { onPad(run, name, connected); },
            Qt::QueuedConnection);
    };
    auto show = [this, run](const QString& text) {
        QMetaObject::invokeMethod(
            this,
            [this, run, text] {
                // isOn() is checked as well because a start that failed keeps its run number but
                // has no service.
                if (run == run_ && isOn()) console_.showStatus(text);
            },
            Qt::QueuedConnection);
    };
    // What the pad's buttons did to the presets is said where the console
    // says its own; the moves are not.
    o.onAction = [show](const std::string& line) {
        // Matches only at the start of the line: "preset 3 ..." is shown as "Preset 3 ...", other
        // actions stay silent.
        if (line.rfind("preset ", 0) == 0) show(withCapital(line));
    };
    o.onProblem = [show, source](const std::string& sentence) {
        // The camera is looked up when the problem occurs, and the channel is tested before it is
        // asked about a transfer. The service's own sentence is used only when neither cause
        // applies.
        const auto ch = source().channel;
        if (!ch) show(tr("No camera is connected: the gamepad has nothing to steer."));
        else if (transferRunningOn(ch))
            show(tr("The camera's firmware is being upgraded: the gamepad steers it again once it is back."));
        else
            show(QString::fromStdString(sentence));
    };
    const auto moves = input::makeGamepadMoves();
    service_ = std::make_unique<input::GamepadService>(
        std::make_shared<input::CorePadLens>(source, moves),
        std::make_shared<input::CorePadPresets>(source, profiles::CameraStore(), moves), o);
    std::string why;
    if (!service_->start(&why)) {
        service_.reset();
        const QString text = tr("The gamepad stays off. %1").arg(QString::fromStdString(why));
        platformLog("The gamepad stays off. %s", why.c_str());
        showState(text);
        if (tellByNotice) ShowAlert(tr(kTitle), text, 0);
        else
            console_.showStatus(text);
        return false;
    }
    settings::rememberGamepad(true);
    showState();
    return true;
}

// Raising run_ first makes events still queued from this run stale. Their disconnects will
// therefore not reach pads_, which is why the list is emptied here.
void ConsoleGamepad::switchOff() {
    ++run_;
    // The pads' moves stop before the thread ends.
    if (service_) service_->stop();
    service_.reset();
    pads_.clear();
    settings::rememberGamepad(false);
    showState();
}

// Nothing to do while off: the next run asks the console for its camera at each request.
void ConsoleGamepad::cameraChanged() {
    if (isOn()) service_->cameraChanged();
}

void ConsoleGamepad::onPad(uint64_t run, const QString& name, bool connected) {
    if (run != run_ || !isOn()) return;  // the last events of a switched-off run
    pads_.removeOne(name);
    if (connected) pads_ << name;
    console_.showStatus(connected ? tr("Gamepad connected: %1").arg(name) : tr("Gamepad gone: %1").arg(name));
    showState();
}

// The switch is drawn from isOn(), whatever the text says. A problem replaces the usual text but
// is not stored, so the next call without one puts the normal state back.
void ConsoleGamepad::showState(const QString& problem) {
    const bool on = isOn();
    showAboutSwitch(console_.m_btnGamepadSwitch(), on, tr(kTitle));
    QString text;
    if (!problem.isEmpty()) {
        text = problem;
    } else if (!on) {
        text =
            tr("Off. When on, a gamepad (Xbox, PlayStation, Switch, 8BitDo and others) steers the "
               "camera, also while another window is in front.");
    } else {
        text = pads_.isEmpty() ? tr("On. No gamepad connected yet: plug one in, by USB or Bluetooth.")
                               : tr("Connected: %1").arg(pads_.join(tr(", ")));
        text +=
            tr("\nIt steers the camera whenever one is connected, also with the preview off and "
               "while another window is in front.");
    }
    showSectionStatus(status_, text, !problem.isEmpty());
}

}  // namespace quarvel
