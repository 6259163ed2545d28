<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>ConsoleGamepad</name>
    <message>
        <source>Gamepad</source>
        <translation>Gamepad</translation>
    </message>
    <message>
        <source>No camera is connected: the gamepad has nothing to steer.</source>
        <translation>Keine Kamera ist verbunden: Das Gamepad hat nichts zu steuern.</translation>
    </message>
    <message>
        <source>The camera&apos;s firmware is being upgraded: the gamepad steers it again once it is back.</source>
        <translation>Die Firmware der Kamera wird aktualisiert: Das Gamepad steuert sie wieder, sobald sie zurück ist.</translation>
    </message>
    <message>
        <source>The gamepad stays off. %1</source>
        <translation>Das Gamepad bleibt aus. %1</translation>
    </message>
    <message>
        <source>Gamepad connected: %1</source>
        <translation>Gamepad verbunden: %1</translation>
    </message>
    <message>
        <source>Gamepad gone: %1</source>
        <translation>Gamepad getrennt: %1</translation>
    </message>
    <message>
        <source>Off. When on, a gamepad (Xbox, PlayStation, Switch, 8BitDo and others) steers the camera, also while another window is in front.</source>
        <translation>Aus. Eingeschaltet steuert ein Gamepad (Xbox, PlayStation, Switch, 8BitDo und andere) die Kamera, auch während ein anderes Fenster im Vordergrund ist.</translation>
    </message>
    <message>
        <source>On. No gamepad connected yet: plug one in, by USB or Bluetooth.</source>
        <translation>Ein. Noch kein Gamepad verbunden: Schließen Sie eines über USB oder Bluetooth an.</translation>
    </message>
    <message>
        <source>Connected: %1</source>
        <translation>Verbunden: %1</translation>
    </message>
    <message>
        <source>, </source>
        <translation>, </translation>
    </message>
    <message>
        <source>
It steers the camera whenever one is connected, also with the preview off and while another window is in front.</source>
        <translation>
Es steuert die Kamera, sobald eines verbunden ist, auch bei ausgeschalteter Vorschau und während ein anderes Fenster im Vordergrund ist.</translation>
    </message>
</context>
<context>
    <name>ConsoleVisca</name>
    <message>
        <source>VISCA over IP</source>
        <translation>VISCA over IP</translation>
    </message>
    <message>
        <source>Give a UDP or a TCP address, as ADDRESS:PORT.</source>
        <translation>Geben Sie eine UDP- oder TCP-Adresse an, als ADRESSE:PORT.</translation>
    </message>
    <message>
        <source>The VISCA bridge stays off. %1</source>
        <translation>Die VISCA-Brücke bleibt aus. %1</translation>
    </message>
    <message>
        <source>VISCA controller connected: %1</source>
        <translation>VISCA-Controller verbunden: %1</translation>
    </message>
    <message>
        <source>VISCA controller gone: %1</source>
        <translation>VISCA-Controller getrennt: %1</translation>
    </message>
    <message>
        <source>Off. When on, studio controllers (Companion, OBS, vMix, joysticks) steer the camera; at 127.0.0.1 only those on this computer.</source>
        <translation>Aus. Eingeschaltet steuern Studio-Controller (Companion, OBS, vMix, Joysticks) die Kamera; bei 127.0.0.1 nur die auf diesem Rechner.</translation>
    </message>
    <message>
        <source>Listening on %1.</source>
        <translation>Lauscht auf %1.</translation>
    </message>
    <message>
        <source> and </source>
        <translation> und </translation>
    </message>
    <message>
        <source> Any host on that network can steer the camera.</source>
        <translation> Jeder Rechner in diesem Netz kann die Kamera steuern.</translation>
    </message>
    <message>
        <source>
No controller connected yet.</source>
        <translation>
Noch kein Controller verbunden.</translation>
    </message>
    <message>
        <source>
Connected: %1</source>
        <translation>
Verbunden: %1</translation>
    </message>
    <message>
        <source>, </source>
        <translation>, </translation>
    </message>
    <message>
        <source>VISCA on</source>
        <translation>VISCA an</translation>
    </message>
    <message>
        <source>● VISCA: 1 controller</source>
        <translation>● VISCA: 1 Controller</translation>
    </message>
    <message>
        <source>● VISCA: %1 controllers</source>
        <translation>● VISCA: %1 Controller</translation>
    </message>
</context>
<context>
    <name>MyViewController</name>
    <message>
        <source>Camera</source>
        <translation>Kamera</translation>
    </message>
    <message>
        <source>Camera control</source>
        <translation>Steuerung</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Vertical Flip</source>
        <translation>Kopfüber</translation>
    </message>
    <message>
        <source>Horizontal Flip</source>
        <translation>Seitenverkehrt</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Helligkeit</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>Kontrast</translation>
    </message>
    <message>
        <source>Red shift</source>
        <translation>Rotanteil</translation>
    </message>
    <message>
        <source>Blue shift</source>
        <translation>Blauanteil</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>Audio Algo</source>
        <translation>Audio-Algo</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>QUARVEL Webcam Console

