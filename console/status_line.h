// The console's passing notices ("Preset 3 stored", "Profile room.json
// applied to Desk"): one line in the window's bottom bar that shows a text
// for a few seconds and then fades away. It stays readable over the live
// picture too (the full-window preview raises it above the picture).
#pragma once

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QTimer>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace quarvel {

class StatusLine : public QLabel {
    Q_OBJECT
public:
    // How long a text stays before it fades, and how long the fade takes.
    static constexpr int kShowMs = 4000;
    static constexpr int kFadeMs = 600;
    // A long text stays as long as reading it takes, up to the longest.
    static constexpr int kReadingMsPerChar = 60;
    static constexpr int kLongestShowMs = 15000;

    explicit StatusLine(QWidget* parent);

    // Shows the text (plain text) at once, replacing any other, for `ms` (a
    // long one longer); as wide as the text within the frame the line was
    // given (setFrame), and a text wider than that wrapped at its words,
    // the line growing upwards from its frame's foot.
    void showMessage(const QString& text, int ms = kShowMs);
    // Fades the text now when it is the one showing (a hint whose moment
    // has passed).
    void dismiss(const QString& text);
    // The text shown last, also once it has faded; and whether it is still
    // to be seen.
    QString message() const { return message_; }
    bool showing() const { return isVisible() && !fading_; }

private:
    void fadeOut();

    QString message_;
    QTimer hold_;
    QGraphicsOpacityEffect* opacity_;
    QPointer<QPropertyAnimation> fade_;
    bool fading_ = false;
};

}  // namespace quarvel
