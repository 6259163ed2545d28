/*
 * Turns picture names into pixmaps and puts them on buttons. A lookup goes to the installed
 * provider when there is one, otherwise to the application's images and, for the two switch names,
 * to a picture drawn in code. The provider is one static value for the whole page code and is read
 * at each lookup, so replacing it changes only the pictures set afterwards.
 */
#include "advanced_page/page_images.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>

#include "advanced_page/page_controls.h"
#include "controls/images.h"

namespace quarvel {

namespace {

constexpr char kImageNameProperty[] = "imageName";

// A switch of 44 x 22 points: a rounded track, blue with the knob on the
// right when on, grey with the knob on the left when off. Drawn at twice the
// size for high-density screens.
QPixmap drawSwitch(bool on) {
    const qreal dpr = 2.0;
    QPixmap pm(QSize(44, 22) * dpr);
    // With the ratio set before the painter starts, the pixmap holds 88 x 44 pixels while all
    // coordinates below stay in the switch's 44 x 22 points.
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF track(1, 1, 42, 20);
    p.setPen(QPen(on ? QColor(0x1f, 0x6f, 0xd1) : QColor(0xa8, 0xad, 0xb4), 1));
    p.setBrush(on ? QColor(0x2f, 0x80, 0xed) : QColor(0xc9, 0xcd, 0xd2));
    p.drawRoundedRect(track, 10, 10);
    // The knob is 16 points wide: off it spans 3 to 19, on 24 to 40.
    QRectF knob(on ? 24 : 3, 3, 16, 16);
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    p.setBrush(Qt::white);
    p.drawEllipse(knob);
    return pm;
}

QPixmap defaultImage(const QString& name) {
    if (QPixmap pm = imageNamed(name); !pm.isNull()) return pm;
    if (name == QLatin1String("button_on.png")) return drawSwitch(true);
    if (name == QLatin1String("button_off.png")) return drawSwitch(false);
    return {};
}

PageImageProvider& provider() {
    static PageImageProvider p;
    return p;
}

}  // namespace

void setPageImageProvider(PageImageProvider p) { provider() = std::move(p); }

QPixmap pageImage(const QString& name) { return provider() ? provider()(name) : defaultImage(name); }

void setButtonImage(QAbstractButton* button, const QString& name) {
    if (!button) return;
    button->setIcon(QIcon(pageImage(name)));
    button->setProperty(kImageNameProperty, name);
}

QString buttonImageName(const QAbstractButton* button) {
    return button ? button->property(kImageNameProperty).toString() : QString();
}

void showSwitch(QAbstractButton* button, bool on) {
    setButtonState(button, on ? 1 : 0);
    setButtonImage(button, on ? QStringLiteral("button_on.png") : QStringLiteral("button_off.png"));
}

}  // namespace quarvel
