#!/usr/bin/env bash
# The desktop entry and the AppStream metadata name and describe the console
# in every language of translations/LINGUAS: a Name, GenericName and Comment
# of the entry, a name and summary of the metadata for each, not empty.
#
#   desktop_languages_test.sh LINGUAS DESKTOP_ENTRY METAINFO
set -uo pipefail
linguas=$1 desktop=$2 metainfo=$3
failures=0
need() {  # need WHAT FILE PATTERN
    if grep -Eq "$3" "$2"; then
        echo "ok: $1"
    else
        echo "FAILED: $1 ($2 has no line matching $3)"
        failures=$((failures + 1))
    fi
}
for lang in $(grep -v '^#' "$linguas"); do
    for key in Name GenericName Comment Keywords; do
        need "$key[$lang]" "$desktop" "^$key\\[$lang\\]=.+"
    done
    for element in name summary; do
        need "<$element xml:lang=\"$lang\">" "$metainfo" "<$element xml:lang=\"$lang\">[^<]+</$element>"
    done
done
exit $((failures > 0))
