// The console: the main window's controller. It configures the controls of
// its layout (my_view_controller.ui), creates the drawn buttons and the
// information view, starts the pad and upgrade workers and the start-up
// timers, and carries the handlers of every panel: the pad with its presets,
// the keyboard's shortcuts, the profile a camera gets when it connects and
// the VISCA over IP bridge among them.
//
// It derives from the advanced page's controller and runs that page's loading
// first; of the page's controls it has only the camera name list
// m_cbxDevice, which it keeps hidden.
#pragma once

#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTabWidget>
#include <QTextEdit>

#include "advanced_page/view_controller.h"
#include "console/frames.h"
#include "console/ptz_pad.h"
#include "console/status_line.h"
#include "console/upgrade_queue.h"
#include "controls/button_press_receiver.h"
#include "controls/ll_custom_btn.h"
#include "controls/my_popop_button.h"
#include "profiles/apply_lock.h"

namespace Ui {
class MyViewController;
}

namespace quarvel {

class ConsoleGamepad;
class ConsoleRtsp;
class ConsoleVisca;
class FullWindowPreview;
class PresetRow;
class UVCCameraControl;
struct Shortcut;

// The camera the console is connected to, as the presets, the profile on
// connect and the VISCA bridge know it.
struct ConnectedCamera {
    QString uniqueId;
    QString name;
    std::string key;  // in cameras.json: its serial number, else its unique ID
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::shared_ptr<UVCCameraControl> channel;
};

// The operating system's minor and patch numbers, read with the major one
// (g_nSysVerMajor) at start-up; 0 until then.
extern int32_t g_nSysVerMinor;
extern int32_t g_nSysVerPatch;

// The console's version, shown in the title as "QUARVEL_Webcam_Console_V<version>".
inline constexpr const char* kConsoleVersion = "1.0.0.0";

// Controls the layout provides (kind, member, setter).
#define QUARVEL_CONSOLE_RESOURCE_CONTROLS(X)                              \
    X(QTabWidget, m_tabs, setM_tabs)                                      \
    X(QLabel, m_preview, setM_preview)                                    \
    X(QLabel, m_bk, setM_bk)                                              \
    X(MyPopopButton, m_btnPop, setM_btnPop)                               \
    X(QPushButton, m_btnLogo, setM_btnLogo)                               \
    X(QPushButton, m_btnLogoLarge, setM_btnLogoLarge)                     \
    X(QSlider, m_sliderBright2, setM_sliderBright2)                       \
    X(QSlider, m_sliderContrast2, setM_sliderContrast2)                   \
    X(QSlider, m_sliderRedshift, setM_sliderRedshift)                     \
    X(QSlider, m_sliderBlueshift, setM_sliderBlueshift)                   \
    X(QSlider, m_sliderMicout, setM_sliderMicout)                         \
    X(QSlider, m_sliderMicin, setM_sliderMicin)                           \
    X(QLabel, m_lableTitle, setM_lableTitle)                              \
    X(QLabel, m_lableStatus, setM_lableStatus)                            \
    X(QLabel, m_lableVersion2, setM_lableVersion2)                        \
    X(QLabel, m_lableCameraCtrl, setM_lableCameraCtrl)                    \
    X(QLabel, m_lableSettings, setM_lableSettings)                        \
    X(QLabel, m_lableFlipH, setM_lableFlipH)                              \
    X(QLabel, m_lableFlipV, setM_lableFlipV)                              \
    X(QLabel, m_labelBright, setM_labelBright)                            \
    X(QLabel, m_labelContrast, setM_labelContrast)                        \
    X(QLabel, m_labelRedshift, setM_labelRedshift)                        \
    X(QLabel, m_labelBlueshift, setM_labelBlueshift)                      \
    X(QLabel, m_label_slider_Bright, setM_label_slider_Bright)            \
    X(QLabel, m_label_slider_Contrast, setM_label_slider_Contrast)        \
    X(QLabel, m_label_slider_Redshift, setM_label_slider_Redshift)        \
    X(QLabel, m_label_slider_Blueshift, setM_label_slider_Blueshift)      \
    X(QLabel, m_lableAudio, setM_lableAudio)                              \
    X(QLabel, m_lableAudioAlgo, setM_lableAudioAlgo)                      \
    X(QLabel, m_lablePreview, setM_lablePreview)                          \
    X(QLabel, m_lableRecord, setM_lableRecord)                            \
    X(QLabel, m_label_slider_Micout, setM_label_slider_Micout)            \
    X(QLabel, m_label_slider_Micin, setM_label_slider_Micin)

// The drawn buttons the console creates (member, setter).
#define QUARVEL_CONSOLE_BUTTONS(X)                          \
    X(m_btnLeft, setM_btnLeft)                              \
    X(m_btnRight, setM_btnRight)                            \
    X(m_btnUp, setM_btnUp)                                  \
    X(m_btnDown, setM_btnDown)                              \
    X(m_btnHome, setM_btnHome)                              \
    X(m_btnZoomIn, setM_btnZoomIn)                          \
    X(m_btnZoomOut, setM_btnZoomOut)                        \
    X(m_btnAdvanced, setM_btnAdvanced)                      \
    X(m_btnRestore, setM_btnRestore)                        \
    X(m_FlipV, setM_FlipV)                                  \
    X(m_FlipH, setM_FlipH)                                  \
    X(m_btnAntiFlick, setM_btnAntiFlick)                    \
    X(m_btnWebLink, setM_btnWebLink)                        \
    X(m_btnAudioSwitch, setM_btnAudioSwitch)                \
    X(m_btnAudioAlgoSwitch, setM_btnAudioAlgoSwitch)        \
    X(m_btnPreview, setM_btnPreview)                        \
    X(m_btnMicOut, setM_btnMicOut)                          \
    X(m_btnMicIn, setM_btnMicIn)                            \
    X(m_btnSnap, setM_btnSnap)                              \
    X(m_btnRecord, setM_btnRecord)                          \
    X(m_btnGetUpgradeInfo, setM_btnGetUpgradeInfo)          \
    X(m_btnUpgrade, setM_btnUpgrade)                        \
    X(m_btnViscaSwitch, setM_btnViscaSwitch)                \
    X(m_btnGamepadSwitch, setM_btnGamepadSwitch)          \
    X(m_btnRtspSwitch, setM_btnRtspSwitch)

class MyViewController : public ViewController, public ButtonPressReceiver {
    Q_OBJECT
public:
    explicit MyViewController(QWidget* parent = nullptr);
    ~MyViewController() override;

