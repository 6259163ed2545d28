// Frames of the console's layout are given as the camera console has always
// described them: (x, y, width, height) in points, with the origin at the
// bottom left of the control's container. Qt widgets are placed from the top
// left; this is the one place that converts.
#pragma once

#include <QRect>
#include <QRectF>

class QWidget;

namespace quarvel {

struct NSRect {
    double x = 0, y = 0, width = 0, height = 0;
};

// The Qt geometry (top-left origin) of a bottom-left frame in a container of
// the given height.
QRect toTopLeft(const NSRect& frame, int containerHeight);
// The bottom-left frame of a Qt geometry.
NSRect toBottomLeft(const QRect& geometry, int containerHeight);

// Places `control` at `frame` in its parent and keeps it there: the frame is
// remembered and applied again whenever the parent's height changes (a tab
// page, for one, gets its final size only when the tab view lays it out).
// Does nothing for a null control or one without a parent.
void setFrame(QWidget* control, const NSRect& frame);
// The frame last given by setFrame, or the control's geometry converted.
NSRect frameOf(const QWidget* control);

}  // namespace quarvel
