/*
 * Places widgets by frames measured from the bottom of their parent, while Qt measures from the
 * top. setFrame() stores the frame on the control as a property and applies it; a follower on the
 * parent applies the stored frames again after each resize, which keeps the distance to the bottom
 * edge. frameOf() reads the stored frame back.
 */
#include "console/frames.h"

#include <QEvent>
#include <QWidget>
#include <cmath>

namespace quarvel {

namespace {

constexpr const char* kFrameProperty = "quarvelFrame";
constexpr const char* kFollowerProperty = "quarvelFrameFollower";

// Halves round away from zero, so 2.5 becomes 3.
int rounded(double v) { return static_cast<int>(std::lround(v)); }

// The frame is kept as given (y from the bottom) in a QRectF.
NSRect fromStored(const QRectF& r) { return NSRect{r.x(), r.y(), r.width(), r.height()}; }

void applyFrame(QWidget* control, const NSRect& frame) {
    const QWidget* parent = control->parentWidget();
    control->setGeometry(toTopLeft(frame, parent ? parent->height() : 0));
}

// Re-applies the frames of a container's children when the container is
// resized. One per container.
class FrameFollower : public QObject {
public:
    // The container owns its follower, which is deleted with it.
    explicit FrameFollower(QWidget* container) : QObject(container) { container->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            for (QWidget* child : static_cast<QWidget*>(watched)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                // Children never given a frame through setFrame() keep their geometry.
                const QVariant v = child->property(kFrameProperty);
                if (v.isValid()) applyFrame(child, fromStored(v.toRectF()));
            }
        }
        // The container still has to handle its own resize event.
        return false;
    }
};

}  // namespace

// In a container 100 high, a frame with y 10 and height 20 gets its top at 70; at a height of 120
// the top is 90.
QRect toTopLeft(const NSRect& f, int containerHeight) {
    return QRect(rounded(f.x), rounded(containerHeight - f.y - f.height), rounded(f.width), rounded(f.height));
}

NSRect toBottomLeft(const QRect& g, int containerHeight) {
    return NSRect{double(g.x()), double(containerHeight - g.y() - g.height()), double(g.width()), double(g.height())};
}

void setFrame(QWidget* control, const NSRect& frame) {
    if (!control) return;
    QWidget* parent = control->parentWidget();
    // Without a parent there is no height to measure from, so nothing is stored.
    if (!parent) return;
    control->setProperty(kFrameProperty, QRectF(frame.x, frame.y, frame.width, frame.height));
    // The mark on the parent keeps a second setFrame() there from adding another follower.
    if (!parent->property(kFollowerProperty).toBool()) {
        new FrameFollower(parent);
        parent->setProperty(kFollowerProperty, true);
    }
    applyFrame(control, frame);
}

NSRect frameOf(const QWidget* control) {
    if (!control) return {};
    // The stored frame keeps fractions that the widget's whole-pixel geometry has lost.
    const QVariant v = control->property(kFrameProperty);
    if (v.isValid()) return fromStored(v.toRectF());
    const QWidget* parent = control->parentWidget();
    return toBottomLeft(control->geometry(), parent ? parent->height() : 0);
}

}  // namespace quarvel
