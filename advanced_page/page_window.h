// The advanced page as a window: where it opens and the size it is given
// again (and the console's window, placed by the same rule). The size a user leaves it at is kept between runs in the console's
// settings (QSettings, in the XDG config folder:
// $XDG_CONFIG_HOME/quarvel/quarvel-console.conf).
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QScrollArea;
class QWidget;

namespace quarvel {

// The kept size; an invalid size when none is kept.
QSize savedPageSize();
void savePageSize(const QSize& size);
void clearSavedPageSize();

// The window's geometry (its frame excluded) for a wanted size: as large as
// wanted but, with the frame the window manager adds, inside the screen's
// available area and never below `minimum` unless the area is smaller;
// centred over `over` (the frame of the window it belongs to) when given,
// else on the area, and moved inside the area.
QRect pageWindowGeometry(const QSize& wanted, const QSize& minimum, const QRect& available, const QMargins& frame,
                         const QRect& over);

// The same for a window whose frame is to stand at `frameTopLeft`: sized
// as above, then moved no further than it takes to lie inside the area.
QRect windowGeometryAt(const QSize& wanted, const QSize& minimum, const QRect& available, const QMargins& frame,
                       const QPoint& frameTopLeft);

// Once the window is on the screen and the window system has told its
// frame: a window whose frame sticks out of its screen's available area
// (room was left for a title bar of a guessed size) is made to fit in it.
void keepFrameOnScreen(QWidget* window);

// The wheel over a control that the user has not picked (a slider, a list,
// a spin box without the focus) scrolls `area` instead: turning it to reach
// the lower rows must not retune the camera on the way. A control with the
// focus (clicked, or reached with Tab) takes the wheel. With
// `onlyWhileItScrolls`, a control keeps the wheel while the area has
// nothing to scroll that way. The controls are those in the area now.
void wheelScrollsArea(QScrollArea* area, bool onlyWhileItScrolls = false);

}  // namespace quarvel
