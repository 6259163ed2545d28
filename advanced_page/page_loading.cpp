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
}

}  // namespace quarvel