Steer the camera, tune its picture and sound, watch and record its video and keep its firmware up to date.

Pick a camera in the list at the bottom of the window.</source>
        <translation>QUARVEL Webcam Console

Steuern Sie die Kamera, stellen Sie Bild und Ton ein, sehen Sie ihr Video an, nehmen Sie es auf und halten Sie ihre Firmware aktuell.

Wählen Sie eine Kamera in der Liste unten im Fenster.</translation>
    </message>
    <message>
        <source>Keyboard shortcuts</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>VISCA over IP</source>
        <translation>VISCA over IP</translation>
    </message>
    <message>
        <source>Where controllers send VISCA over IP datagrams (Sony&apos;s header or raw VISCA)</source>
        <translation>Wohin Controller VISCA-over-IP-Datagramme senden (mit Sony-Header oder rohes VISCA)</translation>
    </message>
    <message>
        <source>ADDRESS:PORT</source>
        <translation>ADRESSE:PORT</translation>
    </message>
    <message>
        <source>Where controllers connect for raw VISCA over TCP</source>
        <translation>Wohin Controller sich für rohes VISCA über TCP verbinden</translation>
    </message>
    <message>
        <source>Gamepad</source>
        <translation>Gamepad</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Informationen</translation>
    </message>
    <message>
        <source>No video</source>
        <translation>Kein Video</translation>
    </message>
    <message>
        <source>Video Preview</source>
        <translation>Videovorschau</translation>
    </message>
    <message>
        <source>RTSP stream</source>
        <translation>RTSP-Stream</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Where the RTSP server listens for players (OBS, VLC, vMix)</source>
        <translation>Wo der RTSP-Server auf Player wartet (OBS, VLC, vMix)</translation>
    </message>
    <message>
        <source>The address a player opens</source>
        <translation>Die Adresse, die ein Player öffnet</translation>
    </message>
</context>
<context>
    <name>PresetRow</name>
    <message>
        <source>Preset %1: click to go there; hold or right-click to store the lens position in its place (key %1, Ctrl+%1)</source>
        <translation>Preset %1: Klicken fährt dorthin; Halten oder Rechtsklick speichert hier die Objektivposition (Taste %1, Strg+%1)</translation>
    </message>
    <message>
        <source>Preset %1 is not set: hold or right-click to store the lens position (Ctrl+%1)</source>
        <translation>Preset %1 ist nicht gesetzt: Halten oder Rechtsklick speichert die Objektivposition (Strg+%1)</translation>
    </message>
    <message>
        <source>Preset %1</source>
        <translation>Preset %1</translation>
    </message>
    <message>
        <source>Preset %1, not set</source>
        <translation>Preset %1, nicht gesetzt</translation>
    </message>
</context>
<context>
    <name>ViewController</name>
    <message>
        <source>Advanced settings</source>
        <translation>Erweiterte Einstellungen</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>Kamera</translation>
    </message>
    <message>
        <source>The camera to open: its name, or its unique ID</source>
        <translation>Die zu öffnende Kamera: ihr Name oder ihre eindeutige ID</translation>
    </message>
    <message>
        <source>Open camera</source>
        <translation>Kamera öffnen</translation>
    </message>
    <message>
        <source>Software version</source>
        <translation>Softwareversion</translation>
    </message>
    <message>
        <source>No picture</source>
        <translation>Kein Bild</translation>
    </message>
    <message>
        <source>Image tuning</source>
        <translation>Bildabstimmung</translation>
    </message>
    <message>
        <source>Exposure compensation</source>
        <translation>Belichtungskorrektur</translation>
    </message>
    <message>
        <source>Red gain</source>
        <translation>Rotverstärkung</translation>
    </message>
    <message>
        <source>Blue gain</source>
        <translation>Blauverstärkung</translation>
    </message>
    <message>
        <source>Dynamic range compression</source>
        <translation>Dynamikkompression</translation>
    </message>
    <message>
        <source>2D noise reduction</source>
        <translation>2D-Rauschminderung</translation>
    </message>
    <message>
        <source>3D noise reduction</source>
        <translation>3D-Rauschminderung</translation>
    </message>
    <message>
        <source>Picture style</source>
        <translation>Bildstil</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Clarity</source>
        <translation>Klarheit</translation>
    </message>
    <message>
        <source>Bright</source>
        <translation>Hell</translation>
    </message>
    <message>
        <source>PC</source>
        <translation>PC</translation>
    </message>
    <message>
        <source>Clarity LED</source>
        <translation>Klarheit LED</translation>
    </message>
    <message>
        <source>Face</source>
        <translation>Gesicht</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Restore defaults</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Standard UVC controls</source>
        <translation>Standard-UVC-Regler</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Helligkeit</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>Kontrast</translation>
    </message>
    <message>
        <source>Hue</source>
        <translation>Farbton</translation>
    </message>
    <message>
        <source>Saturation</source>
        <translation>Sättigung</translation>
    </message>
    <message>
        <source>Sharpness</source>
        <translation>Schärfe</translation>
    </message>
    <message>
        <source>Gamma</source>
        <translation>Gamma</translation>
    </message>
    <message>
        <source>White balance</source>
        <translation>Weißabgleich</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>Backlight compensation</source>
        <translation>Gegenlichtausgleich</translation>
    </message>
    <message>
        <source>Gain</source>
        <translation>Verstärkung</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>Focus</source>
        <translation>Fokus</translation>
    </message>
    <message>
        <source>Exposure</source>
        <translation>Belichtung</translation>
    </message>
    <message>
        <source>Pan (°)</source>
        <translation>Schwenken (°)</translation>
    </message>
    <message>
        <source>Tilt (°)</source>
        <translation>Neigen (°)</translation>
    </message>
    <message>
        <source>Power line frequency</source>
        <translation>Netzfrequenz</translation>
    </message>
    <message>
        <source>Defaults</source>
        <translation>Standardwerte</translation>
    </message>
    <message>
        <source>Switches</source>
        <translation>Schalter</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>Audio algorithm</source>
        <translation>Audio-Algorithmus</translation>
    </message>
    <message>
        <source>Vertical flip</source>
        <translation>Kopfüber</translation>
    </message>
    <message>
        <source>Horizontal flip</source>
        <translation>Seitenverkehrt</translation>
    </message>
    <message>
        <source>Anti-flicker</source>
        <translation>Flimmerschutz</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Ein</translation>
    </message>
    <message>
        <source>Profile</source>
        <translation>Profil</translation>
    </message>
    <message>
        <source>Save profile…</source>
        <translation>Profil speichern …</translation>
    </message>
    <message>
        <source>Saves the camera&apos;s picture and tuning settings in a file.</source>
        <translation>Speichert die Bild- und Abstimmungseinstellungen der Kamera in einer Datei.</translation>
    </message>
    <message>
        <source>Load profile…</source>
        <translation>Profil laden …</translation>
    </message>
    <message>
        <source>Writes the settings of a profile file into the camera.</source>
        <translation>Schreibt die Einstellungen einer Profildatei in die Kamera.</translation>
    </message>
    <message>
        <source>Apply this profile when this camera connects</source>
        <translation>Profil beim Verbinden dieser Kamera anwenden</translation>
    </message>
