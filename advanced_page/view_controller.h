// The advanced settings page: ISP tuning of the camera's vendor unit on one
// half, the standard UVC controls of the processing unit and the camera
// terminal on the other, with a camera box, an open-camera button, a preview,
// the camera's software version and its profiles (save, load, apply on
// connect).
//
// ViewController is also the base class of the console controller. How a
// page comes up, and how a derived controller takes part:
//
//   loadViewIfNeeded()   once: loadView(), then viewDidLoad()
//   loadView()           virtual; the page builds its widgets from
//                        view_controller.ui and binds every control member to
//                        the widget of the same name. A derived controller
//                        with a layout of its own overrides it, does not call
//                        this one, and sets the members its layout has with
//                        the setters (setM_cbxDevice(...)); the rest stay null.
//   viewDidLoad()        virtual; the page's loading (switch pictures, value
//                        lists, title, channel, standard controls). A derived
//                        controller calls ViewController::viewDidLoad() first
//                        and continues with its own steps.
//
// Every step of the page's logic that addresses a null control does nothing.
// The page does not own its controls: the widget tree does, and the members
// are guarded pointers that become null if a control is destroyed.
//
// Camera access: every read and write goes to g_pAdvUvc through the page's
// requests (advanced_page/page_camera.h), which name each control by its row
// of the control table and leave the shared buffer and length to the
// channel's helpers; they are skipped while g_pAdvUvc is null and the
// controls change all the same. Everything here runs on the UI thread, but
// for queryConnect.
//
// As a window of its own (the console opens it so), the page opens within
// its screen's available area at the size it was left at, and scrolls where
// the window is smaller than its controls (advanced_page/page_window.h).
//
// Handlers: each control's action is the On... operation of its name, run by
// the user's click, move or list choice (connectHandlers). The page's own
// changes to its controls run no handler. Questions to the user go through
// pageAlert() (advanced_page/page_alert.h).
#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "advanced_page/capture_device_source.h"
#include "advanced_page/device_record.h"
#include "advanced_page/preview_session.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

class QHideEvent;
class QThread;

namespace Ui {
class ViewController;
}

