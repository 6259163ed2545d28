// The camera's speaker and microphone volume: finding the selected camera's
// audio device by name, reading and writing its volume, and the state of the
// two volume buttons and sliders.
//
// The audio devices are those of the console's mixers (the sound server's
// sinks as speakers and its sources, not monitors, as microphones; the demo
// camera's simulated pair in demo mode), read into a table of at most
// kMaxAudioDevices speakers and kMaxAudioDevices microphones. A device is matched when the camera's display name
// equals its name or contains it; a device without a name matches no camera.
#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "media/audio_devices.h"

namespace quarvel {

class MyViewController;

// The side of an audio device: 0 the microphone (input), 1 the speaker (output).
inline constexpr int kAudioInput = 0;
inline constexpr int kAudioOutput = 1;

// How many audio devices of each direction are looked at, in the mixers' order.
inline constexpr size_t kMaxAudioDevices = 20;

// Volume read results below zero.
inline constexpr float kVolumeNoDevice = -1.0f;    // no audio device matches the camera
inline constexpr float kVolumeNoProperty = -2.0f;  // the device has no volume (not given by the sound server)
inline constexpr float kVolumeReadFailed = -3.0f;  // reading the volume failed

// One entry of the audio device table. `id` is the entry's place in the table:
// 0 is a real device (the first), and "no device" is an empty optional.
struct AudioDeviceID {
    uint32_t id = 0;
    media::AudioDevice device;
    std::shared_ptr<media::AudioMixer> mixer;
};

// The mixers the volumes go through, in the order their devices are listed.
// By default the user's sound server alone.
void setVolumeMixers(std::vector<std::shared_ptr<media::AudioMixer>> mixers);
// Demo mode: the demo camera's simulated speaker and microphone alone, so no
// real device is touched; otherwise the sound server.
void useDemoAudio(bool demo);

// The audio device matching `name` on side `Direction` (kAudioInput or
// kAudioOutput); none for no match, an empty name or another direction.
std::optional<AudioDeviceID> getAudioDeviceID(const QString& name, int Direction);

// The selected camera's speaker or microphone volume, 0.0 to 1.0, or one of
// the negative codes above. The camera is the console's (g_pConsole) selected
// one; with no console no device matches.
float getOutVolume();
float getInVolume();

// A volume slider stays while it is dragged and hides 5 s after it was last
// touched (opened, moved, let go), whichever timer fires first. The time
// those 5 s are counted on: the monotonic clock, unless a test gives its own
// (null: the monotonic clock again).
using VolumeClock = std::function<std::chrono::milliseconds()>;
void setVolumeClock(VolumeClock clock);
inline constexpr std::chrono::milliseconds kVolumeSliderIdle{5000};
// The console's speaker (kAudioOutput) or microphone slider is hidden unless
// it is touched within the 5 s or being dragged; then a timer looks again
// when the 5 s are over. A slider that had the focus gives it to its button.
void hideVolumeSliderIfIdle(MyViewController& console, int direction);
// Counts the user's presses and releases of the two sliders as touches.
void watchVolumeSliders(MyViewController& console);

// The console's volume buttons and sliders for the camera just connected (or
// lost): both sliders and their value labels hidden, and each button's normal
// or muted picture from the camera's volume (muted when 0 or unreadable).
// The camera selection calls it after connecting a camera and after losing it.
void loadVolumeState(MyViewController& console);

}  // namespace quarvel
