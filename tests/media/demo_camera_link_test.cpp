// The virtual camera as the media layer's demo camera: its facts, presence,
// lens, flips and picture settings, and its simulated volumes.
#include "demo_link/demo_camera_link.h"

#include <gtest/gtest.h>

#include <cmath>

#include "camera_sim/virtual_camera.h"

using namespace quarvel;

TEST(DemoCameraLink, FactsPresenceAndVolumes) {
    sim::CameraFacts facts;
    facts.name = "Other Demo";
    facts.locationId = 0x15000000;
    auto cam = sim::makeDemoLikeCamera(facts);
    auto link = makeDemoCameraLink(cam);
    EXPECT_EQ(link->displayName(), "Other Demo");
    // The id opens with the location given above, 15000000 in hex.
    EXPECT_EQ(link->uniqueId(), "0x1500000012090001");

    std::vector<bool> seen;
    // The listener hears of changes alone: adding it does not call it, and after its removal the
    // third change goes unheard, so the list ends at {false, true}.
    const int id = link->addPresenceListener([&](bool on) { seen.push_back(on); });
    cam->setAttached(false);
    EXPECT_FALSE(link->attached());
    cam->setAttached(true);
    link->removePresenceListener(id);
    cam->setAttached(false);
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));

    // Volumes are held to 0..1, and NaN becomes 0. NaN needs care of its own, because comparisons
    // with it are false and a plain clamp would let it through.
    struct Case {
        float set, got;
    } volumes[] = {{0.57f, 0.57f}, {1.5f, 1.0f}, {-0.2f, 0.0f}, {NAN, 0.0f}};
    for (const auto& v : volumes) {
        link->setSpeakerVolume(v.set);
        link->setMicrophoneVolume(v.set);
        EXPECT_FLOAT_EQ(link->speakerVolume(), v.got) << v.set;
        EXPECT_FLOAT_EQ(link->microphoneVolume(), v.got) << v.set;
    }
}

TEST(DemoCameraLink, TheViewFollowsTheCamerasSettings) {
    auto cam = sim::makeDemoLikeCamera();
    auto link = makeDemoCameraLink(cam);
    // The camera as it comes: the scene untouched.
    media::DemoView v = link->view();
    EXPECT_EQ(v.picture, media::DemoPicture{});
    EXPECT_FALSE(v.flipH || v.flipV);
    // The camera counts pan in arc seconds, 3600 to a degree: 36000 is 10 degrees.
    EXPECT_EQ(v.panDegrees, cam->position().pan / 3600.0);

    cam->setCurrentValue(16, 25, 1);
    cam->setCurrentValue(16, 24, 1);
    v = link->view();
    EXPECT_TRUE(v.flipH && v.flipV);

    // What the console's sliders and the advanced page write, one by one.
    struct Case {
        // Directions count from the camera's default, not from zero: blue gain 0 is already less
        // than neutral. For red gain 0xF6 is 246 as an unsigned byte but -10 as a signed one, and
        // the row expects less red, so it has to be read as signed.
        uint8_t unit, selector;
        int64_t value;
        double media::DemoPicture::*field;
        int direction;  // against the default: +1 more, -1 less
    } cases[] = {
        {3, 2, 14, &media::DemoPicture::brightness, +1}, {3, 2, 0, &media::DemoPicture::brightness, -1},
        {3, 3, 14, &media::DemoPicture::contrast, +1},   {3, 3, 0, &media::DemoPicture::contrast, -1},
        {16, 15, 10, &media::DemoPicture::redGain, +1},  {16, 15, 0xF6, &media::DemoPicture::redGain, -1},
        {16, 14, 10, &media::DemoPicture::blueGain, +1}, {16, 14, 0, &media::DemoPicture::blueGain, -1},
        {3, 7, 0, &media::DemoPicture::saturation, -1},  {3, 7, 100, &media::DemoPicture::saturation, +1},
        {3, 6, 90, &media::DemoPicture::hue, +1},        {3, 9, 500, &media::DemoPicture::gamma, +1},
        {3, 9, 100, &media::DemoPicture::gamma, -1},
    };
    const media::DemoPicture neutral;
    for (const auto& c : cases) {
        // The whole control is kept and put back after the row, so each row moves one setting from
        // the defaults; the last check of the test finds any that did not return.
        const auto before = cam->control(c.unit, c.selector);
        ASSERT_TRUE(before);
        cam->setCurrentValue(c.unit, c.selector, c.value);
        const media::DemoPicture p = link->view().picture;
        const double moved = p.*c.field - neutral.*c.field;
        EXPECT_TRUE(c.direction > 0 ? moved > 0.05 : moved < -0.05)
            << int(c.unit) << ":" << int(c.selector) << "=" << c.value << " gives " << p.*c.field;
        cam->setControl(c.unit, c.selector, *before);
    }
    EXPECT_EQ(link->view().picture, media::DemoPicture{});
}
