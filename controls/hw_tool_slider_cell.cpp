/*
 * Gives a QSlider its own look and mouse behaviour from outside, as an event filter that is also
 * the slider's child. eventFilter paints through drawSlider in place of the widget's own painting,
 * sends mouse events to mouseEvent, and follows focus, keys, hiding and disabling. barRect and
 * knobRect supply the geometry that both drawing and mouse handling start from. Within one paint
 * drawBarInside must run before drawKnob, because it leaves the filled length in m_leftBarRect for
 * the knob to use. A drag lives in m_dragging and m_dragOffset from press to release, and
 * moveKnobTo turns its positions into slider values.
 */
#include "controls/hw_tool_slider_cell.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "controls/focus_mark.h"
#include "controls/images.h"

namespace quarvel {

namespace {

const QColor kKnobBlue(9, 33, 57);
const QColor kBarOrange(255, 165, 0);
// A disabled slider: its pictures and bar in this grey, its knob faded.
const QColor kDisabledGrey(178, 182, 186);
constexpr double kDisabledKnobOpacity = 0.35;

// The scale strip under a horizontal track: its fixed size and its place
// relative to the bar's origin.
constexpr double kScaleWidth = 213;
constexpr double kScaleHeight = 10;
constexpr double kScaleOffsetX = -1;
constexpr double kScaleOffsetY = 10;

// The bar's thickness as laid out in the slider (the drawn bar is the cell's
// sliderHeight) and its inset from the slider's ends.
constexpr double kBarThickness = 4;
constexpr double kBarInset = 2;

// A picture in the disabled grey, its shape (alpha) kept.
QPixmap greyed(const QPixmap& picture) {
    // ARGB32 is not premultiplied, so the colour can be replaced while the alpha is written back
    // unchanged.
    QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgba(kDisabledGrey.red(), kDisabledGrey.green(), kDisabledGrey.blue(), qAlpha(line[x]));
    }
    return QPixmap::fromImage(image);
}

// The named picture, or its grey form.
QPixmap sliderPicture(const char* name, bool enabled) {
    if (enabled)
        return imageNamed(name);
    // Each grey form is made on first use and kept by name. A picture that comes out null is not
    // remembered as done, so it is tried again at the next call.
    static std::map<std::string, QPixmap> grey;
    QPixmap& p = grey[name];
    if (p.isNull())
        p = greyed(imageNamed(name));
    return p;
}

}  // namespace

HWToolSliderCell::HWToolSliderCell(QSlider* slider) {
    if (slider)
        setControlView(slider);
}

// Moves the cell to another slider, or detaches it when given null. After a detach the cell
// remains a child of the old slider and is still destroyed with it, but no longer filters its
// events.
void HWToolSliderCell::setControlView(QSlider* slider) {
    if (slider == m_slider)
        return;
    if (m_slider)
        m_slider->removeEventFilter(this);
    if (slider) {
        // A slider keeps one cell: a second filter would compete for the same paint and mouse
        // events. The earlier cell is deleted here, so pointers to it become invalid. It cannot be
        // this cell, whose m_slider still differs from the new slider.
        if (HWToolSliderCell* previous = cellOf(slider))
            delete previous;
        setParent(slider);
        slider->installEventFilter(this);
        slider->update();
    }
    m_slider = slider;
}

HWToolSliderCell* HWToolSliderCell::cellOf(const QSlider* slider) {
    if (!slider)
        return nullptr;
    for (QObject* child : slider->children()) {
        auto* cell = qobject_cast<HWToolSliderCell*>(child);
        // Being a child is not enough: a cell detached with a null slider is still in the list,
        // but its m_slider no longer matches.
        if (cell && cell->m_slider == slider)
            return cell;
    }
    return nullptr;
}

double HWToolSliderCell::positionFraction() const {
    // An empty range counts as position 0, which also keeps the division below from dividing by
    // zero. Otherwise the result runs from 0 to 1: a value of 0 in -10 to 10 gives 0.5.
    if (!m_slider || m_slider->maximum() <= m_slider->minimum())
        return 0;
    return double(m_slider->value() - m_slider->minimum()) / double(m_slider->maximum() - m_slider->minimum());
}

