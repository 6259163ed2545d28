/*
 * Looks texts up through gettext and lays them out by terminal columns. Once initLanguage has
 * bound the catalogue, tr and trn ask it, unless a SourceLanguage has raised the process-wide flag
 * g_sourceOnly: then they hand back their own argument. The Message builders format the same
 * arguments twice, with the source format and with the translated one. wrap splits text at blanks,
 * lets pieces cut each word further, and measures in columns with displayWidth, which reads UTF-8
 * through codePoint.
 */
#include "cli/i18n.h"

#include <libintl.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#ifndef QUARVEL_LOCALEDIR
#error "QUARVEL_LOCALEDIR comes from the install layout"
#endif

namespace quarvel::cli {

namespace {

constexpr const char* kDomain = "quarvel-cli";
std::atomic<bool> g_sourceOnly{false};

// The code point at `at` and the bytes it takes (a byte that starts none is
// one column of its own).
char32_t codePoint(const std::string& s, size_t at, size_t* length) {
    const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(at);
    // The lead byte's high bits give the length: 0xE4 >> 4 is 0xE, so three bytes. A stray
    // continuation byte counts as one.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    // A sequence cut off by the end of the text is read as a single byte, so no index passes the
    // end.
    if (at + n > s.size()) n = 1;
    // The mask drops the length bits, then each further byte adds six: E4 B8 AD gives 0x4, 0x138,
    // 0x4E2D.
    char32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) cp = (cp << 6) | (b(at + i) & 0x3F);
    *length = n;
    return cp;
}

bool wide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Punctuation that a line never starts with, and that never ends one.
bool closing(char32_t c) {
    return std::u32string_view(U"\uFF0C\u3002\u3001\uFF1B\uFF1A\uFF1F\uFF01\uFF09\u300D\u300F\u300B\u3009\u3011,.;:?!)").find(c) !=
           std::u32string_view::npos;
}
bool opening(char32_t c) { return std::u32string_view(U"\uFF08\u300C\u300E\u300A\u3008\u3010(").find(c) != std::u32string_view::npos; }

// A word cut where a line may break inside it: beside a wide character
// (Chinese has no blanks between words), not before closing punctuation
// and not after opening punctuation.
std::vector<std::string> pieces(const std::string& word) {
    std::vector<std::string> out(1);
    char32_t last = 0;
    size_t n = 0;
    for (size_t at = 0; at < word.size(); at += n) {
        const char32_t c = codePoint(word, at, &n);
        // The emptiness test prevents an empty first piece. "中文,好" becomes "中", "文,", "好": the
        // comma stays with the character before it.
        if (!out.back().empty() && (wide(c) || wide(last)) && !closing(c) && !opening(last)) out.emplace_back();
        out.back() += word.substr(at, n);
        last = c;
    }
    return out;
}

}  // namespace

void initLanguage() {
    static const bool once = [] {
        // Only the messages and the character type: LC_NUMERIC would make
        // printf and strtod write and read 1,5 for 1.5 in German.
        setlocale(LC_CTYPE, "");
        setlocale(LC_MESSAGES, "");
        const char* dir = getenv("QUARVEL_LOCALEDIR");
        bindtextdomain(kDomain, dir && *dir ? dir : QUARVEL_LOCALEDIR);
        return true;
    }();
    (void)once;
}

// The empty text skips the lookup, because gettext keeps the catalogue's header under the empty
// msgid.
const char* tr(const char* text) { return g_sourceOnly.load() || !*text ? text : dgettext(kDomain, text); }

const char* trn(const char* one, const char* many, unsigned long n) {
    // The source has the English rule, so 0 takes the plural; a catalogue brings its language's
    // own rule.
    if (g_sourceOnly.load()) return n == 1 ? one : many;
    return dngettext(kDomain, one, many, n);
}

// exchange returns the earlier state, so when a nested one ends the flag stays raised for the
// outer one.
SourceLanguage::SourceLanguage() : previous_(g_sourceOnly.exchange(true)) {}
SourceLanguage::~SourceLanguage() { g_sourceOnly.store(previous_); }

std::string formatted(const char* fmt, va_list ap) {
    va_list again;
    va_copy(again, ap);
    // The first pass only measures, and uses up `ap`; the second needs the copy. A negative result
    // (a format error) gives an empty text.
    const int n = vsnprintf(nullptr, 0, fmt, ap);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) vsnprintf(text.data(), text.size() + 1, fmt, again);
    va_end(again);
    return text;
}

Message vmessage(const char* fmt, va_list ap) {
    va_list again;
    va_copy(again, ap);
    // Each formatted() call consumes its list, hence one list for each language.
    Message m{formatted(fmt, ap), formatted(tr(fmt), again)};
    va_end(again);
    return m;
}

Message message(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    Message m = vmessage(fmt, ap);
    va_end(ap);
    return m;
}

Message pluralMessage(unsigned long n, const char* one, const char* many, ...) {
    va_list ap, again;
    va_start(ap, many);
    va_copy(again, ap);
    Message m;
    m.source = formatted(n == 1 ? one : many, ap);
    m.shown = formatted(trn(one, many, n), again);
    va_end(again);
    va_end(ap);
    return m;
}

Message composed(const std::function<std::string()>& make) {
    Message m;
    // `shown` must be made before the SourceLanguage exists, or it would come out in the source
    // language too. `make` runs twice, so it has to give the same parts both times.
    m.shown = make();
    SourceLanguage source;
    m.source = make();
    return m;
}

size_t displayWidth(const std::string& text) {
    size_t width = 0, n = 0;
    for (size_t at = 0; at < text.size(); at += n) width += wide(codePoint(text, at, &n)) ? 2 : 1;
    return width;
}

std::string wrap(const std::string& text, size_t width, const std::string& indent) {
    std::string out, line = indent;
    size_t used = displayWidth(indent);
    const size_t start = used;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        bool first = true;
        for (const std::string& piece : pieces(text.substr(at, end - at))) {
            // A blank is due only before a word's first piece, and not at a line's start.
            const size_t w = displayWidth(piece), blank = first && used > start ? 1 : 0;
            // At width 10, "hello world" needs 5 + 1 + 5 = 11 columns and breaks. A piece wider
            // than the line is not cut: it stands on a line of its own and overruns.
            if (used > start && used + blank + w > width) {
                out += line + "\n";
                line = indent;
                used = start;
            } else if (blank) {
                line += ' ';
                ++used;
            }
            line += piece;
            used += w;
            first = false;
        }
        at = end + 1;
    }
    return out + line + "\n";
}

std::string padded(const std::string& text, size_t width) {
    const size_t w = displayWidth(text);
    // A text already too wide is returned whole; the subtraction would wrap around below zero.
    return w >= width ? text : text + std::string(width - w, ' ');
}

}  // namespace quarvel::cli
