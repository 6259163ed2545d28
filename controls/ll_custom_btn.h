// The drawn button of the console window: a background image or colour, an
// optional centred title, a second ("selected") look while pressed or, when
// asked, while the pointer is over it, and press and release reports with its
// identifier to the console controller, which acts on the press.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <optional>

namespace quarvel {

// The number of custom buttons that the pointer has entered and not yet left.
// Main thread only.
extern int32_t g_nHoverCount;

class LLCustomBtn : public QWidget {
    Q_OBJECT
public:
    explicit LLCustomBtn(QWidget* parent = nullptr);
    ~LLCustomBtn() override;

    void setButtonId(int32_t id) { m_myId = id; }
    int32_t buttonId() const { return m_myId; }

    // Application toggle state (preview on or off, a switch's position): kept
    // for the console's handlers, never drawn. A checkable button (a switch)
    // tells assistive tools its state as on or off.
    void setState(int32_t value);
    int32_t getState() const { return m_state; }
    void setCheckable(bool checkable) { m_checkable = checkable; }
    bool isCheckable() const { return m_checkable; }

    // Non-zero: show the selected look while the pointer is over the button.
    void setSelStatus(int32_t status) { m_showSelStatus = status; }
    int32_t selStatus() const { return m_showSelStatus; }

    // Both background images.
    void setImage(const QPixmap& image);
    // The normal and the selected background image.
    void setImage2(const QPixmap& image, const QPixmap& select);

    // The selected look is shown.
    bool mouseDown() const { return m_mouseDown; }
    bool GetMouseDown() const { return m_mouseDown; }
    // Stores the flag and redraws the button when it changes.
    void setMouseDown(bool value);

    // A release inside the bounds calls the action (the name of a slot or
    // invokable method without arguments) on the target, when the target has it.
    QObject* target() const { return m_target; }
    void setTarget(QObject* object) { m_target = object; }
    QByteArray action() const { return m_action; }
    void setAction(const QByteArray& methodName) { m_action = methodName; }

    // The two looks. Setting one does not redraw the button.
    QString defaultTitle() const { return m_defaultTitle; }
    void setDefaultTitle(const QString& title) { m_defaultTitle = title; }
    QString selectedTitle() const { return m_selectedTitle; }
    void setSelectedTitle(const QString& title) { m_selectedTitle = title; }
    QColor defaultTitleColor() const { return m_defaultTitleColor; }
    void setDefaultTitleColor(const QColor& color) { m_defaultTitleColor = color; }
    QColor selectedTitleColor() const { return m_selectedTitleColor; }
    void setSelectedTitleColor(const QColor& color) { m_selectedTitleColor = color; }
    std::optional<QFont> defaultFont() const { return m_defaultFont; }
    void setDefaultFont(const QFont& font) { m_defaultFont = font; }
    std::optional<QFont> selectedFont() const { return m_selectedFont; }
    void setSelectedFont(const QFont& font) { m_selectedFont = font; }
    QPixmap defaultBackgroundImage() const { return m_defaultBackgroundImage; }
    void setDefaultBackgroundImage(const QPixmap& image) { m_defaultBackgroundImage = image; }
    QPixmap selectedBackgroundImage() const { return m_selectedBackgroundImage; }
    void setSelectedBackgroundImage(const QPixmap& image) { m_selectedBackgroundImage = image; }
    QColor defaultBackgroundColor() const { return m_defaultBackgroundColor; }
    void setDefaultBackgroundColor(const QColor& color) { m_defaultBackgroundColor = color; }
    QColor selectedBackgroundColor() const { return m_selectedBackgroundColor; }
    void setSelectedBackgroundColor(const QColor& color) { m_selectedBackgroundColor = color; }

    // Titles are laid out in lines of at most this width, breaking at words.
    static constexpr qreal kTitleLayoutWidth = 300;
    // Title font size when the look has no font of its own.
    static constexpr int kDefaultTitlePixelSize = 17;
    // A disabled button's look is drawn at this opacity.
    static constexpr qreal kDisabledOpacity = 0.4;
    // How long a key's release waits for the press of an auto-repeat pair
    // (X does not flag every pair as a repeat).
    static constexpr int kKeyReleaseHoldbackMs = 30;

    // A press (the mouse's or a key's) is reported and its release not yet.
    bool isPressed() const { return m_pressOpen; }
    // The keyboard's focus is here and its mark is shown (it came by the
    // keyboard, or the keyboard was used here).
    bool showsFocusMark() const { return hasFocus() && m_focusMark; }

protected:
    bool event(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Space, Enter and Return press the button as the mouse does, from the
    // key's press to its release (a held key is a held button).
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void pointerEntered(const QPointF& pos);
    void pointerLeft();
    // Ends a press whose release this button will not see (a modal dialog
    // took the mouse, or the window lost the focus during the press).
    void abandonPress();
    // The release of the key that pressed the button, once no repeat's
    // press followed it.
    void keyReleased();
    void paintFocusMark(QPainter& painter, const QRectF& bounds, const QPixmap& picture);

    int32_t m_myId = 0;
    int32_t m_state = 0;
    int32_t m_showSelStatus = 0;
    bool m_mouseDown = false;
    QPointer<QObject> m_target;
    QByteArray m_action;
    QString m_defaultTitle, m_selectedTitle;
    QColor m_defaultTitleColor, m_selectedTitleColor;
    std::optional<QFont> m_defaultFont, m_selectedFont;
    QPixmap m_defaultBackgroundImage, m_selectedBackgroundImage;
    QColor m_defaultBackgroundColor, m_selectedBackgroundColor;

    // The pointer is inside (counted in g_nHoverCount).
    bool m_hovered = false;
    // BtnDown has been reported and its BtnUp not yet.
    bool m_pressOpen = false;
    bool m_checkable = false;
    bool m_focusMark = false;
    // The key whose press is the open press (0: the mouse's, or none), and
    // its release waiting for a repeat's press.
    int m_pressKey = 0;
    QTimer* m_keyRelease = nullptr;
};

}  // namespace quarvel
