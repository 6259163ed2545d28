// The capture session's stills: the first preview frame after the request,
// at the camera's mode size, and writing one by its file name.
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <QTimer>

#include "media/capture_session.h"
#include "media/capture_session_internal.h"
#include "media/plugins.h"

namespace quarvel::media {

// QSaveFile writes to a temporary file and puts it at the path on commit, so a failed write leaves
// an earlier picture there as it was.
bool saveStill(const QImage& image, const QString& path, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (image.isNull()) return fail("no picture");
    const QString suffix = QFileInfo(path).suffix().toLower();
    // "shot.JPG" becomes JPEG; an unknown or missing extension gives TIFF.
    const char* format = (suffix == "jpg" || suffix == "jpeg") ? "jpeg" : suffix == "png" ? "png" : "tiff";
    if (const QString missing = missingImageWriter(format); !missing.isEmpty()) return fail(missing);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
    QImageWriter writer(&file, format);
    if (!writer.write(image)) {
        file.cancelWriting();
        return fail(writer.errorString());
    }
    if (!file.commit()) return fail(file.errorString());
    return true;
}

// When the session is not running, done is called before this returns.
void CaptureSession::takeStill(StillCallback done, int timeoutMs) {
    const quint64 id = ++stillRequests_;
    // A request still pending is answered, failed, before the new one.
    finishStill(false, QImage(), id - 1);
    pendingStill_ = std::move(done);
    pendingStillId_ = id;
    if (!running_ || !shared_) {
        finishStill(false, QImage(), id);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->stillWanted = true;
        shared_->stillId = id;
    }
    // The timer is not cancelled by an answer. If request 5 replaces request 4, the timer of 4
    // finds 5 pending and does nothing.
    QTimer::singleShot(timeoutMs, this, [this, id] { finishStill(false, QImage(), id); });
}

void CaptureSession::finishStill(bool ok, const QImage& image, quint64 requestId) {
    if (!pendingStill_ || requestId != pendingStillId_) return;
    // Taken out and cleared before it is called, so a request is not answered twice. The lock is
    // released before done runs, so a slow callback does not hold up others who need the shared
    // state.
    StillCallback done = std::move(pendingStill_);
    pendingStill_ = nullptr;
    if (shared_) {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        if (shared_->stillId == requestId) shared_->stillWanted = false;
    }
    done(ok, ok ? image : QImage());
}

}  // namespace quarvel::media