</context>
<context>
    <name>quarvel::AdvPreview</name>
    <message>
        <source>no capture device %1</source>
        <translation>kein Aufnahmegerät %1</translation>
    </message>
</context>
<context>
    <name>quarvel::ConsoleRtsp</name>
    <message>
        <source>Address players open</source>
        <translation>Adresse für Player</translation>
    </message>
    <message>
        <source>The RTSP stream stays off. %1</source>
        <translation>Der RTSP-Stream bleibt aus. %1</translation>
    </message>
    <message>
        <source>RTSP stream</source>
        <translation>RTSP-Stream</translation>
    </message>
    <message>
        <source>Off. When on, players and mixers (OBS, VLC, vMix) watch the camera&apos;s picture and sound; at 127.0.0.1 only those on this computer.</source>
        <translation>Aus. Eingeschaltet zeigen Player und Mischer (OBS, VLC, vMix) Bild und Ton der Kamera; bei 127.0.0.1 nur die auf diesem Rechner.</translation>
    </message>
    <message>
        <source>On. The camera is shared while its preview runs.</source>
        <translation>Ein. Die Kamera wird geteilt, solange ihre Vorschau läuft.</translation>
    </message>
    <message>
        <source>Picture and sound.</source>
        <translation>Bild und Ton.</translation>
    </message>
    <message>
        <source>Picture only: the camera has no microphone.</source>
        <translation>Nur Bild: Die Kamera hat kein Mikrofon.</translation>
    </message>
    <message>
        <source>Any host on that network can watch the camera.</source>
        <translation>Jeder Rechner in diesem Netz kann die Kamera sehen.</translation>
    </message>
    <message>
        <source>No player connected yet.</source>
        <translation>Noch kein Player verbunden.</translation>
    </message>
    <message>
        <source>Players connected: %1</source>
        <translation>Verbundene Player: %1</translation>
    </message>
</context>
<context>
    <name>quarvel::CustomWindow</name>
    <message>
        <source>QUARVEL Webcam Console</source>
        <translation>QUARVEL Webcam Console</translation>
    </message>
</context>
<context>
    <name>quarvel::FilePanels</name>
    <message>
        <source>All files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
</context>
<context>
    <name>quarvel::FullWindowPreview</name>
    <message>
        <source>Full-window preview: Esc or F11 gives the window back</source>
        <translation>Vollfenster-Vorschau: Esc oder F11 bringt das Fenster zurück</translation>
    </message>
