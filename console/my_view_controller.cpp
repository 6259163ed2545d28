// The console's start-up: configuring the layout's controls, creating the
// drawn buttons, starting the workers and the start-up timers.
#include "console/my_view_controller.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileSystemWatcher>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>

#include "advanced_page/background_task.h"
#include "console/about_table.h"
#include "console/button_looks.h"
#include "console/console_fonts.h"
#include "console/diagnostic_log.h"
#include "console/full_window_preview.h"
#include "console/gamepad_switch.h"
#include "console/preview_recording.h"
#include "console/ptz_presets.h"
#include "console/rtsp_switch.h"
#include "console/shortcuts.h"
#include "console/status_line.h"
#include "console/upgrade_workflow.h"
#include "console/visca_switch.h"
#include "console/volume.h"
#include "control_channel/system_version.h"
#include "control_channel/uvc_camera_control.h"
#include "controls/button_press_receiver.h"
#include "controls/hw_tool_slider_cell.h"
#include "controls/images.h"
#include "controls/ll_custom_btn.h"
#include "controls/my_popop_button.h"
#include "controls/text_fit.h"
#include "diagnostics/log.h"
#include "profiles/files.h"
#include "ui_my_view_controller.h"

namespace quarvel {

int32_t g_nSysVerMinor = 0;
int32_t g_nSysVerPatch = 0;

namespace {

// Colours of the layout.
const QColor kHeading(9, 33, 57);
const QColor kLabel(15, 40, 65);
const QColor kCaption(16, 16, 16);
const QColor kOnDark(255, 255, 255);
const QColor kRecordClock(255, 16, 16);
const QColor kLinkNormal(233, 143, 53);
const QColor kLinkPressed(255, 255, 255);

void setLook(QLabel* label, const QString& text, const char* font, double size, const QColor& color) {
    if (!label) return;
    label->setTextFormat(Qt::PlainText);
    label->setFont(consoleFont(QString::fromLatin1(font), size));
    // A fixed frame: a longer translation is cut, whole in the tooltip.
    setFittedText(label, text);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

void setLook(QLabel* label, const char* font, double size, const QColor& color) {
    if (label) setLook(label, label->text(), font, size, color);
}

// Both looks of a drawn button: its images by name.
void setImages(LLCustomBtn* b, const char* normal, const char* pressed) {
    b->setImage2(imageNamed(QString::fromLatin1(normal)), imageNamed(QString::fromLatin1(pressed)));
}

}  // namespace

void connectSliderAction(QSlider* slider, QObject* context, std::function<void()> action) {
    if (!slider) return;
    // A user's move is announced by actionTriggered just before the value
    // changes; a value set by the program is not.
    auto userMove = std::make_shared<bool>(false);
    QObject::connect(slider, &QAbstractSlider::actionTriggered, context, [userMove, context] {
        *userMove = true;
        QTimer::singleShot(0, context, [userMove] { *userMove = false; });
    });
    QObject::connect(slider, &QAbstractSlider::valueChanged, context, [userMove, action = std::move(action)] {
        if (*userMove) action();
    });
}

MyViewController::MyViewController(QWidget* parent)
    : ViewController(parent), m_pad(std::make_unique<PtzPad>(padHooks())), m_upgrades(makeUpgradeQueue()) {}

MyViewController::~MyViewController() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
    // The bridge and the gamepads stop first, the lens stopped where a
    // controller or a pad moved it;
    // then the presets and profiles still going in wait (they use the pad).
    visca_.reset();
    gamepad_.reset();
    // The stream's players are closed while the capture still runs.
    rtsp_.reset();
    BackgroundTask::finishAll(this);
    // A recording in progress is finished and moved while the console still
    // stands; then the workers end: the upgrade worker's status lines reach
    // this controller through g_pConsole.
    stopCaptureSession(*this);
    stopWorkers();
    if (g_pConsole == this) g_pConsole = nullptr;
}

QWidget* MyViewController::tab(int index) const { return m_tabs_ ? m_tabs_->widget(index) : nullptr; }

void MyViewController::loadView() {
    consoleUi_ = std::make_unique<Ui::MyViewController>();
    consoleUi_->setupUi(this);
    Ui::MyViewController* ui = consoleUi_.get();
#define QUARVEL_BIND_CONSOLE_CONTROL(Type, name, setter) setter(ui->name);
    QUARVEL_CONSOLE_RESOURCE_CONTROLS(QUARVEL_BIND_CONSOLE_CONTROL)
#undef QUARVEL_BIND_CONSOLE_CONTROL
    setM_cbxDevice(ui->m_cbxDevice);
}

void MyViewController::viewDidLoad() {
    // 1. The advanced page's loading: empties the name list, sets the title,
    // takes the console's channel (none yet) and reads the standard controls.
    step(1);
    ViewController::viewDidLoad();

    // 2. The operating system's version.
    step(2);
    readSystemVersion();

    // 3. The information tab.
    step(3);
    SetNSTextViewManul();

    // 4. The picture sliders: drawn by the slider cell, 0 to 14 or 0 to 10.
    step(4);
    const struct {
        QSlider* slider;
        int maximum;
        void (MyViewController::*handler)(QObject*);
    } pictureSliders[] = {
        {m_sliderBright2(), 14, &MyViewController::OnSliderBrightChanged},
        {m_sliderContrast2(), 14, &MyViewController::OnSliderContrastChanged},
        {m_sliderRedshift(), 10, &MyViewController::OnSliderRedshiftChanged},
        {m_sliderBlueshift(), 10, &MyViewController::OnSliderBlueshiftChanged},
    };
    for (const auto& s : pictureSliders) {
        if (!s.slider) continue;
        new HWToolSliderCell(s.slider);
        s.slider->setRange(0, s.maximum);
        s.slider->setSingleStep(1);
        s.slider->setPageStep(1);
        connectSliderAction(s.slider, this, [this, slider = s.slider, handler = s.handler] { (this->*handler)(slider); });
    }

    // 5. The camera pop-up.
    step(5);
    if (MyPopopButton* pop = m_btnPop()) {
        pop->clear();
        setFrame(pop, {165, 7, 200, 20});
        pop->addItem(QStringLiteral("0"));
        pop->addItem(tr("No camera selected"));
        pop->setCurrentIndex(0);
        pop->setCurrentIndex(1);
        pop->setFont(consoleFont(QStringLiteral("BrandonText-Regular"), 12));
        connect(pop, &QComboBox::activated, this, [this, pop] { ItemselectedChange(pop); });
    }

    // 6. The status label and the name list stay hidden.
    step(6);
    if (m_lableStatus()) m_lableStatus()->hide();
    if (QComboBox* names = m_cbxDevice()) {
        names->hide();
        names->addItem(tr("No camera selected"));
        names->setCurrentIndex(0);
    }

    // 7. Logo, background and title.
    step(7);
    if (m_btnLogo()) {
        m_btnLogo()->setIcon(QIcon(imageNamed(QStringLiteral("brevian1.png"))));
        m_btnLogo()->setIconSize(m_btnLogo()->size());
    }
    if (m_bk()) m_bk()->setPixmap(imageNamed(QStringLiteral("2-0.png")));
    if (m_lableTitle())
        m_lableTitle()->setText(QStringLiteral("QUARVEL_Webcam_Console_V%1").arg(QLatin1String(kConsoleVersion)));

    // 8. The fonts this process can use.
    step(8);
    for (const QString& family : QFontDatabase::families()) platformLog("%s\n", family.toUtf8().constData());

    // 9. Texts, fonts and colours of the labels.
    step(9);
    setLabelLooks();

    // 10. The pad and the settings buttons.
    step(10);
    createPadAndSettingsButtons();

    // 11. Frames of the labels and sliders.
    step(11);
    setLayoutFrames();
    if (m_labelBright()) m_labelBright()->show();

    // 12. The link stays hidden; the text buttons light up under the pointer.
    step(12);
    m_btnWebLink()->setSelStatus(1);
    m_btnWebLink()->hide();
    m_btnAdvanced()->setSelStatus(1);
    m_btnRestore()->setSelStatus(1);

    // 13. Audio labels, audio switches, preview, volume and capture buttons.
    step(13);
    createAudioAndCaptureControls();
    createFeatureControls();

    // 14. No camera yet.
    step(14);
    UIForConnected(0);

    // 15. The buttons report to this controller from now on.
    step(15);
    g_pConsole = this;

    // 16. The pad worker.
    step(16);
    m_pad->Start();
    // The pad's keys, while the window has focus.
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);

