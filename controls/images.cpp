#include "controls/images.h"

// The resource initialiser lives in this static library; nothing else refers
// to it, so register it explicitly before the first look-up.
static void registerImageResources() { Q_INIT_RESOURCE(images); }

namespace quarvel {

QPixmap imageNamed(const QString& name) {
    static const bool registered = (registerImageResources(), true);
    (void)registered;
    if (name.isEmpty())
        return {};
    // QPixmap caches loaded files, so repeated look-ups are cheap.
    return QPixmap(QStringLiteral(":/images/") + name);
}

}  // namespace quarvel
