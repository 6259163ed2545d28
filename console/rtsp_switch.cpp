/*
 * Runs an RTSP server on the console's capture session for as long as the switch is on. Being on
 * (wanted_) is kept apart from having a server: switchOn and follow both lead to serve, which does
 * nothing until a running session, its camera and a first picture are there. serve then builds the
 * feed, the server and the session's tap, in that order. endServing takes them down again but
 * leaves wanted_ alone, so a stream that ended with the preview returns with the next session.
 * switchOff and refuse also clear wanted_ and write that to the settings.
 */
#include "console/rtsp_switch.h"

#include <QLabel>
#include <QLineEdit>

#include "console/button_looks.h"
#include "console/console_settings.h"
#include "console/my_view_controller.h"
#include "console/show_alert.h"
#include "control_channel/unique_id.h"
#include "diagnostics/log.h"
#include "media/capture_session.h"
#include "remote/address_allow_list.h"
#include "remote/visca_server.h"
#include "stream/rtsp_server.h"
#include "stream/stream_capture.h"
#include "stream/stream_feed.h"
#include "usb/platform.h"

namespace quarvel {

namespace {

// An empty style sheet takes the red border away and gives the field its inherited look back.
void markField(QLineEdit* field, bool wrong) {
    if (field) field->setStyleSheet(wrong ? QStringLiteral("border: 1px solid rgb(214, 60, 40);") : QString());
}

// The stream's name for a camera, as serve names its path: its USB serial
// number, else its unique ID.
std::string streamName(const media::CaptureDevice& camera) {
    // The unique ID holds the camera's place on the USB bus, which picks the device out of the
    // enumeration. Without a bus, a device at that place or a serial number, the unique ID itself
    // is the name.
    UniqueIdParts parts;
    if (media::isUsbCameraUniqueId(camera.uniqueId) && SplitUniqueId(camera.uniqueId, parts))
        if (auto bus = usb::currentBus())
            for (const auto& e : bus->enumerate())
                if (e.device && e.device->locationId() == static_cast<uint32_t>(parts.locationId) &&
                    !e.device->serialNumber().empty())
                    return e.device->serialNumber();
    return camera.uniqueId;
}

// Surrounding blanks do not count. `why` may be null, as in remember, which only asks whether the
// text is an address.
std::optional<remote::ListenAddress> parsed(const QString& text, std::string* why) {
    return remote::parseListenAddress(remote::Transport::Tcp, text.trimmed().toStdString(), why);
}

}  // namespace

ConsoleRtsp::ConsoleRtsp(MyViewController& console) : console_(console) {}

ConsoleRtsp::~ConsoleRtsp() { endServing(); }

void ConsoleRtsp::attach(QLineEdit* address, QLabel* url, QLabel* status) {
    address_ = address;
    url_ = url;
    status_ = status;
    const settings::Rtsp kept = settings::rtsp();
    if (address) {
        address->setText(kept.address);
        // textEdited comes from typing only, not from setText, so a red border stays until the
        // user changes the address.
        connect(address, &QLineEdit::textEdited, this, [address] { markField(address, false); });
        // Return ends the typing: the keys are the console's again.
        connect(address, &QLineEdit::returnPressed, address, &QWidget::clearFocus);
        // Leaving the field while off keeps the new address. Without the check, a field that loses
        // its focus while the stream is on would write the switch as off.
        connect(address, &QLineEdit::editingFinished, this, [this] {
            if (!isOn()) remember(false);
        });
    }
    if (url) {
        // Selected and copied with the mouse or, once Tab reaches it, the keys.
        url->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // A label selectable by the keys takes only a click's focus: Tab
        // reaches it too.
        url->setFocusPolicy(Qt::StrongFocus);
        url->setAccessibleName(tr("Address players open"));
    }
    // The field already holds the kept address here, which switchOn reads back from it. A refusal
    // at this point goes to the status line instead of opening a notice.
    if (kept.on)
        switchOn(false);
    else
        showState();
}

bool ConsoleRtsp::isServing() const { return server_ != nullptr; }

QStringList ConsoleRtsp::urls() const {
    QStringList out;
    if (server_)
        for (const std::string& u : server_->urls()) out << QString::fromStdString(u);
    return out;
}

int ConsoleRtsp::players() const { return server_ ? server_->clients() : 0; }

void ConsoleRtsp::toggle() {
    if (isOn())
        switchOff();
    else
        switchOn(true);
}

bool ConsoleRtsp::switchOn(bool tellByNotice) {
    if (isOn()) return true;
    std::string why;
    if (!parsed(address_ ? address_->text() : QString(), &why)) {
        markField(address_, true);
        return refuse(QString::fromStdString(why), tellByNotice);
    }
    // Set before serve runs, because a failure there goes through refuse, which clears both the
    // flag and the setting again. With no preview running the switch still counts as on, and
    // follow serves later.
    wanted_ = true;
    remember(true);
    if (session_ && session_->isRunning()) return serve(tellByNotice);
    showState();
    return true;
}

void ConsoleRtsp::switchOff() {
    wanted_ = false;
    endServing();
    remember(false);
    showState();
}

void ConsoleRtsp::follow(media::CaptureSession* session, const media::CaptureDevice& camera) {
    // Must come before session_ changes: endServing stops the tap of the session that session_
    // points to, which is still the old one here.
    endServing();
    session_ = session;
    camera_ = camera;
    if (!session) return;
    // Connections to earlier sessions are not removed, so both handlers compare the captured
    // session with the current one. Otherwise an old session that stops late would end the new
    // one's stream.
    connect(session, &media::CaptureSession::runningChanged, this, [this, session](bool running) {
        if (running || session != session_) return;
        // The preview stopped (switched off, another camera, unplugged):
        // its players are closed; the next start serves again.
        endServing();
        showState();
    });
    connect(session, &media::CaptureSession::tapFailed, this, [this, session](const QString& why) {
        if (session == session_) refuse(why, false);
    });
    if (isOn()) serve(false);
}

bool ConsoleRtsp::serve(bool tellByNotice) {
    // Not being ready is no failure: true keeps the switch on. The test of server_ makes a
    // repeated call harmless while a server exists.
    if (server_ || !session_ || !session_->isRunning() || !camera_) return true;
    // The pictures' size and rate are known from the first one on.
    const std::optional<media::CaptureMode> picture = session_->pictureMode();
    if (!picture) {
        // A connection tests false once disconnected, so this member also tells whether a wait is
        // pending, and repeated calls add no second one.
        if (!waitForPicture_)
            waitForPicture_ = connect(session_.data(), &media::CaptureSession::frameReady, this, [this] {
                // Disconnected first, so that one picture makes one attempt. If the mode is still
                // unknown then, serve connects again and waits for the next picture.
                disconnect(waitForPicture_);
                if (isOn()) serve(false);
            });
        showState();
        return true;
    }
    std::string why;
    const auto where = parsed(address_ ? address_->text() : QString(), &why);
    if (!where) return refuse(QString::fromStdString(why), tellByNotice);

    // Decoded already for the preview: encoded once, in the media.
    media::CaptureMode raw = *picture;
    // Only the encoding changes in this copy. The size and rate stay those of the preview, and the
    // log line below still describes the camera's own mode.
    raw.encoding = media::CaptureMode::Encoding::Raw;
    raw.rawFormat = "I420";
    withSound_ = session_->hasMicrophone();
    const stream::FeedFormat format = stream::feedFormatFor(raw, withSound_);
    feed_ = std::make_shared<stream::StreamFeed>(format);

    stream::RtspServerOptions o;
    o.host = where->host;
    o.port = where->port;
    // The first path changes with the camera; the second stays the same, so a player using it need
    // not know the serial number.
    o.paths = {"/" + stream::pathSegment(streamName(*camera_)), "/camera"};
    // If this makes run_ 4, endServing raises it to 5 and the next server gets 6. An event of run
    // 4 still in the queue then matches neither and is dropped.
    const uint64_t run = ++run_;
    o.onClient = [this, run](const std::string& line) {
        platformLog("RTSP: %s", line.c_str());
        // From the server's thread: shown by the event loop.
        QMetaObject::invokeMethod(
            this,
            [this, run] {
                if (run == run_ && server_) showState();
            },
            Qt::QueuedConnection);
    };
    server_ = std::make_unique<stream::RtspServer>(feed_, o);
    if (!server_->start(&why)) {
        endServing();
        return refuse(QString::fromStdString(why), tellByNotice);
    }
    QString error;
    // The sinks belong to the session, so they hold the feed weakly: a shared pointer there would
    // keep it alive after endServing. lock() keeps it for the length of one push, and a buffer
    // that comes later is dropped.
    std::weak_ptr<stream::StreamFeed> feed = feed_;
    media::CaptureSession::TapSinks sinks;
    sinks.video = [feed](GstBuffer* b, uint64_t at) {
        if (auto f = feed.lock()) f->pushVideo(b, at);
    };
    sinks.audio = [feed](GstBuffer* b, uint64_t at) {
        if (auto f = feed.lock()) f->pushAudio(b, at);
    };
    // The tap comes last, once the server has started, and takes its caps from the format the feed
    // was made with, so that both agree on the buffers.
    if (!session_->startTap(format.videoCaps, format.audioCaps, std::move(sinks), &error)) {
        endServing();
        return refuse(error, tellByNotice);
    }
    platformLog("RTSP stream of %s (%s) at %s", camera_->displayName.c_str(), media::describe(*picture).c_str(),
                urls().join(QStringLiteral(", ")).toUtf8().constData());
    showState();
    return true;
}

// Dropping the wait keeps a late first picture from starting a server. Raising run_ before the
// server stops makes events from its closing players stale. The tap ends before the feed is
// released. With nothing running, the null checks let it pass.
void ConsoleRtsp::endServing() {
    if (waitForPicture_) disconnect(waitForPicture_);
    ++run_;
    if (session_) session_->stopTap();
    if (server_) server_->stop();
    server_.reset();
    feed_.reset();
}

// Everything is settled and shown before the notice opens, and the address field is enabled again
// for a correction. The result is always false, so callers can return it directly.
bool ConsoleRtsp::refuse(const QString& why, bool tellByNotice) {
    const QString text = tr("The RTSP stream stays off. %1").arg(why);
    platformLog("%s", text.toUtf8().constData());
    wanted_ = false;
    endServing();
    remember(false);
    showState(text);
    if (tellByNotice)
        ShowAlert(tr("RTSP stream").toUtf8().constData(), text.toUtf8().constData(), 0);
    else
        console_.showStatus(text);
    return false;
}

void ConsoleRtsp::remember(bool on) {
    // Starts from the stored settings, so an address that does not parse leaves the last good one
    // in place while the on flag is still written.
    settings::Rtsp r = settings::rtsp();
    r.on = on;
    // An address is kept once it is one: a half-typed one is not.
    if (address_ && parsed(address_->text(), nullptr)) r.address = address_->text().trimmed();
    settings::rememberRtsp(r);
}

void ConsoleRtsp::showState(const QString& problem) {
    const bool on = isOn();
    showAboutSwitch(console_.m_btnRtspSwitch(), on, tr("RTSP stream"));
    // The address can be edited only while off, so the text in the field stays the one the server
    // was started with.
    if (address_) address_->setEnabled(!on);
    const QStringList where = urls();
    if (url_) {
        url_->setText(where.isEmpty() ? QString() : where.front());
        url_->setVisible(!where.isEmpty());
    }
    if (!status_) return;
    QString text;
    // A problem comes first: refuse has already switched off by now, and the plain text for off
    // would hide the reason.
    if (!problem.isEmpty()) {
        text = problem;
    } else if (!on) {
        text = tr("Off. When on, players and mixers (OBS, VLC, vMix) watch the camera's picture and sound; at "
                  "127.0.0.1 only those on this computer.");
    } else if (!server_) {
        text = tr("On. The camera is shared while its preview runs.");
    } else {
        text = withSound_ ? tr("Picture and sound.") : tr("Picture only: the camera has no microphone.");
        std::string why;
        const auto at = parsed(address_ ? address_->text() : QString(), &why);
        if (at && !remote::isLoopbackHost(at->host)) text += QLatin1Char(' ') + tr("Any host on that network can watch the camera.");
        const int n = players();
        text += QLatin1Char('\n') + (n == 0 ? tr("No player connected yet.") : tr("Players connected: %1").arg(n));
    }
    showSectionStatus(status_, text, !problem.isEmpty());
}

}  // namespace quarvel