    void viewDidLoad() override;
    // Builds the information tab: the text view in its scroll view and the
    // two upgrade buttons.
    void SetNSTextViewManul();

    // The look of a connected (non-zero) or not-connected (0) console.
    void UIForConnected(int32_t connected);

    // Loads the picture panel (version label, sliders, switches) from the
    // camera on g_pUvc.
    void readconfig_new();

    // Fonts from files, for this process only.
    void loadExternFonts(const QString& path);
    QFont customFontWithPath(const QString& path, double size);

    // Press reports of the drawn buttons.
    void BtnDown(int32_t buttonId) override;
    void BtnUp(int32_t buttonId) override;

    // The camera list of the console replaces the page's.
    void RegisterHidEvent() override;
    // The selected camera's display name: the title of the pop-up's selected
    // item ("No camera selected" when none is).
    QString GetCurrentDevName();

    // The device report and the firmware upgrade (upgrade_workflow.cpp).
    // QueryVersion_uvc shows the open handle's report; camera selection also
    // calls it when a camera is connected.
    void QueryVersion_uvc();
    void Confirm_Upgrade_File();
    // Replaces the information view's text on the main thread; callable from
    // any thread.
    void DisplayStatus(const QString& text);
    // No upgrade request waits and none runs.
    bool upgradeIdle() const;
    // After an upgrade was written: the information view says what to do
    // when the camera has not come back within the return bound (60 s, as
    // quarvel-cli waits); camera selection tells its return.
    void awaitUpgradedCamera();
    void upgradedCameraReturned();
    bool awaitingUpgradedCamera() const { return awaitingReturn_; }
    // An upgrade waits or runs for the camera of the console's channel.
    bool upgradeHoldsCamera() const;
    // Disables (or enables again) what would send to the camera while its
    // upgrade waits or runs: the pad, the picture sliders and switches, the
    // restore and the advanced button.
    void showUpgradeLock();
    UpgradeQueue& upgradeQueue() { return *m_upgrades; }

