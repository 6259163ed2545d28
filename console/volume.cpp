// Speaker and microphone volume: the speaker button (19) and the microphone
// button (20) each show or hide a vertical slider opened at the device's
// volume; moving a slider sets the volume at once. The camera's audio device
// is found by the camera's display name.
#include "console/volume.h"

#include <QLabel>
#include <QSlider>
#include <cmath>
#include <cstdio>

#include "console/audio_devices.h"
#include "console/button_looks.h"
#include "console/my_view_controller.h"
#include "controls/button_press_receiver.h"
#include "controls/ll_custom_btn.h"
#include "diagnostics/log.h"
#include "media/capture_devices.h"

namespace quarvel {

namespace {

std::vector<std::shared_ptr<media::AudioMixer>>& volumeMixers() {
    static std::vector<std::shared_ptr<media::AudioMixer>> mixers{std::make_shared<media::PulseMixer>()};
    return mixers;
}

// Lines the console prints on standard output (beside the platform log).
void print(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// The table of audio devices: the mixers' devices in order, at most
// kMaxAudioDevices speakers and as many microphones, so that many sinks never
// crowd the camera's microphone out.
std::vector<AudioDeviceID> audioDeviceTable() {
    std::vector<AudioDeviceID> table;
    size_t speakers = 0, microphones = 0;
    for (const auto& mixer : volumeMixers()) {
        if (!mixer) continue;
        for (auto& d : mixer->devices()) {
            size_t& count = d.direction == media::AudioDirection::Output ? speakers : microphones;
            if (count == kMaxAudioDevices) continue;
            ++count;
            table.push_back({static_cast<uint32_t>(table.size()), std::move(d), mixer});
        }
    }
    return table;
}

MyViewController* console() { return dynamic_cast<MyViewController*>(g_pConsole); }

float readVolume(int direction) {
    MyViewController* c = console();
    const auto device = getAudioDeviceID(c ? c->GetCurrentDevName() : QString(), direction);
    if (!device) {
        print("Unknown device\n");
        return kVolumeNoDevice;
    }
    const std::optional<float> v = device->mixer->volume(device->device);
    if (!v) {
        std::printf("No volume returned for device 0x%0x\n", device->id);
        std::fflush(stdout);
        return kVolumeReadFailed;
    }
    if (direction == kAudioInput) platformLog("getInVolume:%.2f", static_cast<double>(*v));
    // The sound server allows more than 100 % (amplified): that is the
    // slider's top, not silence.
    if (std::isnan(*v) || *v < 0.0f) return 0.0f;
    return *v > 1.0f ? 1.0f : *v;
}

// The slider position of a volume: its hundredths, truncated. The sound
// server keeps volumes in steps of 1/65536, so a volume written as 0.29 may
// read back a hair below it; that still opens the slider where it was left.
int sliderValue(float volume) { return static_cast<int>(static_cast<double>(volume) * 100.0 + 0.002); }

// What differs between the speaker's controls and the microphone's.
struct VolumeSide {
    int direction;
    QSlider* (MyViewController::*slider)() const;
    QLabel* (MyViewController::*label)() const;
    LLCustomBtn* (MyViewController::*button)() const;
    double labelX;
    MyViewController::TimerSlot hideSlider;
    MyViewController::TimerSlot hideLabel;
    const char* image;
    const char* mutedImage;
    const char* buttonLog;
    const char* sliderLog;
};

constexpr VolumeSide kSpeaker{kAudioOutput,
                              &MyViewController::m_sliderMicout,
                              &MyViewController::m_label_slider_Micout,
                              &MyViewController::m_btnMicOut,
                              762,
                              &MyViewController::doTimer7,
                              &MyViewController::doTimer10,
                              "mic_out.png",
                              "mic_out_mute.png",
                              "OnGetMicout:%.2f",
                              "OnSliderMicout"};
constexpr VolumeSide kMicrophone{kAudioInput,
                                 &MyViewController::m_sliderMicin,
                                 &MyViewController::m_label_slider_Micin,
                                 &MyViewController::m_btnMicIn,
                                 844,
                                 &MyViewController::doTimer8,
                                 &MyViewController::doTimer9,
                                 "mic_in.png",
                                 "mic_in_mute.png",
                                 "OnGetMicin:%.2f",
                                 "OnSliderMicin"};

VolumeClock& volumeClock() {
    static VolumeClock clock;
    return clock;
}

std::chrono::milliseconds volumeNow() {
    if (volumeClock()) return volumeClock()();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

// When the user last touched the slider, kept on the slider itself.
constexpr const char* kTouchedProperty = "quarvelVolumeTouchedMs";

void touch(QSlider* slider) {
    if (slider) slider->setProperty(kTouchedProperty, qlonglong(volumeNow().count()));
}

const VolumeSide& sideOf(int direction);

void setButtonImage(MyViewController& c, const VolumeSide& side, bool audible) {
    showButtonImage((c.*side.button)(), audible ? side.image : side.mutedImage);
}

// The value label beside the slider's knob.
void showVolumeLabel(MyViewController& c, const VolumeSide& side, int value) {
    showValueLabel((c.*side.label)(), {side.labelX, static_cast<double>(value) + 72, 20, 20}, value);
}

void pressVolumeButton(MyViewController& c, const VolumeSide& side) {
    if (!c.m_bUIEnabe) return;
    const float volume = side.direction == kAudioOutput ? getOutVolume() : getInVolume();
    if (volume < 0) return;
    QSlider* slider = (c.*side.slider)();
    if (!slider) return;
    if (slider->isHidden()) {
        slider->show();
        slider->raise();
    } else {
        slider->hide();
        if (QLabel* label = (c.*side.label)()) label->hide();
    }
    slider->setValue(sliderValue(volume));  // the program's value: no slider action
    const bool shown = !slider->isHidden();
    if (shown) touch(slider);
    if (shown) {
        showVolumeLabel(c, side, slider->value());
        c.scheduleTimer(5, side.hideLabel);
    }
    platformLog(side.buttonLog, static_cast<double>(volume) * 100);
    if (shown) c.scheduleTimer(5, side.hideSlider);
}

void moveVolumeSlider(MyViewController& c, const VolumeSide& side) {
    platformLog("%s", side.sliderLog);
    QSlider* slider = (c.*side.slider)();
    if (!slider) return;
    touch(slider);
    const int value = slider->value();
    showVolumeLabel(c, side, value);
    c.scheduleTimer(0.5, side.hideLabel);

    const QString name = c.GetCurrentDevName();
    platformLog("curDevName:%s", name.toUtf8().constData());
    // A camera without an audio device of its own on this side has nothing
    // to set: no other device (the machine's own speaker) is written.
    if (const auto device = getAudioDeviceID(name, side.direction)) {
        if (!device->mixer->setVolume(device->device, static_cast<float>(value) / 100.0f))
            platformLog("Unable to set volume for device 0x%0x", device->id);
    } else {
        platformLog("Unknown device");
    }
    setButtonImage(c, side, value != 0);
}

const VolumeSide& sideOf(int direction) { return direction == kAudioOutput ? kSpeaker : kMicrophone; }

}  // namespace

void setVolumeClock(VolumeClock clock) { volumeClock() = std::move(clock); }

void hideVolumeSliderIfIdle(MyViewController& c, int direction) {
    const VolumeSide& side = sideOf(direction);
    QSlider* slider = (c.*side.slider)();
    if (!slider || slider->isHidden()) return;
    // Dragged now: its release is a touch and counts the 5 s anew.
    if (slider->isSliderDown()) return;
    const QVariant touched = slider->property(kTouchedProperty);
    const auto since = volumeNow() - std::chrono::milliseconds(touched.isValid() ? touched.toLongLong() : 0);
    if (touched.isValid() && since < kVolumeSliderIdle) {
        c.scheduleTimer(std::chrono::duration<double>(kVolumeSliderIdle - since).count(), side.hideSlider);
        return;
    }
    const bool focused = slider->hasFocus();
    slider->hide();
    if (focused)
        if (LLCustomBtn* button = (c.*side.button)()) button->setFocus(Qt::OtherFocusReason);
}

void watchVolumeSliders(MyViewController& c) {
    for (const VolumeSide* side : {&kSpeaker, &kMicrophone}) {
        QSlider* slider = (c.*side->slider)();
        if (!slider) continue;
        QObject::connect(slider, &QAbstractSlider::sliderPressed, &c, [slider] { touch(slider); });
        QObject::connect(slider, &QAbstractSlider::sliderReleased, &c, [&c, slider, side] {
            touch(slider);
            c.scheduleTimer(std::chrono::duration<double>(kVolumeSliderIdle).count(), side->hideSlider);
        });
    }
}

void setVolumeMixers(std::vector<std::shared_ptr<media::AudioMixer>> mixers) { volumeMixers() = std::move(mixers); }

void useDemoAudio(bool demo) {
    if (demo)
        setVolumeMixers({std::make_shared<media::DemoMixer>()});
    else
        setVolumeMixers({std::make_shared<media::PulseMixer>()});
}

std::optional<AudioDeviceID> getAudioDeviceID(const QString& name, int Direction) {
    if (Direction != kAudioInput && Direction != kAudioOutput) return std::nullopt;
    const auto wanted = Direction == kAudioOutput ? media::AudioDirection::Output : media::AudioDirection::Input;
    const std::string camera = name.toStdString();
    if (camera.empty()) return std::nullopt;  // a camera without a name has no audio device
    for (auto& entry : audioDeviceTable()) {
        // A sink has streams only on the speaker side, a source only on the
        // microphone side.
        if (entry.device.direction != wanted) continue;
        if (entry.device.name.empty()) continue;
        platformLog("%s", entry.device.name.c_str());
        if (!media::audioNameMatches(camera, entry.device.name)) continue;
        std::printf(Direction == kAudioOutput ? "Device is output device, deviceId:%d\n"
                                              : "Device is input device, deviceId:%d\n",
                    static_cast<int>(entry.id));
        std::fflush(stdout);
        return std::move(entry);
    }
    return std::nullopt;
}

float getOutVolume() { return readVolume(kAudioOutput); }
float getInVolume() { return readVolume(kAudioInput); }

bool have_mic_out() { return getOutVolume() > 0; }
bool have_mic_in() { return getInVolume() > 0; }

void loadVolumeState(MyViewController& c) {
    for (const VolumeSide* side : {&kSpeaker, &kMicrophone}) {
        if (QSlider* s = (c.*side->slider)()) s->hide();
        if (QLabel* l = (c.*side->label)()) l->hide();
    }
    setButtonImage(c, kSpeaker, have_mic_out());
    setButtonImage(c, kMicrophone, have_mic_in());
}

void MyViewController::OnMicout(QObject*) { pressVolumeButton(*this, kSpeaker); }
void MyViewController::OnMicin(QObject*) { pressVolumeButton(*this, kMicrophone); }
void MyViewController::OnSliderMicout(QObject*) { moveVolumeSlider(*this, kSpeaker); }
void MyViewController::OnSliderMicin(QObject*) { moveVolumeSlider(*this, kMicrophone); }

}  // namespace quarvel
