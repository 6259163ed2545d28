#include "controls/ll_custom_btn.h"

#include "controls/text_fit.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>

#include "controls/button_press_receiver.h"
#include "controls/focus_mark.h"
#include "controls/text_fit.h"
#include "diagnostics/log.h"

namespace quarvel {

ButtonPressReceiver* g_pConsole = nullptr;
int32_t g_nHoverCount = 0;

namespace {

// The pointer's shape is one process-wide setting, as on a desktop where the
// cursor follows whatever was set last: an override cursor that the buttons
// put up for the pointing hand and take down again for the arrow.
bool g_ownsOverrideCursor = false;

void setPointingHandCursor() {
    if (g_ownsOverrideCursor) {
        QGuiApplication::changeOverrideCursor(Qt::PointingHandCursor);
    } else {
        QGuiApplication::setOverrideCursor(Qt::PointingHandCursor);
        g_ownsOverrideCursor = true;
    }
}

void setArrowCursor() {
    if (g_ownsOverrideCursor) {
        QGuiApplication::restoreOverrideCursor();
        g_ownsOverrideCursor = false;
    }
}

// Lays the title out in lines of at most `width`, breaking at word boundaries
// (inside a word only when it is longer than a line), each line with the
// font's leading. Returns the size of the laid-out text.
QSizeF layoutTitle(QTextLayout& layout, qreal width) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal height = 0;
    qreal widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return {widest, height};
}

}  // namespace

// What screen readers learn of a drawn button: its name (the accessible
// name given, else its title), a button or, for a switch, a check box
// that is on or off, and whether it is pressed.
class LLCustomBtnAccessible : public QAccessibleWidget {
public:
    explicit LLCustomBtnAccessible(LLCustomBtn* b)
        : QAccessibleWidget(b, b->isCheckable() ? QAccessible::CheckBox : QAccessible::Button) {}
    LLCustomBtn* button() const { return static_cast<LLCustomBtn*>(object()); }

