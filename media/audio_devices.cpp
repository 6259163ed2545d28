#include "media/audio_devices.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "media/capture_devices.h"
#include "media/demo_sources.h"

namespace quarvel::media {

namespace {

using SteadyClock = std::chrono::steady_clock;

// One connection to the sound server on a private main loop that is only
// ever run up to the call's deadline.
class PulseConnection {
public:
    PulseConnection(const std::string& server, std::chrono::milliseconds timeout)
        : deadline_(SteadyClock::now() + timeout), loop_(pa_mainloop_new()) {
        if (!loop_) return;
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "QUARVEL Webcam Console");
        context_ = pa_context_new_with_proplist(pa_mainloop_get_api(loop_), nullptr, props);
        pa_proplist_free(props);
        if (!context_) return;
        if (pa_context_connect(context_, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return;
        ready_ = runUntil([this] {
            pa_context_state_t s = pa_context_get_state(context_);
            return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        }) && pa_context_get_state(context_) == PA_CONTEXT_READY;
    }
    ~PulseConnection() {
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        if (loop_) pa_mainloop_free(loop_);
    }
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    bool ready() const { return ready_; }
    pa_context* context() const { return context_; }

    // Runs the loop until `done` or the deadline; false at the deadline or
    // when the connection fails.
    bool runUntil(const std::function<bool()>& done) {
        while (!done()) {
            auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline_ - SteadyClock::now());
            if (left.count() <= 0) return false;
            if (pa_mainloop_prepare(loop_, static_cast<int>(std::min<int64_t>(left.count(), INT32_MAX))) < 0 ||
                pa_mainloop_poll(loop_) < 0 || pa_mainloop_dispatch(loop_) < 0)
                return false;
            if (ready_ && pa_context_get_state(context_) != PA_CONTEXT_READY) return false;
        }
        return true;
    }