namespace quarvel {

// The page's controls: kind, member name and setter, in declaration order.
#define QUARVEL_VIEW_CONTROLS(X)                                  \
    X(QComboBox, m_cbxDevice, setM_cbxDevice)                     \
    X(QLabel, m_lableVersion, setM_lableVersion)                  \
    X(QLabel, m_previewWnd, setM_previewWnd)                      \
    X(QPushButton, m_btnCompSwitch, setM_btnCompSwitch)           \
    X(QSlider, m_SliderCompValue, setM_SliderCompValue)           \
    X(QComboBox, m_SpinCompValue, setM_SpinCompValue)             \
    X(QSlider, m_SliderRgain, setM_SliderRgain)                   \
    X(QComboBox, m_SpinRgain, setM_SpinRgain)                     \
    X(QSlider, m_btnBgain, setM_btnBgain) /* a slider */          \
    X(QComboBox, m_SpinBgain, setM_SpinBgain)                     \
    X(QSlider, m_SliderDrc, setM_SliderDrc)                       \
    X(QComboBox, m_btnDrc, setM_btnDrc)                           \
    X(QSlider, m_SliderNR2D, setM_SliderNR2D)                     \
    X(QSlider, m_SliderNR3D, setM_SliderNR3D)                     \
    X(QComboBox, m_btnNR2D, setM_btnNR2D)                         \
    X(QComboBox, m_btnNR3D, setM_btnNR3D)                         \
    X(QCheckBox, m_btnStyleNormal, setM_btnStyleNormal)           \
    X(QCheckBox, m_btnStyleClarity, setM_btnStyleClarity)         \
    X(QCheckBox, m_btnBright, setM_btnBright)                     \
    X(QCheckBox, m_btnStylePC, setM_btnStylePC)                   \
    X(QCheckBox, m_btnClarityLed, setM_btnClarityLed)             \
    X(QCheckBox, m_btnSytleFace, setM_btnSytleFace)               \
    X(QCheckBox, m_btnStyleDefault, setM_btnStyleDefault)         \
    X(QPushButton, m_btnH264Switch, setM_btnH264Switch)           \
    X(QPushButton, m_btnAudioSwitch, setM_btnAudioSwitch)         \
    X(QPushButton, m_btnFlipV, setM_btnFlipV)                     \
    X(QPushButton, m_btnFlipH, setM_btnFlipH)                     \
    X(QPushButton, m_btnAudioAlgoSwitch, setM_btnAudioAlgoSwitch) \
    X(QSlider, m_sliderBright, setM_sliderBright)                 \
    X(QLabel, m_textBright, setM_textBright)                      \
    X(QSlider, m_sliderContrast, setM_sliderContrast)             \
    X(QLabel, m_textContrast, setM_textContrast)                  \
    X(QSlider, m_sliderHue, setM_sliderHue)                       \
    X(QLabel, m_textHue, setM_textHue)                            \
    X(QSlider, m_sliderSaturation, setM_sliderSaturation)         \
    X(QLabel, m_textSaturation, setM_textSaturation)              \
    X(QSlider, m_sliderSharpness, setM_sliderSharpness)           \
    X(QLabel, m_textSharpness, setM_textSharpness)                \
    X(QSlider, m_sliderGama, setM_sliderGama)                     \
    X(QLabel, m_textGama, setM_textGama)                          \
    X(QSlider, m_sliderWB, setM_sliderWB)                         \
    X(QLabel, m_textWb, setM_textWb)                              \
    X(QCheckBox, m_btnAutoWB, setM_btnAutoWB)                     \
    X(QSlider, m_sliderBackLight, setM_sliderBackLight)           \
    X(QLabel, m_textBackLight, setM_textBackLight)                \
    X(QSlider, m_sliderGain, setM_sliderGain)                     \
    X(QLabel, m_textGain, setM_textGain)                          \
    X(QSlider, m_sliderZoom, setM_sliderZoom)                     \
    X(QLabel, m_textZoom, setM_textZoom)                          \
    X(QSlider, m_sliderFocus, setM_sliderFocus)                   \
    X(QLabel, m_textFocus, setM_textFocus)                        \
    X(QCheckBox, m_btnAutoFocus, setM_btnAutoFocus)               \
    X(QSlider, m_sliderAutoExposure, setM_sliderAutoExposure)     \
    X(QLabel, m_textExposure, setM_textExposure)                  \
    X(QCheckBox, m_btnAutoExposure, setM_btnAutoExposure)         \
    X(QSlider, m_sliderPano, setM_sliderPano)                     \
    X(QLabel, m_textPano, setM_textPano)                          \
    X(QSlider, m_sliderTile, setM_sliderTile)                     \
    X(QLabel, m_textTile, setM_textTile)                          \
    X(QRadioButton, m_btn50HZ, setM_btn50HZ)                      \
    X(QRadioButton, m_btn60HZ, setM_btn60HZ)                      \
    X(QCheckBox, m_btnAntiFlickerSwitch, setM_btnAntiFlickerSwitch) \
    X(QLabel, m_textFlickSwitch, setM_textFlickSwitch) /* no operation uses it */

// The standard-control values as the page last read them: eleven unsigned
// 16-bit values, each from the processing unit (message type 1).
struct StandardControlRecord {
    uint16_t brightness;          // ID 2
    uint16_t contrast;            // ID 3
    uint16_t hue;                 // ID 6
    uint16_t saturation;          // ID 7
    uint16_t sharpness;           // ID 8
    uint16_t gamma;               // ID 9
    uint16_t whiteBalance;        // ID 10, white balance temperature
    uint16_t autoWhiteBalance;    // ID 11, one byte: 1 means auto
    uint16_t backlight;           // ID 1
    uint16_t gain;                // ID 4
    uint16_t powerLineFrequency;  // ID 5, one byte: 1 is 50 Hz, 2 is 60 Hz
};
static_assert(sizeof(StandardControlRecord) == 22);

// The page's 64-byte configuration area; only the record is used.
struct UvcConfigArea {
    StandardControlRecord record;
    uint8_t unused[42];
};
static_assert(sizeof(UvcConfigArea) == 64);

// The base device list: the capture devices with video, filled by the base
// RegisterHidEvent and kept in step with the hot-plug notifications. Absent
// (treated as empty) until then. UI thread only.
extern std::unique_ptr<std::vector<DeviceRecord>> g_pAdvDevList;

// Exposure time (units of 100 us) to exposure slider position and back; the
// positions -13 to -5 stand for the camera's nine exposure steps, and any
// other value is its own position (or time).
int32_t exposurePositionForTime(int32_t exposureTime);
int32_t exposureTimeForPosition(int32_t position);

// The exposure slider's positions, and the pan/tilt wire unit (1/3600 degree).
constexpr int32_t kExposurePositionMin = -13;
constexpr int32_t kExposurePositionMax = -5;
constexpr int32_t kPanTiltUnitsPerDegree = 3600;

// The 8-byte pan/tilt value: pan in bytes 0 to 3, tilt in bytes 4 to 7, each a
// signed 32-bit little-endian count of 1/3600 degree; whole degrees in.
int64_t panTiltValue(int32_t panDegrees, int32_t tiltDegrees);
// 1/3600 degree to the sliders' whole degrees, truncated toward zero.
int32_t panTiltDegrees(int64_t units);
// A camera value as a slider's integer: values beyond int's range are
// brought to its ends.
int sliderInt(int64_t v);

// The version label for the camera's software version text (the bytes of the
// vendor unit's information reply up to its first zero byte): "v3 " before a
// V9 text, "v2 " before a V8 text, "v1 SOC:V" before an older text without its
// SOC part, any other text as it stands.
QString versionLabelText(std::string_view text);

// A tuning value read back as one byte: 0 to 128 as they are, 129 to 255 as
// the negative values of two's complement (0xF6 is -10, 0x80 stays 128).
int32_t tuningByteValue(uint8_t b);

// The camera unique ID that queryConnect polls for (a build setting).
QString queryConnectUniqueId();

class ViewController : public QWidget {
    Q_OBJECT
public:
    explicit ViewController(QWidget* parent = nullptr);
    ~ViewController() override;

