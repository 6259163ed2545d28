#include "console/console_fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>

namespace quarvel {

namespace {

struct FontFamily {
    const char* name;
    QStringList families;
};

// scripts/bootstrap installs them: fonts-lato (a compact humanist sans with a
// medium weight, for the text face), fonts-roboto-unhinted (Roboto Condensed
// bold keeps the headings inside their frames), fonts-noto-cjk (Latin and
// Chinese in one family), fonts-liberation (Arial's metric twin) and
// fonts-dejavu-core as the last resort.
const FontFamily kFamilies[] = {
    {"BrandonText-Regular", {"Lato", "DejaVu Sans"}},
    {"BrandonText-Medium", {"Lato", "DejaVu Sans"}},
    {"BrandonGrotesque-Bold", {"Roboto Condensed", "DejaVu Sans Condensed", "DejaVu Sans"}},
    {"PingFang-SC-Regular", {"Noto Sans CJK SC", "DejaVu Sans"}},
    {"Arial", {"Liberation Sans", "DejaVu Sans"}},
};

}  // namespace

QStringList consoleFontNames() {
    QStringList names;
    for (const auto& f : kFamilies) names << QString::fromLatin1(f.name);
    return names;
}

QStringList substitutesFor(const QString& fontName) {
    for (const auto& f : kFamilies) {
        if (fontName == QLatin1String(f.name)) return f.families;
    }
    return {};
}

void installConsoleFontSubstitutions() {
    for (const auto& f : kFamilies) {
        const QString name = QString::fromLatin1(f.name);
        // The name itself wins when a font of that name is installed.
        if (QFontDatabase::hasFamily(name)) continue;
        if (QFont::substitutes(name) != f.families) {
            QFont::removeSubstitutions(name);
            QFont::insertSubstitutions(name, f.families);
        }
    }
}

QFont consoleFont(const QString& fontName, double points) {
    QFont font(fontName);
    font.setPixelSize(std::max(1, static_cast<int>(points + 0.5)));
    if (fontName.endsWith(QLatin1String("-Bold")))
        font.setWeight(QFont::Bold);
    else if (fontName.endsWith(QLatin1String("-Medium")))
        font.setWeight(QFont::Medium);
    return font;
}

bool registerFontFile(const QString& path, QString* error) {
    if (!QFile::exists(path)) {
        if (error) *error = QStringLiteral("no such font file: ") + path;
        return false;
    }
    if (QFontDatabase::addApplicationFont(path) < 0) {
        if (error) *error = QStringLiteral("not a usable font file: ") + path;
        return false;
    }
    return true;
}

QFont fontFromFile(const QString& path, double size) {
    const int id = QFontDatabase::addApplicationFont(path);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    QFont font = families.isEmpty() ? QGuiApplication::font() : QFont(families.first());
    font.setPixelSize(std::max(1, static_cast<int>(size + 0.5)));
    return font;
}

}  // namespace quarvel
