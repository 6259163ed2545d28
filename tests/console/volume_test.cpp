// The speaker and microphone volume offscreen: the name rule and the table of
// 20 devices of each direction, the buttons, sliders, value labels, pictures and hide timers
// against the demo camera's simulated devices, a camera without audio devices
// of its own (nothing written), and a private PulseAudio daemon.
#include <QtTest>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QSlider>
#include <QTemporaryDir>

#include <map>
#include <string>
#include <vector>

#include "camera_sim/virtual_camera.h"
#include "console/audio_devices.h"
#include "console/frames.h"
#include "console/my_view_controller.h"
#include "console/volume.h"
#include "console_test.h"
#include "controls/images.h"
#include "demo_link/demo_camera_link.h"
#include "media/demo_sources.h"

using namespace quarvel;
using media::AudioDevice;
using media::AudioDirection;

namespace {

// A mixer with fixed devices whose volumes it keeps, so every write can be
// seen afterwards.
class TableMixer : public media::AudioMixer {
public:
    explicit TableMixer(std::vector<AudioDevice> devices, float initial = 0.5f) : devices_(std::move(devices)) {
        for (const auto& d : devices_) volumes[d.key] = initial;
    }
    std::vector<AudioDevice> devices() override { return devices_; }
    std::optional<float> volume(const AudioDevice& d) override {
        if (!readable) return std::nullopt;
        auto it = volumes.find(d.key);
        return it == volumes.end() ? std::nullopt : std::optional<float>(it->second);
    }
    bool setVolume(const AudioDevice& d, float v) override {
        ++writes;
        if (!writable) return false;
        volumes[d.key] = v;
        return true;
    }

    std::map<std::string, float> volumes;
    int writes = 0;
    bool readable = true;
    bool writable = true;

private:
    std::vector<AudioDevice> devices_;
};

AudioDevice speaker(const std::string& name, const std::string& key) { return {name, AudioDirection::Output, key}; }
AudioDevice microphone(const std::string& name, const std::string& key) { return {name, AudioDirection::Input, key}; }

QImage picture(const char* name) { return imageNamed(QString::fromLatin1(name)).toImage(); }

// A user's move of a slider (its action runs), as a drag to `value` does.
void drag(QSlider* s, int value) {
    s->setSliderPosition(value);
    QCoreApplication::processEvents();
}

// The speaker's or the microphone's controls.
struct Side {
    const char* what;
    int direction;
    QSlider* slider;
    QLabel* label;
    LLCustomBtn* button;
    void (MyViewController::*press)(QObject*);
    double labelX;
    const char* image;
    const char* muted;
};

// A private sound server in its own runtime folder: the machine's speaker
// "Laptop", and a camera's speaker and microphone named by the product name
// its USB audio function reports.
class PrivateSoundServer {
public:
    bool start(QString* why) {
        if (!dir_.isValid()) return *why = QStringLiteral("no scratch folder"), false;
        QFile script(dir_.filePath(QStringLiteral("test.pa")));
        if (!script.open(QIODevice::WriteOnly)) return *why = QStringLiteral("cannot write the startup script"), false;
        script.write("load-module module-native-protocol-unix\n"
                     "load-module module-null-sink sink_name=laptop sink_properties=device.description=Laptop\n"
                     "load-module module-null-sink sink_name=cam_speaker "
                     "sink_properties=\"device.description='Camera Speaker' device.product.name='QUARVEL Pelo8'\"\n"
                     "load-module module-null-sink sink_name=solo_speaker "
                     "sink_properties=\"device.product.name='QUARVEL Solo'\"\n"
                     "load-module module-null-source source_name=cam_raw\n"
                     "load-module module-remap-source source_name=cam_mic master=cam_raw "
                     "source_properties=\"device.description='Camera Mic' device.product.name='QUARVEL Pelo8'\"\n");
        script.close();
        QProcessEnvironment env;
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
        env.insert(QStringLiteral("HOME"), dir_.path());
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        daemon_.setProcessEnvironment(env);
        daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        daemon_.start(QStringLiteral("pulseaudio"),
                      {QStringLiteral("--daemonize=no"), QStringLiteral("-n"), QStringLiteral("--exit-idle-time=-1"),
                       QStringLiteral("--disallow-exit"), QStringLiteral("-F"), script.fileName(),
                       QStringLiteral("--log-target=file:") + dir_.filePath(QStringLiteral("pulse.log"))});
        if (!daemon_.waitForStarted(5000)) return *why = QStringLiteral("pulseaudio cannot be run"), false;
        server = "unix:" + dir_.filePath(QStringLiteral("pulse/native")).toStdString();
        media::PulseMixer probe({.server = server, .timeout = std::chrono::milliseconds(200)});
        for (int i = 0; i < 50 && daemon_.state() == QProcess::Running; ++i) {
            if (probe.reachable()) return true;
            QTest::qWait(100);
        }
        return *why = QStringLiteral("pulseaudio did not start (see its log)"), false;
    }
    ~PrivateSoundServer() {
        if (daemon_.state() == QProcess::NotRunning) return;
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) daemon_.kill();
        daemon_.waitForFinished(2000);
    }
    // pactl against this server.
    bool pactl(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), QString::fromStdString(server));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("pactl"), args);
        return p.waitForFinished(5000) && p.exitCode() == 0;
    }
    std::shared_ptr<media::PulseMixer> mixer() const {
        return std::make_shared<media::PulseMixer>(
            media::PulseMixer::Options{.server = server, .timeout = std::chrono::milliseconds(2000)});
    }

    std::string server;