QRectF HWToolSliderCell::barRect() const {
    if (!m_slider)
        return {};
    const double w = m_slider->width();
    const double h = m_slider->height();
    if (m_slider->orientation() == Qt::Horizontal) {
        // Track, knob and the scale strip below the track share the height;
        // the knob must not be cut at the top.
        const double y = std::max(std::round((h - 20) / 2), std::ceil((m_sliderKnobHeight - m_sliderHeight) / 2));
        return {kBarInset, y, w - 2 * kBarInset, kBarThickness};
    }
    // Centred by m_sliderHeight, not by the laid-out thickness, because drawBarInside takes only x
    // from this rectangle and draws the bar m_sliderHeight wide.
    return {(w - m_sliderHeight) / 2, kBarInset, kBarThickness, h - 2 * kBarInset};
}

QRectF HWToolSliderCell::knobRect() const {
    if (!m_slider)
        return {};
    const QRectF bar = barRect();
    const int lo = m_slider->minimum();
    const int hi = m_slider->maximum();
    const int value = m_slider->value();
    if (m_slider->orientation() == Qt::Horizontal) {
        // The knob's edge travels the slider's length less the knob itself, and not at all when
        // the slider is shorter than the knob. With a width of 220, a knob of 20 and a range of 0
        // to 100, the value 25 gives a span of 200 and x = 50.
        const int span = std::max(0, m_slider->width() - int(m_sliderKnobWidth));
        // Inverted appearance and right-to-left layout each reverse the direction, so together
        // they cancel out.
        const bool upsideDown = m_slider->invertedAppearance() != (m_slider->layoutDirection() == Qt::RightToLeft);
        const double x = QStyle::sliderPositionFromValue(lo, hi, value, span, upsideDown);
        return {x, bar.y() + m_sliderHeight / 2 - m_sliderKnobHeight / 2, m_sliderKnobWidth, m_sliderKnobHeight};
    }
    // A vertical slider has its minimum at the bottom unless inverted.
    const int span = std::max(0, m_slider->height() - int(m_sliderKnobHeight));
    const double y = QStyle::sliderPositionFromValue(lo, hi, value, span, !m_slider->invertedAppearance());
    return {(m_slider->width() - m_sliderKnobWidth) / 2, y, m_sliderKnobWidth, m_sliderKnobHeight};
}

void HWToolSliderCell::drawBarInside(QPainter& painter, const QRectF& rect, bool flipped) {
    (void)flipped;  // the widget's coordinates always run downwards
    if (!m_slider)
        return;
    const double f = positionFraction();
    const bool enabled = m_slider->isEnabled();
    if (rect.width() > rect.height()) {
        const QPixmap track = sliderPicture("slider.png", enabled);
        const QPixmap scale = sliderPicture("slider_text.png", enabled);
        painter.drawPixmap(QRectF(rect.x(), rect.y(), rect.width(), rect.height() + 3), track, QRectF(track.rect()));
        painter.drawPixmap(QRectF(rect.x() + kScaleOffsetX, rect.y() + kScaleOffsetY, kScaleWidth, kScaleHeight),
                           scale, QRectF(scale.rect()));
        // The filled length stops where the knob begins: a fraction of 0.25 with a width of 220
        // and a knob of 20 gives 50. drawKnob takes its horizontal place from this width.
        m_leftBarRect = QRectF(rect.x(), rect.y(), f * (m_slider->width() - m_sliderKnobWidth), m_sliderHeight);
        return;
    }
    m_leftBarRect = QRectF(rect.x(), rect.y(), m_sliderHeight, f * (m_slider->height() - m_sliderKnobHeight));
    painter.setPen(Qt::NoPen);
    painter.setBrush(enabled ? kBarOrange : kDisabledGrey);
    // The whole bar and its filled part share one brush, so on a vertical slider the value shows
    // only in the knob's place.
    painter.drawRoundedRect(QRectF(rect.x(), rect.y(), m_sliderHeight, rect.height()), m_sliderBarRadius,
                            m_sliderBarRadius);
    painter.drawRoundedRect(m_leftBarRect, m_sliderBarRadius, m_sliderBarRadius);
}