    // Builds the view and runs the loading, the first time only.
    void loadViewIfNeeded();
    bool isViewLoaded() const { return viewLoaded_; }

    virtual void viewDidLoad();

    // Fills the standard-control record from the camera.
    void ReadConfig_UVC();
    // Sets the standard controls from the record and from further reads.
    void InitUVCPage();
    // Gives the standard sliders the camera's limits (GET_MIN/GET_MAX where
    // it answers them, the layout's otherwise; exposure in positions, pan and
    // tilt in whole degrees). The first step of InitUVCPage.
    void FitUvcSliderRanges();
    // Rebuilds the red (blue 0) or blue (blue not 0) gain list: "10" to "0",
    // and "-1" to "-10" after them when min is not 0.
    void ChangeCtrlRange(int32_t blue, int32_t min);
    // Unchecks the seven picture-style buttons.
    void DisCheckAllStyle();

    // The base device list and the hot-plug subscription.
    virtual void RegisterHidEvent();

    // The camera's auto white balance flag (processing unit, one byte) as the
    // gain ranges use it: 1 with no channel or when the camera does not
    // answer, so that the narrower 0-to-10 form is taken.
    int32_t autoWhiteBalanceForGains();
    // The red (blue 0) or blue gain slider and list in the form for the flag:
    // 0 to 10 with auto white balance (flag 1), -10 to 10 otherwise.
    void setGainRange(int32_t blue, int32_t autoWhiteBalance);

    // Reads the tuning values and the version back from the camera and sets
    // the tuning controls and the version label from them.
    void InitISPPage();

    // Opens the page's own channel g_pAdvUvc on the camera at the unique ID's
    // location (two cameras of one model have the same vendor and product
    // ID). 0 when the camera and its interface were opened, 1 otherwise; a
    // text that is no camera unique ID ("0x" and 16 hex digits) is refused
    // with 1 and leaves the channel as it was.
    int32_t OpenAdvUvc(const QString& uniqueId);

    // The console's current camera, by unique ID: the camera box selects it
    // now or as soon as the camera is listed.
    void setCurrentCamera(const QString& uniqueId);
    // The page is asked for again while it is open: it goes over to the
    // console's current camera (`uniqueId`) and reads that camera's values
    // again. A page that opened a camera of its own (its own preview) opens
    // the console's one the same way; one that still is on the console's
    // channel takes the console's channel now. While a profile is saved or
    // loaded the page stays on its camera.
    void followConsoleCamera(const QString& uniqueId);
    QString currentCamera() const { return currentCameraId_; }