    // Camera discovery, hot-plug and selection (camera_selection.cpp).
    void processAddDeviceEventWithNotification(const quarvel::CaptureDeviceInfo& device) override;
    void processRemoveDeviceEventWithNotification(const quarvel::CaptureDeviceInfo& device) override;
    void OnCbxDeviceChanged(QObject* sender) override;
    // Connects the camera at this position of g_pDevList; any other position
    // connects nothing.
    void InitUvc(int32_t index);
    QString Get_UniqueID_By_Name(const QString& name) const;
    // With no camera listed, the preview's area says how to get one (plug
    // it in, the video group, --demo); runs on the virtual camera alone
    // (--demo, the sim backend) keep "No video" there.
    void showNoCameraHint(bool noCamera);
    void setVirtualCameras(bool on) { virtualCameras_ = on; }
    QLabel* noCameraHint() const { return noCameraHint_; }

    // Preview, stills and recordings (preview_recording.cpp).
    void showVideo(const quarvel::CaptureDeviceInfo& device);
    void timeAction();
    QString cachesDir() const;
    QString videoFolder() const;
    // A new scratch file for a recording in this container.
    QString createVideoFilePath(bool matroska) const;
    // The recording callbacks of the capture session.
    void recordingDidStart(const QString& file);
    void recordingDidFinish(const QString& file, bool ok, const QString& error);

    // The pad (ptz_pad.cpp); the console's buttons and keys drive it.
    PtzPad& ptzPad() { return *m_pad; }

    // The camera connected now; none (empty) while the console shows none.
    // Any thread.
    ConnectedCamera connectedCamera() const;

    // The passing notices in the bottom bar (status_line.h).
    StatusLine* statusLine() const { return statusLine_; }
    void showStatus(const QString& text);

    // PTZ presets 1 to 9 of the connected camera (ptz_presets.cpp): stored
    // from where the lens points (asking first when the preset is set) and
    // recalled, both off the main thread; a recall ends a move of the pad
    // first. The row under the pad shows which are set.
    void storePreset(int n);
    void recallPreset(int n);
    // Shows the connected camera's presets as cameras.json keeps them now:
    // at once when they are known without reading it, else once a read off
    // the window's thread has them.
    void refreshPresets();
    // One preset job at a time, in the order asked: two quick recalls never
    // mix their moves. A job's result calls nextPresetJob when it is done.
    void runPresetJob(std::function<void()> start);
    void nextPresetJob();
    const std::array<bool, 9>& presetsSet() const { return presetsSet_; }
    PresetRow& presetRow() { return *presetRow_; }

    // The keyboard's shortcuts (shortcuts.cpp): true when the key was one
    // and was taken.
    bool runShortcut(const Shortcut& shortcut);
    // The preview filling the whole window (F11; Escape leaves it).
    FullWindowPreview& fullWindowPreview() { return *fullWindow_; }

    // Keyboard-only and assistive use (keyboard_access.cpp): the controls'
    // names, the switches' states, the Tab order. The controls Tab goes
    // through, in that order: the tabs, each tab's controls, those under
    // the picture, the camera pop-up (hidden ones are passed over).
    void setUpKeyboardAccess();
    QList<QWidget*> tabChain() const;

    // The VISCA over IP bridge and its switch on the About tab
    // (visca_switch.cpp).
    ConsoleVisca& visca() { return *visca_; }
    // The gamepads and their switch on the About tab (gamepad_switch.cpp).
    ConsoleGamepad& gamepad() { return *gamepad_; }
    // The camera's stream over RTSP and its switch on the About tab
    // (rtsp_switch.cpp).
    ConsoleRtsp& rtsp() { return *rtsp_; }

