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
    // As wide as the text, within the room its frame gives it.
    const int widest = static_cast<int>(frameOf(this).width);
    const int wanted = QFontMetrics(font()).horizontalAdvance(text) + 2 * kPadding;
    const QString shown = QFontMetrics(font()).elidedText(text, Qt::ElideRight, widest - 2 * kPadding);
    setText(shown);
    setToolTip(shown == text ? QString() : text);
    resize(std::min(wanted, widest), height());
    show();
    raise();
    hold_.start(ms);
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