private:
    QTemporaryDir dir_;
    QProcess daemon_;
};

}  // namespace

class VolumeTest : public ConsoleTest {
    Q_OBJECT

    Side speakerSide() const {
        return {"speaker", kAudioOutput, c->m_sliderMicout(), c->m_label_slider_Micout(), c->m_btnMicOut(),
                &MyViewController::OnMicout, 762, "mic_out.png", "mic_out_mute.png"};
    }
    Side microphoneSide() const {
        return {"microphone", kAudioInput, c->m_sliderMicin(), c->m_label_slider_Micin(), c->m_btnMicIn(),
                &MyViewController::OnMicin, 844, "mic_in.png", "mic_in_mute.png"};
    }

    // What the camera selection does: the camera chosen in the pop-up, the
    // connected look, the volume state loaded.
    void connectCamera(const QString& name) {
        c->m_btnPop()->clear();
        c->m_btnPop()->addItems({QStringLiteral("0"), QStringLiteral("No camera selected"), name});
        c->m_btnPop()->setCurrentIndex(2);
        c->UIForConnected(1);
        loadVolumeState(*c);
    }

private slots:
    void initTestCase() {
        installDemoCameraLink();
        QVERIFY(openConsole());
    }
    void cleanupTestCase() {
        closeConsole();
        useDemoAudio(false);
    }
    void init() { log.clear(); }

    // The button's showing hides label and slider 5 s later; a slider move
    // hides the label 0.5 s later and leaves the slider open. Wide margins:
    // these check which timer hides what, not how fast. First, so that no
    // timer of another case (none is ever cancelled) hides a control early.
    void hideTimers() {
        setVolumeMixers({std::make_shared<TableMixer>(
            std::vector<AudioDevice>{speaker("Cam", "cam"), microphone("Cam", "cam_mic")})});
        connectCamera(QStringLiteral("Cam"));
        c->OnMicout(c->m_btnMicOut());
        c->OnMicin(c->m_btnMicIn());
        QTest::qWait(1500);
        for (const Side& s : {speakerSide(), microphoneSide()}) QVERIFY(!s.slider->isHidden() && !s.label->isHidden());
        drag(c->m_sliderMicout(), 20);
        QTRY_VERIFY_WITH_TIMEOUT(c->m_label_slider_Micout()->isHidden(), 2000);
        QVERIFY(!c->m_sliderMicout()->isHidden());
        QVERIFY(!c->m_label_slider_Micin()->isHidden());
        for (const Side& s : {speakerSide(), microphoneSide()})
            QTRY_VERIFY_WITH_TIMEOUT(s.slider->isHidden() && s.label->isHidden(), 6000);
    }