    // Waits for an operation; cancels it at the deadline. Takes the reference.
    bool finish(pa_operation* op) {
        if (!op) return false;
        bool ok = runUntil([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }) &&
                  pa_operation_get_state(op) == PA_OPERATION_DONE;
        if (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_operation_cancel(op);
        pa_operation_unref(op);
        return ok;
    }

private:
    SteadyClock::time_point deadline_;
    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool ready_ = false;
};

std::string deviceName(pa_proplist* props, const char* description) {
    const char* product = props ? pa_proplist_gets(props, "device.product.name") : nullptr;
    if (product && *product) return product;
    return description ? description : "";
}

struct Listing {
    std::vector<AudioDevice> devices;
};

void onSink(pa_context*, const pa_sink_info* info, int eol, void* data) {
    if (eol || !info) return;
    static_cast<Listing*>(data)->devices.push_back(
        {deviceName(info->proplist, info->description), AudioDirection::Output, info->name ? info->name : ""});
}

void onSource(pa_context*, const pa_source_info* info, int eol, void* data) {
    if (eol || !info) return;
    if (info->monitor_of_sink != PA_INVALID_INDEX) return;  // a monitor is no microphone
    static_cast<Listing*>(data)->devices.push_back(
        {deviceName(info->proplist, info->description), AudioDirection::Input, info->name ? info->name : ""});
}

struct VolumeInfo {
    bool found = false;
    pa_cvolume volume{};
};

void onSinkVolume(pa_context*, const pa_sink_info* info, int eol, void* data) {
    if (eol || !info) return;
    auto* v = static_cast<VolumeInfo*>(data);
    v->found = true;
    v->volume = info->volume;
}

void onSourceVolume(pa_context*, const pa_source_info* info, int eol, void* data) {
    if (eol || !info) return;
    auto* v = static_cast<VolumeInfo*>(data);
    v->found = true;
    v->volume = info->volume;
}

void onSuccess(pa_context*, int success, void* data) { *static_cast<bool*>(data) = success != 0; }

std::optional<pa_cvolume> readVolume(PulseConnection& c, const AudioDevice& d) {
    VolumeInfo info;
    pa_operation* op = d.direction == AudioDirection::Output
                           ? pa_context_get_sink_info_by_name(c.context(), d.key.c_str(), onSinkVolume, &info)
                           : pa_context_get_source_info_by_name(c.context(), d.key.c_str(), onSourceVolume, &info);
    if (!c.finish(op) || !info.found || !pa_cvolume_valid(&info.volume)) return std::nullopt;
    return info.volume;
}

}  // namespace

PulseMixer::PulseMixer() : PulseMixer(Options{}) {}
PulseMixer::PulseMixer(Options options) : options_(std::move(options)) {}

bool PulseMixer::reachable() { return PulseConnection(options_.server, options_.timeout).ready(); }

std::vector<AudioDevice> PulseMixer::devices() {
    PulseConnection c(options_.server, options_.timeout);
    if (!c.ready()) return {};
    Listing sinks, sources;
    if (!c.finish(pa_context_get_sink_info_list(c.context(), onSink, &sinks)) ||
        !c.finish(pa_context_get_source_info_list(c.context(), onSource, &sources)))
        return {};
    std::vector<AudioDevice> all = std::move(sinks.devices);
    all.insert(all.end(), sources.devices.begin(), sources.devices.end());
    return all;
}

std::optional<float> PulseMixer::volume(const AudioDevice& d) {
    PulseConnection c(options_.server, options_.timeout);
    if (!c.ready()) return std::nullopt;
    auto v = readVolume(c, d);
    if (!v) return std::nullopt;
    return static_cast<float>(pa_cvolume_avg(&*v)) / static_cast<float>(PA_VOLUME_NORM);
}

bool PulseMixer::setVolume(const AudioDevice& d, float volume) {
    PulseConnection c(options_.server, options_.timeout);
    if (!c.ready()) return false;
    auto current = readVolume(c, d);  // for the device's channel count
    if (!current) return false;
    pa_cvolume cv;
    pa_cvolume_set(&cv, current->channels,
                   static_cast<pa_volume_t>(std::lround(clampVolume(volume) * static_cast<double>(PA_VOLUME_NORM))));
    bool ok = false;
    pa_operation* op = d.direction == AudioDirection::Output
                           ? pa_context_set_sink_volume_by_name(c.context(), d.key.c_str(), &cv, onSuccess, &ok)
                           : pa_context_set_source_volume_by_name(c.context(), d.key.c_str(), &cv, onSuccess, &ok);
    return c.finish(op) && ok;
}

namespace {

// The installed demo camera while it is on the bus.
std::shared_ptr<DemoCamera> attachedDemoCamera() {
    std::shared_ptr<DemoCamera> cam = demoCamera();
    return cam && cam->attached() ? cam : nullptr;
}

}  // namespace

std::vector<AudioDevice> DemoMixer::devices() {
    const auto cam = attachedDemoCamera();
    if (!cam) return {};
    const std::string name = cam->displayName();
    return {{name, AudioDirection::Output, kSpeakerKey}, {name, AudioDirection::Input, kMicrophoneKey}};
}

std::optional<float> DemoMixer::volume(const AudioDevice& d) {
    const auto cam = attachedDemoCamera();
    if (!cam) return std::nullopt;
    if (d.key == kSpeakerKey) return cam->speakerVolume();
    if (d.key == kMicrophoneKey) return cam->microphoneVolume();
    return std::nullopt;
}

bool DemoMixer::setVolume(const AudioDevice& d, float volume) {
    const auto cam = attachedDemoCamera();
    if (!cam) return false;
    if (d.key == kSpeakerKey) cam->setSpeakerVolume(volume);
    else if (d.key == kMicrophoneKey) cam->setMicrophoneVolume(volume);
    else return false;
    return true;
}

AudioDevices::AudioDevices(std::unique_ptr<AudioMixer> system, bool demo) : system_(std::move(system)), demo_(demo) {}

AudioMixer* AudioDevices::mixerOf(const AudioDevice& d) {
    if (d.key.rfind("demo:", 0) == 0) return demo_ ? &demoMixer_ : nullptr;
    return system_.get();
}

std::vector<AudioDevice> AudioDevices::devices() {
    std::vector<AudioDevice> all;
    if (demo_) all = demoMixer_.devices();
    if (system_) {
        auto more = system_->devices();
        all.insert(all.end(), more.begin(), more.end());
    }
    return all;
}

std::optional<AudioDevice> AudioDevices::deviceFor(const std::string& cameraName, AudioDirection direction) {
    for (auto& d : devices())
        if (d.direction == direction && audioNameMatches(cameraName, d.name)) return d;
    return std::nullopt;
}

VolumeReading AudioDevices::volume(const std::string& cameraName, AudioDirection direction) {
    auto d = deviceFor(cameraName, direction);
    if (!d) return {VolumeStatus::NoDevice, 0.0f};
    AudioMixer* m = mixerOf(*d);
    auto v = m ? m->volume(*d) : std::nullopt;
    if (!v) return {VolumeStatus::ReadFailed, 0.0f};
    return {VolumeStatus::Ok, *v};
}

bool AudioDevices::setVolume(const std::string& cameraName, AudioDirection direction, float volume) {
    auto d = deviceFor(cameraName, direction);
    AudioMixer* m = d ? mixerOf(*d) : nullptr;
    return m && m->setVolume(*d, volume);
}

}  // namespace quarvel::media
