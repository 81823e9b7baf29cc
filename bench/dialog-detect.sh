#!/usr/bin/env bash
# Median time of 20 dialog detections on each real dialog of the end-to-end suite, under a
# private Xvfb session with the accessibility bus. Usage: bench/dialog-detect.sh [build dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/dev}
source "$root/tests/e2e/session.sh"
e2e_start
mkdir -p "$E2E_TMP/start" && cd "$E2E_TMP/start"
for i in $(seq 30); do touch "file-$i.txt"; done

measure() { # id label command...
    local id=$1 label=$2
    shift 2
    e2e_dialog "$E2E_TMP/dialog.out" "$@"
    local csv median found
    csv=$(KESTRIN_BENCH_APP=$id "$build/bench/bench_dialog_detect" --benchmark_repetitions=20 \
        --benchmark_format=csv 2>/dev/null)
    median=$(echo "$csv" | awk -F, '/iterations:1\/real_time_median"/ { print $3 }') # milliseconds
    found=$(echo "$csv" | grep -c 'iterations:1/real_time".*"dialog"' || true)
    # Four detections side by side: the benchmark divides the wall time by the four runs.
    four=$(echo "$csv" | awk -F, '/threads:4_median"/ { print $3 * 4 }')
    errors=$(echo "$csv" | grep -c 'threads:4.*beside another' || true)
    e2e_close_dialog
    printf '%-34s median %6.1f ms of 20, dialog found in %2d (deadline 300 ms)' "$label" "$median" "$found"
    if [ "$found" -gt 0 ]; then printf '; 4 at once: %6.1f ms wall, %d of 20 runs with a miss' "$four" "$errors"; fi
    printf '\n'
}

measure zenity "zenity --file-selection" zenity --file-selection
measure zenity "zenity --file-selection --save" zenity --file-selection --save --filename=draft.txt
measure kestrin_e2e_filedialog "Qt QFileDialog open" "$build/tests/kestrin_e2e_filedialog" open .
measure kestrin_e2e_filedialog "Qt QFileDialog save" "$build/tests/kestrin_e2e_filedialog" save . draft.txt
# The portal's dialog: the asking program has no window; the dialog is the portal's.
"$build/tests/kestrin_e2e_filedialog" portal-open >/dev/null 2>&1 &
e2e_pids+=($!)
for i in $(seq 600); do
    xdotool search --onlyvisible --classname xdg-desktop-portal-gtk >/dev/null 2>&1 && break
    sleep 0.05
done
sleep 1
csv=$(KESTRIN_BENCH_APP=xdg-desktop-portal-gtk "$build/bench/bench_dialog_detect" --benchmark_repetitions=20 \
    --benchmark_filter='DialogDetect/iterations:1/real_time$' --benchmark_format=csv 2>/dev/null)
printf '%-34s median %6.1f ms of 20, dialog found in %2d (deadline 300 ms)\n' "portal (xdg-desktop-portal-gtk)" \
    "$(echo "$csv" | awk -F, '/_median"/ { print $3 }')" "$(echo "$csv" | grep -c 'real_time".*"dialog"' || true)"
xdotool key Escape

measure zenity "zenity --question (no dialog)" zenity --question --text=Proceed
measure zenity "zenity --text-info (no dialog)" zenity --text-info --editable