    // A volume slider stays while it is dragged; its 5 s count from the last
    // touch (opened, moved, let go), on the console's clock. Hidden with the
    // keyboard's focus in it, it gives the focus back to its button.
    void aVolumeSliderStaysWhileItIsUsed() {
        std::chrono::milliseconds now{1'000'000};
        setVolumeClock([&now] { return now; });
        setVolumeMixers({std::make_shared<TableMixer>(std::vector<AudioDevice>{speaker("Cam", "cam")})});
        connectCamera(QStringLiteral("Cam"));
        QSlider* slider = c->m_sliderMicout();
        c->OnMicout(c->m_btnMicOut());
        QVERIFY(!slider->isHidden());
        const auto lookAt = [&](std::chrono::milliseconds later) {
            now += later;
            c->doTimer7();
            return !slider->isHidden();
        };
        QVERIFY(lookAt(std::chrono::milliseconds(4000)));
        now += std::chrono::milliseconds(500);
        drag(slider, 30);
        QVERIFY(lookAt(std::chrono::milliseconds(1000)));  // 5.5 s after it opened, 1 s after the move
        slider->setSliderDown(true);
        QVERIFY(lookAt(std::chrono::milliseconds(10000)));  // held all that time
        slider->setSliderDown(false);
        QVERIFY(lookAt(std::chrono::milliseconds(4900)));
        slider->setFocus(Qt::TabFocusReason);
        QVERIFY(!lookAt(std::chrono::milliseconds(200)));
        QVERIFY(c->m_btnMicOut()->hasFocus());
        setVolumeClock(nullptr);
    }

    // The name rule over the device table: equal or contained in the
    // camera's name, on the asked side, named, and among the first 20 of
    // that side.
    void audioDeviceByName_data() {
        QTest::addColumn<QString>("camera");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("id");  // -1: none
        QTest::newRow("named exactly like the camera") << "Laptop" << kAudioOutput << 0;
        QTest::newRow("a part of the camera's name") << "QUARVEL Pelo8 USB Camera" << kAudioOutput << 1;
        QTest::newRow("longer than the camera's name") << "QUARVEL" << kAudioOutput << -1;
        QTest::newRow("microphone side of the same camera") << "QUARVEL Pelo8 USB Camera" << kAudioInput << 3;
        QTest::newRow("speaker only: no microphone") << "Speaker Only Box" << kAudioInput << -1;
        QTest::newRow("neither side") << "QUARVEL Pelo8 USB Camera" << 2 << -1;
        QTest::newRow("a camera without a name") << "" << kAudioOutput << -1;
        QTest::newRow("no device of that name") << "Other Webcam" << kAudioOutput << -1;
        QTest::newRow("20th speaker is looked at") << "Filler 20 cam" << kAudioOutput << 20;
        QTest::newRow("21st speaker is not") << "Filler 21 cam" << kAudioOutput << -1;
        QTest::newRow("a microphone after 21 speakers") << "Late Mic cam" << kAudioInput << 21;
    }
    void audioDeviceByName() {
        QFETCH(QString, camera);
        QFETCH(int, direction);
        QFETCH(int, id);
        std::vector<AudioDevice> devices{
            speaker("Laptop", "laptop"),
            speaker("QUARVEL Pelo8", "cam_speaker"),
            speaker("", "nameless"),  // matches no camera, whatever its name
            microphone("QUARVEL Pelo8", "cam_mic"),
            speaker("Speaker Only", "box"),
        };
        for (int i = static_cast<int>(devices.size()); i < 25; ++i)
            devices.push_back(speaker("Filler " + std::to_string(i), "filler" + std::to_string(i)));
        devices.push_back(microphone("Late Mic", "late_mic"));  // the 26th device, the 2nd microphone
        setVolumeMixers({std::make_shared<TableMixer>(devices)});
        const auto found = getAudioDeviceID(camera, direction);
        QCOMPARE(found ? static_cast<int>(found->id) : -1, id);
        if (found) {
            QVERIFY(camera.contains(QString::fromStdString(found->device.name)));
            QCOMPARE(int(found->device.direction), direction);
        }
    }

