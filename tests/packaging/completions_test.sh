#!/usr/bin/env bash
# The shells' completions of quarvel-cli as built: bash's completion function
# run on command lines as bash-completion hands them over, zsh's function with
# the completion builtins standing in (and its #compdef read by compinit),
# fish's `complete -C`. The cameras come from the program as typed: the
# build's quarvel-cli on the demo camera, and a stand-in whose `list` shows
# hostile camera texts.
#
#   completions_test.sh COMPLETIONS_DIR QUARVEL_CLI
set -uo pipefail
dir=$1
cli=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
check() {  # check WHAT EXPECTED ACTUAL
    if [[ $2 == "$3" ]]; then
        printf 'ok: %s\n' "$1"
    else
        printf 'FAILED: %s\n  expected: %s\n  got:      %s\n' "$1" "$2" "$3"
        failures=$((failures + 1))
    fi
}

# A stand-in program: one camera whose name and serial number are shell code
# and a glob. Completing them must run nothing and insert them as text.
fake=$scratch/bin/quarvel-cli
mkdir -p "$scratch/bin"
cat >"$fake" <<EOF
#!/bin/sh
printf '0\t0x0124000012090001\t\$(touch $scratch/ran) \`touch $scratch/ran\`;x\tv4l2\t/dev/video0\t*\n'
EOF
chmod +x "$fake"