    // 17. The view shows once the loading is over and the event loop turns;
    // the camera list follows.
    step(17);
    scheduleTimer(0.01, &MyViewController::doTimer);
    hide();
    scheduleTimer(0.01, &MyViewController::doTimer2);

    // 18.
    step(18);
    if (m_lableVersion2()) m_lableVersion2()->hide();
    m_btnWebLink()->hide();

    // 19. The upgrade worker, asleep until the upgrade button wakes it.
    step(19);
    installConsoleStatusSink();
    m_upgrades->Start();

    // The VISCA bridge, on again when it was on at the last run.
    visca_->attach(consoleUi_->viscaUdp, consoleUi_->viscaTcp, consoleUi_->viscaStatus, viscaIndicator_);
    // The gamepads, on unless switched off at the last run.
    gamepad_->attach(consoleUi_->gamepadStatus, consoleUi_->gamepadMapping);
    // The RTSP stream, on again when it was on at the last run.
    rtsp_->attach(consoleUi_->rtspAddress, consoleUi_->rtspUrl, consoleUi_->rtspStatus);

    // Names for screen readers, the Tab order.
    setUpKeyboardAccess();
}

void MyViewController::readSystemVersion() {
    const SystemVersion v = quarvel::readSystemVersion();
    g_nSysVerMajor = v.major;
    g_nSysVerMinor = v.minor;
    g_nSysVerPatch = v.patch;
    platformLog("system version: %d.%d.%d", g_nSysVerMajor, g_nSysVerMinor, g_nSysVerPatch);
}

