// The console's fonts. The layout names its fonts as the console always has
// ("BrandonText-Regular", "Arial", ...); installConsoleFontSubstitutions maps
// each name onto a font family the system has, so the names stay as they are.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace quarvel {

// The five font names the console uses.
QStringList consoleFontNames();
// The installed families each name resolves to, most preferred first.
QStringList substitutesFor(const QString& fontName);
// Registers the substitutions with Qt. Idempotent; the application calls it
// before the console loads.
void installConsoleFontSubstitutions();

// The font of that name at `points` (the layout's points are the window's
// pixels). A name ending in "-Bold" or "-Medium" carries its weight.
QFont consoleFont(const QString& fontName, double points);

// Registers the font file for this process. True on success.
bool registerFontFile(const QString& path, QString* error);
// Registers the font file and returns its first family at `size` points; the
// application's default font when the file cannot be registered.
QFont fontFromFile(const QString& path, double size);

}  // namespace quarvel