    // The demo camera: a volume of 0.57 opens the slider at 57 with its label
    // beside the knob; moving to 0 writes 0.0 and mutes the picture, to 100
    // writes 1.0; a second press hides the slider and its label.
    void demoCameraButtonsAndSliders() {
        useDemoAudio(true);
        const float spk = media::demoSpeakerVolume(), mic = media::demoMicrophoneVolume();
        media::setDemoSpeakerVolume(0.57f);
        media::setDemoMicrophoneVolume(0.57f);
        connectCamera(QString::fromStdString(media::demoDisplayName()));
        struct {
            Side side;
            float (*volume)();
        } sides[] = {{speakerSide(), media::demoSpeakerVolume}, {microphoneSide(), media::demoMicrophoneVolume}};
        for (const auto& [s, volume] : sides) {
            QVERIFY2(s.slider->isHidden(), s.what);
            (c->*s.press)(s.button);
            QVERIFY2(!s.slider->isHidden(), s.what);
            QCOMPARE(s.slider->value(), 57);
            QCOMPARE(volume(), 0.57f);  // opening the slider writes nothing
            QVERIFY(!s.label->isHidden());
            QCOMPARE(s.label->text(), QStringLiteral("57"));
            const NSRect f = frameOf(s.label);
            QCOMPARE(QRectF(f.x, f.y, f.width, f.height), QRectF(s.labelX, 57 + 72, 20, 20));

            drag(s.slider, 0);
            QCOMPARE(volume(), 0.0f);
            QCOMPARE(s.label->text(), QStringLiteral("0"));
            QCOMPARE(s.button->defaultBackgroundImage().toImage(), picture(s.muted));
            drag(s.slider, 100);
            QCOMPARE(volume(), 1.0f);
            QCOMPARE(s.button->defaultBackgroundImage().toImage(), picture(s.image));

            (c->*s.press)(s.button);
            QVERIFY2(s.slider->isHidden() && s.label->isHidden(), s.what);
        }
        QVERIFY(logged("OnGetMicout:57.00") && logged("OnGetMicin:57.00") && logged("getInVolume:0.57"));
        QVERIFY(logged("OnSliderMicout") && logged("OnSliderMicin"));

        // A volume of exactly 0: no sound, the muted pictures at connection.
        media::setDemoSpeakerVolume(0.0f);
        media::setDemoMicrophoneVolume(0.0f);
        QVERIFY(!have_mic_out() && !have_mic_in());
        loadVolumeState(*c);
        QCOMPARE(c->m_btnMicOut()->defaultBackgroundImage().toImage(), picture("mic_out_mute.png"));
        QCOMPARE(c->m_btnMicIn()->defaultBackgroundImage().toImage(), picture("mic_in_mute.png"));

        // The demo camera off the bus: no device, the buttons do nothing.
        sim::demoCamera()->setAttached(false);
        QCOMPARE(getOutVolume(), kVolumeNoDevice);
        QCOMPARE(getInVolume(), kVolumeNoDevice);
        c->OnMicout(c->m_btnMicOut());
        QVERIFY(c->m_sliderMicout()->isHidden());
        sim::demoCamera()->setAttached(true);

        // Not connected: the buttons do nothing.
        media::setDemoSpeakerVolume(0.5f);
        c->UIForConnected(0);
        c->OnMicout(c->m_btnMicOut());
        QVERIFY(c->m_sliderMicout()->isHidden());
        media::setDemoSpeakerVolume(spk);
        media::setDemoMicrophoneVolume(mic);
    }

    // A camera whose name matches no audio device writes nothing, also when
    // the machine's own speaker is the first device of the table (number 0),
    // and its buttons stay muted and do nothing. A camera whose device is
    // that first entry is served like any other.
    void cameraWithoutAudioDeviceWritesNothing() {
        auto mixer = std::make_shared<TableMixer>(
            std::vector<AudioDevice>{speaker("Laptop", "laptop"), microphone("Laptop", "laptop_mic")}, 0.8f);
        setVolumeMixers({mixer});
        connectCamera(QStringLiteral("Other Webcam"));
        QCOMPARE(getOutVolume(), kVolumeNoDevice);
        QCOMPARE(c->m_btnMicOut()->defaultBackgroundImage().toImage(), picture("mic_out_mute.png"));
        QCOMPARE(c->m_btnMicIn()->defaultBackgroundImage().toImage(), picture("mic_in_mute.png"));
        for (const Side& s : {speakerSide(), microphoneSide()}) {
            (c->*s.press)(s.button);
            QVERIFY2(s.slider->isHidden(), s.what);
            // A slider moved all the same (say it stayed open from another
            // camera): its label and picture follow, no device is written.
            s.slider->show();
            drag(s.slider, 10);
            s.slider->hide();
            QCOMPARE(s.label->text(), QStringLiteral("10"));
        }
        QCOMPARE(mixer->writes, 0);
        QCOMPARE(mixer->volumes["laptop"], 0.8f);

        // The same device serves the camera named like it: id 0 is a device.
        connectCamera(QStringLiteral("Laptop"));
        QCOMPARE(c->m_btnMicOut()->defaultBackgroundImage().toImage(), picture("mic_out.png"));
        c->OnMicout(c->m_btnMicOut());
        QCOMPARE(c->m_sliderMicout()->value(), 80);
        drag(c->m_sliderMicout(), 30);
        QCOMPARE(mixer->volumes["laptop"], 0.3f);
        c->OnMicout(c->m_btnMicOut());
    }