# --- bash ---------------------------------------------------------------------
bash_complete() {  # bash_complete WORD...: the replies for the last word, one a line
    bash --norc --noprofile -c '
        source /usr/share/bash-completion/bash_completion || exit 1
        source "$1" || exit 1
        shift
        COMP_WORDS=("$@")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE=${LINE:-"${COMP_WORDS[*]}"}
        COMP_POINT=${#COMP_LINE}
        COMPREPLY=()
        _quarvel_cli "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort' bash "$dir/quarvel-cli" "$@"
}
lines() { printf '%s\n' "$@" | LC_ALL=C sort; }

check "bash: pre is preset" preset "$(bash_complete "$cli" pre)"
check "bash: the actions of preset" "$(lines clear list recall save)" "$(bash_complete "$cli" preset '')"
check "bash: a preset's numbers" "$(lines 1 2 3 4 5 6 7 8 9)" "$(bash_complete "$cli" --demo preset recall '')"
check "bash: a control after options and --device's value" "$(lines brightness)" \
    "$(bash_complete "$cli" -d 0 --json get bri)"
check "bash: a control after --" "$(lines exposure exposure-comp exposure-comp-switch exposure-mode)" \
    "$(bash_complete "$cli" set -- expo)"
check "bash: the options of upgrade and the program" "$(lines --demo --device --dry-run)" \
    "$(bash_complete "$cli" upgrade --d)"
check "bash: -y beside --yes" "$(lines -y)" "$(bash_complete "$cli" upgrade -y)"
check "bash: no option of another command" "" "$(bash_complete "$cli" list --dry)"
check "bash: the backends" "$(lines libusb sim v4l2)" "$(bash_complete "$cli" --backend '')"
check "bash: help's commands" "$(lines preset profile)" "$(bash_complete "$cli" help pr)"
check "bash: the demo camera for --device" "$(lines 0x1420000012090001 DEMO0001 'QUARVEL\ Pelo8\ \(demo\)')" \
    "$(bash_complete "$cli" --demo --device '')"
check "bash: --device=VALUE" "DEMO0001" "$(LINE="$cli --demo --device=DE" bash_complete "$cli" --demo --device = DE)"
check "bash: the name in an opened quote stays as it is" "QUARVEL Pelo8 (demo)" \
    "$(bash_complete "$cli" --demo -d "'QUARVEL P")"
check "bash: the name after escaped blanks" 'QUARVEL\ Pelo8\ \(demo\)' \
    "$(bash_complete "$cli" --demo -d 'QUARVEL\ P')"
check "bash: --backend sim typed lists the demo camera" "DEMO0001" \
    "$(bash_complete "$cli" --backend sim get brightness --device DEM)"
check "bash: without --demo the demo camera is not there" "" \
    "$(QUARVEL_BACKEND=v4l2 bash_complete "$cli" --device DEM)"
check "bash: a camera's texts are quoted, not run" \
    "$(lines '\$\(touch\ '"$scratch"'/ran\)\ \`touch\ '"$scratch"'/ran\`\;x' '\*' /dev/video0 0x0124000012090001)" \
    "$(bash_complete "$fake" -d '')"
check "bash: nothing ran" "" "$(ls "$scratch" | grep ran)"
# What the program would refuse is not offered: a write-only control to get,
# a read-only one to set, an option to an action that does not take it, and
# no option twice.
check "bash: get offers no write-only control" "" "$(bash_complete "$cli" get zoom-r)"
check "bash: set offers no read-only control" "" "$(bash_complete "$cli" set device-)"
check "bash: set offers the write-only moves" "$(lines pan-tilt pan-tilt-relative)" "$(bash_complete "$cli" set pan-t)"
check "bash: profile save takes none of load's options" "$(lines --demo --device)" "$(bash_complete "$cli" profile save f --d)"
check "bash: profile load's options" "$(lines --demo --device --dry-run)" "$(bash_complete "$cli" profile load f --d)"
check "bash: ptz home takes no --ms" "" "$(bash_complete "$cli" ptz home --m)"
check "bash: ptz left's --ms" "--ms" "$(bash_complete "$cli" ptz left --m)"
check "bash: no option twice" "" "$(bash_complete "$cli" list - | uniq -d)"

# --- zsh ----------------------------------------------------------------------
check "zsh: compinit takes the #compdef" "_quarvel-cli" \
    "$(zsh -f -c 'fpath=("$1" $fpath); autoload -Uz compinit; compinit -u -D; print -r -- $_comps[quarvel-cli]' zsh "$dir")"
# The completion builtins print what they are given (zsh's own matching
# narrows it down to the prefix).
zsh_complete() {
    zsh -f -c '
        compadd() {
            local -a _got
            while (( $# )); do
                case $1 in
                    (-a) _got+=("${(@P)2}"); shift 2 ;;
                    (-d|-t|-J|-V|-X) shift 2 ;;
                    (--) shift; _got+=("$@"); break ;;
                    (-*) shift ;;
                    (*) _got+=("$1"); shift ;;
                esac
            done
            print -rl -- $_got
        }
        _describe() { print -rl -- "${(@P)${@[-1]}%%:*}"; }
        _files() { print -r -- "(files $*)"; }
        _message() { :; }
        compset() { :; }
        file=$1
        shift
        words=("$@")
        CURRENT=$#
        # As autoload runs it: the file defines the functions and completes.
        source "$file"' zsh "$dir/_quarvel-cli" "$@" 2>&1 | LC_ALL=C sort
}
check "zsh: the commands" 16 "$(zsh_complete "$cli" pre | grep -cx 'list\|preset\|help\|gamepad\|[a-z]*')"
check "zsh: preset's numbers" "$(lines 1 2 3 4 5 6 7 8 9)" "$(zsh_complete "$cli" preset save '')"
check "zsh: the demo camera for --device" "$(lines 0x1420000012090001 DEMO0001 'QUARVEL Pelo8 (demo)')" \
    "$(zsh_complete "$cli" --demo -d '')"
check "zsh: a file for upgrade" "(files )" "$(zsh_complete "$cli" upgrade '')"
check "zsh: upgrade's -y" "-y" "$(zsh_complete "$cli" upgrade - | grep -x -- -y)"
check "zsh: get offers no write-only control" "" "$(zsh_complete "$cli" get '' | grep -- -relative)"
check "zsh: set offers no read-only control" "" "$(zsh_complete "$cli" set '' | grep -x device-info)"
check "zsh: profile show takes no --off" "" "$(zsh_complete "$cli" profile show f - | grep -x -- --off)"
check "zsh: profile auto's --off" "--off" "$(zsh_complete "$cli" profile auto - | grep -x -- --off)"
check "zsh: no option twice" "" "$(zsh_complete "$cli" ptz left - | uniq -d)"

# --- fish ---------------------------------------------------------------------
fish_complete() {  # fish_complete LINE
    PATH=$(dirname "$cli"):$PATH fish --no-config -c 'source $argv[1]; or exit 1; complete -C $argv[2]' \
        "$dir/quarvel-cli.fish" "$1" | cut -f1 | LC_ALL=C sort
}
check "fish: pre is preset" preset "$(fish_complete 'quarvel-cli pre')"
check "fish: a control" brightness "$(fish_complete 'quarvel-cli -d 0 get bri')"
check "fish: the demo camera for --device" "$(lines 0x1420000012090001 DEMO0001 'QUARVEL Pelo8 (demo)')" \
    "$(fish_complete 'quarvel-cli --demo --device ')"
check "fish: the options of upgrade" "$(lines --assume-yes)" "$(fish_complete 'quarvel-cli upgrade --assume')"
check "fish: get offers no write-only control" "" "$(fish_complete 'quarvel-cli get zoom-r')"
check "fish: set offers no read-only control" "" "$(fish_complete 'quarvel-cli set device-')"
check "fish: profile save takes none of load's options" "" "$(fish_complete 'quarvel-cli profile save f --d' | grep -x -- --dry-run)"
check "fish: profile load's --dry-run" "--dry-run" "$(fish_complete 'quarvel-cli profile load f --d' | grep -x -- --dry-run)"
check "fish: ptz home takes no --ms" "" "$(fish_complete 'quarvel-cli ptz home --m')"
check "fish: ptz left's --ms" "--ms" "$(fish_complete 'quarvel-cli ptz left --m')"
check "fish: no option twice" "" "$(fish_complete 'quarvel-cli list -' | uniq -d)"

if ((failures > 0)); then
    echo "$failures completion checks failed"
    exit 1
fi
echo "every completion check passed"
