// The page's profiles: "Save profile…" reads every picture and tuning
// setting of the page's camera into a file, "Load profile…" writes a file's
// settings into the camera, and "Apply this profile when this camera
// connects" keeps the profile in cameras.json for the console to apply.
//
// Both directions talk to the camera for a while (a few dozen requests, and
// the software record through the maintenance unit), so they run off the
// page's thread; the page's settings wait meanwhile. A loaded profile's
// reboot switches (H.264, audio) are written only after the user confirmed
// them, and after everything else.
#include "advanced_page/page_profiles.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <algorithm>

#include "advanced_page/background_task.h"
#include "advanced_page/page_alert.h"
#include "advanced_page/page_channels.h"
#include "advanced_page/page_panels.h"
#include "advanced_page/view_controller.h"
#include "control_channel/uvc_camera_control.h"
#include "diagnostics/log.h"
#include "profiles/camera_store.h"
#include "ui_view_controller.h"

namespace quarvel {

using profiles::ApplyResult;
using profiles::ApplyStep;

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }
QString fileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

bool written(const ApplyStep& s) {
    // Everything but these two outcomes counts as missed, including a reboot switch that was left
    // out.
    return s.outcome == ApplyStep::Outcome::Written || s.outcome == ApplyStep::Outcome::WouldWrite;
}

// "H.264 on", "audio off": a reboot switch as the confirmation names it.
QString switchText(const profiles::Profile::Entry& e) {
    const QString name = e.control->name == "h264" ? QStringLiteral("H.264") : text(std::string(e.control->name));
    return (e.value ? ViewController::tr("%1 on") : ViewController::tr("%1 off")).arg(name);
}

}  // namespace

int notWrittenCount(const ApplyResult& r) {
    return static_cast<int>(std::count_if(r.steps.begin(), r.steps.end(), [](const ApplyStep& s) { return !written(s); }));
}

QString profileOutcomeText(const QString& fileName, const ApplyResult& r) {
    // An error for the profile as a whole replaces the count and the list. Otherwise 12 steps with
    // 2 missed read as "took 10 settings", with the two described below it.
    if (!r.error.empty()) return ViewController::tr("%1 was not applied: %2").arg(fileName, text(r.error));
    const int writtenCount = static_cast<int>(r.steps.size()) - notWrittenCount(r);
    QString out =
        writtenCount == 1
            ? ViewController::tr("%1 was applied: the camera took 1 setting.").arg(fileName)
            : ViewController::tr("%1 was applied: the camera took %2 settings.").arg(fileName).arg(writtenCount);
    QStringList missed;
    for (const ApplyStep& s : r.steps)
        if (!written(s)) missed << text(profiles::describeStep(s));
    if (!missed.isEmpty()) out += ViewController::tr("\n\nNot written:\n") + missed.join(QLatin1Char('\n'));
    for (const std::string& w : r.warnings) out += QStringLiteral("\n\n") + text(w);
    return out;
}

QString profileOutcomeLine(const QString& fileName, const QString& cameraName, const ApplyResult& r) {
    if (!r.error.empty()) return ViewController::tr("Profile %1 not applied: %2").arg(fileName, text(r.error));
    QString line = ViewController::tr("Profile %1 applied to %2").arg(fileName, cameraName);
    // The line only counts the missed settings; profileOutcomeText is the one that names them.
    if (const int n = notWrittenCount(r); n > 0)
        line += n == 1 ? ViewController::tr("; 1 setting not written")
                       : ViewController::tr("; %1 settings not written").arg(n);
    if (!r.warnings.empty()) line += ViewController::tr(" (saved from other software)");
    return line;
}

std::string cameraKeyOf(uint32_t locationId, const QString& uniqueId) {
    // Both parts are needed to tell one camera from another. An empty key tells the callers that
    // there is no camera to read or store settings for.
    if (locationId == 0 || uniqueId.isEmpty()) return {};
    return profiles::cameraKeyAt(locationId, uniqueId.toStdString());
}

