#!/usr/bin/env bash
# A second start of the console brings the running one forward on X11
# (Xvfb, no window manager): it ends with 0 and a sentence, no second window
# opens and the focus, which another window had taken, is the console's
# again. A --demo start opens a window of its own all the same.
#
#   second_start_test.sh PATH/TO/quarvel-console
set -euo pipefail
console=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_RUNTIME_DIR=$home/run XDG_CONFIG_HOME=$home/config XDG_STATE_HOME=$home/state XDG_CACHE_HOME=$home/cache
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export CONSOLE=$console

exec xvfb-run -a -s "-screen 0 1280x800x24" bash -euo pipefail -c '
fail() { echo "second_start_test: $*" >&2; exit 1; }
title="^QUARVEL Webcam Console\$"
# Waits, up to 30 s, until the command succeeds.
until_true() { for _ in $(seq 300); do if eval "$1"; then return 0; fi; sleep 0.1; done; return 1; }
consoles() { xdotool search --name "$title" 2>/dev/null | wc -l; }

"$CONSOLE" & first=$!
pids="$first"
trap "kill \$pids 2>/dev/null || true" EXIT
until_true "[ \$(consoles) -eq 1 ]" || fail "the console did not open its window"
window=$(xdotool search --name "$title")

xmessage "another program" & pids="$pids $!"
until_true "xdotool search --onlyvisible --class Xmessage >/dev/null 2>&1" || fail "no other window"
other=$(xdotool search --onlyvisible --class Xmessage | head -1)
until_true "xdotool windowfocus $other 2>/dev/null && [ \"\$(xdotool getwindowfocus)\" = $other ]" ||
  fail "the other window did not take the focus"

said=$("$CONSOLE" 2>&1) || fail "the second start ended with $?: $said"
[ "$said" = "quarvel-console: the console is already running; its window was brought forward." ] ||
  fail "the second start said: $said"
until_true "[ \"\$(xdotool getwindowfocus)\" = $window ]" || fail "the focus stayed on $(xdotool getwindowfocus)"
[ "$(consoles)" -eq 1 ] || fail "a second window opened"
kill -0 "$first" || fail "the first console ended"

"$CONSOLE" --demo & pids="$pids $!"
until_true "[ \$(consoles) -eq 2 ]" || fail "a --demo start did not open a window of its own"
echo "second_start_test: passed"
'
