/*
 * Turns remote steering of the camera on and off: it reads two address fields, runs a bridge on
 * them and shows the outcome on the switch, the fields, a status line and an indicator. attach
 * comes first, as it hands over the widgets and fills in the stored addresses. switchOn then
 * builds a bridge whose camera link and presets look up the connected camera when asked, so one
 * bridge outlasts a change of camera. Controller events are posted to the event loop before they
 * reach the widgets. The on state is read from the bridge through isOn, and showState redraws from
 * it.
 */
#include "console/visca_switch.h"

#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>

#include "console/button_looks.h"
#include "console/console_settings.h"
#include "console/my_view_controller.h"
#include "console/show_alert.h"
#include "diagnostics/log.h"
#include "profiles/camera_store.h"
#include "remote/address_allow_list.h"
#include "remote/preset_store.h"
#include "remote/visca_bridge.h"
#include "remote/visca_camera.h"

namespace quarvel {

namespace {

// The returned bytes live until the end of the full expression, so constData() may be passed
// straight to a log call but not kept.
QByteArray utf8(const QString& s) { return s.toUtf8(); }

// Only marked for translation here; tr(kTitle) looks it up at run time, under the same context
// name the class declares.
constexpr const char* kTitle = QT_TRANSLATE_NOOP("ConsoleVisca", "VISCA over IP");

// The presets a controller sets and recalls: the connected camera's in
// cameras.json, as the console keeps them. A recall ends the pad's move
// before the bridge moves the lens (the bridge asks for the preset before it
// takes the camera, so the pad's stop still gets through), and a change
// redraws the preset row.
class ConsolePresets : public remote::PresetStore {
public:
    // The store asks for the camera key through a callback, so it follows a change of camera. A
    // failure is logged at once, while its status text is queued and so runs in the console's own
    // thread, whichever thread reports it.
    explicit ConsolePresets(MyViewController& console)
        : console_(console),
          store_(profiles::CameraStore(), [this] { return console_.connectedCamera().key; },
                 [this](const std::string& why) {
                     platformLog("VISCA presets: %s", why.c_str());
                     const QString text = QString::fromStdString(why);
                     QMetaObject::invokeMethod(&console_, [c = &console_, text] { c->showStatus(text); },
                                               Qt::QueuedConnection);
                 }) {}

    bool isSet(int n) override { return connected() && store_.isSet(n); }
    // Reads the same stored position as recall but leaves a move of the pad running.
    std::optional<remote::LensPosition> peek(int n) override {
        return connected() ? store_.recall(n) : std::nullopt;
    }
    // With no camera connected the && stops before the store is touched, and no redraw is posted.
    bool save(int n, const remote::LensPosition& p) override { return connected() && changed(store_.save(n, p)); }
    bool clear(int n) override { return connected() && changed(store_.clear(n)); }
    std::optional<remote::LensPosition> recall(int n) override {
        if (!connected()) return std::nullopt;
        std::optional<remote::LensPosition> p = store_.recall(n);
        // Reached only when the preset exists: recalling an unset number does not interrupt the
        // pad.
        if (p) console_.ptzPad().EndMove(std::chrono::seconds(1));
        return p;
    }

private:
    bool connected() const { return !console_.connectedCamera().key.empty(); }
    // Posts the redraw whether or not the store succeeded, and passes the result through
    // unchanged.
    bool changed(bool ok) {
        QMetaObject::invokeMethod(&console_, [c = &console_] { c->refreshPresets(); }, Qt::QueuedConnection);
        return ok;
    }

