// The demo camera's picture and sound: a live test scene that follows the
// installed demo camera's lens, flips and picture tuning, a test-tone
// microphone that follows its microphone volume, and the names the capture
// devices and the mixers list it by.
#pragma once

#include <QImage>
#include <string>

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

// GStreamer sources (floating references, one src pad each): the live scene
// as BGRx kDemoWidth x kDemoHeight at kDemoFps, and the test tone. While the
// demo camera is off the bus (or none is installed) the video source sends
// nothing.
GstElement* makeDemoVideoSource();
GstElement* makeDemoAudioSource();

}  // namespace quarvel::media
