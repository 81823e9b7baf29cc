#!/usr/bin/env bash
# The move panel as the user meets it, on a private X server with openbox (or E2E_WM=mutter):
# the hotkey press (XTest) until the panel is the active window, for the first press after a
# launch (RUNS launches) and for later presses (RUNS presses in one run), with nothing to resolve
# in front; and the resident memory of the app idle and with the panel open. Medians.
#   bench/panel.sh [build/dev]    RUNS=20 by default
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/dev}"
runs=${RUNS:-20}
source "$root/tests/e2e/x11-session-input.sh"
export KESTRIN_TEST_RUN=1
mkdir -p "$HOME/Documents/Invoices" "$HOME/Projects"
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
rss() { awk '/VmRSS/ {print $2}' "/proc/$1/status"; }
start_app() {
  "$build/kestrin" & app=$!
  sleep 2 # the launch, the index warm-up and the view's compiled QML are ready
}

firsts=()
for i in $(seq "$runs"); do
  start_app
  out=$("$build/bench/panel_latency" 1) || fail "launch $i: $out"
  firsts+=("$(sed -n 's/press 1: \(.*\) ms/\1/p' <<<"$out")")
  kill "$app"; wait "$app" 2>/dev/null || true
done
start_app
idle=$(rss "$app")
later=$("$build/bench/panel_latency" "$((runs + 1))" | tail -n "$runs" | sed -n 's/.*: \(.*\) ms/\1/p')
xdotool key --clearmodifiers ctrl+alt+m
wait_for 50 sh -c '[ "$(xdotool getactivewindow getwindowname)" = Kestrin ]'
sleep 0.5
open=$(rss "$app")
echo "first press after launch: median $(printf '%s\n' "${firsts[@]}" | median) ms over $runs launches"
echo "later presses:            median $(echo "$later" | median) ms over $runs presses"
echo "resident memory:          idle $((idle / 1024)) MB, panel open $((open / 1024)) MB"