</context>
<context>
    <name>quarvel::GamepadMapping</name>
    <message>
        <source>Left stick</source>
        <translation>Linker Stick</translation>
    </message>
    <message>
        <source>pan and tilt; the further it is pushed, the faster (a dead zone around the centre)</source>
        <translation>schwenken und neigen; je weiter gedrückt, desto schneller (mit einer toten Zone um die Mitte)</translation>
    </message>
    <message>
        <source>Right stick up/down</source>
        <translation>Rechter Stick hoch/runter</translation>
    </message>
    <message>
        <source>zoom in (up) and out (down), the speed from the deflection</source>
        <translation>vergrößern (hoch) und verkleinern (runter), die Geschwindigkeit nach dem Ausschlag</translation>
    </message>
    <message>
        <source>Right trigger</source>
        <translation>Rechter Trigger</translation>
    </message>
    <message>
        <source>zoom in, the speed from how far it is pulled</source>
        <translation>vergrößern, die Geschwindigkeit danach, wie weit er gezogen ist</translation>
    </message>
    <message>
        <source>Left trigger</source>
        <translation>Linker Trigger</translation>
    </message>
    <message>
        <source>zoom out, the speed from how far it is pulled</source>
        <translation>verkleinern, die Geschwindigkeit danach, wie weit er gezogen ist</translation>
    </message>
    <message>
        <source>D-pad</source>
        <translation>Steuerkreuz</translation>
    </message>
    <message>
        <source>a short step each press, as a click on the console&apos;s pad</source>
        <translation>ein kurzer Schritt je Druck, wie ein Klick auf das Steuerkreuz der Konsole</translation>
    </message>
    <message>
        <source>A, B, X, Y</source>
        <translation>A, B, X, Y</translation>
    </message>
    <message>
        <source>go to preset 1, 2, 3, 4</source>
        <translation>Preset 1, 2, 3, 4 anfahren</translation>
    </message>
    <message>
        <source>Right shoulder + A, B, X, Y</source>
        <translation>Rechte Schultertaste + A, B, X, Y</translation>
    </message>
    <message>
        <source>go to preset 5, 6, 7, 8</source>
        <translation>Preset 5, 6, 7, 8 anfahren</translation>
    </message>
    <message>
        <source>Left shoulder held + a preset&apos;s buttons</source>
        <translation>Linke Schultertaste gehalten + die Taste eines Presets</translation>
    </message>
    <message>
        <source>store the lens position as that preset if it is empty; a set preset is replaced only when the button is held for 2 s</source>
        <translation>speichert die Objektivposition als dieses Preset, wenn es leer ist; ein gesetztes Preset wird nur ersetzt, wenn die Taste 2 s gehalten wird</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>centre the lens (home)</source>
        <translation>Objektiv zentrieren (Grundstellung)</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>auto focus on or off</source>
        <translation>Autofokus ein oder aus</translation>
    </message>
</context>
<context>
    <name>quarvel::LLCustomBtn</name>
    <message>
        <source>on</source>
        <translation>an</translation>
    </message>
    <message>
        <source>off</source>
        <translation>aus</translation>
    </message>
</context>
<context>
    <name>quarvel::MyPopopButton</name>
    <message>
        <source>No camera selected</source>
        <translation>Keine Kamera gewählt</translation>
    </message>
    <message>
        <source>%1 connected</source>
        <translation>%1 verbunden</translation>
    </message>
