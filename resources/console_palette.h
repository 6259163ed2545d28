// The colours of the console's drawn pictures: the window's pictures
// (draw_console_images.cpp) and the application icon (packaging/draw_icon.cpp).
#pragma once

#include <QColor>

namespace quarvel::palette {

inline const QColor kNavy(9, 33, 57);
inline const QColor kNavyLight(28, 62, 96);
inline const QColor kOrange(255, 127, 39);
inline const QColor kOrangeDark(230, 100, 20);

}  // namespace quarvel::palette
