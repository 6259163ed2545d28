#include "app/console_language.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>

namespace quarvel {

namespace {

const QString kCatalogues = QStringLiteral(":/i18n/");

QString cataloguePath(const QString& language) {
    return kCatalogues + QStringLiteral("quarvel-console_%1.qm").arg(language);
}

}  // namespace

QString consoleLanguageFor(const QLocale& locale) {
    for (QString name : locale.uiLanguages()) {
        name.replace(QLatin1Char('-'), QLatin1Char('_'));
        // English (and the C locale) is what the sources say; a language
        // listed after it is not wanted.
        if (name == QLatin1String("C") || name == QLatin1String("en") || name.startsWith(QLatin1String("en_")))
            return QString();
        // "zh_Hans_CN" has the catalogue "zh_CN", "de_Latn_AT" the catalogue "de".
        const QStringList parts = name.split(QLatin1Char('_'));
        QStringList candidates{name};
        if (parts.size() == 3) candidates << parts[0] + QLatin1Char('_') + parts[2];
        candidates << parts[0];
        // Simplified Chinese is zh_CN's, wherever it is written (Singapore);
        // Traditional Chinese (zh_TW, zh_HK) is not.
        if (parts[0] == QLatin1String("zh") &&
            (parts.size() == 1 || parts.contains(QLatin1String("Hans")) || parts.last() == QLatin1String("SG")))
            candidates << QStringLiteral("zh_CN");
        for (const QString& c : candidates)
            if (QFile::exists(cataloguePath(c))) return c;
    }
    return QString();
}

QString installConsoleTranslations(QCoreApplication& app, const QLocale& locale) {
    const QString language = consoleLanguageFor(locale);
    if (language.isEmpty()) return language;
    auto* console = new QTranslator(&app);
    if (!console->load(cataloguePath(language))) {
        delete console;
        return QString();
    }
    app.installTranslator(console);
    // Qt's own words (the file dialogs' buttons, the context menus), when
    // its catalogues are installed.
    auto* qt = new QTranslator(&app);
    if (!qt->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return language;
    }
    app.installTranslator(qt);
    return language;
}

}  // namespace quarvel