std::string ViewController::pageCameraKey() const {
    const std::shared_ptr<UVCCameraControl> ch = g_pAdvUvc.get();
    if (!ch || !ch->hasInterface()) return {};
    // The id kept with the page's channel is used, not the console's current one: the two can
    // differ once the page has a channel of its own.
    return cameraKeyOf(ch->locationId(), channelCameraId_);
}

void ViewController::setProfileBusy(bool busy, const QString& what) {
    // Set before the refresh at the end, which reads it. A caller passes true before starting a
    // background task, and the task's completion passes false before anything else, so that the
    // later refreshes can write the label again.
    profileBusy_ = busy;
    if (Ui::ViewController* ui = pageUi()) {
        // The page's own writes would be refused while the profile holds the
        // camera: they wait with it.
        for (QWidget* w : {static_cast<QWidget*>(ui->groupTuning), static_cast<QWidget*>(ui->groupUvc),
                           static_cast<QWidget*>(ui->groupSwitches)})
            w->setEnabled(!busy);
        if (busy) ui->labelProfile->setText(what);
    }
    refreshProfileBox();
}

void ViewController::refreshProfileBox() {
    Ui::ViewController* ui = pageUi();
    if (!ui) return;
    const std::shared_ptr<UVCCameraControl> ch = g_pAdvUvc.get();
    const bool camera = ch && ch->hasInterface();
    // Rebuilds the whole box from three sources: the page's channel, the settings stored under the
    // camera's key, and the profile last saved or loaded here. It has to run again after a change
    // to any of them.
    ui->btnSaveProfile->setEnabled(camera && !profileBusy_);
    ui->btnLoadProfile->setEnabled(camera && !profileBusy_);

    const std::string key = pageCameraKey();
    profiles::CameraSettings kept;
    std::string error;
    // Without a key nothing is read and the error stays empty, so the tests below for a key with a
    // failed read tell a broken store from a missing camera.
    const bool read = !key.empty() && profiles::CameraStore().read(key, &kept, &error);
    if (!key.empty() && !read) platformLog("profiles: %s", error.c_str());
    {
        // Showing the stored state must not look like the user's own change to anything that
        // listens to the box.
        const QSignalBlocker quiet(ui->checkAutoProfile);
        ui->checkAutoProfile->setChecked(read && kept.autoProfile.has_value());
    }
    // The box needs something to act on: a profile on the page that ticking can store, or a stored
    // one that unticking can remove. It is also off when the store could not be read.
    ui->checkAutoProfile->setEnabled(read && !profileBusy_ && (profile_ || kept.autoProfile));
    // The label holds the progress text from setProfileBusy until the task is done.
    if (profileBusy_) return;

    // File names only, the whole paths in the tip: the box stays narrow.
    QStringList lines, paths;
    if (read && kept.autoProfile) {
        const QString source = text(kept.autoProfileSource);
        lines << tr("On connect: %1").arg(source.isEmpty() ? tr("a profile") : fileNameOf(source));
        paths << source;
    }
    // A page profile that is also the stored one is listed once. Only the paths are compared, so a
    // file rewritten since it was stored still counts as the same.
    if (profile_ && !(read && kept.autoProfile && text(kept.autoProfileSource) == profile_->path)) {
        lines << tr("On this page: %1").arg(fileNameOf(profile_->path));
        paths << profile_->path;
    }
    if (lines.isEmpty())
        lines << (camera ? tr("Save the camera's settings, or load a profile.")
                         : tr("Open a camera to save or load a profile."));
    if (!key.empty() && !read) lines << tr("cameras.json cannot be read.");
    ui->labelProfile->setToolTip(!key.empty() && !read ? text(error) : paths.join(QLatin1Char('\n')));
    ui->labelProfile->setText(lines.join(QLatin1Char('\n')));
}

