// The console's own window state, kept between runs with QSettings in the XDG
// config folder ($XDG_CONFIG_HOME/quarvel/quarvel-console.conf, by default
// ~/.config/quarvel/): the camera last connected, the folders last used in
// the save and open panels, the window's position, the VISCA bridge's switch
// and addresses, the RTSP stream's, the gamepads' switch. The profiles and presets that the CLI
// shares live elsewhere, in the core's JSON files.
#pragma once

#include <QPoint>
#include <QString>
#include <optional>

namespace quarvel {

namespace settings {

// The camera connected last: its unique ID and display name (empty when
// none was ever connected).
struct Camera {
    QString uniqueId;
    QString name;
};
Camera lastCamera();
void rememberCamera(const Camera& camera);

// The folder last used by a kind of panel; empty when none was: the save
// panels of stills and recordings, the upgrade's open panel, and the panels
// of profiles (saved and loaded alike).
enum class Panel { Save, Open, Profile };
QString lastFolder(Panel panel);
// Remembers the folder of `path` (a file chosen in the panel, or a folder).
void rememberFolder(Panel panel, const QString& path);

// The console window's position on the desktop.
std::optional<QPoint> windowPosition();
void rememberWindowPosition(const QPoint& position);

// The VISCA over IP bridge: on or off (off until the user switches it on)
// and its addresses, "ADDR:PORT" each (127.0.0.1:52381 UDP and
// 127.0.0.1:5678 TCP until changed).
struct Visca {
    bool on = false;
    QString udp;
    QString tcp;
};
Visca visca();
void rememberVisca(const Visca& v);

// The camera's stream over RTSP: on or off (off until the user switches it
// on) and its address, "ADDR:PORT" (127.0.0.1:8554 until changed).
struct Rtsp {
    bool on = false;
    QString address;
};
Rtsp rtsp();
void rememberRtsp(const Rtsp& r);

// The gamepads: on or off (on until the user switches them off).
bool gamepadOn();
void rememberGamepad(bool on);

// Test seam: keeps the settings in this file instead (empty: the XDG config
// folder again).
void useFile(const QString& path);

}  // namespace settings

}  // namespace quarvel
