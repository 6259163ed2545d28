// The PTZ presets: the row of preset buttons under the pad, and storing and
// recalling the connected camera's presets in cameras.json.
//
// A preset is where the lens points: absolute pan/tilt, zoom and (with auto
// focus off) focus, read back from the camera when it is stored. Recalling
// writes zoom first, then pan/tilt, then focus. Both talk to the camera, so
// they run off the main thread; a recall first ends a move of the pad and
// waits for its stop, so that the stop never lands after the recall's moves.
#include "console/ptz_presets.h"

#include <QPainter>
#include <QPixmap>

#include "advanced_page/background_task.h"
#include "console/button_looks.h"
#include "console/console_fonts.h"
#include "console/my_view_controller.h"
#include "console/show_alert.h"
#include "control_channel/uvc_camera_control.h"
#include "controls/ll_custom_btn.h"
#include "diagnostics/log.h"
#include "profiles/camera_store.h"
#include "profiles/presets.h"
#include "resources/console_palette.h"

namespace quarvel {

namespace {

constexpr int kButtonSize = 22;
// The row's buttons are drawn at twice their size for sharp edges on
// screens that scale.
constexpr int kDrawScale = 2;

const QColor kUnsetRing(200, 207, 214);
const QColor kUnsetDigit(117, 122, 123);
const QColor kWhite(255, 255, 255);

// A round button: filled in navy for a preset that is set, a light ring for
// one that is not; orange under the pointer and while pressed.
QPixmap presetPicture(bool set, bool selected) {
    const int side = kButtonSize * kDrawScale;
    QPixmap picture(side, side);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(0, 0, side, side).adjusted(2, 2, -2, -2);
    if (selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(palette::kOrange);
    } else if (set) {
        p.setPen(Qt::NoPen);
        p.setBrush(palette::kNavy);
    } else {
        p.setPen(QPen(kUnsetRing, 2.0 * kDrawScale));
        p.setBrush(kWhite);
    }
    p.drawEllipse(circle);
    return picture;
}

}  // namespace

std::optional<int> presetOfButton(int32_t buttonId) {
    if (buttonId < kBtnPresetFirst || buttonId > kBtnPresetLast) return std::nullopt;
    return buttonId - kBtnPresetFirst + 1;
}

PresetRow::PresetRow(QWidget* container, QObject* target, Actions actions) : actions_(std::move(actions)) {
    const double step = (kPresetRowFrame.width - kButtonSize) / (kPresetButtons - 1);
    for (int i = 0; i < kPresetButtons; ++i) {
        auto* b = new LLCustomBtn(container);
        b->setObjectName(QStringLiteral("presetButton%1").arg(i + 1));
        setFrame(b, {kPresetRowFrame.x + step * i, kPresetRowFrame.y, double(kButtonSize), double(kButtonSize)});
        b->setButtonId(kBtnPresetFirst + i);
        b->setTarget(target);
        b->setSelStatus(1);
        // A right click stores, like a long press.
        b->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(b, &QWidget::customContextMenuRequested, this, [this, n = i + 1] {
            longPress_.stop();
            pressedPreset_ = 0;
            if (actions_.store) actions_.store(n);
        });
        b->show();
        buttons_[size_t(i)] = b;
    }
    longPress_.setSingleShot(true);
    longPress_.setInterval(kPresetLongPressMs);
    connect(&longPress_, &QTimer::timeout, this, [this] { longPressed(); });
    showSet({});
}

LLCustomBtn* PresetRow::button(int n) const {
    return n >= 1 && n <= kPresetButtons ? buttons_[size_t(n - 1)] : nullptr;
}

void PresetRow::showSet(const std::array<bool, 9>& set) {
    const QFont font = consoleFont(QStringLiteral("BrandonText-Medium"), 12);
    for (int i = 0; i < kPresetButtons; ++i) {
        LLCustomBtn* b = buttons_[size_t(i)];
        const bool on = set[size_t(i)];
        b->setImage2(presetPicture(on, false), presetPicture(on, true));
        setButtonTitle(b, QString::number(i + 1), font, on ? kWhite : kUnsetDigit, kWhite);
        b->setToolTip(on ? tr("Preset %1: click to go there; hold or right-click to store the lens "
                              "position in its place (key %1, Ctrl+%1)")
                               .arg(i + 1)
                         : tr("Preset %1 is not set: hold or right-click to store the lens position "
                              "(Ctrl+%1)")
                               .arg(i + 1));
        b->setAccessibleName(on ? tr("Preset %1").arg(i + 1) : tr("Preset %1, not set").arg(i + 1));
        b->update();
    }
}

void PresetRow::setEnabled(bool enabled) {
    for (LLCustomBtn* b : buttons_) b->setEnabled(enabled);
    if (!enabled) {
        longPress_.stop();
        pressedPreset_ = 0;
    }
}

void PresetRow::pressed(int n) {
    pressedPreset_ = n;
    longPress_.start();
}

void PresetRow::released(int n) {
    if (pressedPreset_ != n || !longPress_.isActive()) return;  // stored already, or another press
    longPress_.stop();
    pressedPreset_ = 0;
    if (actions_.recall) actions_.recall(n);
}

void PresetRow::longPressed() {
    const int n = std::exchange(pressedPreset_, 0);
    if (n != 0 && actions_.store) actions_.store(n);
}

// ---- the console's side ------------------------------------------------------

namespace {

struct PresetJob {
    std::string error;
    std::string note;  // a damaged cameras.json was moved aside
    std::optional<profiles::PresetPosition> position;
    bool unreadable = false;  // cameras.json could not be read
    bool empty = false;       // the preset is not set
};

QString presetTitle(int n) { return MyViewController::tr("Preset %1").arg(n); }

// A preset job: its work off the main thread, then its result on the main
// thread, after which the next job waiting starts.
void queuePresetJob(MyViewController& c, std::function<PresetJob()> work, std::function<void(const PresetJob&)> done) {
    c.runPresetJob([&c, work = std::move(work), done = std::move(done)] {
        BackgroundTask::run(&c, work, [&c, done](PresetJob job) {
            done(job);
            c.nextPresetJob();
        });
    });
}

// Whether preset n of the camera can be stored or recalled now; when not
// for a reason the user may not see, the status line says why.
bool presetsUsable(MyViewController& c, int n, const ConnectedCamera& camera) {
    if (n < 1 || n > kPresetButtons || !camera.channel || camera.key.empty()) return false;
    if (!c.upgradeHoldsCamera()) return true;
    c.showStatus(MyViewController::tr("The camera's firmware is being upgraded: its presets wait until it is back"));
    return false;
}

}  // namespace

void MyViewController::refreshPresets() {
    const ConnectedCamera camera = connectedCamera();
    const uint64_t read = ++presetReads_;
    auto show = [this](const std::string& key, const profiles::CameraSettings& kept) {
        presetsShownFor_ = key;
        for (size_t i = 0; i < presetsSet_.size(); ++i) presetsSet_[i] = kept.presets[i].has_value();
        if (presetRow_) presetRow_->showSet(presetsSet_);
    };
    if (presetRow_) presetRow_->setEnabled(camera.channel != nullptr && !upgradeHoldsCamera());
    // Nothing of another camera's presets shows meanwhile.
    if (camera.key != presetsShownFor_) show(camera.key, {});
    if (camera.key.empty()) return;
    // cameras.json unchanged since it was read: at once. Else it is read off
    // the window's thread (a large file takes a while to parse), and the
    // last read asked for shows.
    if (auto kept = profiles::CameraStore().kept(camera.key)) {
        show(camera.key, *kept);
        return;
    }
    BackgroundTask::run(
        this, [key = camera.key] { return profiles::CameraStore().read(key); },
        [this, read, show, key = camera.key](const profiles::SettingsRead& r) {
            if (read != presetReads_) return;
            if (r.ok) {
                show(key, r.settings);
                return;
            }
            platformLog("presets: %s", r.error.c_str());
            showStatus(QString::fromStdString(r.error));
        });
}

void MyViewController::storePreset(int n) {
    const ConnectedCamera camera = connectedCamera();
    if (!presetsUsable(*this, n, camera)) return;
    if (presetsSet_[size_t(n - 1)]) {
        const QString question = tr("Preset %1 is set. Store where the camera points now in its place?").arg(n);
        if (ShowAlert(presetTitle(n), question, 1) != 1) return;
    }
    queuePresetJob(
        *this,
        [camera, n] {
            PresetJob job;
            job.position = profiles::readPresetPosition(camera.channel, &job.error);
            if (!job.position) return job;
            profiles::CameraStore().update(
                camera.key, [&](profiles::CameraSettings& s) { s.presets[size_t(n - 1)] = job.position; }, &job.error,
                &job.note);
            if (!job.error.empty()) job.position.reset();
            return job;
        },
        [this, n](const PresetJob& job) {
            if (!job.note.empty()) ShowAlert(tr("Camera settings"), QString::fromStdString(job.note), 0);
            refreshPresets();
            if (!job.position) {
                const QString why = tr("Preset %1 was not stored: %2").arg(n).arg(QString::fromStdString(job.error));
                ShowAlert(presetTitle(n), why, 0);
                return;
            }
            platformLog("preset %d stored: pan %d tilt %d zoom %d", n, job.position->pan, job.position->tilt,
                        job.position->zoom);
            showStatus(tr("Preset %1 stored").arg(n));
        });
}

void MyViewController::recallPreset(int n) {
    const ConnectedCamera camera = connectedCamera();
    if (!presetsUsable(*this, n, camera)) return;
    PtzPad* pad = m_pad.get();
    queuePresetJob(
        *this,
        [camera, n, pad] {
            PresetJob job;
            // The preset as cameras.json keeps it now, read here: off the
            // window's thread.
            profiles::CameraSettings kept;
            if (!profiles::CameraStore().read(camera.key, &kept, &job.error)) {
                job.unreadable = true;
                return job;
            }
            const std::optional<profiles::PresetPosition> target = kept.presets[size_t(n - 1)];
            if (!target) {
                job.empty = true;
                return job;
            }
            // The pad's move ends first: its stop must not follow the
            // recall's moves. Then the recall takes the lens as the pad's
            // (another input's move stops), its moves one sequence, so that a
            // controller's recall cannot mix its moves with these.
            pad->EndMove(std::chrono::seconds(1));
            if (!profiles::recallPresetPosition(camera.channel, *target, &job.error, padMoves())) return job;
            job.position = target;
            return job;
        },
        [this, n](const PresetJob& job) {
            if (job.unreadable) {
                ShowAlert(presetTitle(n), QString::fromStdString(job.error), 0);
                return;
            }
            if (job.empty) {
                showStatus(tr("Preset %1 is not set: hold its button, or press Ctrl+%1, to store it").arg(n));
                return;
            }
            if (!job.position) {
                showStatus(tr("Preset %1 not reached: %2").arg(n).arg(QString::fromStdString(job.error)));
                return;
            }
            showStatus(presetTitle(n));
        });
}

void MyViewController::runPresetJob(std::function<void()> start) {
    presetJobsWaiting_.push_back(std::move(start));
    if (!presetJobRunning_) nextPresetJob();
}

void MyViewController::nextPresetJob() {
    presetJobRunning_ = !presetJobsWaiting_.empty();
    if (!presetJobRunning_) return;
    const std::function<void()> start = std::move(presetJobsWaiting_.front());
    presetJobsWaiting_.pop_front();
    start();
}

}  // namespace quarvel
