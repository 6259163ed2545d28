#!/usr/bin/env bash
# translations/check-complete, the test every catalogue of the project runs
# under: it passes a complete catalogue and fails one that lacks a text of
# the sources, has a fuzzy one, or a translation whose printf conversions are
# not its source's; for Qt Linguist's catalogues, one with an unfinished or
# empty translation.
#
#   translations_check_test.sh CHECK_COMPLETE [LUPDATE]
set -uo pipefail
check=$1
lupdate=${2:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
expect() {  # expect 0|1 WHAT FILE...
    local want=$1 what=$2
    shift 2
    bash "$check" "$@" >"$scratch/out" 2>&1
    local got=$?
    if [ "$got" -eq "$want" ]; then
        echo "ok: $what"
    else
        echo "FAILED: $what (exit $got, not $want)"
        cat "$scratch/out"
        failures=$((failures + 1))
    fi
}
header='msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\n"
"Plural-Forms: nplurals=2; plural=(n != 1);\n"
'
printf '%s\n#, c-format\nmsgid "No camera at %%s."\nmsgstr ""\n\nmsgid "Interrupted."\nmsgstr ""\n' "$header" >"$scratch/t.pot"
po() { printf '%s\n%s\n' "$header" "$1" >"$scratch/$2.po"; }
po '#, c-format
msgid "No camera at %s."
msgstr "Keine Kamera unter %s."

msgid "Interrupted."
msgstr "Unterbrochen."' complete
po '#, c-format
msgid "No camera at %s."
msgstr "Keine Kamera unter %s."' missing
po '#, c-format
msgid "No camera at %s."
msgstr "Keine Kamera unter %d."

msgid "Interrupted."
msgstr "Unterbrochen."' conversion
po '#, c-format
msgid "No camera at %s."
msgstr "Keine Kamera unter %s."

#, fuzzy
msgid "Interrupted."
msgstr "Unterbrochen."' fuzzy
# A text the catalogue has, but the sources no longer: obsolete, no failure.
po '#, c-format
msgid "No camera at %s."
msgstr "Keine Kamera unter %s."

msgid "Interrupted."
msgstr "Unterbrochen."

msgid "Gone."
msgstr "Weg."' extra

expect 0 "po: a complete catalogue" po "$scratch/t.pot" "$scratch/complete.po"
expect 1 "po: a text of the sources without its translation" po "$scratch/t.pot" "$scratch/missing.po"
expect 1 "po: a conversion that is not the source's" po "$scratch/t.pot" "$scratch/conversion.po"
expect 1 "po: a fuzzy translation" po "$scratch/t.pot" "$scratch/fuzzy.po"
expect 0 "po: a text the sources no longer have" po "$scratch/t.pot" "$scratch/extra.po"
expect 1 "po: one catalogue of two incomplete" po "$scratch/t.pot" "$scratch/complete.po" "$scratch/missing.po"
grep -q 'no translation of' "$scratch/out" && grep -q 'Interrupted' "$scratch/out" ||
    { echo "FAILED: the missing text is not named"; failures=$((failures + 1)); }

ts() {
    printf '<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n<TS version="2.1" language="de_DE">\n<context>\n    <name>MyViewController</name>\n%s</context>\n</TS>\n' "$1" >"$scratch/$2.ts"
}
ts '    <message>
        <source>Upgrade</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Old</source>
        <translation type="vanished">Alt</translation>
    </message>
' complete
ts '    <message>
        <source>Upgrade</source>
        <translation type="unfinished"></translation>
    </message>
' unfinished
ts '    <message>
        <source>Upgrade</source>
        <translation></translation>
    </message>
' empty
expect 0 "ts: a complete catalogue (a vanished text is no failure)" ts "$scratch/complete.ts"
expect 1 "ts: an unfinished translation" ts "$scratch/unfinished.ts"
expect 1 "ts: an empty translation" ts "$scratch/empty.ts"
grep -q 'Upgrade' "$scratch/out" || { echo "FAILED: the empty text is not named"; failures=$((failures + 1)); }

# From the sources: the catalogue brought up to them in a copy (the
# catalogue itself stays as it is), then checked.
if [ -n "$lupdate" ]; then
    mkdir -p "$scratch/src"
    printf '#include <QObject>\nclass MyViewController : public QObject {\n    Q_OBJECT\n    void f() { tr("Upgrade"); }\n};\n' \
        >"$scratch/src/a.cpp"
    expect 0 "lupdate: every text of the sources translated" \
        lupdate "$scratch/copies" "$lupdate" -silent -locations none -no-obsolete "$scratch/src" -ts "$scratch/complete.ts"
    printf 'void MyViewController::g() { tr("Restore defaults"); }\n' >>"$scratch/src/a.cpp"
    expect 1 "lupdate: a text new in the sources" \
        lupdate "$scratch/copies" "$lupdate" -silent -locations none -no-obsolete "$scratch/src" -ts "$scratch/complete.ts"
    grep -q 'Restore defaults' "$scratch/out" || { echo "FAILED: the new text is not named"; failures=$((failures + 1)); }
    grep -q 'Restore defaults' "$scratch/complete.ts" && { echo "FAILED: the catalogue itself was changed"; failures=$((failures + 1)); }
fi

if ((failures > 0)); then
    echo "$failures checks failed"
    exit 1
fi
echo "every check passed"