// Keeps `document` as the profile for the page's camera, or removes the stored one when given
// none. False without an alert means that the page has no camera key; a failure of the store is
// shown to the user here, so callers need not report it.
bool ViewController::storeAutoProfile(const std::optional<std::string>& document, const QString& source) {
    const std::string key = pageCameraKey();
    if (key.empty()) return false;
    std::string error, note;
    const bool ok = profiles::CameraStore().update(
        key,
        [&](profiles::CameraSettings& s) {
            // Only these two fields change, and the source goes together with the document, so a
            // removed profile leaves no path behind.
            s.autoProfile = document;
            s.autoProfileSource = document ? source.toStdString() : std::string();
        },
        &error, &note);
    if (!note.empty()) pageAlert(tr("Camera settings"), text(note), 0);
    if (!ok) pageAlert(tr("Camera settings"), text(error), 0);
    return ok;
}

void ViewController::OnCheckAutoProfile(QObject*) {
    Ui::ViewController* ui = pageUi();
    if (!ui) return;
    // The click has already switched the box, so this is the state the user wants.
    if (ui->checkAutoProfile->isChecked()) {
        if (profile_) storeAutoProfile(profile_->document, profile_->path);
    } else {
        storeAutoProfile(std::nullopt, QString());
    }
    // Sets the box back to what the store holds: a tick whose write failed disappears again.
    refreshProfileBox();
}

namespace {

// What the save task hands to its completion. An empty document means failure, with the reason in
// `error`; `count` and `skipped` serve the final message.
struct SavedProfile {
    std::string error;
    std::string document;
    size_t count = 0;
    std::vector<std::string> skipped;
};

}  // namespace

void ViewController::OnBtnSaveProfile(QObject*) {
    // This copy of the pointer goes into the task and keeps the channel alive there, even if the
    // page changes to another one meanwhile.
    const std::shared_ptr<UVCCameraControl> ch = g_pAdvUvc.get();
    if (profileBusy_ || !ch || !ch->hasInterface()) return;
    const std::optional<QString> path = pageFilePanel(
        this, {PageFilePanel::Mode::Save, tr("Save profile"), QStringLiteral("profile"), QStringLiteral("json")});
    // Cancel leaves before the busy state is set, so nothing has to be undone.
    if (!path) return;
    setProfileBusy(true, tr("Reading the camera's settings…"));
    const std::string file = QFile::encodeName(*path).toStdString();
    BackgroundTask::run(
        this,
        [ch, file] {
            SavedProfile r;
            const std::optional<profiles::CameraIdentity> camera = profiles::readCameraIdentity(ch, &r.error);
            if (!camera) return r;
            // Settings the camera does not answer for end up in `skipped` and do not make the save
            // fail.
            const profiles::Profile p = profiles::captureProfile(ch, *camera, &r.skipped);
            r.count = p.controls.size();
            // With no setting at all no file is written, and the document stays empty, which the
            // completion takes as failure.
            if (p.controls.empty()) {
                r.error = "The camera answered none of its picture and tuning settings.";
                return r;
            }
            // The document is filled only after the file was written, so the page never adopts a
            // profile that is not on disk.
            if (profiles::saveProfileFile(file, p, &r.error)) r.document = profiles::formatProfile(p);
            return r;
        },
        [this, path = *path](SavedProfile r) {
            setProfileBusy(false);
            if (r.document.empty()) {
                pageAlert(tr("Profile not saved"), text(r.error), 0);
                return;
            }
            profile_ = PageProfile{path, r.document};
            // The box says "this profile": the one on the page now.
            if (pageUi()->checkAutoProfile->isChecked()) storeAutoProfile(r.document, path);
            // The refresh inside setProfileBusy ran before profile_ and perhaps the store changed,
            // so the box is brought up to date once more.
            refreshProfileBox();
            QString message =
                tr("The camera's %1 picture and tuning settings were saved to %2.").arg(r.count).arg(path);
            if (!r.skipped.empty()) {
                QStringList names;
                for (const std::string& n : r.skipped) names << text(n);
                message += tr("\n\nThe camera did not answer for: %1.").arg(names.join(tr(", ")));
            }
            pageAlert(tr("Profile saved"), message, 0);
        });
}