void MyViewController::setLabelLooks() {
    setLook(m_lableTitle(), "Arial", 12, QColor(0, 0, 0));
    setLook(m_lableCameraCtrl(), tr("Camera control"), "BrandonGrotesque-Bold", 20, kHeading);
    setLook(m_lableSettings(), tr("Settings"), "BrandonGrotesque-Bold", 20, kHeading);
    setLook(m_lableFlipV(), tr("Vertical Flip"), "BrandonText-Medium", 16, kLabel);
    setLook(m_lableFlipH(), tr("Horizontal Flip"), "BrandonText-Medium", 16, kLabel);
    setLook(m_labelBright(), tr("Brightness"), "BrandonText-Medium", 16, kLabel);
    setLook(m_labelContrast(), tr("Contrast"), "BrandonText-Medium", 16, kLabel);
    setLook(m_labelRedshift(), tr("Red shift"), "BrandonText-Medium", 16, kLabel);
    setLook(m_labelBlueshift(), tr("Blue shift"), "BrandonText-Medium", 16, kLabel);
    if (m_btnLogoLarge()) {
        m_btnLogoLarge()->setIcon(QIcon(imageNamed(QStringLiteral("brevian2.png"))));
        m_btnLogoLarge()->setIconSize(m_btnLogoLarge()->size());
    }
    for (QLabel* value : {m_label_slider_Bright(), m_label_slider_Contrast(), m_label_slider_Redshift(),
                          m_label_slider_Blueshift()}) {
        setLook(value, "0", "BrandonText-Medium", 12, kLabel);
        styleValueLabel(value);
        if (value) value->hide();
    }
    setLook(m_lableStatus(), tr("No Camera detected"), "BrandonText-Regular", 12, kOnDark);
    setLook(m_lableVersion2(), "", "BrandonText-Regular", 12, kOnDark);
    showAboutDetails();
}

void MyViewController::showAboutDetails() {
    QLabel* details = consoleUi_ ? consoleUi_->aboutDetails : nullptr;
    if (!details) return;
    const QString log = diagnosticLogPath();
    details->setText(tr("Version %1\n\nDiagnostic log:\n%2")
                         .arg(QLatin1String(kConsoleVersion),
                              log.isEmpty() ? tr("not kept (it goes to the terminal with --verbose)") : log));
}

void MyViewController::buildAboutShortcuts() {
    QWidget* table = consoleUi_ ? consoleUi_->shortcutsTable : nullptr;
    if (!table) return;
    std::vector<std::pair<QString, QString>> rows;
    for (const ShortcutDescription& d : shortcutDescriptions())
        rows.emplace_back(QCoreApplication::translate("quarvel::Shortcuts", d.keys),
                          QCoreApplication::translate("quarvel::Shortcuts", d.action));
    QGridLayout* grid = fillAboutTable(table, rows, false);
    // What a key does wraps where a language needs more room than the tab.
    for (int r = 0; r < grid->rowCount(); ++r)
        if (auto* action =
                qobject_cast<QLabel*>(grid->itemAtPosition(r, 1) ? grid->itemAtPosition(r, 1)->widget() : nullptr))
            action->setWordWrap(true);
    const int row = grid->rowCount();
    auto* note = new QLabel(tr("While you type in a text field, the digits, S, R, P and the pad's keys "
                               "are the field's; Ctrl+digits and F11 always work."),
                            table);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setFont(consoleFont(QStringLiteral("BrandonText-Regular"), 12));
    note->setStyleSheet(QStringLiteral("color: rgb(117, 122, 123);"));
    grid->addWidget(note, row, 0, 1, 2);
    grid->setRowStretch(row + 1, 1);
}