</context>
<context>
    <name>quarvel::MyViewController</name>
    <message>
        <source>on connect</source>
        <translation>beim Verbinden</translation>
    </message>
    <message>
        <source>Applying profile %1 to %2…</source>
        <translation>Profil %1 wird auf %2 angewendet …</translation>
    </message>
    <message>
        <source>No camera selected</source>
        <translation>Keine Kamera gewählt</translation>
    </message>
    <message>
        <source>No camera found</source>
        <translation>Keine Kamera gefunden</translation>
    </message>
    <message>
        <source>Plug a QUARVEL camera into a USB port: it appears here by itself.</source>
        <translation>Schließen Sie eine QUARVEL-Kamera an einen USB-Anschluss an: Sie erscheint hier von selbst.</translation>
    </message>
    <message>
        <source>If one is plugged in, you may need the right to use it:</source>
        <translation>Ist eine angeschlossen, fehlt Ihnen vielleicht das Recht, sie zu benutzen:</translation>
    </message>
    <message>
        <source>join the video group, then log in again: %1</source>
        <translation>Treten Sie der Gruppe video bei und melden Sie sich neu an: %1</translation>
    </message>
    <message>
        <source>To try the console without a camera, start it with %1.</source>
        <translation>Um die Konsole ohne Kamera auszuprobieren, starten Sie sie mit %1.</translation>
    </message>
    <message>
        <source>Advanced settings</source>
        <translation>Erweitert …</translation>
    </message>
    <message>
        <source>Restore to factory settings</source>
        <translation>Werkseinstellungen</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>Get information</source>
        <translation>Infos abrufen</translation>
    </message>
    <message>
        <source>Camera connected</source>
        <translation>Kamera verbunden</translation>
    </message>
    <message>
        <source>No Camera detected</source>
        <translation>Keine Kamera erkannt</translation>
    </message>
    <message>
        <source>Tilt up</source>
        <translation>Nach oben neigen</translation>
    </message>
    <message>
        <source>Tilt up (↑; hold to keep moving)</source>
        <translation>Nach oben neigen (↑; halten, um weiterzufahren)</translation>
    </message>
    <message>
        <source>Pan left</source>
        <translation>Nach links schwenken</translation>
    </message>
    <message>
        <source>Pan left (←; hold to keep moving)</source>
        <translation>Nach links schwenken (←; halten, um weiterzufahren)</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Pos1</translation>
    </message>
    <message>
        <source>Centre the lens (Home)</source>
        <translation>Objektiv zentrieren (Pos1)</translation>
    </message>
    <message>
        <source>Pan right</source>
        <translation>Nach rechts schwenken</translation>
    </message>
    <message>
        <source>Pan right (→; hold to keep moving)</source>
        <translation>Nach rechts schwenken (→; halten, um weiterzufahren)</translation>
    </message>
    <message>
        <source>Tilt down</source>
        <translation>Nach unten neigen</translation>
    </message>
    <message>
        <source>Tilt down (↓; hold to keep moving)</source>
        <translation>Nach unten neigen (↓; halten, um weiterzufahren)</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>Vergrößern</translation>
    </message>
    <message>
        <source>Zoom in (+; hold to keep zooming)</source>
        <translation>Vergrößern (+; halten, um weiterzuzoomen)</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>Verkleinern</translation>
    </message>
    <message>
        <source>Zoom out (−; hold to keep zooming)</source>
        <translation>Verkleinern (−; halten, um weiterzuzoomen)</translation>
    </message>
    <message>
        <source>Vertical flip</source>
        <translation>Kopfüber</translation>
    </message>
    <message>
        <source>Horizontal flip</source>
        <translation>Seitenverkehrt</translation>
    </message>
    <message>
        <source>Anti-flicker</source>
        <translation>Flimmerschutz</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>Audio algorithm</source>
        <translation>Audio-Algorithmus</translation>
    </message>
    <message>
        <source>VISCA over IP</source>
        <translation>VISCA over IP</translation>
    </message>
    <message>
        <source>Gamepad</source>
        <translation>Gamepad</translation>
    </message>
    <message>
        <source>Video preview</source>
        <translation>Videovorschau</translation>
    </message>
    <message>
        <source>Video preview on or off (P)</source>
        <translation>Videovorschau ein oder aus (P)</translation>
    </message>
    <message>
        <source>Speaker</source>
        <translation>Lautsprecher</translation>
    </message>
    <message>
        <source>Speaker volume</source>
        <translation>Lautsprecher-Lautstärke</translation>
    </message>
    <message>
        <source>Microphone</source>
        <translation>Mikrofon</translation>
    </message>
    <message>
        <source>Microphone volume</source>
        <translation>Mikrofon-Lautstärke</translation>
    </message>
    <message>
        <source>Snapshot</source>
        <translation>Standbild</translation>
    </message>
    <message>
        <source>Take a still (S)</source>
        <translation>Standbild aufnehmen (S)</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Aufnahme</translation>
    </message>
    <message>
        <source>Start or stop a recording (R)</source>
        <translation>Aufnahme starten oder beenden (R)</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Helligkeit</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>Kontrast</translation>
    </message>
    <message>
        <source>Red shift</source>
        <translation>Rotanteil</translation>
    </message>
    <message>
        <source>Blue shift</source>
        <translation>Blauanteil</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>Kamera</translation>
    </message>
    <message>
        <source>Device information</source>
        <translation>Geräteinformationen</translation>
    </message>
    <message>
        <source>VISCA UDP address</source>
        <translation>VISCA-UDP-Adresse</translation>
    </message>
    <message>
        <source>VISCA TCP address</source>
        <translation>VISCA-TCP-Adresse</translation>
    </message>
    <message>
        <source>Camera control</source>
        <translation>Steuerung</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Vertical Flip</source>
        <translation>Kopfüber</translation>
    </message>
    <message>
        <source>Horizontal Flip</source>
        <translation>Seitenverkehrt</translation>
    </message>
    <message>
        <source>Version %1

Diagnostic log:
%2</source>
        <translation>Version %1

