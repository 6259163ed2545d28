/*
 * Supplies the advanced page with preview sessions that show a camera's live frames.
 * installAdvPreviewSessions registers a factory, and each session it makes carries its own copy of
 * the lookup. start resolves the camera's ID, lays a preview over the given widget and connects
 * the capture session's frames to it; stop undoes all of that, and also runs before each start,
 * after a failed one and on destruction.
 */
#include "console/adv_preview.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "advanced_page/preview_session.h"
#include "media/capture_session.h"
#include "media/preview_view.h"

namespace quarvel {

namespace {

class MediaAdvPreviewSession : public AdvPreviewSession {
public:
    explicit MediaAdvPreviewSession(CaptureDeviceLookup lookup) : lookup_(std::move(lookup)) {}
    ~MediaAdvPreviewSession() override { stop(); }

    // A null view is allowed: capture then runs with no picture attached. The error pointer may be
    // null as well when the camera is not found.
    bool start(const QString& uniqueId, QWidget* view, QString* error) override {
        stop();
        const std::optional<media::CaptureDevice> camera = lookup_(uniqueId.toStdString());
        if (!camera || !camera->hasVideo) {
            if (error)
                *error = QCoreApplication::translate("quarvel::AdvPreview", "no capture device %1").arg(uniqueId);
            return false;
        }
        if (view) {
            // The picture covers the page's widget; where there is none yet
            // the widget's own background colour shows.
            auto* preview = new media::PreviewView(view);
            preview->setBackground(view->palette().color(QPalette::Window));
            preview->setGeometry(view->rect());
            preview->show();
            view_ = preview;
            resizeWatch_ = std::make_unique<ResizeWatch>(view, preview);
        }
        session_ = std::make_unique<media::CaptureSession>();
        // Connected before the session starts, so that no early frame is missed.
        if (view_) QObject::connect(session_.get(), &media::CaptureSession::frameReady, view_.data(), &media::PreviewView::setFrame);
        if (!session_->start(*camera, std::nullopt, error)) {
            stop();
            return false;
        }
        return true;
    }

    void stop() override {
        // The frame source goes first, then the watcher, and the view they both refer to last.
        session_.reset();
        resizeWatch_.reset();
        // The view is a child of the page's widget and may already have been deleted with it; the
        // QPointer is then null and the delete does nothing.
        delete view_.data();
        view_ = nullptr;
    }

private:
    // Keeps the preview view the size of the page's widget.
    class ResizeWatch : public QObject {
    public:
        ResizeWatch(QWidget* host, QWidget* child) : host_(host), child_(child) { host->installEventFilter(this); }
        ~ResizeWatch() override {
            if (host_) host_->removeEventFilter(this);
        }
        // Returning false lets the host widget still handle its own resize.
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (watched == host_ && event->type() == QEvent::Resize && child_) child_->setGeometry(host_->rect());
            return false;
        }

    private:
        // Both pointers clear themselves when their widget is destroyed, so the filter and the
        // destructor can test them before use.
        QPointer<QWidget> host_;
        QPointer<QWidget> child_;
    };

    CaptureDeviceLookup lookup_;
    std::unique_ptr<media::CaptureSession> session_;
    QPointer<media::PreviewView> view_;
    std::unique_ptr<ResizeWatch> resizeWatch_;
};

}  // namespace

void installAdvPreviewSessions(CaptureDeviceLookup lookup) {
    if (!lookup) {
        setAdvPreviewSessionFactory(nullptr);
        return;
    }
    setAdvPreviewSessionFactory(
        [lookup = std::move(lookup)]() -> std::unique_ptr<AdvPreviewSession> {
            return std::make_unique<MediaAdvPreviewSession>(lookup);
        });
}

}  // namespace quarvel
