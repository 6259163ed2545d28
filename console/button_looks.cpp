#include "console/button_looks.h"

#include "controls/images.h"
#include "controls/ll_custom_btn.h"

namespace quarvel {

void showButtonImage(LLCustomBtn* b, const char* imageName) {
    if (!b) return;
    b->setImage(imageNamed(QString::fromLatin1(imageName)));
    b->update();
}

void setButtonTitle(LLCustomBtn* b, const QString& title, const QFont& font, const QColor& normal,
                    const QColor& pressed) {
    if (!b) return;
    b->setDefaultTitle(title);
    b->setSelectedTitle(title);
    b->setDefaultFont(font);
    b->setSelectedFont(font);
    b->setDefaultTitleColor(normal);
    b->setSelectedTitleColor(pressed);
}

}  // namespace quarvel
