// Audio devices and volumes: the demo camera's simulated ones, the name rule
// and its "no device" case, an absent and a silent sound server (the calls
// return, empty-handed, within their timeout), and a private PulseAudio
// daemon with a camera-like speaker and microphone.
#include "media/audio_devices.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "camera_sim/virtual_camera.h"
#include "media/capture_devices.h"
#include "media/demo_sources.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace quarvel;
using namespace quarvel::media;

namespace {

// A mixer with fixed devices that records every write.
class FakeMixer : public AudioMixer {
public:
    explicit FakeMixer(std::vector<AudioDevice> d) : devices_(std::move(d)) {}
    std::vector<AudioDevice> devices() override { return devices_; }
    std::optional<float> volume(const AudioDevice&) override { return 0.5f; }
    // It reports success for whatever it is given, so a false from AudioDevices over this mixer
    // was decided by AudioDevices itself, before any write.
    bool setVolume(const AudioDevice& d, float v) override {
        writes->push_back({d.key, v});
        return true;
    }
    // Shared, because a test hands the mixer itself to AudioDevices and can then reach the record
    // only through its own copy of this pointer.
    std::shared_ptr<std::vector<std::pair<std::string, float>>> writes =
        std::make_shared<std::vector<std::pair<std::string, float>>>();

private:
    std::vector<AudioDevice> devices_;
};

// The process ID keeps test processes running at the same time apart. Within one process the same
// word gives the same path and empties it first, so two directories for one word cannot be in use
// together.
fs::path scratchDir(const char* what) {
    fs::path p = fs::temp_directory_path() / (std::string("quarvel-") + what + "-" + std::to_string(::getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

// A sound server socket that takes connections and never answers: libpulse
// alone would wait 30 s for the handshake.
struct SilentServer {
    // Members are initialised in declaration order, and the address is built from dir, so dir has
    // to stay first.
    fs::path dir = scratchDir("silent-pulse");
    std::string address = "unix:" + (dir / "native").string();
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // bind creates the socket file, so the directory must exist by now. The checks are EXPECT
    // because ASSERT returns from the function, which a constructor does not allow.
    SilentServer() {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", (dir / "native").c_str());
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        // With no accept anywhere, the kernel still completes up to the backlog of connections. A
        // client therefore connects, sends its greeting and waits for a reply that never comes.
        EXPECT_EQ(::listen(fd, 16), 0);
    }
    ~SilentServer() {
        ::close(fd);
        fs::remove_all(dir);
    }
};

}  // namespace

TEST(DemoAudio, SpeakerAndMicrophoneVolumesByTheCamerasName) {
    // The demo volumes live outside AudioDevices and outlast it, so they are kept here and put
    // back at the end for the tests that follow.
    const float spk = demoSpeakerVolume(), mic = demoMicrophoneVolume();
    // With no mixer, the simulated devices are the only ones these calls can find.
    AudioDevices audio(nullptr, true);
    // This is "QUARVEL Pelo8 (demo)". The shorter "QUARVEL Pelo8" tried below finds nothing,
    // because the camera's name must contain the device's name and not the reverse.
    const std::string cam = demoDisplayName();
    auto speaker = audio.deviceFor(cam, AudioDirection::Output);
    auto micro = audio.deviceFor(cam, AudioDirection::Input);
    ASSERT_TRUE(speaker && micro);
    EXPECT_NE(speaker->key, micro->key);

    ASSERT_TRUE(audio.setVolume(cam, AudioDirection::Output, 0.57f));
    ASSERT_TRUE(audio.setVolume(cam, AudioDirection::Input, 1.0f));
    VolumeReading s = audio.volume(cam, AudioDirection::Output);
    EXPECT_EQ(s.status, VolumeStatus::Ok);
    EXPECT_FLOAT_EQ(s.value, 0.57f);
    EXPECT_FLOAT_EQ(demoMicrophoneVolume(), 1.0f);

    // Other names, and the camera away from the bus: no device, nothing written.
    for (const std::string& other : {std::string("Another camera"), std::string(""), std::string("QUARVEL Pelo8")})
        EXPECT_EQ(audio.volume(other, AudioDirection::Output).status, VolumeStatus::NoDevice) << other;
    // The simulated camera is shared by the whole process, so it has to be attached again before
    // the test ends.
    sim::demoCamera()->setAttached(false);
    EXPECT_EQ(audio.volume(cam, AudioDirection::Input).status, VolumeStatus::NoDevice);
    EXPECT_FALSE(audio.setVolume(cam, AudioDirection::Input, 0.1f));
    sim::demoCamera()->setAttached(true);
    // Still the 1.0 written earlier: the refused 0.1 did not reach the microphone.
    EXPECT_FLOAT_EQ(demoMicrophoneVolume(), 1.0f);

    audio.setDemo(false);
    EXPECT_TRUE(audio.devices().empty());
    setDemoSpeakerVolume(spk);
    setDemoMicrophoneVolume(mic);
}

TEST(AudioNameRule, ACameraWithoutItsOwnAudioDeviceWritesNowhere) {
    // The order matters. The microphone stands before the speaker of the same name, so an output
    // lookup that ignored direction would pick the microphone. The unnamed device is there because
    // an empty string is contained in every name and must be ruled out separately.
    auto mixer = std::make_unique<FakeMixer>(std::vector<AudioDevice>{
        {"Built-in Audio Analog Stereo", AudioDirection::Output, "alsa_output.pci"},
        {"", AudioDirection::Output, "unnamed"},
        {"QUARVEL Pelo8", AudioDirection::Input, "alsa_input.usb-pelo8"},
        {"QUARVEL Pelo8", AudioDirection::Output, "alsa_output.usb-pelo8"},
    });
    // Taken before the move below, after which mixer is null.
    auto writes = mixer->writes;
    AudioDevices audio(std::move(mixer), false);

    EXPECT_FALSE(audio.setVolume("Other Webcam", AudioDirection::Output, 0.3f));
    // An empty camera name does not pair with the unnamed output either, although the two strings
    // are equal.
    EXPECT_FALSE(audio.setVolume("", AudioDirection::Output, 0.3f));
    EXPECT_TRUE(writes->empty());
    EXPECT_EQ(audio.volume("Other Webcam", AudioDirection::Output).status, VolumeStatus::NoDevice);

    // The camera's own devices are found on each side, in list order.
    EXPECT_TRUE(audio.setVolume("QUARVEL Pelo8 USB", AudioDirection::Output, 0.3f));
    EXPECT_TRUE(audio.setVolume("QUARVEL Pelo8 USB", AudioDirection::Input, 0.4f));
    // ASSERT, since the next lines index both entries.
    ASSERT_EQ(writes->size(), 2u);
    EXPECT_EQ((*writes)[0].first, "alsa_output.usb-pelo8");
    EXPECT_EQ((*writes)[1].first, "alsa_input.usb-pelo8");
}

TEST(PulseMixerUnreachable, AbsentServerGivesNoDevices) {
    // No socket exists at this path, so connecting fails immediately and the 2 s timeout serves
    // only as the upper bound checked below.
    PulseMixer mixer({.server = "unix:/nonexistent/quarvel/pulse/native", .timeout = 2000ms});
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(mixer.reachable());
    EXPECT_TRUE(mixer.devices().empty());
    // Built by hand because the mixer lists nothing, so that the read and the write can be tried
    // too.
    AudioDevice any{"QUARVEL Pelo8", AudioDirection::Output, "alsa_output.usb-pelo8"};
    EXPECT_FALSE(mixer.volume(any));
    EXPECT_FALSE(mixer.setVolume(any, 0.5f));
    // Refused at once: nothing waits for the timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 2000ms);

    // An unreachable server looks the same as a missing device to callers of AudioDevices: the
    // status is NoDevice.
    AudioDevices audio(std::make_unique<PulseMixer>(PulseMixer::Options{.server = "unix:/nonexistent/x"}), false);
    EXPECT_EQ(audio.volume("QUARVEL Pelo8", AudioDirection::Input).status, VolumeStatus::NoDevice);
}

TEST(PulseMixerUnreachable, SilentServerTimesOut) {
    // Declared before the mixer, so it is destroyed after it and the socket stays open for as long
    // as the mixer may use it.
    SilentServer silent;
    PulseMixer mixer({.server = silent.address, .timeout = 200ms});
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(mixer.reachable());
    EXPECT_TRUE(mixer.devices().empty());
    EXPECT_FALSE(mixer.setVolume({"x", AudioDirection::Input, "x"}, 0.5f));
    // Generous for a slow machine, yet well under the 30 s of a single unbounded handshake. Three
    // calls that each used up their 200 ms would take about 0.6 s.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
}

namespace {

// A private PulseAudio daemon: a null sink and a remapped null source named
// like a camera's audio function, and a laptop's own speaker.
class PrivatePulse : public ::testing::Test {
protected:
    // A skip or a failed ASSERT leaves this function at once and the test body does not run, but
    // TearDown still does, so it must cope with a half-finished setup.
    void SetUp() override {
        const char* binary = "/usr/bin/pulseaudio";
        if (::access(binary, X_OK) != 0) GTEST_SKIP() << "pulseaudio is not installed";
        dir = scratchDir("pulse");
        // The temporary stream is closed at the end of this statement, so the script is complete
        // on disk before the daemon starts reading it.
        std::ofstream(dir / "test.pa")
            << "load-module module-native-protocol-unix\n"
               "load-module module-null-sink sink_name=laptop sink_properties=device.description=Laptop\n"
               "load-module module-null-sink sink_name=cam_speaker "
               "sink_properties=\"device.description='Camera Speaker' device.product.name='QUARVEL Pelo8'\"\n"
               "load-module module-null-source source_name=cam_raw\n"
               "load-module module-remap-source source_name=cam_mic master=cam_raw "
               "source_properties=\"device.description='Camera Mic' device.product.name='QUARVEL Pelo8'\"\n";
        // PulseAudio puts its native socket at pulse/native under this directory, which is where
        // server points below. HOME is moved as well, so the user's own settings are not used.
        std::string runtime = "XDG_RUNTIME_DIR=" + dir.string();
        std::string home = "HOME=" + dir.string();
        // The daemon gets just these three variables and nothing from the test's environment, such
        // as a PULSE_SERVER.
        std::vector<std::string> env{runtime, home, "PATH=/usr/bin:/bin"};
        std::vector<char*> envp;
        // The pointers refer into the strings of env, which must not change until the spawn. The
        // same holds for args and argv, and both arrays must end in a null pointer.
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string script = (dir / "test.pa").string();
        std::string log = (dir / "pulse.log").string();
        // Staying in the foreground makes the spawned process the daemon itself, so pid is the
        // right one to stop. -n leaves out the default script, and the idle setting keeps the
        // daemon running between clients.
        std::vector<std::string> args{binary, "--daemonize=no", "-n", "--exit-idle-time=-1", "--disallow-exit",
                                      "-F", script, "--log-target=file:" + log};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ASSERT_EQ(posix_spawn(&pid, binary, nullptr, nullptr, argv.data(), envp.data()), 0);
        server = "unix:" + (dir / "pulse" / "native").string();
        PulseMixer probe({.server = server, .timeout = 200ms});
        // Up to 50 pauses of 100 ms, 5 s in all besides the probes' own time, because the socket
        // appears only some time after the spawn.
        for (int i = 0; i < 50 && !probe.reachable(); ++i) std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(probe.reachable()) << "the private sound server did not start";
    }
    // Waiting for the process to end comes before removing its directory, so the daemon cannot
    // still be writing there, and it leaves no zombie.
    void TearDown() override {
        // The guard is essential: pid is -1 when nothing was started, and kill with -1 signals
        // every process the user may signal.
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        if (!dir.empty()) fs::remove_all(dir);
    }

    fs::path dir;
    pid_t pid = -1;
    std::string server;
};

}  // namespace

TEST_F(PrivatePulse, ListsSpeakersAndMicrophonesByProductNameWithoutMonitors) {
    PulseMixer mixer({.server = server, .timeout = 2000ms});
    auto devices = mixer.devices();
    // The arguments come key first, while AudioDevice takes the name first. All three fields must
    // be equal for a match.
    auto has = [&](const std::string& key, AudioDirection dir, const std::string& name) {
        return std::find(devices.begin(), devices.end(), AudioDevice{name, dir, key}) != devices.end();
    };
    // This sink was given no product name, so its description is used; the camera's sink below has
    // both, and the product name wins.
    EXPECT_TRUE(has("laptop", AudioDirection::Output, "Laptop"));
    EXPECT_TRUE(has("cam_speaker", AudioDirection::Output, "QUARVEL Pelo8"));
    EXPECT_TRUE(has("cam_mic", AudioDirection::Input, "QUARVEL Pelo8"));
    // PulseAudio gives each sink a source named after it with .monitor added, so the daemon does
    // offer such sources here, for example laptop.monitor.
    for (const auto& d : devices)
        EXPECT_EQ(d.key.find(".monitor"), std::string::npos) << d.key << " is a monitor, not a microphone";
}

TEST_F(PrivatePulse, CameraVolumesReadAndWrittenOnTheCamerasOwnDevices) {
    AudioDevices audio(std::make_unique<PulseMixer>(PulseMixer::Options{.server = server, .timeout = 2000ms}), false);
    // Reads the laptop's speaker by key, past the name rule under test.
    PulseMixer direct({.server = server, .timeout = 2000ms});
    AudioDevice laptop{"Laptop", AudioDirection::Output, "laptop"};
    // The fallback here is -1 and in the last check -2, so two failed reads cannot pass as an
    // unchanged volume.
    const float laptopBefore = direct.volume(laptop).value_or(-1);

    const std::string cam = "QUARVEL Pelo8 USB Camera";
    struct Case {
        AudioDirection dir;
        float set;
    } cases[] = {{AudioDirection::Output, 0.57f}, {AudioDirection::Output, 0.0f}, {AudioDirection::Output, 1.0f},
                 {AudioDirection::Input, 0.25f}, {AudioDirection::Input, 1.0f}};
    // Each value differs from the one before it on the same device, so a write that did nothing
    // would show. Both ends of the range, 0 and 1, are covered for the speaker.
    for (const auto& c : cases) {
        ASSERT_TRUE(audio.setVolume(cam, c.dir, c.set));
        VolumeReading r = audio.volume(cam, c.dir);
        EXPECT_EQ(r.status, VolumeStatus::Ok);
        // PulseAudio holds volumes as integers, so a value may come back slightly off.
        EXPECT_NEAR(r.value, c.set, 0.001) << int(c.dir);
    }
    // A camera with no audio device of its own leaves the laptop's speaker alone.
    EXPECT_FALSE(audio.setVolume("Other Webcam", AudioDirection::Output, 0.1f));
    EXPECT_EQ(audio.volume("Other Webcam", AudioDirection::Output).status, VolumeStatus::NoDevice);
    EXPECT_FLOAT_EQ(direct.volume(laptop).value_or(-2), laptopBefore);
}

TEST(SilentSoundServer, CaptureDeviceListingDoesNotWaitForIt) {
    SilentServer silent;
    // libpulse takes its default server from this variable, which sends the system listing to the
    // silent socket.
    setenv("PULSE_SERVER", silent.address.c_str(), 1);
    auto t0 = std::chrono::steady_clock::now();
    {
        CaptureDevices devices({.system = true, .demo = true});
        // The demo camera must be listed even though the sound server gives no answer. The inner
        // scope also puts the destructor of devices inside the measured time.
        EXPECT_TRUE(devices.deviceWithId(demoCameraUniqueId()));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
    // The socket is about to be removed, and later tests in this process must not be sent to it.
    unsetenv("PULSE_SERVER");
}