void MyViewController::createFeatureControls() {
    // A click anywhere in the window takes the focus out of a text field, so
    // that the keys are the console's again.
    setFocusPolicy(Qt::ClickFocus);

    // The passing notices and the VISCA bridge's indicator, in the bottom bar.
    statusLine_ = new StatusLine(this);
    setFrame(statusLine_, {380, 8, 330, 23});
    viscaIndicator_ = new QLabel(this);
    viscaIndicator_->setObjectName(QStringLiteral("viscaIndicator"));
    viscaIndicator_->setTextFormat(Qt::PlainText);
    viscaIndicator_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    viscaIndicator_->setFont(consoleFont(QStringLiteral("BrandonText-Regular"), 12));
    setFrame(viscaIndicator_, {690, 8, 140, 23});
    viscaIndicator_->hide();

    // The presets under the pad.
    presetRow_ = std::make_unique<PresetRow>(tab(0), this,
                                             PresetRow::Actions{[this](int n) { recallPreset(n); },
                                                                [this](int n) { storePreset(n); }});
    fullWindow_ = std::make_unique<FullWindowPreview>(*this);
    // cameras.json changed by another program (quarvel-cli's presets): the
    // row shows it. The file is replaced whole, so its folder is watched.
    const QString folder = QString::fromStdString(profiles::configDir().string());
    if (QDir().mkpath(folder)) {
        auto* watcher = new QFileSystemWatcher(QStringList{folder}, this);
        auto* settle = new QTimer(this);
        settle->setSingleShot(true);
        settle->setInterval(200);
        connect(watcher, &QFileSystemWatcher::directoryChanged, settle, qOverload<>(&QTimer::start));
        connect(settle, &QTimer::timeout, this, [this] { refreshPresets(); });
    }

    // The About tab: the shortcuts, and the bridge's and the gamepads'
    // switches, each beside its heading.
    buildAboutShortcuts();
    const struct {
        QWidget* place;
        int32_t id;
        const char* tip;
        void (MyViewController::*setter)(LLCustomBtn*);
    } switches[] = {
        {consoleUi_ ? consoleUi_->viscaSwitchPlace : nullptr, kBtnViscaSwitch,
         QT_TR_NOOP("VISCA over IP: studio controllers steer the camera"), &MyViewController::setM_btnViscaSwitch},
        {consoleUi_ ? consoleUi_->gamepadSwitchPlace : nullptr, kBtnGamepadSwitch,
         QT_TR_NOOP("Gamepad: a gamepad steers the camera, also while another window is in front"),
         &MyViewController::setM_btnGamepadSwitch},
        {consoleUi_ ? consoleUi_->rtspSwitchPlace : nullptr, kBtnRtspSwitch,
         QT_TR_NOOP("RTSP stream: players and mixers watch the camera"), &MyViewController::setM_btnRtspSwitch},
    };
    for (const auto& s : switches) {
        LLCustomBtn* sw = makeButton(s.place ? s.place : tab(2), {0, 0, 41, 22}, s.id);
        setImages(sw, "off.png", "off.png");
        sw->setToolTip(tr(s.tip));
        (this->*s.setter)(sw);
    }
    visca_ = std::make_unique<ConsoleVisca>(*this);
    gamepad_ = std::make_unique<ConsoleGamepad>(*this);
    rtsp_ = std::make_unique<ConsoleRtsp>(*this);
}

void MyViewController::showStatus(const QString& text) {
    platformLog("status: %s", text.toUtf8().constData());
    if (statusLine_) statusLine_->showMessage(text);
}

void MyViewController::OnViscaSwitch(QObject*) { visca_->toggle(); }

void MyViewController::OnGamepadSwitch(QObject*) { gamepad_->toggle(); }

void MyViewController::OnRtspSwitch(QObject*) { rtsp_->toggle(); }

