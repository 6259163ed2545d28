// The application's named images, compiled into the program as resources
// (":/images/<name>").
#pragma once

#include <QPixmap>
#include <QString>

namespace quarvel {

// The image of that file name ("left.png", "on.png", ...), or a null pixmap
// when the application has none of that name.
QPixmap imageNamed(const QString& name);

}  // namespace quarvel