    // Must stay declared before store_: members are initialised in this order, and the store's
    // callbacks reach the console through this reference.
    MyViewController& console_;
    remote::CameraPresetStore store_;
};

// An empty style sheet takes the red border away again.
void markField(QLineEdit* field, bool wrong) {
    if (field) field->setStyleSheet(wrong ? QStringLiteral("border: 1px solid rgb(214, 60, 40);") : QString());
}

}  // namespace

ConsoleVisca::ConsoleVisca(MyViewController& console) : console_(console) {}

ConsoleVisca::~ConsoleVisca() {
    // The moves the bridge started stop with it; its last controller events
    // come now and are dropped with this object.
    if (bridge_) bridge_->stop();
}

void ConsoleVisca::attach(QLineEdit* udp, QLineEdit* tcp, QLabel* status, QLabel* indicator) {
    udp_ = udp;
    tcp_ = tcp;
    status_ = status;
    indicator_ = indicator;
    // The widgets are stored above before this point because switchOn, showState and remember all
    // read them from the members.
    const settings::Visca kept = settings::visca();
    for (const auto& entry : {std::pair{udp, kept.udp}, std::pair{tcp, kept.tcp}}) {
        QLineEdit* field = entry.first;
        if (!field) continue;
        field->setText(entry.second);
        // textEdited fires for the user's typing, not for setText, so only an edit clears the
        // mark.
        connect(field, &QLineEdit::textEdited, this, [field] { markField(field, false); });
        // Return ends the typing: the keys are the console's again.
        connect(field, &QLineEdit::returnPressed, field, &QWidget::clearFocus);
        // Kept as soon as it is a valid address; the bridge takes it when it
        // is switched on.
        connect(field, &QLineEdit::editingFinished, this, [this] {
            // remember writes the switch state along with the addresses; without this check a
            // running bridge would be stored as off.
            if (!isOn()) remember(false);
        });
    }
    // No alert at startup: a failure goes to the console's status text instead. switchOn refreshes
    // the display itself, so only the other branch calls showState.
    if (kept.on)
        switchOn(false);
    else
        showState();
}

bool ConsoleVisca::isOn() const { return bridge_ && bridge_->running(); }

QStringList ConsoleVisca::addresses() const {
    QStringList out;
    if (bridge_)
        for (const std::string& a : bridge_->addresses()) out << QString::fromStdString(a);
    return out;
}

void ConsoleVisca::toggle() {
    if (isOn())
        switchOff();
    else
        switchOn(true);
}

bool ConsoleVisca::switchOn(bool tellByNotice) {
    if (isOn()) return true;
    remote::ViscaBridgeOptions options;
    // Both lists are emptied first so that a blank field really means no listener, whatever
    // addresses the options start with.
    options.udp.clear();
    options.tcp.clear();
    QString problem;
    for (auto [field, transport, list] : {std::tuple{udp_.data(), remote::Transport::Udp, &options.udp},
                                          std::tuple{tcp_.data(), remote::Transport::Tcp, &options.tcp}}) {
        const QString text = field ? field->text().trimmed() : QString();
        if (text.isEmpty()) continue;  // that transport stays unused
        std::string why;
        if (!remote::parseListenAddress(transport, text.toStdString(), &why)) {
            // The loop goes on after a bad address so that both fields can be marked in one pass;
            // the message keeps the first reason only.
            markField(field, true);
            if (problem.isEmpty()) problem = QString::fromStdString(why);
            continue;
        }
        list->push_back(text.toStdString());
    }
    if (problem.isEmpty() && options.udp.empty() && options.tcp.empty())
        problem = tr("Give a UDP or a TCP address, as ADDRESS:PORT.");

    std::string why;
    if (problem.isEmpty()) {
        // A TCP controller closed for a newcomer, the camera lost and found
        // (the console's own switches say so already): the log.
        options.onNotice = [](const std::string& line) { platformLog("VISCA: %s", line.c_str()); };
        options.onController = [this](const remote::ControllerEvent& e) {
            // From the bridge's threads: shown by the event loop.
            QMetaObject::invokeMethod(
                this, [this, name = QString::fromStdString(e.name), on = e.connected] { onController(name, on); },
                Qt::QueuedConnection);
        };
        auto camera = std::make_shared<remote::CoreViscaCamera>([c = &console_] {
            const ConnectedCamera now = c->connectedCamera();
            return remote::CameraLink{now.channel, now.vendorId, now.productId};
        });
        bridge_ = std::make_unique<remote::ViscaBridge>(camera, std::make_shared<ConsolePresets>(console_), options);
        // A bridge that did not start is dropped at once, so isOn() is false when showState runs
        // below.
        if (!bridge_->start(&why)) {
            bridge_.reset();
            problem = QString::fromStdString(why);
        }
    }
    if (!problem.isEmpty()) {
        const QString text = tr("The VISCA bridge stays off. %1").arg(problem);
        platformLog("The VISCA bridge stays off. %s", utf8(problem).constData());
        // Also clears the stored switch, so the next run does not retry a start that failed.
        remember(false);
        showState(text);
        if (tellByNotice) ShowAlert(tr(kTitle), text, 0);
        else
            console_.showStatus(text);
        return false;
    }
    remember(true);
    // Empty when no camera is connected yet; cameraChanged fills it in later.
    servedKey_ = console_.connectedCamera().key;
    platformLog("VISCA over IP on %s", utf8(addresses().join(QStringLiteral(", "))).constData());
    showState();
    return true;
}

void ConsoleVisca::switchOff() {
    if (bridge_) bridge_->stop();
    bridge_.reset();
    controllers_.clear();
    remember(false);
    showState();
}

void ConsoleVisca::cameraChanged(const std::string& key) {
    if (!isOn()) return;
    bridge_->cameraChanged();
    // An empty key means the camera was lost. The old key is kept then, which lets wantsBack
    // recognise that camera when it returns.
    if (!key.empty()) servedKey_ = key;
}

// The empty check matters because servedKey_ is itself empty until a camera has been served.
bool ConsoleVisca::wantsBack(const std::string& key) const { return isOn() && !key.empty() && key == servedKey_; }

namespace {
// Whether the bridge listens where other hosts reach it.
bool beyondThisComputer(const QStringList& addresses) {
    for (const QString& a : addresses) {
        const QString host = a.section(QLatin1Char(' '), 1);  // "udp 0.0.0.0:52381"
        std::string why;
        auto parsed = remote::parseListenAddress(remote::Transport::Udp, host.toStdString(), &why);
        if (parsed && !remote::isLoopbackHost(parsed->host)) return true;
    }
    return false;
}
}  // namespace

void ConsoleVisca::remember(bool on) {
    // Starts from the stored settings, so a field whose text does not parse leaves its earlier
    // address in place. A blank field is stored as blank, which keeps that transport unused in the
    // next run.
    settings::Visca v = settings::visca();
    v.on = on;
    // An address is kept once it is one: a half-typed one is not.
    for (auto [field, transport, kept] : {std::tuple{udp_.data(), remote::Transport::Udp, &v.udp},
                                          std::tuple{tcp_.data(), remote::Transport::Tcp, &v.tcp}}) {
        if (!field) continue;
        const QString text = field->text().trimmed();
        if (text.isEmpty() || remote::parseListenAddress(transport, text.toStdString(), nullptr)) *kept = text;
    }
    settings::rememberVisca(v);
}

void ConsoleVisca::onController(const QString& name, bool connected) {
    if (!isOn()) return;  // the last events of a bridge switched off
    // Removing first keeps a name from being listed twice if its connection is reported again.
    controllers_.removeAll(name);
    if (connected) controllers_ << name;
    console_.showStatus(connected ? tr("VISCA controller connected: %1").arg(name)
                                  : tr("VISCA controller gone: %1").arg(name));
    showState();
}

void ConsoleVisca::showState(const QString& problem) {
    const bool on = isOn();
    showAboutSwitch(console_.m_btnViscaSwitch(), on, tr(kTitle));
    // The addresses are read only when switching on, so the fields are locked while the bridge
    // runs.
    for (QLineEdit* field : {udp_.data(), tcp_.data()})
        if (field) field->setEnabled(!on);

    if (status_) {
        QString text;
        // A problem takes precedence over the usual text and lasts until the next showState call
        // without one.
        if (!problem.isEmpty()) {
            text = problem;
        } else if (!on) {
            text =
                tr("Off. When on, studio controllers (Companion, OBS, vMix, joysticks) steer the "
                   "camera; at 127.0.0.1 only those on this computer.");
        } else {
            text = tr("Listening on %1.").arg(addresses().join(tr(" and ")));
            if (beyondThisComputer(addresses())) text += tr(" Any host on that network can steer the camera.");
            text += controllers_.isEmpty() ? tr("\nNo controller connected yet.")
                                           : tr("\nConnected: %1").arg(controllers_.join(tr(", ")));
        }
        showSectionStatus(status_, text, !problem.isEmpty());
    }
    if (indicator_) {
        indicator_->setVisible(on);
        // With 0 controllers the tooltip lists the listening addresses; from 1 on it lists the
        // controllers' names, one per line, and the text turns green.
        const int n = int(controllers_.size());
        indicator_->setText(n == 0   ? tr("VISCA on")
                            : n == 1 ? tr("\u25CF VISCA: 1 controller")
                                     : tr("\u25CF VISCA: %1 controllers").arg(n));
        indicator_->setToolTip(n == 0 ? addresses().join(QLatin1Char('\n')) : controllers_.join(QLatin1Char('\n')));
        indicator_->setStyleSheet(n == 0 ? QStringLiteral("color: rgb(170, 180, 190);")
                                         : QStringLiteral("color: rgb(120, 220, 130);"));
    }
}

}  // namespace quarvel
