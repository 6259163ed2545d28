// The audio devices of the machine and of the demo camera: their names,
// stream directions and one scalar volume per direction (0.0-1.0).
//
// On Linux the mixer is the sound server's (PulseAudio, or PipeWire serving
// the same API) through libpulse: sinks are speakers, sources microphones;
// monitors of sinks are never microphones. A device's name is the product name
// the USB audio function reports (device.product.name), else its description.
//
// Every call to the sound server is bounded by a short timeout, so a slow or
// absent server never freezes the caller: it then has no devices and its
// volumes cannot be read or written.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarvel::media {

// Input is the microphone side, output the speaker side.
enum class AudioDirection { Input = 0, Output = 1 };

struct AudioDevice {
    std::string name;  // the name cameras are matched by
    AudioDirection direction = AudioDirection::Output;
    // The mixer's own name of the device (a sink's or source's name), unique
    // within its direction.
    std::string key;
    bool operator==(const AudioDevice&) const = default;
};

// A mixer: lists devices and reads and writes their volumes.
class AudioMixer {
public:
    virtual ~AudioMixer() = default;
    // The devices in the mixer's order; empty when the mixer cannot be reached.
    virtual std::vector<AudioDevice> devices() = 0;
    // The device's volume, or none when it cannot be read.
    virtual std::optional<float> volume(const AudioDevice& device) = 0;
    // Sets every channel of the device to `volume` (clamped to 0.0-1.0);
    // false when the write failed.
    virtual bool setVolume(const AudioDevice& device, float volume) = 0;
};

// The sound server through libpulse. One short connection per call.
class PulseMixer : public AudioMixer {
public:
    struct Options {
        // Server address as libpulse takes it ("unix:/run/user/1000/pulse/native");
        // empty: the user's default server.
        std::string server;
        // Bound on each call: connecting plus the request.
        std::chrono::milliseconds timeout{400};
    };
    PulseMixer();
    explicit PulseMixer(Options options);

    // Whether the server answers within the timeout.
    bool reachable();
    std::vector<AudioDevice> devices() override;
    std::optional<float> volume(const AudioDevice& device) override;
    bool setVolume(const AudioDevice& device, float volume) override;

private:
    Options options_;
};

// The installed demo camera's speaker and microphone (demo_camera.h), named
// like the camera, present while it is on the bus; their volumes are the
// demo camera's simulated ones.
class DemoMixer : public AudioMixer {
public:
    static constexpr const char* kSpeakerKey = "demo:speaker";
    static constexpr const char* kMicrophoneKey = "demo:microphone";
    std::vector<AudioDevice> devices() override;
    std::optional<float> volume(const AudioDevice& device) override;
    bool setVolume(const AudioDevice& device, float volume) override;
};

// What reading a camera's volume gave.
enum class VolumeStatus { Ok, NoDevice, ReadFailed };
struct VolumeReading {
    VolumeStatus status = VolumeStatus::NoDevice;
    float value = 0.0f;  // valid when status is Ok
};

// The audio devices the console sees: the demo camera's (while the demo is
// on) and the machine's, in that order, and the volumes of a camera's own
// speaker and microphone, found by the camera's display name.
class AudioDevices {
public:
    // `system` may be null (no machine devices).
    AudioDevices(std::unique_ptr<AudioMixer> system, bool demo);

    void setDemo(bool on) { demo_ = on; }
    bool demo() const { return demo_; }

    std::vector<AudioDevice> devices();
    // The first device on `direction` whose name the camera's display name
    // contains (equal included). An empty camera or device name matches
    // nothing; none is distinct from every real device.
    std::optional<AudioDevice> deviceFor(const std::string& cameraName, AudioDirection direction);
    VolumeReading volume(const std::string& cameraName, AudioDirection direction);
    // Writes nothing and returns false when the camera has no audio device
    // on that side.
    bool setVolume(const std::string& cameraName, AudioDirection direction, float volume);

private:
    AudioMixer* mixerOf(const AudioDevice& d);

    std::unique_ptr<AudioMixer> system_;
    DemoMixer demoMixer_;
    bool demo_;
};

}  // namespace quarvel::media