    QString text(QAccessible::Text t) const override {
        switch (t) {
            case QAccessible::Name: {
                const QString name = widget()->accessibleName();
                return name.isEmpty() ? button()->defaultTitle() : name;
            }
            case QAccessible::Value:
                if (button()->isCheckable())
                    return button()->getState() != 0 ? LLCustomBtn::tr("on") : LLCustomBtn::tr("off");
                return QString();
            default:
                return QAccessibleWidget::text(t);
        }
    }
    QAccessible::Role role() const override {
        return button()->isCheckable() ? QAccessible::CheckBox : QAccessible::Button;
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.pressed = button()->isPressed();
        if (button()->isCheckable()) {
            s.checkable = true;
            s.checked = button()->getState() != 0;
        }
        return s;
    }
    QStringList actionNames() const override {
        return QStringList{button()->isCheckable() ? toggleAction() : pressAction()} << QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction() || action == toggleAction()) {
            if (!widget()->isEnabled()) return;
            // As a click: the press, then its release.
            if (g_pConsole) {
                g_pConsole->BtnDown(button()->buttonId());
                g_pConsole->BtnUp(button()->buttonId());
            }
            return;
        }
        QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* customButtonAccessible(const QString&, QObject* object) {
    if (auto* b = qobject_cast<LLCustomBtn*>(object)) return new LLCustomBtnAccessible(b);
    return nullptr;
}

LLCustomBtn::LLCustomBtn(QWidget* parent) : QWidget(parent) {
    static const bool factory = (QAccessible::installFactory(customButtonAccessible), true);
    (void)factory;
    // Tab reaches it and a click gives it the focus, as a push button's.
    setFocusPolicy(Qt::StrongFocus);
}

void LLCustomBtn::setState(int32_t value) {
    if (value == m_state) return;
    m_state = value;
    if (m_checkable) {
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

LLCustomBtn::~LLCustomBtn() {
    // A button destroyed under the pointer gets no leave event: take it out of
    // the count so that the cursor does not stay a pointing hand.
    if (m_hovered) {
        m_hovered = false;
        if (--g_nHoverCount <= 0)
            setArrowCursor();
    }
}

void LLCustomBtn::setImage(const QPixmap& image) {
    m_defaultBackgroundImage = image;
    m_selectedBackgroundImage = image;
    platformLog("curImage:%llx", static_cast<unsigned long long>(image.cacheKey()));
}

void LLCustomBtn::setImage2(const QPixmap& image, const QPixmap& select) {
    m_defaultBackgroundImage = image;
    m_selectedBackgroundImage = select;
}

void LLCustomBtn::setMouseDown(bool value) {
    if (value == m_mouseDown)
        return;
    m_mouseDown = value;
    update();
    QAccessible::State changed;
    changed.pressed = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

bool LLCustomBtn::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::WindowBlocked:
    case QEvent::WindowDeactivate:
        // A modal dialog (often opened by the console's handler of this very
        // press) or another window takes the mouse: the release will not come
        // here, and the pointer tracking of this window ends.
        abandonPress();
        pointerLeft();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void LLCustomBtn::enterEvent(QEnterEvent* event) {
    pointerEntered(event->position());
    QWidget::enterEvent(event);
}

void LLCustomBtn::leaveEvent(QEvent* event) {
    pointerLeft();
    QWidget::leaveEvent(event);
}

void LLCustomBtn::pointerEntered(const QPointF& pos) {
    if (m_hovered)
        return;
    m_hovered = true;
    setPointingHandCursor();
    ++g_nHoverCount;
    if (m_showSelStatus != 0 && QRectF(rect()).contains(pos))
        setMouseDown(true);
}

void LLCustomBtn::pointerLeft() {
    if (!m_hovered)
        return;
    m_hovered = false;
    setArrowCursor();
    // Still inside another button: its entry arrived before this exit.
    if (--g_nHoverCount > 0)
        setPointingHandCursor();
    if (m_showSelStatus != 0)
        setMouseDown(false);
}

void LLCustomBtn::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (QRectF(rect()).contains(event->position()))
        setMouseDown(true);
    // Open before the report: the console's handler may open a modal dialog
    // inside BtnDown, and the release is then reported from within it.
    m_pressOpen = true;
    if (g_pConsole)
        g_pConsole->BtnDown(m_myId);
}

void LLCustomBtn::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The release of a press that this button reported is always reported,
    // also when the hover look was already taken back by a leave that arrived
    // before the release.
    if (!m_mouseDown && !m_pressOpen)
        return;
    m_pressOpen = false;
    m_mouseDown = false;
    update();
    // The action may rebuild the panel and delete this button: the release
    // is still reported, with the identifier read beforehand.
    const int32_t id = m_myId;
    if (QRectF(rect()).contains(event->position()) && m_target && !m_action.isEmpty()) {
        const QByteArray signature = m_action + "()";
        if (m_target->metaObject()->indexOfMethod(signature.constData()) >= 0)
            QMetaObject::invokeMethod(m_target.data(), m_action.constData(), Qt::DirectConnection);
    }
    if (g_pConsole)
        g_pConsole->BtnUp(id);
}

void LLCustomBtn::abandonPress() {
    if (m_keyRelease)
        m_keyRelease->stop();
    m_pressKey = 0;
    if (!m_pressOpen)
        return;
    m_pressOpen = false;
    setMouseDown(false);
    if (g_pConsole)
        g_pConsole->BtnUp(m_myId);
}

namespace {
bool pressKey(const QKeyEvent* event) {
    const int key = event->key();
    if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    return (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}
}  // namespace

void LLCustomBtn::keyPressEvent(QKeyEvent* event) {
    if (!pressKey(event) || (m_pressOpen && m_pressKey == 0)) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    m_focusMark = true;
    // Another key right after a release still held back: that release
    // first.
    if (m_pressOpen && event->key() != m_pressKey && m_keyRelease && m_keyRelease->isActive()) {
        m_keyRelease->stop();
        keyReleased();
    }
    if (m_pressOpen) {
        // The key is held: its repeats (flagged or not, X flags only some)
        // keep the press, and the press of a repeat pair takes back the
        // release before it.
        if (m_keyRelease && m_keyRelease->isActive() && event->key() == m_pressKey)
            m_keyRelease->stop();
        return;
    }
    m_pressKey = event->key();
    setMouseDown(true);
    m_pressOpen = true;
    if (g_pConsole)
        g_pConsole->BtnDown(m_myId);
}

void LLCustomBtn::keyReleaseEvent(QKeyEvent* event) {
    if (!m_pressOpen || m_pressKey == 0 || event->key() != m_pressKey) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    event->accept();
    if (event->isAutoRepeat())
        return;
    if (!m_keyRelease) {
        m_keyRelease = new QTimer(this);
        m_keyRelease->setSingleShot(true);
        m_keyRelease->setInterval(kKeyReleaseHoldbackMs);
        connect(m_keyRelease, &QTimer::timeout, this, &LLCustomBtn::keyReleased);
    }
    m_keyRelease->start();
}

void LLCustomBtn::keyReleased() {
    if (!m_pressOpen || m_pressKey == 0)
        return;
    m_pressKey = 0;
    m_pressOpen = false;
    setMouseDown(false);
    if (g_pConsole)
        g_pConsole->BtnUp(m_myId);
}

void LLCustomBtn::focusInEvent(QFocusEvent* event) {
    m_focusMark = focusMarkAfter(event->reason(), m_focusMark);
    update();
    QWidget::focusInEvent(event);
}

void LLCustomBtn::focusOutEvent(QFocusEvent* event) {
    // A key held on the button: its release goes elsewhere now.
    if (m_pressKey != 0)
        abandonPress();
    update();
    QWidget::focusOutEvent(event);
}

void LLCustomBtn::paintEvent(QPaintEvent*) {
    const bool selected = m_mouseDown;
    const QString& title = selected ? m_selectedTitle : m_defaultTitle;
    const std::optional<QFont>& lookFont = selected ? m_selectedFont : m_defaultFont;
    const QColor& titleColor = selected ? m_selectedTitleColor : m_defaultTitleColor;
    const QColor& backgroundColor = selected ? m_selectedBackgroundColor : m_defaultBackgroundColor;
    const QPixmap& backgroundImage = selected ? m_selectedBackgroundImage : m_defaultBackgroundImage;

    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!isEnabled())
        painter.setOpacity(kDisabledOpacity);
    // The background covers the whole button; a partial repaint is clipped
    // to the dirty region by the painter, so the picture keeps its scale.
    const QRectF bounds(rect());
    if (!backgroundImage.isNull())
        painter.drawPixmap(bounds, backgroundImage, QRectF(backgroundImage.rect()));
    else if (backgroundColor.isValid())
        painter.fillRect(bounds, backgroundColor);

    if (title.isEmpty()) {
        paintFocusMark(painter, bounds, backgroundImage);
        return;
    }
    QFont font;
    if (lookFont) {
        font = *lookFont;
    } else {
        font = QGuiApplication::font();
        font.setPixelSize(kDefaultTitlePixelSize);
    }
    // A title wider than the button (a longer language) is cut, and the
    // whole title is the tooltip.
    QTextLayout layout(fittedText(this, title, font, bounds.width()), font, this);
    const QSizeF size = layoutTitle(layout, kTitleLayoutWidth);
    painter.setPen(titleColor.isValid() ? titleColor : QColor(Qt::black));
    layout.draw(&painter, QPointF((bounds.width() - size.width()) / 2, (bounds.height() - size.height()) / 2));
    paintFocusMark(painter, bounds, backgroundImage);
}

void LLCustomBtn::paintFocusMark(QPainter& painter, const QRectF& bounds, const QPixmap& picture) {
    if (!showsFocusMark())
        return;
    painter.setOpacity(1.0);
    // A picture's own shape (the pad's segments, a switch); a title alone
    // or a rectangle, its whole frame.
    if (!picture.isNull())
        drawFocusOutline(painter, picture, bounds);
    else
        drawFocusRing(painter, bounds, 5);
}

}  // namespace quarvel
