#include "console/full_window_preview.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>

#include "console/my_view_controller.h"
#include "console/preview_recording.h"
#include "console/status_line.h"

namespace quarvel {

namespace {
QString hint() {
    return QCoreApplication::translate("quarvel::FullWindowPreview",
                                       "Full-window preview: Esc or F11 gives the window back");
}
}

FullWindowPreview::FullWindowPreview(MyViewController& console) : console_(console) {
    if (QLabel* area = console_.m_preview()) area->installEventFilter(this);
}

bool FullWindowPreview::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == console_.m_preview() && g_pPreviewLayer)
        g_pPreviewLayer->setGeometry(console_.m_preview()->rect());
    return false;
}

void FullWindowPreview::toggle() {
    if (on_)
        leave();
    else
        enter();
}

void FullWindowPreview::enter() {
    QLabel* area = console_.m_preview();
    if (on_ || !area) return;
    on_ = true;
    normal_ = area->geometry();
    // The whole window as far as it is in sight: on a small screen the
    // console scrolls, and the picture fills the part the screen shows.
    const QRect seen = console_.visibleRegion().boundingRect();
    area->setGeometry(seen.isEmpty() ? console_.rect() : seen);
    area->raise();
    // What still has to be seen over the picture.
    if (QLabel* clock = console_.m_lableRecord()) clock->raise();
    console_.showStatus(hint());
}

void FullWindowPreview::leave() {
    QLabel* area = console_.m_preview();
    if (!on_ || !area) return;
    on_ = false;
    area->setGeometry(normal_);
    // Back in its place among the window's controls: above the background
    // only.
    area->lower();
    if (QLabel* background = console_.m_bk()) background->lower();
    if (StatusLine* line = console_.statusLine()) {
        line->raise();
        line->dismiss(hint());
    }
}

}  // namespace quarvel
