#!/usr/bin/env bash
# Measures the X11 input layer on a private X server: the hotkey's press-to-handler time and the
# selection copy in PCManFM (two files selected), each as the median of 20 runs.
#   bench/run_input_bench.sh [build/dev]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/dev}"
source "$root/tests/e2e/x11-session-input.sh"
enable_accessibility
files="$E2E_TMP/files"
mkdir -p "$files"
touch "$files/alpha.txt" "$files/beta two.txt"
printf 'the clipboard before' | xclip -selection clipboard -i
spawn pcmanfm "$files"
wait_for 100 sh -c 'xdotool search --onlyvisible --classname pcmanfm | grep -q .' || fail "pcmanfm shows no window"
window=$(xdotool search --onlyvisible --classname pcmanfm | tail -1)
wait_for 50 sh -c 'xdotool windowactivate --sync "$0"; [ "$(xdotool getactivewindow)" = "$0" ]' "$window"
sleep 0.5
xdotool key --clearmodifiers ctrl+a
"$build/bench/bench_input" --benchmark_repetitions=20 --benchmark_report_aggregates_only=true
check "the clipboard was put back after every copy" test "$(xclip -selection clipboard -o)" = "the clipboard before"
