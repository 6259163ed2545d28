/*
 * Presents a simulated camera to the media layer as its demo camera. Presence, identity and
 * picture state are read from the simulated camera on each call, and view() turns its raw position
 * and settings into degrees, a zoom fraction and picture factors. The two volumes are the
 * exception: they live in this object and are not passed to the camera.
 */
#include "demo_link/demo_camera_link.h"

#include <algorithm>
#include <atomic>

#include "camera_sim/virtual_camera.h"
#include "usb/little_endian.h"

namespace quarvel {

namespace {

// Units and selectors of the settings the picture shows.
constexpr uint8_t kProcessingUnit = 3, kTuningUnit = 16;
constexpr uint8_t kBrightness = 2, kContrast = 3, kHue = 6, kSaturation = 7, kGamma = 9;
constexpr uint8_t kBlueGain = 14, kRedGain = 15, kFlipV = 24, kFlipH = 25;

class VirtualDemoCamera : public media::DemoCamera {
public:
    explicit VirtualDemoCamera(std::shared_ptr<sim::VirtualCamera> cam) : cam_(std::move(cam)) {}

    std::string uniqueId() const override { return cam_->facts().uniqueId(); }
    std::string displayName() const override { return cam_->facts().name; }
    bool attached() const override { return cam_->attached(); }
    int addPresenceListener(PresenceListener l) override {
        // The wrapper drops the camera argument. The id returned is the camera's own, so removal
        // can pass it straight back.
        return cam_->addPresenceListener([l = std::move(l)](sim::VirtualCamera&, bool on) { l(on); });
    }
    void removePresenceListener(int id) override { cam_->removePresenceListener(id); }

    media::DemoView view() const override {
        media::DemoView v;
        const sim::PtzPosition p = cam_->position();
        // Positions count 3600 to a degree, so a pan of 36000 becomes 10.0; the clamp holds values
        // beyond the limit at the limit.
        v.panDegrees = std::clamp(p.pan, -sim::kPanLimit, sim::kPanLimit) / 3600.0;
        v.tiltDegrees = std::clamp(p.tilt, -sim::kTiltLimit, sim::kTiltLimit) / 3600.0;
        // Runs from 0 at kZoomMin to 1 at kZoomMax; the cast to double comes before the division,
        // which would otherwise truncate.
        v.zoom = double(std::clamp(p.zoom, sim::kZoomMin, sim::kZoomMax) - sim::kZoomMin) / (sim::kZoomMax - sim::kZoomMin);
        v.flipH = cam_->currentValue(kTuningUnit, kFlipH) != 0;
        v.flipV = cam_->currentValue(kTuningUnit, kFlipV) != 0;
        v.picture = picture();
        return v;
    }

    float speakerVolume() const override { return speaker_.load(); }
    void setSpeakerVolume(float v) override { speaker_.store(media::clampVolume(v)); }
    float microphoneVolume() const override { return microphone_.load(); }
    void setMicrophoneVolume(float v) override { microphone_.store(media::clampVolume(v)); }

private:
    // A setting's steps away from the camera's default.
    double steps(uint8_t unit, uint8_t selector) const {
        int64_t cur = cam_->currentValue(unit, selector), def = 0;
        // Without such a control the default stays 0, and the steps are then the current value
        // itself.
        if (const auto c = cam_->control(unit, selector)) def = signedLe(c->def.data(), static_cast<int>(c->def.size()));
        // Both sides are sign-extended from their low byte: 0xFE against a default of 1 is -3
        // steps, not 253.
        if (unit == kTuningUnit) {
            // The tuning unit keeps one signed byte of value.
            cur = static_cast<int8_t>(cur & 0xFF);
            def = static_cast<int8_t>(def & 0xFF);
        }
        return double(cur - def);
    }
    double value(uint8_t unit, uint8_t selector) const { return double(cam_->currentValue(unit, selector)); }
    double ratioToDefault(uint8_t unit, uint8_t selector) const {
        // Subtracting the steps gives the default back: a value of 96 that is 32 steps up has
        // default 64 and ratio 1.5. A default of zero or less yields 1.0, so nothing is divided by
        // zero.
        const double v = value(unit, selector), def = v - steps(unit, selector);
        return def > 0 ? std::max(0.0, v / def) : 1.0;
    }

    // How far a step of each setting moves the picture: the console's
    // sliders (brightness and contrast 0..14, the colour shifts 0..10) span
    // an obvious but never blank range.
    media::DemoPicture picture() const {
        media::DemoPicture p;
        p.brightness = std::clamp(steps(kProcessingUnit, kBrightness) * 0.04, -1.0, 1.0);
        p.contrast = std::max(0.0, 1.0 + steps(kProcessingUnit, kContrast) * 0.1);
        p.hue = value(kProcessingUnit, kHue);
        p.saturation = ratioToDefault(kProcessingUnit, kSaturation);
        p.gamma = ratioToDefault(kProcessingUnit, kGamma);
        // Five steps up give 1.4; ten steps down reach the floor of 0.2, so the channel never goes
        // fully dark.
        p.redGain = std::clamp(1.0 + steps(kTuningUnit, kRedGain) * 0.08, 0.2, 2.0);
        p.blueGain = std::clamp(1.0 + steps(kTuningUnit, kBlueGain) * 0.08, 0.2, 2.0);
        return p;
    }

    std::shared_ptr<sim::VirtualCamera> cam_;
    std::atomic<float> speaker_{0.6f};
    std::atomic<float> microphone_{0.8f};
};

}  // namespace

std::shared_ptr<media::DemoCamera> makeDemoCameraLink(std::shared_ptr<sim::VirtualCamera> camera) {
    return std::make_shared<VirtualDemoCamera>(std::move(camera));
}

void installDemoCameraLink() { media::setDemoCamera(makeDemoCameraLink(sim::demoCamera())); }

}  // namespace quarvel
