// The demo camera's picture and sound: a live test scene that follows the
// installed demo camera's lens, flips and picture tuning, a test-tone
// microphone that follows its microphone volume, and the names the capture
// devices and the mixers list it by.
#pragma once

#include <QImage>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/capture_mode.h"
#include "media/demo_camera.h"

typedef struct _GstElement GstElement;

namespace quarvel::media {

// The demo microphone's capture-device ID. It can never be mistaken for a USB
// camera's ID ("0x" + 16 hex digits).
inline constexpr const char* kDemoMicrophoneId = "demo:microphone";

// The installed demo camera's unique ID and display name; empty without one.
std::string demoCameraUniqueId();
std::string demoDisplayName();

// The picture the demo camera delivers.
inline constexpr int kDemoWidth = 640;
inline constexpr int kDemoHeight = 480;
inline constexpr int kDemoFps = 15;

// Draws the scene into `target` (any size, Format_RGB32): the part of a
// panorama of the room that the lens sees, tuned as `view.picture` says, and
// a marker that turns with `seconds` so that consecutive frames differ. The
// panorama spans pan -210..210 and tilt -60..60 degrees: a view beyond shows
// its edge.
void renderDemoScene(QImage& target, const DemoView& view, double seconds);

// Tunes a picture in place (Format_RGB32): contrast around mid-grey and
// brightness, the red and blue gains, saturation and hue, then gamma.
void applyDemoPicture(QImage& image, const DemoPicture& picture);

// The installed demo camera's simulated volumes (0 without one).
float demoSpeakerVolume();
void setDemoSpeakerVolume(float v);
float demoMicrophoneVolume();
void setDemoMicrophoneVolume(float v);

// The modes the demo camera offers, as a camera lists them: raw BGRx
// kDemoWidth x kDemoHeight at kDemoFps (the one the console chooses) and its
// own H.264 at 640x480 at 15 fps and 1280x720 at 30 fps. A program may offer
// others (QUARVEL_DEMO_MODES): setDemoVideoModes before the sources are made.
std::vector<CaptureMode> demoVideoModes();
void setDemoVideoModes(std::vector<CaptureMode> modes);
// A mode list as QUARVEL_DEMO_MODES gives it: "raw:640x480@15,h264:1280x720@30"
// (raw is BGRx; mjpg too). False with `why` for a bad list or an empty one.
bool parseDemoVideoModes(const std::string& text, std::vector<CaptureMode>& out, std::string* why);

// The demo clock, for measuring a picture's way from the camera to a client
// without OCR: with it on, every frame carries its capture time (the
// pipeline clock's time of the frame, in milliseconds, kDemoClockMask of it)
// as two rows of sixteen black and white blocks across its top sixth, and
// the microphone sends silence with a beep of kDemoBeepMs at the start of
// every kDemoBeepPeriodMs of the same clock.
void setDemoClock(bool on);
bool demoClock();
inline constexpr uint32_t kDemoClockMask = 0xFFFFFF;
inline constexpr int kDemoBeepPeriodMs = 1000;
inline constexpr int kDemoBeepMs = 100;
// Draws `ms` (kDemoClockMask of it) as the blocks into `image`.
void drawDemoClock(QImage& image, uint64_t ms);
// Reads the blocks back from a grey picture (one byte a pixel); none when
// they do not check out (no clock in the picture, or a damaged one).
std::optional<uint32_t> readDemoClock(const uint8_t* grey, int width, int height, int stride);

// GStreamer sources (floating references, one src pad each): the live scene
// as BGRx kDemoWidth x kDemoHeight at kDemoFps, and the test tone. While the
// demo camera is off the bus (or none is installed) the video source sends
// nothing.
GstElement* makeDemoVideoSource();
GstElement* makeDemoAudioSource();
// The scene in one of the demo camera's modes: raw BGRx, MJPG, or H.264 as
// its own encoder makes it (byte-stream, a key frame every two seconds and
// whenever one is asked for upstream).
GstElement* makeDemoVideoSource(const CaptureMode& mode);

}  // namespace quarvel::media