    // Ends queryConnect: a running one after its current pass, a later one
    // at once.
    void stopQueryConnect();
    // Returns once no queryConnect runs on any thread (after
    // stopQueryConnect: once the passes under way have ended). The page's
    // destructor does both.
    void waitForQueryConnect();

    // The page in a window of its own: the first show opens it at the size
    // kept from the last run (else at the size its controls want) within the
    // available area of its screen, over the window it belongs to; hiding it
    // keeps its size. A derived controller with a layout of its own is left
    // as the widget base has it.
    void setVisible(bool visible) override;
    QSize sizeHint() const override;

    void setRepresentedObject(const QVariant& object) { representedObject_ = object; }
    QVariant representedObject() const { return representedObject_; }

    const UvcConfigArea& uvcConfig() const { return uvcCfg; }

#define QUARVEL_VIEW_CONTROL_ACCESSORS(Type, name, setter) \
    Type* name() const { return name##_; }                  \
    void setter(Type* value) { name##_ = value; }
    QUARVEL_VIEW_CONTROLS(QUARVEL_VIEW_CONTROL_ACCESSORS)
#undef QUARVEL_VIEW_CONTROL_ACCESSORS

public slots:
    // Tuning handlers (vendor unit, one byte each).
    void OnBtnCompSwitch(QObject* sender);
    void OnSliderCompValue(QObject* sender);
    void OnChooseCompValue(QObject* sender);
    void OnSliderRgain(QObject* sender);
    void OnChooseRgain(QObject* sender);
    void OnSliderBgain(QObject* sender);
    void OnSpinBgain(QObject* sender);
    void OnSliderDrc(QObject* sender);
    void OnChooseDrc(QObject* sender);
    void OnSliderNR2D(QObject* sender);
    void OnBtnNR2D(QObject* sender);
    void OnSliderNR3D(QObject* sender);
    void OnBtnNR3D(QObject* sender);
    void OnBtnStyleNormal(QObject* sender);
    void OnBtnStyleClarity(QObject* sender);
    void OnBtnStyleBright(QObject* sender);
    void OnBtnStylePC(QObject* sender);
    void OnBtnStyleClarityLed(QObject* sender);
    void OnBtnSytleFace(QObject* sender);
    void OnBtnStyleDefault(QObject* sender);
    void OnBtnH264Switch(QObject* sender);
    void OnBtnAudioSwitch(QObject* sender);
    void OnBtnAudioAlgoSwitch(QObject* sender);
    void OnBtnFlipV(QObject* sender);
    void OnBtnFlipH(QObject* sender);
    void OnBtnSwitchAntiFlicker(QObject* sender);
    void OnBtnRestore(QObject* sender);

    // Standard control handlers (processing unit and camera terminal).
    void OnSliderBright(QObject* sender);
    void OnSliderContrast(QObject* sender);
    void OnSliderHue(QObject* sender);
    void OnSliderSaturation(QObject* sender);
    void OnSliderSharpness(QObject* sender);
    void OnSliderGama(QObject* sender);
    void OnSliderWB(QObject* sender);
    void OnSliderBackLight(QObject* sender);
    void OnSliderGain(QObject* sender);
    void OnSliderZoom(QObject* sender);
    void OnSliderFocus(QObject* sender);
    void OnSliderAutoExposure(QObject* sender);
    void OnSliderPano(QObject* sender);
    void OnSliderTile(QObject* sender);
    void OnBtnAutoWB(QObject* sender);
    void OnBtnAutoFocus(QObject* sender);
    void OnBtnAutoExposure(QObject* sender);
    void OnAntiFlicker50HZ(QObject* sender);
    void OnAntiFlicker60HZ(QObject* sender);
    void OnBtnUvcDefault(QObject* sender);

    // Profiles (page_profiles.cpp): the camera's picture and tuning settings
    // saved in a file, a file's settings written into the camera (off the
    // page's thread; its reboot switches only after a confirmation, and
    // last), and the profile the console applies whenever this camera
    // connects, kept in cameras.json.
    void OnBtnSaveProfile(QObject* sender);
    void OnBtnLoadProfile(QObject* sender);
    void OnCheckAutoProfile(QObject* sender);

    // Connects the page to the camera of its camera box: its own channel, its
    // own preview in m_previewWnd, then both halves of the page from it. A
    // text that names no camera is refused with a notice and changes nothing.
    void OnBtnOpenCamera(QObject* sender);
    // Polls for the configured camera every 100 ms, reopening the page's
    // channel and reloading the standard half on every pass that finds it.
    // Runs until stopQueryConnect(); it sleeps, so it belongs on a worker
    // thread (the page's controls are changed on the page's own thread).
    void queryConnect(QObject* sender);

    virtual void processAddDeviceEventWithNotification(const quarvel::CaptureDeviceInfo& device);
    virtual void processRemoveDeviceEventWithNotification(const quarvel::CaptureDeviceInfo& device);
    // The combo box's action; nothing to do on the page itself.
    virtual void OnCbxDeviceChanged(QObject* sender);

signals:
    // A profile was written into the page's camera (g_pAdvUvc): whoever
    // shows the same camera reads it back.
    void profileApplied();

public:
    // A profile is being saved or loaded.
    bool profileBusy() const { return profileBusy_; }

protected:
    virtual void loadView();
    void hideEvent(QHideEvent* event) override;
    // Connects the page's controls to their handlers; loadView runs it for
    // the page's own layout.
    void connectHandlers();
    // The page's own layout, null when a derived controller built another.
    Ui::ViewController* pageUi() const { return ui_.get(); }

    int32_t iCheckStyle = 0;  // kept for layout compatibility; unused
    UvcConfigArea uvcCfg{};
    std::unique_ptr<QThread> connectQuery;  // never created here; released with the page

#define QUARVEL_VIEW_CONTROL_MEMBER(Type, name, setter) QPointer<Type> name##_;
    QUARVEL_VIEW_CONTROLS(QUARVEL_VIEW_CONTROL_MEMBER)
#undef QUARVEL_VIEW_CONTROL_MEMBER

private:
    // Selects the console's current camera in the box when it is listed.
    void selectCurrentCamera();
    // Selects the camera with this unique ID in the box; false when the box
    // does not list it.
    bool selectCameraInBox(const QString& uniqueId);
    // Opens the page's window within its screen (setVisible).
    void placeWindow();
    void keepWindowSize();
    // The box shows the camera the page is on again (after a refused text).
    void showPageCameraInBox();
    // The unique ID of the camera the box names: the chosen item's, a listed
    // name's, or the text itself (a unique ID typed by hand).
    QString chosenCameraId() const;

    // The profile box: its buttons, the apply-on-connect switch and what it
    // says, from the page's camera and cameras.json.
    void refreshProfileBox();
    // A profile's save or load runs: the page's settings and the profile
    // buttons wait for it, and the box says what runs.
    void setProfileBusy(bool busy, const QString& what = QString());
    // The key of the page's camera in cameras.json; empty without one.
    std::string pageCameraKey() const;
    // Keeps the profile as the camera's profile on connect (none: takes it
    // away); false, after a notice, when cameras.json could not be written.
    bool storeAutoProfile(const std::optional<std::string>& document, const QString& source);
    // The reboot switches of a loaded profile that differ from the camera's,
    // after the user's confirmation: written last, then the outcome.
    struct LoadedProfile;
    void finishProfileLoad(std::shared_ptr<LoadedProfile> loaded);
    void showProfileOutcome(const LoadedProfile& loaded);

    std::unique_ptr<Ui::ViewController> ui_;
    // The page's preview; g_pAdvSession refers to it while this page is the
    // one that started it.
    std::unique_ptr<AdvPreviewSession> advSession_;
    QString currentCameraId_;
    // The camera the open-camera action last connected the page to.
    QString pageCameraId_;
    // The camera the page's channel g_pAdvUvc was opened on (or taken from
    // the console for): its unique ID.
    QString channelCameraId_;
    // The profile last saved or loaded on this page: its file and document.
    struct PageProfile {
        QString path;
        std::string document;
    };
    std::optional<PageProfile> profile_;
    bool profileBusy_ = false;
    std::mutex queryMutex_;
    std::condition_variable queryWake_;
    bool queryStop_ = false;
    int queryRunning_ = 0;  // loops of queryConnect under way
    bool viewLoaded_ = false;
    bool windowPlaced_ = false;
    QVariant representedObject_;
};

}  // namespace quarvel
