// The profile a camera gets whenever it connects (start-up, hot-plug, its
// return after an upgrade): kept in cameras.json by the advanced page, read
// and written into the camera off the main thread before the panels read
// the camera back, and told in the status line. It is written under the
// camera's apply lock, which `quarvel-cli profile apply` (the service run at
// every plug) takes too. Its reboot switches are never
// written this way: they wait for the user's confirmation on the page.
#include <QFileInfo>

#include "advanced_page/background_task.h"
#include "advanced_page/page_profiles.h"
#include "console/my_view_controller.h"
#include "control_channel/uvc_camera_control.h"
#include "diagnostics/log.h"
#include "profiles/apply_lock.h"
#include "profiles/camera_store.h"
#include "profiles/profile.h"

namespace quarvel {

bool MyViewController::startAutoProfile(const ConnectedCamera& camera) {
    if (camera.key.empty() || !camera.channel || !camera.channel->hasInterface()) return false;
    // Whether the camera has a profile on connect, and writing it: false when
    // it has none.
    auto apply = [this](const ConnectedCamera& camera, const profiles::CameraSettings& kept) {
        if (!kept.autoProfile) return false;
        const QString source = kept.autoProfileSource.empty()
                                   ? tr("on connect")
                                   : QFileInfo(QString::fromStdString(kept.autoProfileSource)).fileName();
        showStatus(tr("Applying profile %1 to %2…").arg(source, camera.name));
        const uint64_t connection = connection_;
        BackgroundTask::run(
            this,
            [channel = camera.channel, key = camera.key, document = *kept.autoProfile] {
                profiles::ApplyResult r;
                profiles::Profile p;
                std::string why;
                if (!profiles::parseProfile(document, &p, &why)) {
                    r.error = why;
                    return r;
                }
                // Never beside the service's apply of the same camera: this
                // one waits for it (the lock is advisory; without one the
                // console still writes its profile).
                const auto lock = profiles::CameraLock::apply(key, &why);
                if (!lock) platformLog("profile on connect: %s", why.c_str());
                const std::optional<profiles::CameraIdentity> identity = profiles::readCameraIdentity(channel, &why);
                if (!identity) {
                    r.error = why;
                    return r;
                }
                return profiles::applyProfile(channel, p, *identity);
            },
            [this, camera, source, connection](profiles::ApplyResult r) {
                for (const profiles::ApplyStep& s : r.steps)
                    platformLog("profile on connect %s: %s", source.toUtf8().constData(),
                                profiles::describeStep(s).c_str());
                for (const std::string& w : r.warnings) platformLog("profile on connect: %s", w.c_str());
                // Another camera was chosen meanwhile, or this one went.
                if (connection != connection_) return;
                completeConnection(camera);
                showStatus(profileOutcomeLine(source, camera.name, r));
            });
        return true;
    };
    // cameras.json unchanged since it was read: known at once. Else it is read
    // off the window's thread, and the connection waits for it.
    if (auto kept = profiles::CameraStore().kept(camera.key)) return apply(camera, *kept);
    const uint64_t connection = connection_;
    BackgroundTask::run(
        this, [key = camera.key] { return profiles::CameraStore().read(key); },
        [this, camera, connection, apply](const profiles::SettingsRead& r) {
            if (connection != connection_) return;  // another camera was chosen meanwhile
            if (!r.ok) {
                platformLog("profile on connect: %s", r.error.c_str());
                showStatus(QString::fromStdString(r.error));
            }
            if (!r.ok || !apply(camera, r.settings)) completeConnection(camera);
        });
    return true;
}

}  // namespace quarvel