void HWToolSliderCell::drawKnob(QPainter& painter, const QRectF& knobRect) {
    if (!m_slider)
        return;
    QRectF knob(0, 0, m_sliderKnobWidth, m_sliderKnobHeight);
    QColor color;
    if (m_slider->orientation() == Qt::Horizontal) {
        knob.moveTopLeft(QPointF(m_leftBarRect.width(),
                                 m_leftBarRect.y() + m_leftBarRect.height() / 2 - m_sliderKnobHeight / 2));
        color = kKnobBlue;
    } else {
        // At the minimum the knob sits one point further from the bar's end.
        const double y = m_leftBarRect.height() == 0 ? knobRect.y() - 1 : knobRect.y();
        knob.moveTopLeft(QPointF(m_leftBarRect.x() + m_leftBarRect.width() / 2 - m_sliderKnobHeight / 2, y));
        // White at one fifth opacity (51 of 255), so the bar shines through the knob.
        color = QColor(255, 255, 255, 51);
    }
    // The fading for a disabled slider must not outlast the knob, because the focus ring may be
    // drawn next with the same painter.
    painter.save();
    if (!m_slider->isEnabled())
        painter.setOpacity(kDisabledKnobOpacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // Both radii come to half the knob's sides, so the knob is an ellipse, or a circle when its
    // width and height are equal.
    painter.drawRoundedRect(knob, std::min(m_sliderKnobWidth, knob.width() / 2),
                            std::min(m_sliderKnobHeight, knob.height() / 2));
    painter.restore();
}

QRectF HWToolSliderCell::barHitRect() const {
    if (!m_slider)
        return {};
    const QRectF bar = barRect();
    const QRectF knob = knobRect();
    if (m_slider->orientation() == Qt::Horizontal) {
        // The knob's row, down to where the scale strip begins.
        const double bottom = std::min(knob.bottom(), bar.y() + kScaleOffsetY);
        return {0, knob.top(), double(m_slider->width()), bottom - knob.top()};
    }
    return {knob.left(), 0, knob.width(), double(m_slider->height())};
}

double HWToolSliderCell::along(const QPointF& p) const {
    return m_slider->orientation() == Qt::Horizontal ? p.x() : p.y();
}

// Sets the slider from the wanted left or top edge of the knob. This is the inverse of knobRect:
// span and direction must be worked out alike in both, or the knob would drift from the pointer.
// For a span of 200 and a range of 0 to 100, position 50 gives the value 25.
void HWToolSliderCell::moveKnobTo(double pos) {
    const bool horizontal = m_slider->orientation() == Qt::Horizontal;
    const int length = horizontal ? m_slider->width() - int(m_sliderKnobWidth)
                                  : m_slider->height() - int(m_sliderKnobHeight);
    const bool upsideDown =
        horizontal ? m_slider->invertedAppearance() != (m_slider->layoutDirection() == Qt::RightToLeft)
                   : !m_slider->invertedAppearance();
    const int span = std::max(0, length);
    // A pointer dragged past either end holds the knob at that end.
    const int at = std::clamp(int(std::lround(pos)), 0, span);
    // With tracking on, the value changes at once. With it off, the value waits for the release,
    // and the knob with it, since knobRect reads value().
    m_slider->setSliderPosition(
        QStyle::sliderValueFromPosition(m_slider->minimum(), m_slider->maximum(), at, span, upsideDown));
}

// Returns true when the event is dealt with and must not reach the slider, whose own press
// handling would otherwise move the knob by its own rules. Presses that do nothing here are
// swallowed too.
bool HWToolSliderCell::mouseEvent(QEvent* event) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPointF p = mouse->position();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        if (mouse->button() != Qt::LeftButton || !m_slider->isEnabled())
            return true;
        const QRectF knob = knobRect();
        const double knobLength = m_slider->orientation() == Qt::Horizontal ? knob.width() : knob.height();
        if (knob.contains(p)) {
            // Keeps the grabbed point under the pointer: with the knob's edge at 50 and a press at
            // 57 the offset is 7, so the move below asks for 50 again and the knob does not jump.
            m_dragOffset = along(p) - along(knob.topLeft());
        } else if (barHitRect().contains(p)) {
            // A press on the bar brings the knob's middle to the pointer: with a knob of 20, a
            // press at 120 puts its edge at 110, and the drag goes on from there.
            m_dragOffset = knobLength / 2;
        } else {
            return true;  // the scale strip, or beside the bar
        }
        m_dragging = true;
        // The slider must be down before the first move, so that listeners get sliderPressed first
        // and the move is reported as part of a drag.
        m_slider->setSliderDown(true);
        moveKnobTo(along(p) - m_dragOffset);
        return true;
    }
    case QEvent::MouseMove:
        if (!m_dragging)
            return false;  // hovering: the slider's own
        moveKnobTo(along(p) - m_dragOffset);
        return true;
    case QEvent::MouseButtonRelease:
        // Releasing another button during a drag is swallowed and leaves the drag running.
        if (!m_dragging || mouse->button() != Qt::LeftButton)
            return true;
        // Cleared before setSliderDown, which emits sliderReleased: a handler that disables or
        // hides the slider then finds the drag already over, and eventFilter does not end it a
        // second time.
        m_dragging = false;
        m_slider->setSliderDown(false);
        return true;
    default:
        return false;
    }
}

