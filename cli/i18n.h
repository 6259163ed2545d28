// The CLI's sentences in the user's language: GNU gettext's catalogue
// "quarvel-cli" (share/locale/LANG/LC_MESSAGES/quarvel-cli.mo), chosen by
// LANGUAGE, LC_ALL, LC_MESSAGES and LANG as gettext reads them. English is
// the source: without a catalogue for the language every text is as written.
//
// What is translated: errors, warnings, notices, help and the texts a person
// reads. What is not: log and trace lines, the running lines of visca,
// serve and gamepad (the service's journal), the protocol's own lines, the
// --json document (its keys and values, its "error" too) and what scripts
// parse (list's fields, get's values).
//
// A sentence is a Message: the source text (for the --json document) and
// the text shown. The functions that take a printf format translate it, and
// xgettext finds their formats by their names (translations/CMakeLists.txt
// lists the files and the names).
#pragma once

#include <cstdarg>
#include <functional>
#include <string>

namespace quarvel::cli {

// The locale's messages and character type (never its numbers: values are
// read and printed as scripts type them), and the catalogue's folder:
// $QUARVEL_LOCALEDIR when set (a build tree, tests), else the installed one.
void initLanguage();

// A text in the user's language (the text itself without a translation).
const char* tr(const char* text);
// The form for n of a text with a singular and a plural.
const char* trn(const char* one, const char* many, unsigned long n);

// While one lives, tr() gives the source texts, on every thread: for the
// --json document.
class SourceLanguage {
public:
    SourceLanguage();
    ~SourceLanguage();
    SourceLanguage(const SourceLanguage&) = delete;
    SourceLanguage& operator=(const SourceLanguage&) = delete;

private:
    bool previous_;
};

// A printf format's text, however long (a file name may be): never cut.
std::string formatted(const char* fmt, va_list ap);

// A sentence as written and as shown.
struct Message {
    std::string source, shown;
    Message& operator+=(const Message& m) {
        source += m.source;
        shown += m.shown;
        return *this;
    }
};
// A printf format, translated for `shown`.
Message message(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
Message vmessage(const char* fmt, va_list ap);
// The singular or plural format for n (n is passed among the arguments too).
Message pluralMessage(unsigned long n, const char* one, const char* many, ...) __attribute__((format(printf, 3, 4)));
// A sentence made of parts (lists, optional pieces): `make` builds it with
// tr() and message(...).shown, once in the user's language and once in the
// source.
Message composed(const std::function<std::string()>& make);
// A text that has no translation (from the core, from a camera): shown as it is.
inline Message untranslated(const std::string& text) { return {text, text}; }

// The number of terminal columns a text takes (East Asian wide characters
// two), for layouts that line texts up.
size_t displayWidth(const std::string& text);
// A paragraph folded at `width` columns, each line after `indent`: at
// blanks, and between the characters of a language written without them.
std::string wrap(const std::string& text, size_t width, const std::string& indent = "");
// The text with blanks after it up to `width` columns.
std::string padded(const std::string& text, size_t width);

}  // namespace quarvel::cli

// A text xgettext collects; tr() translates it where it is used.
#define N_(text) text
// A text translated here.
#define _(text) ::quarvel::cli::tr(text)
