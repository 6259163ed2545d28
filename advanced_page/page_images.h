// The named images of the application's resources as the page uses them
// ("button_on.png", "button_off.png" for its on/off switches).
#pragma once

#include <QPixmap>
#include <QString>
#include <functional>

class QAbstractButton;

namespace quarvel {

// Where named images come from. The default looks in the application's
// resources (imageNamed) and, for the two switch pictures, draws a switch
// when the resources do not carry them. The
// application may install the resource loader of its styled controls instead.
using PageImageProvider = std::function<QPixmap(const QString& name)>;
void setPageImageProvider(PageImageProvider provider);  // null restores the default
QPixmap pageImage(const QString& name);

// Gives the button the named picture as its icon and remembers the name in
// the button's "imageName" property. Does nothing for a null button.
void setButtonImage(QAbstractButton* button, const QString& name);
QString buttonImageName(const QAbstractButton* button);

// An on/off switch showing `on`: its state and its picture ("button_on.png"
// or "button_off.png"). Does nothing for a null button.
void showSwitch(QAbstractButton* button, bool on);

}  // namespace quarvel
