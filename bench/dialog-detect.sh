#!/usr/bin/env bash
# Median time of 20 dialog detections on each real dialog of the end-to-end suite, under a
# private Xvfb session with the accessibility bus. Usage: bench/dialog-detect.sh [build dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build/dev}")
source "$root/tests/e2e/session.sh"
e2e_start
mkdir -p "$E2E_TMP/start" && cd "$E2E_TMP/start"
for i in $(seq 30); do touch "file-$i.txt"; done

# A portal's dialog: the asking program has no window; the dialog is the portal's.
portal() { # window-class desktop-id label mode...
    local class=$1 id=$2 label=$3
    shift 3
    "$build/tests/kestrin_e2e_filedialog" "$@" >/dev/null 2>&1 &
    e2e_pids+=($!)
    for i in $(seq 600); do
        xdotool search --onlyvisible --classname "$class" >/dev/null 2>&1 && break
        sleep 0.05
    done
    sleep 1
    local csv
    csv=$(KESTRIN_BENCH_APP=$id "$build/bench/bench_dialog_detect" --benchmark_repetitions=20 \
        --benchmark_filter='DialogDetect/iterations:1/real_time$' --benchmark_format=csv 2>/dev/null)
    printf '%-34s median %6.1f ms of 20, dialog found in %2d (deadline 300 ms)\n' "$label" \
        "$(echo "$csv" | awk -F, '/_median"/ { print $3 }')" "$(echo "$csv" | grep -c 'real_time".*"dialog"' || true)"
    xdotool key Escape
}

if [ "${2:-}" = kde-portal ]; then
    dbus-update-activation-environment XDG_CURRENT_DESKTOP=KDE
    portal xdg-desktop-portal-kde org.freedesktop.impl.portal.desktop.kde "portal (xdg-desktop-portal-kde) open" portal-open
    portal xdg-desktop-portal-kde org.freedesktop.impl.portal.desktop.kde "portal (xdg-desktop-portal-kde) save" portal-save draft.txt
    exit 0
fi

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
portal xdg-desktop-portal-gtk xdg-desktop-portal-gtk "portal (xdg-desktop-portal-gtk)" portal-open

# GTK 4, KDE's file widget, Qt 5's own dialog.
gtk4=(/usr/bin/python3 "$root/tests/e2e/gtk4-filedialog.py")
measure kestrin_e2e_gtk4 "GTK 4 open" "${gtk4[@]}" open
measure kestrin_e2e_gtk4 "GTK 4 save" "${gtk4[@]}" save draft.txt
measure kestrin_e2e_gtk4 "GTK 4 open, modal on a window" "${gtk4[@]}" open-modal
measure kestrin_e2e_gtk4 "GTK 4 save, modal on a window" "${gtk4[@]}" save-modal draft.txt
measure kestrin_e2e_gtk4 "GTK 4 FileChooserNative save" "${gtk4[@]}" native-save draft.txt
QT_QPA_PLATFORMTHEME=kde measure org.kde.kdialog "KDE file widget open" kdialog --getopenfilename "$PWD"
QT_QPA_PLATFORMTHEME=kde measure org.kde.kdialog "KDE file widget save" kdialog --getsavefilename "$PWD/draft.txt"
measure kdialog "Qt 5 QFileDialog open" kdialog --getopenfilename "$PWD"
measure kdialog "Qt 5 QFileDialog save" kdialog --getsavefilename "$PWD/draft.txt"
measure kestrin_e2e_gtk4 "GTK 4 message dialog (no dialog)" "${gtk4[@]}" message

measure zenity "zenity --question (no dialog)" zenity --question --text=Proceed
measure zenity "zenity --text-info (no dialog)" zenity --text-info --editable

# The KDE portal, in a session of its own: the portal picks its backend once, when it starts.
"$root/bench/dialog-detect.sh" "$build" kde-portal