LLCustomBtn* MyViewController::makeButton(QWidget* container, const NSRect& frame, int32_t id) {
    auto* b = new LLCustomBtn(container);
    setFrame(b, frame);
    b->setButtonId(id);
    b->setTarget(this);
    b->show();
    return b;
}

void MyViewController::addImageButtons(QWidget* container, std::initializer_list<ImageButton> buttons) {
    for (const ImageButton& d : buttons) {
        LLCustomBtn* b = makeButton(container, d.frame, d.id);
        setImages(b, d.normal, d.pressed ? d.pressed : d.normal);
        (this->*d.setter)(b);
    }
}

void MyViewController::createPadAndSettingsButtons() {
    QWidget* tab0 = tab(0);
    addImageButtons(tab0, {
                              {&MyViewController::setM_btnLeft, {70, 380, 45, 110}, 0, "left.png", "left2.png"},
                              {&MyViewController::setM_btnRight, {185, 380, 45, 110}, 1, "right.png", "right2.png"},
                              {&MyViewController::setM_btnUp, {95, 470, 110, 45}, 2, "up.png", "up2.png"},
                              {&MyViewController::setM_btnDown, {95, 356, 110, 45}, 3, "down.png", "down2.png"},
                              {&MyViewController::setM_btnHome, {108, 393, 84, 85}, 4, "home.png", "home2.png"},
                              {&MyViewController::setM_btnZoomIn, {270, 463, 48, 48}, 5, "zoomin.png", "zoomin2.png"},
                              {&MyViewController::setM_btnZoomOut, {270, 361, 48, 48}, 6, "zoomout.png",
                               "zoomout2.png"},
                          });
    // Their titles and colours come with the connected or not-connected look.
    // The settings under the pad sit lower by the preset row's room.
    setM_btnAdvanced(makeButton(tab0, {10, 78 - kSwitchesDrop, 130, 25}, 7));
    setM_btnRestore(makeButton(tab0, {9, 43 - kSwitchesDrop, 190, 25}, 8));

    LLCustomBtn* link = makeButton(this, {666, 11, 108, 23}, 12);
    setButtonTitle(link, tr("| Check for updates"), consoleFont(QStringLiteral("BrandonText-Regular"), 12), kLinkNormal,
                   kLinkPressed);
    setM_btnWebLink(link);

    addImageButtons(tab0, {
                              {&MyViewController::setM_btnAntiFlick, {698, 184, 41, 23}, 11, "off.png"},
                              {&MyViewController::setM_FlipH, {270, 116 - kSwitchesDrop, 41, 22}, 9, "off.png"},
                              {&MyViewController::setM_FlipV, {270, 156 - kSwitchesDrop, 41, 22}, 10, "off.png"},
                          });
    m_btnAntiFlick()->hide();
}

void MyViewController::setLayoutFrames() {
    const struct {
        QWidget* control;
        NSRect frame;
    } frames[] = {
        {m_btnLogoLarge(), {17, 8, 115, 20}},
        {m_lableCameraCtrl(), {0, 510, 125, 44}},
        // Under the pad and its preset row: the settings, lower by the row's
        // room.
        {m_lableSettings(), {0, 325 - kSlidersDrop, 125, 41}},
        {m_lableFlipV(), {10, 144 - kSwitchesDrop, 125, 41}},
        {m_lableFlipH(), {10, 104 - kSwitchesDrop, 125, 41}},
        {m_labelBright(), {10, 290 - kSlidersDrop, 100, 41}},
        {m_labelContrast(), {10, 255 - kSlidersDrop, 100, 41}},
        {m_labelRedshift(), {10, 220 - kSlidersDrop, 100, 41}},
        {m_labelBlueshift(), {10, 185 - kSlidersDrop, 100, 41}},
        {m_sliderBright2(), {110, 302 - kSlidersDrop, 210, 30}},
        {m_sliderContrast2(), {110, 267 - kSlidersDrop, 210, 30}},
        {m_sliderRedshift(), {110, 232 - kSlidersDrop, 210, 30}},
        {m_sliderBlueshift(), {110, 197 - kSlidersDrop, 210, 30}},
        {m_lableStatus(), {174, 10, 178, 23}},
        {m_lableVersion2(), {841, 8, 286, 23}},
    };
    for (const auto& f : frames) setFrame(f.control, f.frame);
}