// A loaded profile on its way into the camera.
struct ViewController::LoadedProfile {
    QString path;
    // The channel the load began with. Each step of the load uses it, whatever channel the page
    // has by then.
    std::shared_ptr<UVCCameraControl> channel;
    std::string error;  // the file, or the camera refusing the whole profile
    profiles::Profile profile;
    profiles::CameraIdentity camera;
    // Holds the steps of the first pass and, if the user agrees, those of the reboot switches in
    // place of the ones left out.
    ApplyResult result;
    // The reboot switches whose value differs from the camera's.
    std::vector<profiles::Profile::Entry> rebootChanges;
};

void ViewController::OnBtnLoadProfile(QObject*) {
    const std::shared_ptr<UVCCameraControl> ch = g_pAdvUvc.get();
    if (profileBusy_ || !ch || !ch->hasInterface()) return;
    const std::optional<QString> path =
        pageFilePanel(this, {PageFilePanel::Mode::Open, tr("Load profile"), QString(), QStringLiteral("json")});
    if (!path) return;
    setProfileBusy(true, tr("Writing %1 into the camera…").arg(fileNameOf(*path)));
    // Shared by the task and its completion. The page does not touch it while a task runs, so the
    // two take turns without a lock.
    auto loaded = std::make_shared<LoadedProfile>();
    loaded->path = *path;
    loaded->channel = ch;
    BackgroundTask::run(
        this,
        [loaded, file = QFile::encodeName(*path).toStdString()] {
            LoadedProfile& l = *loaded;
            // This return and the next one leave before applyProfile, so an error in `l.error`
            // means that the camera was not written to.
            if (!profiles::loadProfileFile(file, &l.profile, &l.error)) return loaded;
            const std::optional<profiles::CameraIdentity> camera = profiles::readCameraIdentity(l.channel, &l.error);
            if (!camera) return loaded;
            l.camera = *camera;
            // Called without the reboot option: the reboot switches come back as steps with the
            // outcome Reboot instead of being written.
            l.result = profiles::applyProfile(l.channel, l.profile, l.camera);
            // A reboot switch the camera holds already needs no write and no
            // question; the others wait for the user's answer.
            auto& steps = l.result.steps;
            // The predicate also collects the switches to ask about, which works because remove_if
            // calls it exactly once per step. With H.264 on and audio off in the profile and audio
            // already off in the camera, the audio step is dropped and only H.264 is asked for.
            steps.erase(std::remove_if(steps.begin(), steps.end(),
                                       [&](const ApplyStep& s) {
                                           if (s.outcome != ApplyStep::Outcome::Reboot) return false;
                                           ControlValue now;
                                           // A switch whose current value cannot be read counts as
                                           // different, so the user is asked rather than the
                                           // switch silently dropped.
                                           if (readControlValue(l.channel, *s.control, usb::UVC_GET_CUR, &now) &&
                                               now.value == s.value)
                                               return true;
                                           // The step itself stays in the result, so a switch the
                                           // user declines is reported as not written.
                                           l.rebootChanges.push_back({s.control, s.value});
                                           return false;
                                       }),
                        steps.end());
            return loaded;
        },
        [this](std::shared_ptr<LoadedProfile> l) { finishProfileLoad(std::move(l)); });
}

