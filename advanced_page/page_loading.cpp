// Bringing the page up: its view from the layout, then its loading; the page
// as a window of its own on the user's screen.
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QWindow>
#include <algorithm>
#include <cstdlib>

#include "advanced_page/page_controls.h"
#include "advanced_page/page_channels.h"
#include "advanced_page/page_images.h"
#include "advanced_page/page_window.h"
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

namespace {

// The least the page's window shrinks to: below its controls' sizes it
// scrolls, and this much keeps a few rows in view.
constexpr QSize kLeastWindowSize(360, 260);
// The size the page opens at where the screen has room (and its controls
// need no more): a preview of a useful size beside both halves.
constexpr QSize kPreferredWindowSize(1180, 720);
// Room for a title bar that the window manager has not reported yet.
constexpr int kTitleBarReserve = 32;

// The page's two columns side by side where the scroll area's view is wide
// enough for both, one above the other where it is not: a narrow window then
// scrolls one way only. The preview keeps to the camera's 16:9 as far as the
// window lets it: side by side it grows up to that shape with the room there
// is, stacked it takes that shape (the page scrolls then anyway).
class PageFit : public QObject {
public:
    PageFit(QScrollArea* area, QBoxLayout* columns, QLayout* first, QLayout* second, QWidget* preview)
        : QObject(area), area_(area), columns_(columns), first_(first), second_(second), preview_(preview),
          leastPreviewHeight_(preview->minimumHeight()) {
        area->viewport()->installEventFilter(this);
        preview->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Resize) return false;
        if (watched == area_->viewport()) arrangeColumns();
        if (watched == preview_) shapePreview();
        return false;
    }

private:
    void arrangeColumns() {
        // Both columns' least widths, the spacing between them and the page's
        // margins: the same sum whichever way the columns stand now.
        const QMargins margins = area_->widget()->layout()->contentsMargins();
        const int sideBySide = first_->minimumSize().width() + columns_->spacing() + second_->minimumSize().width() +
                               margins.left() + margins.right();
        const auto direction =
            area_->viewport()->width() >= sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (columns_->direction() != direction) columns_->setDirection(direction);
        shapePreview();
    }
    void shapePreview() {
        const int shaped = std::max(leastPreviewHeight_, preview_->width() * 9 / 16);
        const bool stacked = columns_->direction() == QBoxLayout::TopToBottom;
        preview_->setMinimumHeight(stacked ? shaped : leastPreviewHeight_);
        preview_->setMaximumHeight(shaped);
    }

    QScrollArea* area_;
    QBoxLayout* columns_;
    QLayout* first_;
    QLayout* second_;
    QWidget* preview_;
    int leastPreviewHeight_;
};

}  // namespace

void ViewController::loadView() {
    ui_ = std::make_unique<Ui::ViewController>();
    ui_->setupUi(this);
    // The layout file's size is the designer's, not a caller's choice: the
    // first show places the window (placeWindow).
    setAttribute(Qt::WA_Resized, false);
    setMinimumSize(kLeastWindowSize);
    new PageFit(ui_->pageScroll, ui_->bodyLayout, ui_->leftLayout, ui_->rightLayout, ui_->m_previewWnd);
    wheelScrollsArea(ui_->pageScroll);
#define QUARVEL_BIND_VIEW_CONTROL(Type, name, setter) setter(ui_->name);
    QUARVEL_VIEW_CONTROLS(QUARVEL_BIND_VIEW_CONTROL)
#undef QUARVEL_BIND_VIEW_CONTROL
    connect(ui_->m_cbxDevice, &QComboBox::activated, this, [this] { OnCbxDeviceChanged(m_cbxDevice()); });
    connectHandlers();
    connect(ui_->btnOpenCamera, &QPushButton::clicked, this, [this] { OnBtnOpenCamera(ui_->btnOpenCamera); });
    connect(ui_->btnRestore, &QPushButton::clicked, this, [this] { OnBtnRestore(ui_->btnRestore); });
    connect(ui_->btnUvcDefault, &QPushButton::clicked, this, [this] { OnBtnUvcDefault(ui_->btnUvcDefault); });
    connect(ui_->btnSaveProfile, &QPushButton::clicked, this, [this] { OnBtnSaveProfile(ui_->btnSaveProfile); });
    connect(ui_->btnLoadProfile, &QPushButton::clicked, this, [this] { OnBtnLoadProfile(ui_->btnLoadProfile); });
    connect(ui_->checkAutoProfile, &QCheckBox::clicked, this, [this] { OnCheckAutoProfile(ui_->checkAutoProfile); });
}