Diagnoseprotokoll:
%2</translation>
    </message>
    <message>
        <source>not kept (it goes to the terminal with --verbose)</source>
        <translation>wird nicht aufbewahrt (mit --verbose geht es ins Terminal)</translation>
    </message>
    <message>
        <source>While you type in a text field, the digits, S, R, P and the pad&apos;s keys are the field&apos;s; Ctrl+digits and F11 always work.</source>
        <translation>Während Sie in ein Textfeld tippen, gehören die Ziffern, S, R, P und die Tasten des Steuerkreuzes dem Feld; Strg+Ziffern und F11 wirken immer.</translation>
    </message>
    <message>
        <source>VISCA over IP: studio controllers steer the camera</source>
        <translation>VISCA over IP: Studio-Controller steuern die Kamera</translation>
    </message>
    <message>
        <source>Gamepad: a gamepad steers the camera, also while another window is in front</source>
        <translation>Gamepad: Ein Gamepad steuert die Kamera, auch während ein anderes Fenster im Vordergrund ist</translation>
    </message>
    <message>
        <source>| Check for updates</source>
        <translation>| Nach Updates suchen</translation>
    </message>
    <message>
        <source>Audio Algo</source>
        <translation>Audio-Algo</translation>
    </message>
    <message>
        <source>Video Preview</source>
        <translation>Videovorschau</translation>
    </message>
    <message>
        <source>Get device info failed!</source>
        <translation>Geräteinformationen konnten nicht gelesen werden!</translation>
    </message>
    <message>
        <source>Notice</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>Reboot to Switch Audio?</source>
        <translation>Zum Umschalten des Audios neu starten?</translation>
    </message>
    <message>
        <source>Restore to default settings?</source>
        <translation>Standardeinstellungen wiederherstellen?</translation>
    </message>
    <message>
        <source>The camera delivered no picture; nothing was saved.</source>
        <translation>Die Kamera hat kein Bild geliefert; nichts wurde gespeichert.</translation>
    </message>
    <message>
        <source>The picture could not be saved to %1: %2</source>
        <translation>Das Bild konnte nicht unter %1 gespeichert werden: %2</translation>
    </message>
    <message>
        <source>no capture device for this camera</source>
        <translation>kein Aufnahmegerät für diese Kamera</translation>
    </message>
    <message>
        <source>保存图片</source>
        <translation>Bild speichern</translation>
    </message>
    <message>
        <source>选择图片保存地址</source>
        <translation>Speicherort für das Bild wählen</translation>
    </message>
    <message>
        <source>保存视频</source>
        <translation>Video speichern</translation>
    </message>
    <message>
        <source>选择视频保存地址</source>
        <translation>Speicherort für das Video wählen</translation>
    </message>
    <message>
        <source>the preview is not running</source>
        <translation>die Vorschau läuft nicht</translation>
    </message>
    <message>
        <source>no scratch folder in %1</source>
        <translation>kein Zwischenordner in %1</translation>
    </message>
    <message>
        <source>Recording</source>
        <translation>Aufnahme</translation>
    </message>
    <message>
        <source>The recording could not start: %1</source>
        <translation>Die Aufnahme konnte nicht starten: %1</translation>
    </message>
    <message>
        <source>The recording failed (%1). What was recorded is kept in %2</source>
        <translation>Die Aufnahme ist fehlgeschlagen (%1). Was aufgenommen wurde, liegt in %2</translation>
    </message>
    <message>
        <source>The recording could not be moved to %1 (%2). It is kept in %3</source>
        <translation>Die Aufnahme konnte nicht nach %1 verschoben werden (%2). Sie liegt in %3</translation>
    </message>
    <message>
        <source>Recordings recovered</source>
        <translation>Aufnahmen wiederhergestellt</translation>
    </message>
    <message>
        <source>%1 (%2 s)</source>
        <translation>%1 (%2 s)</translation>
    </message>
    <message>
        <source>, not beside %1: %2</source>
        <translation>, nicht neben %1: %2</translation>
    </message>
    <message>
        <source>A recording left unfinished when the console last stopped was recovered to:
</source>
        <translation>Eine Aufnahme, die beim letzten Beenden der Konsole unvollendet blieb, wurde wiederhergestellt nach:
</translation>
    </message>
    <message>
        <source>Recordings left unfinished when the console last stopped were recovered to:
</source>
        <translation>Aufnahmen, die beim letzten Beenden der Konsole unvollendet blieben, wurden wiederhergestellt nach:
</translation>
    </message>
    <message>
        <source>A recording left unfinished could not be recovered and is kept:
</source>
        <translation>Eine unvollendete Aufnahme konnte nicht wiederhergestellt werden und wird aufbewahrt:
</translation>
    </message>
    <message>
        <source>These recordings left unfinished could not be recovered and are kept:
</source>
        <translation>Diese unvollendeten Aufnahmen konnten nicht wiederhergestellt werden und werden aufbewahrt:
