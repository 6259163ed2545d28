#include "console/status_line.h"

#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <algorithm>

#include "console/console_fonts.h"
#include "console/frames.h"

namespace quarvel {

namespace {
constexpr int kPadding = 12;
}

StatusLine::StatusLine(QWidget* parent) : QLabel(parent), opacity_(new QGraphicsOpacityEffect(this)) {
    setObjectName(QStringLiteral("statusLine"));
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setFont(consoleFont(QStringLiteral("BrandonText-Regular"), 12));
    // The bottom bar's navy, so that the line sits in the bar and still
    // reads over a picture.
    setStyleSheet(QStringLiteral("color: white; background: rgba(9, 33, 57, 215); border-radius: 11px;"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    opacity_->setOpacity(1.0);
    setGraphicsEffect(opacity_);
    hold_.setSingleShot(true);
    connect(&hold_, &QTimer::timeout, this, &StatusLine::fadeOut);
    hide();
}

void StatusLine::showMessage(const QString& text, int ms) {
    if (fade_) fade_->stop();
    fading_ = false;
    message_ = text;
    opacity_->setOpacity(1.0);
    // As wide as the text, within the room its frame gives it; a text too
    // long for one line is wrapped at its words and grows upwards from the
    // bar, over the picture, so that it is read whole.
    const NSRect frame = frameOf(this);
    const int widest = static_cast<int>(frame.width);
    const QFontMetrics metrics(font());
    const int wanted = metrics.horizontalAdvance(text) + 2 * kPadding;
    const bool wraps = wanted > widest;
    setWordWrap(wraps);
    setText(text);
    int lines = 1;
    if (wraps) {
        const QRect needed = metrics.boundingRect(QRect(0, 0, widest - 2 * kPadding, 10000),
                                                  Qt::TextWordWrap | Qt::AlignCenter, text);
        lines = std::max(1, (needed.height() + metrics.lineSpacing() - 1) / metrics.lineSpacing());
    }
    const int tall = static_cast<int>(frame.height) + (lines - 1) * metrics.lineSpacing() + (wraps ? kPadding / 2 : 0);
    resize(std::min(wanted, widest), tall);
    if (QWidget* bar = parentWidget()) move(x(), bar->height() - static_cast<int>(frame.y) - tall);
    show();
    raise();
    // A long text stays as long as it takes to read it.
    hold_.start(std::max(ms, std::min(kLongestShowMs, static_cast<int>(text.size()) * kReadingMsPerChar)));
}

void StatusLine::dismiss(const QString& text) {
    if (!showing() || message_ != text) return;
    hold_.stop();
    fadeOut();
}

void StatusLine::fadeOut() {
    fading_ = true;
    auto* fade = new QPropertyAnimation(opacity_, "opacity", this);
    fade->setDuration(kFadeMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, this, [this] {
        if (fading_) hide();
        fading_ = false;
    });
    fade_ = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace quarvel