    // Schedules one of the one-shot timers below `seconds` from now on the
    // main thread. A timer is never cancelled: each scheduling adds one.
    using TimerSlot = void (MyViewController::*)();
    void scheduleTimer(double seconds, TimerSlot slot);

#define QUARVEL_CONSOLE_RESOURCE_ACCESSORS(Type, name, setter) \
    Type* name() const { return name##_; }                     \
    void setter(Type* value) { name##_ = value; }
    QUARVEL_CONSOLE_RESOURCE_CONTROLS(QUARVEL_CONSOLE_RESOURCE_ACCESSORS)
#undef QUARVEL_CONSOLE_RESOURCE_ACCESSORS

    // The console's own drawn switches m_btnAudioSwitch and
    // m_btnAudioAlgoSwitch hide the page's image buttons of the same names;
    // those stay null here and are reached as ViewController::m_btnAudioSwitch().
#define QUARVEL_CONSOLE_BUTTON_ACCESSORS(name, setter) \
    LLCustomBtn* name() const { return name##_; }      \
    void setter(LLCustomBtn* value) { name##_ = value; }
    QUARVEL_CONSOLE_BUTTONS(QUARVEL_CONSOLE_BUTTON_ACCESSORS)
#undef QUARVEL_CONSOLE_BUTTON_ACCESSORS

    QTextEdit* m_lableShowInfo() const { return m_lableShowInfo_; }
    void setM_lableShowInfo(QTextEdit* value) { m_lableShowInfo_ = value; }
    QScrollArea* m_scrollView() const { return m_scrollView_; }
    void setM_scrollView(QScrollArea* value) { m_scrollView_ = value; }

    int32_t curBtnId() const { return m_pad->CurrentButton(); }
    int32_t uiEnabled() const { return m_bUIEnabe; }

    // The start-up steps in the order they ran (1 to 19), for diagnostics and
    // tests.
    const std::vector<int>& loadingSteps() const { return loadingSteps_; }

public slots:
    // One-shot timers: show the view, build the camera list, hide a value
    // label or a volume slider.
    void doTimer();
    void doTimer2();
    void doTimer3();
    void doTimer4();
    void doTimer5();
    void doTimer6();
    void doTimer7();
    void doTimer8();
    void doTimer9();
    void doTimer10();

    // Handlers of the panels.
    void OnSliderBrightChanged(QObject* sender);
    void OnSliderContrastChanged(QObject* sender);
    void OnSliderRedshiftChanged(QObject* sender);
    void OnSliderBlueshiftChanged(QObject* sender);
    void OnSliderMicout(QObject* sender);
    void OnSliderMicin(QObject* sender);
    void ItemselectedChange(QObject* sender);
    void OnHome(QObject* sender);
    void OnAdvanced(QObject* sender);
    void OnRestore(QObject* sender);
    void OnWebLink(QObject* sender);
    void OnAntiFlick(QObject* sender);
    void OnFlipH(QObject* sender);
    void OnFlipV(QObject* sender);
    void OnAudioSwitch(QObject* sender);
    void OnAudioAlgoSwitch(QObject* sender);
    void OnPreview(QObject* sender);
    void OnMicout(QObject* sender);
    void OnMicin(QObject* sender);
    void OnSnap(QObject* sender);
    void OnRecord(QObject* sender);
    void OnGetUpgradeInfo(QObject* sender);
    void OnUpgrade(QObject* sender);
    void OnViscaSwitch(QObject* sender);
    void OnGamepadSwitch(QObject* sender);
    void OnRtspSwitch(QObject* sender);

public:
    // The handler a press of the button with this identifier runs; null for
    // the pad's moving buttons (0 to 3, 5, 6), which the pad worker serves,
    // and for unknown identifiers.
    using ButtonHandler = void (MyViewController::*)(QObject*);
    static ButtonHandler handlerForButton(int32_t buttonId);
    // The drawn button with this identifier, or null.
    LLCustomBtn* buttonWithId(int32_t buttonId) const;

protected:
    void loadView() override;
    // The pad's keys while the console's window has focus.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void step(int n) { loadingSteps_.push_back(n); }
    void readSystemVersion();
    LLCustomBtn* makeButton(QWidget* container, const NSRect& frame, int32_t id);
    // A drawn button with its normal and pressed picture (the same picture
    // for both when `pressed` is null).
    struct ImageButton {
        void (MyViewController::*setter)(LLCustomBtn*);
        NSRect frame;
        int32_t id;
        const char* normal;
        const char* pressed = nullptr;
    };
    void addImageButtons(QWidget* container, std::initializer_list<ImageButton> buttons);
    void createPadAndSettingsButtons();
    void createAudioAndCaptureControls();
    void setLabelLooks();
    // The About tab: the version, where the diagnostic log is kept, the
    // keyboard's shortcuts, the VISCA bridge's switch and the gamepads'.
    void showAboutDetails();
    void buildAboutShortcuts();
    // The preset row, the status line, the bridge's and the gamepads'
    // controls.
    void createFeatureControls();
    void setLayoutFrames();
    std::unique_ptr<UpgradeQueue> makeUpgradeQueue();
    void stopWorkers();
    // A press of this button would send to the camera that an upgrade holds:
    // refused, with a log line.
    bool refusedDuringUpgrade(int32_t buttonId) const;
    PtzPad::Hooks padHooks();
    QWidget* tab(int index) const;
    // Whether a key in this window belongs to the console's shortcuts: the
    // console's own window and the advanced page it opened.
    bool takesShortcutsFrom(const QWidget* window) const;

    // The connection of a camera (camera_selection.cpp): the camera as the
    // presets and the bridge know it, its profile on connect applied first
    // (auto_profile.cpp), then the panels read back.
    ConnectedCamera cameraFor(const QString& uniqueId, const QString& name) const;
    // Starts applying the camera's profile on connect, when it has one; the
    // connection is completed once it is written. False when there is none.
    // When cameras.json must be read to know, it is read off the window's
    // thread (true: the connection completes after it).
    bool startAutoProfile(const ConnectedCamera& camera);
    void completeConnection(const ConnectedCamera& camera);
    // Publishes the camera (or none) to the presets and the bridge.
    void setConnectedCamera(const ConnectedCamera& camera);
    // Counts connections and disconnections: a profile that was applied
    // for an earlier one completes nothing.
    uint64_t connection_ = 0;
    // The mark on the camera being connected or connected (from its choice
    // to its disconnection): the service leaves its profile to the console.
    std::unique_ptr<profiles::CameraLock> connectedMark_;
    // The watch for an upgraded camera's return: each upgrade a new one.
    uint64_t upgradeReturnWatch_ = 0;
    bool awaitingReturn_ = false;
    ConnectedCamera pendingCamera_;
    mutable std::mutex cameraMutex_;
    ConnectedCamera connected_;
    std::array<bool, 9> presetsSet_{};
    // The camera whose presets the row shows, and the reads of cameras.json
    // asked for the row: only the last one's result shows.
    std::string presetsShownFor_;
    uint64_t presetReads_ = 0;
    bool presetJobRunning_ = false;
    std::deque<std::function<void()>> presetJobsWaiting_;

    std::unique_ptr<Ui::MyViewController> consoleUi_;
    std::vector<int> loadingSteps_;

#define QUARVEL_CONSOLE_RESOURCE_MEMBER(Type, name, setter) QPointer<Type> name##_;
    QUARVEL_CONSOLE_RESOURCE_CONTROLS(QUARVEL_CONSOLE_RESOURCE_MEMBER)
#undef QUARVEL_CONSOLE_RESOURCE_MEMBER
#define QUARVEL_CONSOLE_BUTTON_MEMBER(name, setter) QPointer<LLCustomBtn> name##_;
    QUARVEL_CONSOLE_BUTTONS(QUARVEL_CONSOLE_BUTTON_MEMBER)
#undef QUARVEL_CONSOLE_BUTTON_MEMBER
    QPointer<QTextEdit> m_lableShowInfo_;
    QPointer<QScrollArea> m_scrollView_;
    QPointer<StatusLine> statusLine_;
    QPointer<QLabel> viscaIndicator_;
    QPointer<QLabel> noCameraHint_;
    bool virtualCameras_ = false;
    std::unique_ptr<PresetRow> presetRow_;
    std::unique_ptr<FullWindowPreview> fullWindow_;
    std::unique_ptr<ConsoleVisca> visca_;
    std::unique_ptr<ConsoleGamepad> gamepad_;
    std::unique_ptr<ConsoleRtsp> rtsp_;

public:
    // The workers: the pad's ("Query-connect") and the upgrade queue's
    // ("Thread-AutoUpgrade"); each starts and owns its thread.
    std::unique_ptr<PtzPad> m_pad;
    std::unique_ptr<UpgradeQueue> m_upgrades;
    int32_t m_bUIEnabe = 0;
};

// Runs `action` when the user moves the slider (drag, click on the track, key,
// wheel), as a slider's action does; values the program sets do not run it.
// The connection ends with `context`.
void connectSliderAction(QSlider* slider, QObject* context, std::function<void()> action);

}  // namespace quarvel
