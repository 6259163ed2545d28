// The information tab: the device report and the upgrade messages, in a text
// view inside a scroll view, with the two upgrade buttons under it.
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextEdit>

#include "console/console_fonts.h"
#include "console/my_view_controller.h"
#include "controls/ll_custom_btn.h"

namespace quarvel {

namespace {

void styleInfoView(QTextEdit* text, const QColor& color) {
    // With the keyboard's focus (Tab reaches the report) its border is the
    // console's orange.
    text->setStyleSheet(QStringLiteral("QTextEdit { background: white; color: %1; border: 1px solid black; "
                                       "border-radius: 6px; padding: 4px; }"
                                       "QTextEdit:focus { border: 2px solid rgb(255, 127, 39); padding: 3px; }")
                            .arg(color.name()));
}

}  // namespace

void MyViewController::SetNSTextViewManul() {
    QWidget* tab3 = tab(3);
    if (!tab3) return;

    // 1. The text view: white, read-only, black rounded border. The report
    // and the status lines are camera and file texts: plain text only.
    auto* text = new QTextEdit(tab3);
    text->setObjectName(QStringLiteral("m_lableShowInfo"));
    setFrame(text, {5, 200, 395, 310});
    text->setReadOnly(true);
    text->setAcceptRichText(false);
    text->setPlainText(QString());
    styleInfoView(text, QColor(102, 102, 102));

    // 2. The scroll view: a line border, no scrollers, following its tab.
    auto* scroll = new QScrollArea(tab3);
    scroll->setObjectName(QStringLiteral("m_scrollView"));
    setFrame(scroll, {5, 200, 395, 330});
    scroll->setFrameShape(QFrame::Box);
    scroll->setLineWidth(0);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: white; border: none; }"));
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // 3. The text view follows the scroll view's width and grows with its
    // text; the text wraps at the view's width. The view itself still scrolls
    // with the wheel and the keys.
    scroll->setWidgetResizable(true);
    // A QTextEdit scrolls its own document, so it keeps the scroll view's
    // size instead of growing past it (its border stays in sight).
    text->setMinimumSize(0, 0);
    text->setLineWrapMode(QTextEdit::WidgetWidth);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // 4. Font and colour (the second font wins).
    text->setFont(consoleFont(QStringLiteral("PingFang-SC-Regular"), 12));
    text->setFont(consoleFont(QStringLiteral("BrandonText-Medium"), 12));
    text->setReadOnly(true);
    QPalette pal = text->palette();
    pal.setColor(QPalette::Text, QColor(16, 16, 16));
    text->setPalette(pal);
    styleInfoView(text, QColor(16, 16, 16));

    // 5. The text view goes into the scroll view.
    scroll->setWidget(text);
    scroll->show();
    setM_lableShowInfo(text);
    setM_scrollView(scroll);

    // 6. The two upgrade buttons; their titles come with the look.
    setM_btnGetUpgradeInfo(makeButton(tab3, {10, 78, 130, 25}, 23));
    setM_btnUpgrade(makeButton(tab3, {230, 78, 60, 25}, 24));
    m_btnGetUpgradeInfo()->setSelStatus(1);
    m_btnUpgrade()->setSelStatus(1);
}

}  // namespace quarvel