void MyViewController::createAudioAndCaptureControls() {
    setLook(m_lableAudio(), tr("Audio"), "BrandonText-Medium", 16, kLabel);
    setLook(m_lableAudioAlgo(), tr("Audio Algo"), "BrandonText-Medium", 16, kLabel);
    setFrame(m_lableAudio(), {10, 500, 125, 41});
    setFrame(m_lableAudioAlgo(), {10, 465, 125, 41});

    addImageButtons(tab(1), {
                                {&MyViewController::setM_btnAudioSwitch, {260, 515, 41, 22}, 16, "off.png"},
                                {&MyViewController::setM_btnAudioAlgoSwitch, {260, 480, 41, 22}, 17, "off.png"},
                            });
    addImageButtons(this, {{&MyViewController::setM_btnPreview, {380, 47, 41, 22}, 18, "on.png"}});
    setLook(m_lablePreview(), tr("Video Preview"), "BrandonText-Medium", 16, kCaption);
    setFrame(m_lablePreview(), {425, 33, 125, 41});
    addImageButtons(this, {
                              {&MyViewController::setM_btnMicOut, {765, 43, 33, 33}, 19, "mic_out.png"},
                              {&MyViewController::setM_btnMicIn, {850, 43, 33, 33}, 20, "mic_in.png"},
                              {&MyViewController::setM_btnSnap, {935, 43, 33, 33}, 21, "snap.png"},
                              {&MyViewController::setM_btnRecord, {1020, 43, 33, 33}, 22, "video.png"},
                          });

    const struct {
        QSlider* slider;
        NSRect frame;
        void (MyViewController::*handler)(QObject*);
    } volume[] = {
        {m_sliderMicout(), {770, 80, 30, 100}, &MyViewController::OnSliderMicout},
        {m_sliderMicin(), {852, 80, 30, 100}, &MyViewController::OnSliderMicin},
    };
    for (const auto& v : volume) {
        if (!v.slider) continue;
        setFrame(v.slider, v.frame);
        connectSliderAction(v.slider, this, [this, slider = v.slider, handler = v.handler] { (this->*handler)(slider); });
        v.slider->hide();
        v.slider->raise();
    }
    watchVolumeSliders(*this);
    for (QLabel* value : {m_label_slider_Micout(), m_label_slider_Micin()}) {
        setLook(value, "0", "BrandonText-Medium", 12, kLabel);
        styleValueLabel(value);
        if (value) value->hide();
    }

    setLook(m_lableRecord(), QString::asprintf("%.2ld:%.2ld", 0L, 0L), "BrandonText-Medium", 16, kRecordClock);
    setFrame(m_lableRecord(), {1065, 40, 50, 30});
    if (m_lableRecord()) m_lableRecord()->hide();
}

// ---- timers ---------------------------------------------------------------

void MyViewController::scheduleTimer(double seconds, TimerSlot slot) {
    QTimer::singleShot(static_cast<int>(seconds * 1000 + 0.5), this, slot);
}

namespace {
void hideControl(QWidget* w) {
    if (w) w->hide();
}
}  // namespace

void MyViewController::doTimer() {
    show();
    // The window itself has the focus until the user gives it to a control
    // (the view was hidden until now, so nobody has): the pad's keys are
    // the pad's, and activating the window again never hands the focus to
    // the first control that would take the arrows.
    setFocus(Qt::OtherFocusReason);
}
void MyViewController::doTimer2() { RegisterHidEvent(); }
void MyViewController::doTimer3() { hideControl(m_label_slider_Bright()); }
void MyViewController::doTimer4() { hideControl(m_label_slider_Contrast()); }
void MyViewController::doTimer5() { hideControl(m_label_slider_Redshift()); }
void MyViewController::doTimer6() { hideControl(m_label_slider_Blueshift()); }
void MyViewController::doTimer7() { hideVolumeSliderIfIdle(*this, kAudioOutput); }
void MyViewController::doTimer8() { hideVolumeSliderIfIdle(*this, kAudioInput); }
void MyViewController::doTimer9() { hideControl(m_label_slider_Micin()); }
void MyViewController::doTimer10() { hideControl(m_label_slider_Micout()); }

// ---- fonts ----------------------------------------------------------------

void MyViewController::loadExternFonts(const QString& path) {
    QString error;
    if (registerFontFile(path, &error))
        platformLog("register font success");
    else
        platformLog("register font failed %s", error.toUtf8().constData());
}

QFont MyViewController::customFontWithPath(const QString& path, double size) { return fontFromFile(path, size); }

}  // namespace quarvel
