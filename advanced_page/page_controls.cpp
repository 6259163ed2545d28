#include "advanced_page/page_controls.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>
#include <cstdint>

namespace quarvel {

namespace {
constexpr char kTickMarksProperty[] = "tickMarks";
}  // namespace

void setButtonState(QAbstractButton* button, int state) {
    if (!button) return;
    if (auto* box = qobject_cast<QCheckBox*>(button)) {
        if (state == -1 && box->isTristate()) box->setCheckState(Qt::PartiallyChecked);
        else box->setCheckState(state != 0 ? Qt::Checked : Qt::Unchecked);
        return;
    }
    button->setChecked(state != 0);
}

int buttonState(const QAbstractButton* button) {
    if (!button) return 0;
    if (auto* box = qobject_cast<const QCheckBox*>(button)) {
        switch (box->checkState()) {
            case Qt::Checked: return 1;
            case Qt::PartiallyChecked: return -1;
            default: return 0;
        }
    }
    return button->isChecked() ? 1 : 0;
}

void setAllowsMixedState(QAbstractButton* button, bool allow) {
    if (auto* box = qobject_cast<QCheckBox*>(button)) box->setTristate(allow);
}

void setBordered(QAbstractButton* button, bool bordered) {
    auto* push = qobject_cast<QPushButton*>(button);
    if (!push) return;
    push->setFlat(!bordered);
    // A flat button that is checked still gets a sunken panel from the
    // style: without a border the picture alone shows, in every state. The
    // keyboard focus keeps a thin ring.
    push->setStyleSheet(bordered ? QString()
                                 : QStringLiteral("QPushButton { border: none; background: transparent; padding: 0px; }"
                                                  "QPushButton:focus { border: 1px dotted palette(highlight);"
                                                  " border-radius: 4px; }"));
}

void setSliderValue(QSlider* slider, int value) {
    if (!slider) return;
    const QSignalBlocker quiet(slider);
    slider->setValue(value);
}

void showSliderValue(QSlider* slider, int value) {
    if (!slider) return;
    const QSignalBlocker quiet(slider);
    slider->setValue(std::clamp(value, slider->minimum(), slider->maximum()));
}

void showSliderValue(QSlider* slider, QLabel* label, int value) {
    showSliderValue(slider, value);
    setLabelNumber(label, value);
}

void setSliderLimits(QSlider* slider, int minimum, int maximum) {
    if (!slider || minimum > maximum) return;
    const QSignalBlocker quiet(slider);
    slider->setRange(minimum, maximum);
}

int sliderValue(const QSlider* slider) { return slider ? slider->value() : 0; }

void setSliderRange(QSlider* slider, int minimum, int maximum, int tickMarks) {
    if (!slider) return;
    const QSignalBlocker quiet(slider);
    slider->setRange(minimum, maximum);
    const int span = maximum - minimum;
    slider->setTickInterval(tickMarks > 1 && span > 0 ? std::max(1, span / (tickMarks - 1)) : 0);
    slider->setTickPosition(tickMarks > 0 ? QSlider::TicksBelow : QSlider::NoTicks);
    slider->setProperty(kTickMarksProperty, tickMarks);
}

int sliderTickMarks(const QSlider* slider) { return slider ? slider->property(kTickMarksProperty).toInt() : 0; }

void setControlEnabled(QWidget* control, bool enabled) {
    if (control) control->setEnabled(enabled);
}

void setLabelText(QLabel* label, const QString& text) {
    if (label) label->setText(text);
}

void setLabelNumber(QLabel* label, int value) { setLabelText(label, QString::number(value)); }

void removeAllItems(QComboBox* list) {
    if (list) list->clear();
}

void addItem(QComboBox* list, const QString& text) {
    if (list) list->addItem(text);
}

int itemCount(const QComboBox* list) { return list ? list->count() : 0; }

void addDescendingValues(QComboBox* list, int from, int to) {
    if (!list) return;
    for (int v = from; v >= to; --v) list->addItem(QString::number(v));
}

void selectValue(QComboBox* list, int value) {
    if (!list) return;
    const QString text = QString::number(value);
    const int index = list->findText(text, Qt::MatchExactly);
    // A value the list lacks still shows, greyed, in place of a choice.
    if (index < 0) list->setPlaceholderText(text);
    list->setCurrentIndex(index);
}

int leadingInteger(const QString& text) {
    // As the C library reads a number: optional blanks, an optional sign,
    // then digits; whatever follows is ignored.
    const QString t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) negative = t[i++] == u'-';
    long long v = 0;
    for (; i < t.size() && t[i].isDigit() && t[i].unicode() < 128; ++i) {
        v = v * 10 + (t[i].unicode() - u'0');
        if (v > 0x7FFFFFFFLL) {
            v = 0x80000000LL;  // saturate, as strtol does, instead of wrapping
            break;
        }
    }
    if (negative) v = -v;
    return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

void selectItemAt(QComboBox* list, int index) {
    if (list && index >= 0 && index < list->count()) list->setCurrentIndex(index);
}

}  // namespace quarvel
