// The drawing of a console slider: a picture of a track with a scale strip
// under it and a dark round knob (horizontal sliders), or an orange bar with a
// faint white knob (vertical sliders). A disabled slider is drawn grey with a
// faded knob.
//
// The mouse acts where the cell draws: a drag that starts on the drawn knob
// follows the pointer, a press on the drawn bar (the knob's row along it)
// puts the knob under the pointer and drags from there, a press anywhere
// else (the scale strip) does nothing. The value, its range, the keys and
// the wheel stay the slider's own; moves by the mouse are the slider's
// SliderMove actions, as its own dragging gives.
#pragma once

#include <QObject>
#include <QRectF>

class QPainter;
class QSlider;

namespace quarvel {

class HWToolSliderCell : public QObject {
    Q_OBJECT
public:
    // Attaches the cell to `slider` (when given), which then owns it.
    explicit HWToolSliderCell(QSlider* slider = nullptr);

    // The slider the cell draws; a slider has at most one cell, so attaching
    // replaces (and deletes) the cell it had.
    void setControlView(QSlider* slider);
    QSlider* controlView() const { return m_slider; }
    // The cell that draws `slider`, or null.
    static HWToolSliderCell* cellOf(const QSlider* slider);

    double sliderHeight() const { return m_sliderHeight; }
    void setSliderHeight(double height) { m_sliderHeight = height; }
    double sliderBarRadius() const { return m_sliderBarRadius; }
    void setSliderBarRadius(double radius) { m_sliderBarRadius = radius; }
    double sliderKnobWidth() const { return m_sliderKnobWidth; }
    void setSliderKnobWidth(double width) { m_sliderKnobWidth = width; }
    double sliderKnobHeight() const { return m_sliderKnobHeight; }
    void setSliderKnobHeight(double height) { m_sliderKnobHeight = height; }
    // The filled part of the bar from its start to the knob, computed when the
    // bar is drawn and used to place the knob.
    QRectF leftBarRect() const { return m_leftBarRect; }
    void setLeftBarRect(const QRectF& rect) { m_leftBarRect = rect; }

    // Where the slider's bar and knob lie in its own coordinates (y down).
    // A bar wider than tall is drawn as a horizontal bar.
    QRectF barRect() const;
    QRectF knobRect() const;
    // The slider's position: (value - minimum) / (maximum - minimum), 0 for
    // an empty range.
    double positionFraction() const;
    // Where a press on the bar acts: along the whole bar, across the knob's
    // row (for a horizontal slider, above the scale strip).
    QRectF barHitRect() const;

    // The keyboard's focus is on the slider and its mark (a ring around the
    // knob) is drawn: the focus came by the keyboard, or the keys were used.
    bool showsFocusMark() const;

    // The two steps of painting the slider, bar first.
    void drawBarInside(QPainter& painter, const QRectF& rect, bool flipped);
    void drawKnob(QPainter& painter, const QRectF& knobRect);
    void drawSlider(QPainter& painter);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The mouse on the slider; true when the event is taken.
    bool mouseEvent(QEvent* event);
    // The knob's leading edge moved to `pos` along the bar: the slider's
    // position follows.
    void moveKnobTo(double pos);
    double along(const QPointF& p) const;

    QSlider* m_slider = nullptr;
    bool m_dragging = false;
    bool m_focusMark = false;
    double m_dragOffset = 0;  // from the knob's leading edge to the pointer
    double m_sliderHeight = 6;
    double m_sliderBarRadius = 3;
    double m_sliderKnobWidth = 15;
    double m_sliderKnobHeight = 15;
    QRectF m_leftBarRect;
};

}  // namespace quarvel