void HWToolSliderCell::drawSlider(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawBarInside(painter, barRect(), true);
    drawKnob(painter, knobRect());
    if (showsFocusMark()) {
        // A ring around the knob, drawn closer in where the slider has no
        // room around it (the picture sliders' knob touches their top).
        QRectF around = knobRect().adjusted(-3, -3, 3, 3);
        const QRectF room(m_slider->rect());
        // The largest overhang on any side is taken off all four, which keeps the ring centred on
        // the knob. With the knob at the left edge the ring would start at -3, so every side moves
        // in by 3.
        const double over = std::max({0.0, room.top() - around.top(), room.left() - around.left(),
                                      around.right() - room.right(), around.bottom() - room.bottom()});
        around.adjust(over, over, -over, -over);
        drawFocusRing(painter, around, std::min(around.width(), around.height()) / 2);
    }
}

// m_focusMark outlives the loss of focus, so that returning to the window can restore the mark;
// the focus test hides it meanwhile.
bool HWToolSliderCell::showsFocusMark() const { return m_slider && m_slider->hasFocus() && m_focusMark; }

bool HWToolSliderCell::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_slider)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint: {
        QPainter painter(m_slider);
        drawSlider(painter);
        // Returning true keeps the slider's own painting from running over this one.
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        if (mouseEvent(event))
            return true;
        break;
    case QEvent::FocusIn:
        // The stored state goes in as the previous one, so reasons that say nothing about keyboard
        // or mouse leave it as it was. The event then continues to the slider.
        m_focusMark = focusMarkAfter(static_cast<QFocusEvent*>(event)->reason(), m_focusMark);
        m_slider->update();
        break;
    case QEvent::FocusOut:
        m_slider->update();
        break;
    case QEvent::KeyPress:
        // The keyboard used here shows where its focus is.
        if (!m_focusMark) {
            // After a click has given the focus without a mark, the first key pressed turns it on.
            // The key itself still goes to the slider.
            m_focusMark = true;
            m_slider->update();
        }
        break;
    case QEvent::EnabledChange:
    case QEvent::Hide:
        // A drag that cannot end with its release ends here.
        if (m_dragging && (event->type() == QEvent::Hide || !m_slider->isEnabled())) {
            m_dragging = false;
            m_slider->setSliderDown(false);
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace quarvel
