// The console in the user's language: which catalogue a locale gets, the
// window in German and in Chinese (translated, and every text cut by its
// fixed frame whole in its tooltip), English untouched, and Qt's own words.
#include <QtTest>

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTranslator>

#include "app/console_language.h"
#include "console_test.h"
#include "controls/ll_custom_btn.h"
#include "input/pad_mapping.h"

using namespace quarvel;

namespace {

const QChar kEllipsis(0x2026);

QString translated(const char* context, const char* text) { return QCoreApplication::translate(context, text); }

// The console's translators off again: the next case starts in English.
void removeTranslations() {
    for (QTranslator* t : QCoreApplication::instance()->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
}

// The texts of the window that a fixed frame cut: each must end in an
// ellipsis and have its whole text as tooltip. Returns the cut ones.
QStringList cutTexts(QWidget* window) {
    QStringList cut;
    for (QLabel* l : window->findChildren<QLabel*>()) {
        if (!l->text().endsWith(kEllipsis) || l->wordWrap()) continue;
        cut << l->text();
        const QString start = l->text().chopped(1).trimmed();
        if (l->toolTip().isEmpty() || !l->toolTip().startsWith(start) || l->toolTip() == l->text())
            qWarning("label cut without its whole text: %s (tooltip %s)", qPrintable(l->text()),
                     qPrintable(l->toolTip()));
    }
    for (LLCustomBtn* b : window->findChildren<LLCustomBtn*>()) {
        if (b->defaultTitle().isEmpty() || !b->isVisibleTo(window)) continue;
        b->grab();  // the title is fitted as it is drawn
        const QFont font = b->defaultFont().value_or(QApplication::font());
        if (QFontMetricsF(font).horizontalAdvance(b->defaultTitle()) <= b->width()) continue;
        cut << b->defaultTitle();
        if (b->toolTip() != b->defaultTitle())
            qWarning("button title cut without its whole text: %s", qPrintable(b->defaultTitle()));
    }
    return cut;
}

}  // namespace

class LanguagesTest : public ConsoleTest {
    Q_OBJECT

private slots:
    void cleanup() {
        closeConsole();
        removeTranslations();
    }

    // The catalogue for a locale's languages; English, and a language with
    // no catalogue, keep the source texts.
    void languageFor_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("language");
        const struct {
            const char* row;
            const char* locale;
            const char* language;
        } cases[] = {
            {"German", "de_DE", "de"},
            {"Austrian German", "de_AT", "de"},
            {"Simplified Chinese", "zh_CN", "zh_CN"},
            {"Chinese, script named", "zh_Hans_CN", "zh_CN"},
            {"Simplified Chinese of Singapore", "zh_SG", "zh_CN"},
            {"Traditional Chinese: no catalogue", "zh_TW", ""},
            {"English", "en_US", ""},
            {"C", "C", ""},
            {"French: no catalogue", "fr_FR", ""},
        };
        for (const auto& c : cases)
            QTest::newRow(c.row) << QString::fromLatin1(c.locale) << QString::fromLatin1(c.language);
    }
    void languageFor() {
        QFETCH(QString, locale);
        QFETCH(QString, language);
        QCOMPARE(consoleLanguageFor(QLocale(locale)), language);
    }

    // In the default locale (the tests' own) nothing is installed, and the
    // window says what it always said, nothing of it cut.
    void englishUntouched() {
        QCOMPARE(installConsoleTranslations(*QCoreApplication::instance(), QLocale(QLocale::English)), QString());
        QVERIFY(openConsole());
        visitTabs();
        QCOMPARE(c->m_tabs()->tabText(2), QStringLiteral("About"));
        QCOMPARE(c->m_lableCameraCtrl()->text(), QStringLiteral("Camera control"));
        QCOMPARE(cutTexts(app.window.get()), QStringList());
    }

    // The window in each language: translated, and whatever its fixed frame
    // cuts is whole in its tooltip (cutTexts warns, and warnings fail).
    void window_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("aboutTab");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("stillTitle");
        QTest::newRow("de") << "de_DE"
                            << "Über"
                            << "Steuerung"
                            << "Bild speichern";
        // Chinese keeps the save panels' own titles.
        QTest::newRow("zh_CN") << "zh_CN"
                               << "关于"
                               << "摄像头控制"
                               << "保存图片";
    }
    void window() {
        QFETCH(QString, locale);
        QFETCH(QString, aboutTab);
        QFETCH(QString, heading);
        QFETCH(QString, stillTitle);
        QTest::failOnWarning(QRegularExpression(QStringLiteral("cut without")));
        QVERIFY(!installConsoleTranslations(*QCoreApplication::instance(), QLocale(locale)).isEmpty());
        QVERIFY(openConsole());
        visitTabs();
        QCOMPARE(c->m_tabs()->tabText(2), aboutTab);
        QCOMPARE(c->m_lableCameraCtrl()->text(), heading);
        QCOMPARE(translated("quarvel::MyViewController", "保存图片"), stillTitle);
        cutTexts(app.window.get());
    }

    // The gamepad's table on the About tab comes from the input layer, which
    // has no Qt: each of its texts must be one the console's catalogue has
    // (Chinese writes every one of them otherwise).
    void gamepadTableTranslated() {
        QVERIFY(!installConsoleTranslations(*QCoreApplication::instance(), QLocale(QStringLiteral("zh_CN"))).isEmpty());
        for (const input::MappingLine& l : input::padMappingLines())
            for (const std::string& text : {l.control, l.does})
                if (!text.empty())
                    QVERIFY2(translated("quarvel::GamepadMapping", text.c_str()) != QString::fromStdString(text),
                             text.c_str());
    }

    // Qt's own dialogs speak the language too, where Debian's catalogues of
    // Qt (qt6-translations-l10n) are installed.
    void qtsOwnWords() {
        if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_de.qm")))
            QSKIP("qt6-translations-l10n is not installed");
        installConsoleTranslations(*QCoreApplication::instance(), QLocale(QStringLiteral("de_DE")));
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Abbrechen"));
    }
};

QTEST_MAIN(LanguagesTest)
#include "languages_test.moc"
