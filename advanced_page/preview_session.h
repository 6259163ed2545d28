// The advanced page's live picture: a preview session on one capture device,
// drawn into a widget of the page. The media layer provides the real session;
// until the application installs it, the page gets a session that shows
// nothing (the open-camera action still connects and loads the page).
#pragma once

#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace quarvel {

class AdvPreviewSession {
public:
    virtual ~AdvPreviewSession() = default;

    // Shows the live picture of the capture device with this unique ID in
    // `view`, over the view's own background. False, with the reason in
    // *error, when the device cannot be opened: the session then runs without
    // a picture.
    virtual bool start(const QString& uniqueId, QWidget* view, QString* error) = 0;
    // Ends the picture; a session that never started ignores it.
    virtual void stop() = 0;
};

// Makes the page's sessions. Null restores the default, a session without a
// picture whose start always succeeds.
using AdvPreviewSessionFactory = std::function<std::unique_ptr<AdvPreviewSession>()>;
void setAdvPreviewSessionFactory(AdvPreviewSessionFactory factory);
std::unique_ptr<AdvPreviewSession> makeAdvPreviewSession();

// The page's current preview session, owned by the page that started it;
// null until the first open-camera action and again once that page is gone.
// UI thread only.
extern AdvPreviewSession* g_pAdvSession;

}  // namespace quarvel