    // A volume that cannot be read: the buttons do nothing and show muted.
    // A write that fails is logged; the picture follows the slider.
    void readAndWriteFailures() {
        auto mixer = std::make_shared<TableMixer>(std::vector<AudioDevice>{speaker("Cam", "cam")}, 0.4f);
        setVolumeMixers({mixer});
        connectCamera(QStringLiteral("Cam"));
        mixer->readable = false;
        QCOMPARE(getOutVolume(), kVolumeReadFailed);
        loadVolumeState(*c);
        QCOMPARE(c->m_btnMicOut()->defaultBackgroundImage().toImage(), picture("mic_out_mute.png"));
        c->OnMicout(c->m_btnMicOut());
        QVERIFY(c->m_sliderMicout()->isHidden());

        mixer->readable = true;
        mixer->writable = false;
        c->OnMicout(c->m_btnMicOut());
        drag(c->m_sliderMicout(), 0);
        QVERIFY(logged("Unable to set volume for device 0x0"));
        QCOMPARE(c->m_btnMicOut()->defaultBackgroundImage().toImage(), picture("mic_out_mute.png"));
        QCOMPARE(c->m_sliderMicout()->value(), 0);
        QCOMPARE(mixer->volumes["cam"], 0.4f);
        c->OnMicout(c->m_btnMicOut());
    }

    // Against a real sound server: sinks as speakers and sources as
    // microphones by product name, never a monitor; volumes on the sound
    // server's own scale; the machine's speaker untouched.
    void privateSoundServer() {
        PrivateSoundServer pulse;
        QString why;
        if (!pulse.start(&why)) QSKIP(qPrintable(QStringLiteral("no private PulseAudio daemon: ") + why));
        setVolumeMixers({pulse.mixer()});
        const AudioDevice laptop = speaker("Laptop", "laptop");
        const float laptopBefore = pulse.mixer()->volume(laptop).value_or(-1);

        connectCamera(QStringLiteral("QUARVEL Pelo8 USB Camera"));
        QVERIFY(pulse.pactl({"set-sink-volume", "cam_speaker", "57%"}));
        QVERIFY(pulse.pactl({"set-source-volume", "cam_mic", "57%"}));
        for (const Side& s : {speakerSide(), microphoneSide()}) {
            (c->*s.press)(s.button);
            QCOMPARE(s.slider->value(), 57);
            // A value set on the slider opens there again, although the
            // sound server keeps it in its own steps.
            for (int v : {29, 0, 100, 57}) {
                drag(s.slider, v);
                (c->*s.press)(s.button);
                (c->*s.press)(s.button);
                QCOMPARE(s.slider->value(), v);
            }
            (c->*s.press)(s.button);
        }
        // Amplified above 100 %: the slider's top, not silence.
        QVERIFY(pulse.pactl({"set-sink-volume", "cam_speaker", "150%"}));
        QCOMPARE(getOutVolume(), 1.0f);
        QVERIFY(have_mic_out());

        // A camera with a speaker only: its sink's monitor is no microphone.
        connectCamera(QStringLiteral("QUARVEL Solo"));
        QVERIFY(getAudioDeviceID(QStringLiteral("QUARVEL Solo"), kAudioOutput));
        QVERIFY(!getAudioDeviceID(QStringLiteral("QUARVEL Solo"), kAudioInput));
        QCOMPARE(getInVolume(), kVolumeNoDevice);

        // A camera with no audio device leaves the laptop's speaker alone.
        connectCamera(QStringLiteral("Other Webcam"));
        c->m_sliderMicout()->show();
        drag(c->m_sliderMicout(), 5);
        c->m_sliderMicout()->hide();
        QCOMPARE(pulse.mixer()->volume(laptop).value_or(-2), laptopBefore);
    }
};

QTEST_MAIN(VolumeTest)
#include "volume_test.moc"