void ViewController::finishProfileLoad(std::shared_ptr<LoadedProfile> loaded) {
    LoadedProfile& l = *loaded;
    // No question after an error, or when each reboot switch already has its value: the load ends
    // with its report.
    if (!l.error.empty() || !l.result.error.empty() || l.rebootChanges.empty()) {
        showProfileOutcome(l);
        return;
    }
    // The switches that take effect only when the camera restarts: asked
    // for, then written after everything else.
    QStringList switches;
    for (const auto& e : l.rebootChanges) switches << switchText(e);
    const QString question =
        (switches.size() == 1 ? tr("The profile also switches %1. The camera applies this only after it restarts.\n\n"
                                   "Write the switch as well?")
                              : tr("The profile also switches %1. The camera applies this only after it restarts.\n\n"
                                   "Write the switches as well?"))
            .arg(switches.join(tr(" and ")));
    // The page is still busy during the question; showProfileOutcome ends that on either answer.
    // Any answer but 1 keeps the Reboot steps, which the report then lists as not written.
    if (pageAlert(tr("Reboot switches"), question, 1) != 1) {
        showProfileOutcome(l);
        return;
    }
    BackgroundTask::run(
        this,
        [loaded] {
            LoadedProfile& p = *loaded;
            // A profile of only the confirmed switches, under the loaded one's model and software,
            // so the settings from the first pass are not sent again.
            profiles::Profile switches{p.profile.model, p.profile.software, p.rebootChanges};
            profiles::ApplyOptions options;
            options.includeReboot = true;
            const ApplyResult more = profiles::applyProfile(p.channel, switches, p.camera, options);
            // The switches' own outcomes take the place of "left out".
            auto& steps = p.result.steps;
            // Steps are matched by their control, and only those still marked Reboot go; without
            // this a switch would be reported twice, once as left out and once with its real
            // outcome.
            steps.erase(std::remove_if(steps.begin(), steps.end(),
                                       [&](const ApplyStep& s) {
                                           return s.outcome == ApplyStep::Outcome::Reboot &&
                                                  std::any_of(p.rebootChanges.begin(), p.rebootChanges.end(),
                                                              [&](const auto& e) { return e.control == s.control; });
                                       }),
                        steps.end());
            if (!more.error.empty()) p.result.error = more.error;
            steps.insert(steps.end(), more.steps.begin(), more.steps.end());
            return loaded;
        },
        [this](std::shared_ptr<LoadedProfile> l) { showProfileOutcome(*l); });
}

void ViewController::showProfileOutcome(const LoadedProfile& l) {
    // Every way through a load ends in this method, and it is the only place that ends the load's
    // busy state.
    setProfileBusy(false);
    const QString name = fileNameOf(l.path);
    if (!l.error.empty()) {
        pageAlert(tr("Profile not loaded"), text(l.error) + tr("\n\nNothing was written."), 0);
        return;
    }
    for (const ApplyStep& s : l.result.steps) platformLog("profile %s: %s", name.toUtf8().constData(), profiles::describeStep(s).c_str());
    // The page shows what the camera holds now, and so does the console.
    if (g_pAdvUvc.get() == l.channel) {
        // Read again only while the page still has the channel that was written; on another
        // channel these controls show a different camera.
        InitISPPage();
        ReadConfig_UVC();
        InitUVCPage();
    }
    if (l.result.error.empty()) {
        // The document is formatted anew from the parsed profile, as a save does it, and is not
        // the file's own text.
        profile_ = PageProfile{l.path, profiles::formatProfile(l.profile)};
        // The refresh in setProfileBusy has set the box from the store, so a tick here means that
        // a profile is stored already and the loaded one replaces it.
        if (pageUi() && pageUi()->checkAutoProfile->isChecked()) storeAutoProfile(profile_->document, l.path);
    }
    refreshProfileBox();
    // Sent also when the result carries an error, but not when the file or the camera's identity
    // could not be read, and before the alert, so listeners need not wait for the user to close
    // it.
    emit profileApplied();
    pageAlert(l.result.error.empty() ? tr("Profile loaded") : tr("Profile not loaded"),
              profileOutcomeText(name, l.result), 0);
}

}  // namespace quarvel
