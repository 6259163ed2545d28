// The demo camera as the media layer sees it: its picture's state, its sound
// and its presence on the bus. The program that offers a demo installs one
// (setDemoCamera) at its edge; without one there is no demo camera to list,
// preview or mix.
//
// Implementations are called from GStreamer's streaming threads (the scene is
// drawn there) and from the main thread: every operation is thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace quarvel::media {

// How the picture is tuned, in the scene's own terms; the defaults leave the
// scene as it is.
struct DemoPicture {
    double brightness = 0.0;  // added to every channel, in full scale (-1..1)
    double contrast = 1.0;    // around mid-grey
    double saturation = 1.0;  // 0 grey, 1 as it is
    double hue = 0.0;         // degrees around the colour wheel
    double gamma = 1.0;       // midtones: above 1 brighter, below 1 darker
    double redGain = 1.0;     // the red and blue channels' factors
    double blueGain = 1.0;
    bool operator==(const DemoPicture&) const = default;
};

// What the scene depends on: where the lens points, how the picture is
// flipped and how it is tuned.
struct DemoView {
    double panDegrees = 0.0;   // right positive
    double tiltDegrees = 0.0;  // up positive
    double zoom = 0.0;         // 0 the widest, 1 the longest
    bool flipH = false;
    bool flipV = false;
    DemoPicture picture;
};

class DemoCamera {
public:
    virtual ~DemoCamera() = default;

    // The capture device's unique ID ("0x" + location, vendor and product)
    // and the display name of its video, speaker and microphone.
    virtual std::string uniqueId() const = 0;
    virtual std::string displayName() const = 0;

    // Presence on the bus. Listeners may be called on any thread.
    virtual bool attached() const = 0;
    using PresenceListener = std::function<void(bool attached)>;
    virtual int addPresenceListener(PresenceListener listener) = 0;
    virtual void removePresenceListener(int id) = 0;

    virtual DemoView view() const = 0;

    // The simulated volumes of its speaker and microphone, 0.0-1.0 (a value
    // outside is brought into it; not a number is 0).
    virtual float speakerVolume() const = 0;
    virtual void setSpeakerVolume(float volume) = 0;
    virtual float microphoneVolume() const = 0;
    virtual void setMicrophoneVolume(float volume) = 0;
};

// The process's demo camera; null (the default) for none. Install before
// the capture devices, sessions and mixers that use it are made.
void setDemoCamera(std::shared_ptr<DemoCamera> camera);
std::shared_ptr<DemoCamera> demoCamera();

// A volume brought into 0.0-1.0 (not a number: 0).
float clampVolume(float volume);

}  // namespace quarvel::media