</translation>
    </message>
    <message>
        <source>Camera in use - preview is not avialable</source>
        <translation>Kamera belegt – keine Vorschau verfügbar</translation>
    </message>
    <message>
        <source>Preset %1</source>
        <translation>Preset %1</translation>
    </message>
    <message>
        <source>The camera&apos;s firmware is being upgraded: its presets wait until it is back</source>
        <translation>Die Firmware der Kamera wird aktualisiert: Ihre Presets warten, bis sie zurück ist</translation>
    </message>
    <message>
        <source>Preset %1 is set. Store where the camera points now in its place?</source>
        <translation>Preset %1 ist gesetzt. Die aktuelle Ausrichtung der Kamera an seiner Stelle speichern?</translation>
    </message>
    <message>
        <source>Camera settings</source>
        <translation>Kameraeinstellungen</translation>
    </message>
    <message>
        <source>Preset %1 was not stored: %2</source>
        <translation>Preset %1 wurde nicht gespeichert: %2</translation>
    </message>
    <message>
        <source>Preset %1 stored</source>
        <translation>Preset %1 gespeichert</translation>
    </message>
    <message>
        <source>Preset %1 is not set: hold its button, or press Ctrl+%1, to store it</source>
        <translation>Preset %1 ist nicht gesetzt: Halten Sie seine Schaltfläche oder drücken Sie Strg+%1, um es zu speichern</translation>
    </message>
    <message>
        <source>Preset %1 not reached: %2</source>
        <translation>Preset %1 nicht erreicht: %2</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Upgrade file not found!</source>
        <translation>Aktualisierungsdatei nicht gefunden!</translation>
    </message>
    <message>
        <source>Do not disconnect the power supply and USB during the upgrade process！！</source>
        <translation>Trennen Sie während der Aktualisierung weder die Stromversorgung noch USB!!</translation>
    </message>
    <message>
        <source>An upgrade is already running. Wait until the camera has restarted, then start the next one.</source>
        <translation>Eine Aktualisierung läuft bereits. Warten Sie, bis die Kamera neu gestartet ist, und starten Sie dann die nächste.</translation>
    </message>
    <message>
        <source>Config Upgrade Error!</source>
        <translation>Fehler bei der Aktualisierung der Konfiguration!</translation>
    </message>
    <message>
        <source>MTD Upgrade Error!</source>
        <translation>Fehler bei der MTD-Aktualisierung!</translation>
    </message>
    <message>
        <source>Upgrade files (*.pkg *.img *.gz)</source>
        <translation>Aktualisierungsdateien (*.pkg *.img *.gz)</translation>
    </message>
    <message>
        <source>Auto Upgrade</source>
        <translation>Automatische Aktualisierung</translation>
    </message>
    <message>
        <source>The firmware was written, but the camera has not come back within %1 s of its restart. Unplug it and plug it in again; once it is listed, &quot;Get information&quot; shows its new version.</source>
        <translation>Die Firmware wurde geschrieben, aber die Kamera ist %1 s nach ihrem Neustart nicht zurückgekehrt. Ziehen Sie sie ab und stecken Sie sie wieder an; sobald sie aufgeführt ist, zeigt „Infos abrufen“ ihre neue Version.</translation>
    </message>
    <message>
        <source>RTSP stream</source>
        <translation>RTSP-Stream</translation>
    </message>
    <message>
        <source>RTSP address</source>
        <translation>RTSP-Adresse</translation>
    </message>
    <message>
        <source>RTSP stream: players and mixers watch the camera</source>
        <translation>RTSP-Stream: Player und Mischer zeigen die Kamera</translation>
    </message>
</context>
<context>
    <name>quarvel::Shortcuts</name>
    <message>
        <source>Pan and tilt; hold to keep moving</source>
        <translation>Schwenken und neigen; halten, um weiterzufahren</translation>
    </message>
    <message>
        <source>Zoom in and out</source>
        <translation>Vergrößern und verkleinern</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Pos1</translation>
    </message>
    <message>
        <source>Centre the lens</source>
        <translation>Objektiv zentrieren</translation>
    </message>
    <message>
        <source>Go to a preset</source>
        <translation>Ein Preset anfahren</translation>
    </message>
    <message>
        <source>Ctrl+1 … Ctrl+9</source>
        <translation>Strg+1 … Strg+9</translation>
    </message>
    <message>
        <source>Store the lens position as a preset</source>
        <translation>Objektivposition als Preset speichern</translation>
    </message>
    <message>
        <source>Take a still</source>
        <translation>Standbild aufnehmen</translation>
    </message>
    <message>
        <source>Start or stop a recording</source>
        <translation>Aufnahme starten oder beenden</translation>
    </message>
    <message>
        <source>Switch the preview on or off</source>
        <translation>Vorschau ein- oder ausschalten</translation>
    </message>
    <message>
        <source>Full-window preview; Esc leaves it</source>
        <translation>Vollfenster-Vorschau; Esc beendet sie</translation>
    </message>
</context>
<context>
    <name>quarvel::ShowAlert</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>quarvel::Switch</name>
    <message>
        <source>%1: on</source>
        <translation>%1: an</translation>
    </message>
    <message>
        <source>%1: off</source>
        <translation>%1: aus</translation>
    </message>
</context>
<context>
    <name>quarvel::ViewController</name>
    <message>
        <source>Choose a camera to open.</source>
        <translation>Wählen Sie eine Kamera zum Öffnen.</translation>
    </message>
    <message>
        <source>No camera called &quot;%1&quot; is connected.</source>
        <translation>Keine Kamera namens „%1“ ist verbunden.</translation>
    </message>
    <message>
        <source>Notice</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source> The page keeps its camera.</source>
        <translation> Die Seite behält ihre Kamera.</translation>
    </message>
    <message>
        <source>Get device info failed!</source>
        <translation>Geräteinformationen konnten nicht gelesen werden!</translation>
    </message>
    <message>
        <source>Advanced settings</source>
        <translation>Erweiterte Einstellungen</translation>
    </message>
    <message>
        <source>%1 on</source>
        <translation>%1 an</translation>
    </message>
    <message>
        <source>%1 off</source>
        <translation>%1 aus</translation>
    </message>
    <message>
        <source>%1 was not applied: %2</source>
        <translation>%1 wurde nicht angewendet: %2</translation>
    </message>
    <message>
        <source>%1 was applied: the camera took 1 setting.</source>
        <translation>%1 wurde angewendet: Die Kamera hat 1 Einstellung übernommen.</translation>
    </message>
    <message>
        <source>%1 was applied: the camera took %2 settings.</source>
        <translation>%1 wurde angewendet: Die Kamera hat %2 Einstellungen übernommen.</translation>
    </message>
    <message>
        <source>