QSize ViewController::sizeHint() const {
    // What the controls want, not the scroll area's share of it.
    if (pageUi()) return pageUi()->pageContent->sizeHint().expandedTo(minimumSize());
    return QWidget::sizeHint();
}

void ViewController::setVisible(bool visible) {
    if (visible && !windowPlaced_ && pageUi() && isWindow()) {
        windowPlaced_ = true;
        placeWindow();
    }
    QWidget::setVisible(visible);
}

void ViewController::placeWindow() {
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    QScreen* screen = owner ? owner->screen() : this->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    // The sizes the controls want are known once the style has seen them and
    // every layout has taken in the changes of the loading: a layout of a
    // hidden widget waits for its show otherwise, innermost first.
    ensurePolished();
    const QList<QWidget*> inside = pageUi()->pageContent->findChildren<QWidget*>();
    for (auto w = inside.rbegin(); w != inside.rend(); ++w) {
        if (QLayout* layout = (*w)->layout()) layout->activate();
    }
    if (QLayout* layout = pageUi()->pageContent->layout()) layout->activate();
    // The frame is the window system's; until it reports one, leave room for
    // a title bar.
    create();
    QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const bool frameKnown = !frame.isNull();
    if (!frameKnown) frame = QMargins(0, kTitleBarReserve, 0, 0);
    const QRect available = screen->availableGeometry();
    const QSize kept = savedPageSize();
    QSize wanted = kept;
    if (!wanted.isValid()) {
        const QSize content = sizeHint();
        wanted = content.expandedTo(kPreferredWindowSize);
        // Where the page will scroll one way, its scroll bar takes room the
        // other way: it gets that room rather than a second scroll bar.
        const QSize room = available.size().shrunkBy(frame);
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        if (content.height() > room.height()) wanted.setWidth(std::max(wanted.width(), content.width() + bar));
        if (content.width() > room.width()) wanted.setHeight(std::max(wanted.height(), content.height() + bar));
    }
    // A size or place the caller gave before the show stays.
    if (testAttribute(Qt::WA_Resized)) wanted = size();
    const QRect over = owner && owner->isVisible() ? owner->frameGeometry() : QRect();
    const QRect place = pageWindowGeometry(wanted, minimumSize(), available, frame, over);
    if (!testAttribute(Qt::WA_Resized)) resize(place.size());
    // A window's position is its frame's. The window is made already
    // (create() above): while its frame is not known yet, Qt takes the
    // position as the window's own area's, and the window manager puts its
    // frame and title bar around that, in the room left for them.
    if (!testAttribute(Qt::WA_Moved))
        move(frameKnown ? place.topLeft() - QPoint(frame.left(), frame.top()) : place.topLeft());
    // The frame guessed: once it is known, the window fits the area.
    if (!frameKnown) keepFrameOnScreen(this);
}

void ViewController::keepWindowSize() {
    if (!windowPlaced_ || !pageUi() || !isWindow()) return;
    savePageSize(isMaximized() || isFullScreen() ? normalGeometry().size() : size());
}

void ViewController::hideEvent(QHideEvent* event) {
    keepWindowSize();
    QWidget::hideEvent(event);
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

    setWindowTitle(tr("Advanced settings"));

    // The page starts on the console's channel (or none): a second reference
    // to the same object.
    g_pAdvUvc = g_pUvc.get();
    channelCameraId_ = g_pAdvUvc ? currentCameraId_ : QString();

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
        refreshProfileBox();
    }
}

}  // namespace quarvel
