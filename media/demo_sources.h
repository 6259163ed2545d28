// The demo camera's picture and sound: a live test scene that follows the
// virtual camera's pan, tilt, zoom and flips, a test-tone microphone, and the
// simulated speaker and microphone volumes of its audio function.
//
// The demo camera is sim::demoCamera(); these are the pieces the capture
// devices, the capture session and the audio devices use to present it.
#pragma once

#include <QImage>
#include <string>

#include "camera_sim/virtual_camera.h"

typedef struct _GstElement GstElement;

namespace quarvel::media {

// The demo microphone's capture-device ID. It can never be mistaken for a USB
// camera's ID ("0x" + 16 hex digits).
inline constexpr const char* kDemoMicrophoneId = "demo:microphone";

// The demo camera's unique ID and display name, from its facts.
std::string demoCameraUniqueId();
std::string demoDisplayName();

// The picture the demo camera delivers.
inline constexpr int kDemoWidth = 640;
inline constexpr int kDemoHeight = 480;
inline constexpr int kDemoFps = 15;

// What the scene depends on: where the lens points and how the picture is
// flipped (unit 16 selectors 25 and 24 on the camera).
struct DemoView {
    sim::PtzPosition position;
    bool flipH = false;
    bool flipV = false;
};
DemoView demoViewOf(const sim::VirtualCamera& cam);

// Draws the scene into `target` (any size, Format_RGB32): the part of a
// panorama of the room that the lens sees, and a marker that turns with
// `seconds` so that consecutive frames differ.
void renderDemoScene(QImage& target, const DemoView& view, double seconds);

// Simulated volumes of the demo camera's speaker and microphone, 0.0-1.0,
// process-wide; the test tone's loudness follows the microphone volume.
float demoSpeakerVolume();
void setDemoSpeakerVolume(float v);
float demoMicrophoneVolume();
void setDemoMicrophoneVolume(float v);

// GStreamer sources (floating references, one src pad each): the live scene
// of sim::demoCamera() as BGRx kDemoWidth x kDemoHeight at kDemoFps, and the
// test tone. While the camera is off the bus the video source sends nothing.
GstElement* makeDemoVideoSource();
GstElement* makeDemoAudioSource();

}  // namespace quarvel::media
