// The console's texts in the user's language. English is the source: the
// console's catalogues (translations/console, built into the program) give
// the other languages, and Qt's own catalogue (qtbase, from
// qt6-translations-l10n when installed) the words of its standard dialogs.
#pragma once

#include <QLocale>
#include <QString>

class QCoreApplication;

namespace quarvel {

// The language of the console's catalogue the locale asks for: its first UI
// language that has one ("de", "zh_CN"), or empty when that is English, or
// none has one (the source texts are shown). LANGUAGE, LC_ALL, LC_MESSAGES
// and LANG choose QLocale::system()'s UI languages.
QString consoleLanguageFor(const QLocale& locale);

// Installs the console's catalogue and Qt's for `locale` in `app`; returns
// the language installed (empty: English, nothing installed).
QString installConsoleTranslations(QCoreApplication& app, const QLocale& locale = QLocale::system());

}  // namespace quarvel
