// The console's camera over RTSP: players and mixers (OBS's Media Source,
// VLC, vMix, a hardware recorder) watch the picture and sound the console
// shows, at rtsp://HOST:PORT/SERIAL (and /camera), with GStreamer's RTSP
// server as quarvel-cli serve runs it.
//
// The stream is a branch of the console's own capture (a camera opens for
// one program at a time): a tap on the preview's tees, its pictures encoded
// once to H.264 (x264, zero latency) when a player watches, the microphone
// in AAC when the console has it. The preview and a recording go on while
// it is shared; a recording started or finished meanwhile leaves the
// stream running.
//
// The switch on the About tab turns it on and off (off until the user turns
// it on; remembered across runs with its address, 127.0.0.1:8554 unless
// changed). It serves while the preview runs: switching cameras moves the
// stream to the new camera (its own path; the players of the old one are
// closed), the preview switched off ends it until the preview is back.
// An address that cannot be used (in use, not this machine's) is said
// plainly and the switch goes back off. Closing the console ends the stream
// and every player's session.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>

#include "media/capture_devices.h"

class QLabel;
class QLineEdit;

namespace quarvel {

class MyViewController;

namespace media {
class CaptureSession;
}
namespace stream {
class RtspServer;
class StreamFeed;
}  // namespace stream

class ConsoleRtsp : public QObject {
    Q_OBJECT
public:
    explicit ConsoleRtsp(MyViewController& console);
    // Ends the stream: every player's session closes.
    ~ConsoleRtsp() override;

    // Its controls on the About tab: the address field, the address players
    // open and the status line (the switch is the console's drawn button
    // m_btnRtspSwitch). Then switches on when it was on at the last run.
    void attach(QLineEdit* address, QLabel* url, QLabel* status);

    // The switch's press: on, or off.
    void toggle();
    // On at the field's address: serving at once while the preview runs,
    // else from its next start. False (after saying why, with a notice when
    // `tellByNotice`) when the address is wrong or cannot be had: the
    // switch stays off.
    bool switchOn(bool tellByNotice);
    void switchOff();
    bool isOn() const { return wanted_; }
    // Whether the server listens now, and where players open the stream.
    bool isServing() const;
    QStringList urls() const;
    int players() const;

    // The preview's session started on `camera`: the stream follows it
    // (from its first picture, when the size is known).
    void follow(media::CaptureSession* session, const media::CaptureDevice& camera);

private:
    bool serve(bool tellByNotice);
    void endServing();
    bool refuse(const QString& why, bool tellByNotice);
    void showState(const QString& problem = QString());
    void remember(bool on);

    MyViewController& console_;
    bool wanted_ = false;
    QPointer<media::CaptureSession> session_;
    std::optional<media::CaptureDevice> camera_;
    QMetaObject::Connection waitForPicture_;
    std::shared_ptr<stream::StreamFeed> feed_;
    std::unique_ptr<stream::RtspServer> server_;
    bool withSound_ = false;
    QPointer<QLineEdit> address_;
    QPointer<QLabel> url_, status_;
    // Each server is a run of its own: its players' events that arrive late
    // are dropped.
    uint64_t run_ = 0;
};

}  // namespace quarvel