Not written:
</source>
        <translation>

Nicht geschrieben:
</translation>
    </message>
    <message>
        <source>Profile %1 not applied: %2</source>
        <translation>Profil %1 nicht angewendet: %2</translation>
    </message>
    <message>
        <source>Profile %1 applied to %2</source>
        <translation>Profil %1 auf %2 angewendet</translation>
    </message>
    <message>
        <source>; 1 setting not written</source>
        <translation>; 1 Einstellung nicht geschrieben</translation>
    </message>
    <message>
        <source>; %1 settings not written</source>
        <translation>; %1 Einstellungen nicht geschrieben</translation>
    </message>
    <message>
        <source> (saved from other software)</source>
        <translation> (von anderer Software gespeichert)</translation>
    </message>
    <message>
        <source>On connect: %1</source>
        <translation>Beim Verbinden: %1</translation>
    </message>
    <message>
        <source>a profile</source>
        <translation>ein Profil</translation>
    </message>
    <message>
        <source>On this page: %1</source>
        <translation>Auf dieser Seite: %1</translation>
    </message>
    <message>
        <source>Save the camera&apos;s settings, or load a profile.</source>
        <translation>Speichern Sie die Einstellungen der Kamera oder laden Sie ein Profil.</translation>
    </message>
    <message>
        <source>Open a camera to save or load a profile.</source>
        <translation>Öffnen Sie eine Kamera, um ein Profil zu speichern oder zu laden.</translation>
    </message>
    <message>
        <source>cameras.json cannot be read.</source>
        <translation>cameras.json kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Camera settings</source>
        <translation>Kameraeinstellungen</translation>
    </message>
    <message>
        <source>Save profile</source>
        <translation>Profil speichern</translation>
    </message>
    <message>
        <source>Reading the camera&apos;s settings…</source>
        <translation>Die Einstellungen der Kamera werden gelesen …</translation>
    </message>
    <message>
        <source>Profile not saved</source>
        <translation>Profil nicht gespeichert</translation>
    </message>
    <message>
        <source>The camera&apos;s %1 picture and tuning settings were saved to %2.</source>
        <translation>Die %1 Bild- und Abstimmungseinstellungen der Kamera wurden in %2 gespeichert.</translation>
    </message>
    <message>
        <source>

The camera did not answer for: %1.</source>
        <translation>

Die Kamera hat nicht geantwortet für: %1.</translation>
    </message>
    <message>
        <source>, </source>
        <translation>, </translation>
    </message>
    <message>
        <source>Profile saved</source>
        <translation>Profil gespeichert</translation>
    </message>
    <message>
        <source>Load profile</source>
        <translation>Profil laden</translation>
    </message>
    <message>
        <source>Writing %1 into the camera…</source>
        <translation>%1 wird in die Kamera geschrieben …</translation>
    </message>
    <message>
        <source>The profile also switches %1. The camera applies this only after it restarts.

Write the switch as well?</source>
        <translation>Das Profil schaltet auch %1. Die Kamera übernimmt das erst nach einem Neustart.

Den Schalter auch schreiben?</translation>
    </message>
    <message>
        <source>The profile also switches %1. The camera applies this only after it restarts.

Write the switches as well?</source>
        <translation>Das Profil schaltet auch %1. Die Kamera übernimmt das erst nach einem Neustart.

Die Schalter auch schreiben?</translation>
    </message>
    <message>
        <source> and </source>
        <translation> und </translation>
    </message>
    <message>
        <source>Reboot switches</source>
        <translation>Schalter mit Neustart</translation>
    </message>
    <message>
        <source>Profile not loaded</source>
        <translation>Profil nicht geladen</translation>
    </message>
    <message>
        <source>

Nothing was written.</source>
        <translation>

Nichts wurde geschrieben.</translation>
    </message>
    <message>
        <source>Profile loaded</source>
        <translation>Profil geladen</translation>
    </message>
    <message>
        <source>Reboot to Switch H264?</source>
        <translation>Zum Umschalten von H.264 neu starten?</translation>
    </message>
    <message>
        <source>Reboot to Switch Audio?</source>
        <translation>Zum Umschalten des Audios neu starten?</translation>
    </message>
    <message>
        <source>Restore to default settings?</source>
        <translation>Standardeinstellungen wiederherstellen?</translation>
    </message>
</context>
</TS>
