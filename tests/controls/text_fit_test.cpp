// Texts in fixed frames: a label or a drawn button's title too long for its
// room is cut, its whole text the tooltip; one that fits is left alone,
// with whatever tooltip the control has of its own.
#include <QApplication>
#include <QLabel>
#include <QTest>

#include "controls/ll_custom_btn.h"
#include "controls/text_fit.h"

using namespace quarvel;

namespace {

const QString kShort = QStringLiteral("Audio");
const QString kLong = QStringLiteral("Werkseinstellungen wiederherstellen");

QFont labelFont() {
    QFont f = QApplication::font();
    f.setPixelSize(16);
    return f;
}

}  // namespace

class TextFitTest : public QObject {
    Q_OBJECT

private slots:
    void label_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("ownTip");
        QTest::addColumn<bool>("cut");
        QTest::newRow("fits") << kShort << QString() << false;
        QTest::newRow("fits, own tooltip kept") << kShort << QStringLiteral("tip") << false;
        QTest::newRow("too long") << kLong << QString() << true;
        QTest::newRow("too long, own tooltip") << kLong << QStringLiteral("tip") << true;
    }
    void label() {
        QFETCH(QString, text);
        QFETCH(QString, ownTip);
        QFETCH(bool, cut);
        QLabel label;
        label.setFont(labelFont());
        label.setGeometry(0, 0, 120, 30);
        label.setToolTip(ownTip);
        label.show();
        setFittedText(&label, text);
        if (!cut) {
            QCOMPARE(label.text(), text);
            QCOMPARE(label.toolTip(), ownTip);
            return;
        }
        QVERIFY(label.text().endsWith(QChar(0x2026)));
        QVERIFY(QFontMetricsF(label.font()).horizontalAdvance(label.text()) <= label.contentsRect().width());
        QCOMPARE(label.toolTip(), text);
        // Room enough again: the whole text, and the label's own tooltip back.
        label.resize(600, 30);
        QCOMPARE(label.text(), text);
        QCOMPARE(label.toolTip(), ownTip);
        // A smaller font fits too: cut again only when it does not.
        label.resize(120, 30);
        QVERIFY(label.text() != text);
        QFont small = labelFont();
        small.setPixelSize(4);
        label.setFont(small);
        QCOMPARE(label.text(), text);
    }

    // The label's text set by its owner afterwards (a slider's value in the
    // label that said "0") stays when the label moves or grows.
    void laterTextStays() {
        QLabel label;
        label.setGeometry(0, 0, 20, 20);
        label.show();
        setFittedText(&label, QStringLiteral("0"));
        label.setText(QStringLiteral("14"));
        label.setGeometry(40, 0, 30, 20);
        QCOMPARE(label.text(), QStringLiteral("14"));
        QCOMPARE(label.toolTip(), QString());
    }

    // A word-wrapped label has the lines it needs: never cut.
    void wrappedLabel() {
        QLabel label;
        label.setWordWrap(true);
        label.setGeometry(0, 0, 60, 200);
        setFittedText(&label, kLong);
        QCOMPARE(label.text(), kLong);
        QCOMPARE(label.toolTip(), QString());
    }

    // A drawn button's title is cut to the button, not to the title's wider
    // layout, and its whole title is the tooltip; a title that fits is drawn
    // as it is, with the button's own tooltip.
    void buttonTitle_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("cut");
        QTest::newRow("fits") << kShort << false;
        QTest::newRow("too long") << kLong << true;
    }
    void buttonTitle() {
        QFETCH(QString, title);
        QFETCH(bool, cut);
        LLCustomBtn button;
        button.setGeometry(0, 0, 130, 25);
        button.setToolTip(QStringLiteral("own"));
        button.setDefaultTitle(title);
        button.setDefaultFont(labelFont());
        const QImage drawn = button.grab().toImage();
        QCOMPARE(button.toolTip(), cut ? title : QStringLiteral("own"));
        // The cut title's ink stays inside the button: its first and last
        // columns are clear.
        const QColor ground = drawn.pixelColor(0, 0);
        for (int y = 0; y < drawn.height(); ++y) {
            QCOMPARE(drawn.pixelColor(0, y), ground);
            QCOMPARE(drawn.pixelColor(drawn.width() - 1, y), ground);
        }
    }
};

QTEST_MAIN(TextFitTest)
#include "text_fit_test.moc"
