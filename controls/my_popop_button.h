// The camera pop-up of the console: a dark translucent field with a drop-down
// arrow and the selected camera's name in white, marked " connected" once a
// camera is chosen. The list and the choosing stay the combo box's own.
//
// It is a pull-down whose first item is its title: the item stays in the
// model (item numbers count on it) but the open list never shows it, and the
// keys, the wheel and the list never choose it.
#pragma once

#include <QComboBox>
#include <QString>

namespace quarvel {

class MyPopopButton : public QComboBox {
    Q_OBJECT
public:
    explicit MyPopopButton(QWidget* parent = nullptr);

    // The text the field shows for the current item.
    QString shownTitle() const;
    // The rule behind it: the item's title, with " connected" appended for a
    // chosen camera (any item after the first whose title has no "select").
    static QString shownTitle(int index, const QString& title);

    // The title as the field draws it: cut after its last whole word where
    // the field is too narrow (the tooltip then shows it whole).
    QString fittedTitle() const;

    // The keyboard's focus is here and its mark is drawn.
    bool showsFocusMark() const { return hasFocus() && focusMark_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Keeps the first item out of the list and out of reach.
    void hideTitleItem();
    static QFont titleFont();
    bool focusMark_ = false;
};

}  // namespace quarvel
