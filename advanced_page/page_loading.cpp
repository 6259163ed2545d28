// Bringing the page up: its view from the layout, then its loading.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include "advanced_page/page_controls.h"
#include "advanced_page/page_images.h"
#include "advanced_page/view_controller.h"
#include "control_channel/uvc_camera_control.h"
#include "ui_view_controller.h"

namespace quarvel {

void ViewController::loadViewIfNeeded() {
    if (viewLoaded_) return;
    viewLoaded_ = true;
    loadView();
    viewDidLoad();
}

void ViewController::loadView() {
    ui_ = std::make_unique<Ui::ViewController>();
    ui_->setupUi(this);
#define QUARVEL_BIND_VIEW_CONTROL(Type, name, setter) setter(ui_->name);
    QUARVEL_VIEW_CONTROLS(QUARVEL_BIND_VIEW_CONTROL)
#undef QUARVEL_BIND_VIEW_CONTROL
    connect(ui_->m_cbxDevice, &QComboBox::activated, this, [this] { OnCbxDeviceChanged(m_cbxDevice()); });
    connectHandlers();
    connect(ui_->btnOpenCamera, &QPushButton::clicked, this, [this] { OnBtnOpenCamera(ui_->btnOpenCamera); });
    connect(ui_->btnRestore, &QPushButton::clicked, this, [this] { OnBtnRestore(ui_->btnRestore); });
    connect(ui_->btnUvcDefault, &QPushButton::clicked, this, [this] { OnBtnUvcDefault(ui_->btnUvcDefault); });
}

void ViewController::connectHandlers() {
    using Handler = void (ViewController::*)(QObject*);
    // A slider's action runs on the user's moves only: the page's own
    // changes to a slider are made with its signals blocked.
    const auto onSlider = [this](QSlider* s, Handler h) {
        if (s) connect(s, &QSlider::valueChanged, this, [this, s, h] { (this->*h)(s); });
    };
    const auto onList = [this](QComboBox* l, Handler h) {
        if (l) connect(l, &QComboBox::activated, this, [this, l, h] { (this->*h)(l); });
    };
    const auto onButton = [this](QAbstractButton* b, Handler h) {
        if (b) connect(b, &QAbstractButton::clicked, this, [this, b, h] { (this->*h)(b); });
    };

    onButton(m_btnCompSwitch(), &ViewController::OnBtnCompSwitch);
    onSlider(m_SliderCompValue(), &ViewController::OnSliderCompValue);
    onList(m_SpinCompValue(), &ViewController::OnChooseCompValue);
    onSlider(m_SliderRgain(), &ViewController::OnSliderRgain);
    onList(m_SpinRgain(), &ViewController::OnChooseRgain);
    onSlider(m_btnBgain(), &ViewController::OnSliderBgain);
    onList(m_SpinBgain(), &ViewController::OnSpinBgain);
    onSlider(m_SliderDrc(), &ViewController::OnSliderDrc);
    onList(m_btnDrc(), &ViewController::OnChooseDrc);
    onSlider(m_SliderNR2D(), &ViewController::OnSliderNR2D);
    onList(m_btnNR2D(), &ViewController::OnBtnNR2D);
    onSlider(m_SliderNR3D(), &ViewController::OnSliderNR3D);
    onList(m_btnNR3D(), &ViewController::OnBtnNR3D);
    onButton(m_btnStyleNormal(), &ViewController::OnBtnStyleNormal);
    onButton(m_btnStyleClarity(), &ViewController::OnBtnStyleClarity);
    onButton(m_btnBright(), &ViewController::OnBtnStyleBright);
    onButton(m_btnStylePC(), &ViewController::OnBtnStylePC);
    onButton(m_btnClarityLed(), &ViewController::OnBtnStyleClarityLed);
    onButton(m_btnSytleFace(), &ViewController::OnBtnSytleFace);
    onButton(m_btnStyleDefault(), &ViewController::OnBtnStyleDefault);
    onButton(m_btnH264Switch(), &ViewController::OnBtnH264Switch);
    onButton(m_btnAudioSwitch(), &ViewController::OnBtnAudioSwitch);
    onButton(m_btnAudioAlgoSwitch(), &ViewController::OnBtnAudioAlgoSwitch);
    onButton(m_btnFlipV(), &ViewController::OnBtnFlipV);
    onButton(m_btnFlipH(), &ViewController::OnBtnFlipH);
    onButton(m_btnAntiFlickerSwitch(), &ViewController::OnBtnSwitchAntiFlicker);

    onSlider(m_sliderBright(), &ViewController::OnSliderBright);
    onSlider(m_sliderContrast(), &ViewController::OnSliderContrast);
    onSlider(m_sliderHue(), &ViewController::OnSliderHue);
    onSlider(m_sliderSaturation(), &ViewController::OnSliderSaturation);
    onSlider(m_sliderSharpness(), &ViewController::OnSliderSharpness);
    onSlider(m_sliderGama(), &ViewController::OnSliderGama);
    onSlider(m_sliderWB(), &ViewController::OnSliderWB);
    onSlider(m_sliderBackLight(), &ViewController::OnSliderBackLight);
    onSlider(m_sliderGain(), &ViewController::OnSliderGain);
    onSlider(m_sliderZoom(), &ViewController::OnSliderZoom);
    onSlider(m_sliderFocus(), &ViewController::OnSliderFocus);
    onSlider(m_sliderAutoExposure(), &ViewController::OnSliderAutoExposure);
    onSlider(m_sliderPano(), &ViewController::OnSliderPano);
    onSlider(m_sliderTile(), &ViewController::OnSliderTile);
    onButton(m_btnAutoWB(), &ViewController::OnBtnAutoWB);
    onButton(m_btnAutoFocus(), &ViewController::OnBtnAutoFocus);
    onButton(m_btnAutoExposure(), &ViewController::OnBtnAutoExposure);
    onButton(m_btn50HZ(), &ViewController::OnAntiFlicker50HZ);
    onButton(m_btn60HZ(), &ViewController::OnAntiFlicker60HZ);
}

void ViewController::viewDidLoad() {
    // The widget base has no loading of its own: the view exists already.

    for (QPushButton* sw : {m_btnCompSwitch(), m_btnH264Switch(), m_btnAudioSwitch(), m_btnAudioAlgoSwitch(),
                            m_btnFlipH(), m_btnFlipV()}) {
        setButtonImage(sw, QStringLiteral("button_off.png"));
        setBordered(sw, false);
    }

    for (QComboBox* list :
         {m_SpinCompValue(), m_SpinBgain(), m_SpinRgain(), m_btnDrc(), m_btnNR2D(), m_btnNR3D(), m_cbxDevice()}) {
        removeAllItems(list);
    }

    // The tuning value lists, highest value first, each showing 0.
    const struct {
        QComboBox* list;
        int from, to;
    } valueLists[] = {
        {m_SpinCompValue(), 7, -7}, {m_SpinRgain(), 10, -10}, {m_SpinBgain(), 10, -10},
        {m_btnDrc(), 8, 0},         {m_btnNR2D(), 6, 0},      {m_btnNR3D(), 8, 0},
    };
    for (const auto& v : valueLists) {
        addDescendingValues(v.list, v.from, v.to);
        selectValue(v.list, 0);
    }

    setWindowTitle(QStringLiteral("Advanced settings"));

    // The page starts on the console's channel (or none): a second reference
    // to the same object.
    g_pAdvUvc = g_pUvc.get();

    // The version comes from the camera: never interpreted as markup.
    if (QLabel* version = m_lableVersion()) version->setTextFormat(Qt::PlainText);

    ReadConfig_UVC();
    InitUVCPage();

    // The page's own layout lists the attached cameras and follows hot-plug,
    // with the console's current camera selected. A derived controller with
    // a layout of its own keeps its own device list.
    if (pageUi()) {
        ViewController::RegisterHidEvent();
        selectCurrentCamera();
    }
}

}  // namespace quarvel
