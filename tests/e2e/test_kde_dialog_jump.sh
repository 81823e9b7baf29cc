#!/usr/bin/env bash
# KDE's file widget (kdialog with the KDE platform theme in a fresh home, and the KDE desktop
# portal) and Qt 5's own QFileDialog (kdialog without the theme): each Open and Save dialog is
# detected with the right isSave, "--jump" points it at a folder whose name holds a space and a
# "ü", accepting it gives a path inside that folder, and a Save dialog keeps the file name.
set -euo pipefail
kestrin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/session.sh"
filedialog=${KESTRIN_E2E_FILEDIALOG:-$(dirname "$kestrin")/tests/kestrin_e2e_filedialog}
command -v kdialog >/dev/null || e2e_fail "kdialog is missing (from scripts/install-deps)"
e2e_start
target="$E2E_TMP/Target Folder ü"
start="$E2E_TMP/start"
mkdir -p "$start" "$target" && cd "$start"
touch "$target/pick.txt"

detected() { # id expected-detect-line widget-marker
    local dump
    dump=$("$kestrin" --ax-dump "$1" 2>/dev/null) || e2e_fail "--ax-dump exited with $?"
    [[ "$(echo "$dump" | tail -1)" == $2 ]] || e2e_fail "expected '$2'"$'\n'"$dump"
    # The dialog is the one meant: KDE's widget has its "Edit mode" switch, QFileDialog its
    # "Look in:" label.
    echo "$dump" | grep -q -- "$3" || e2e_fail "not the expected dialog ($3)"$'\n'"$dump"
    echo "$dump" | grep -q '^toolkit: Qt 5$' || e2e_fail "toolkit not named"$'\n'"$dump"
}

# Accepts the dialog, after naming a file relative to the folder it shows now when asked to.
accept() { # pick
    if [ -n "$1" ]; then
        xdotool key ctrl+a
        xdotool type --delay 20 "$1"
        sleep 0.3
    fi
    xdotool key Return
}

expect() { # label got expected
    [ "$2" = "$3" ] || {
        cat "$TMPDIR/Kestrin-tests.log" >&2 2>/dev/null || true
        e2e_fail "$1: dialog gave '$2', expected '$3'"
    }
    echo "ok: $1 -> $2"
}

jump() { # label id isSave marker expected-path pick command...
    local label=$1 id=$2 save=$3 marker=$4 expected=$5 pick=$6
    shift 6
    e2e_dialog "$E2E_TMP/dialog.out" "$@"
    detected "$id" "detect: DialogTarget(pid: $E2E_DIALOG_PID, appName: \"*\", isSave: $save)" "$marker"
    local out rc=0
    out=$("$kestrin" --jump "$id" "$target" 2>/dev/null) || rc=$?
    [ "$rc" -eq 0 ] && [ "$(echo "$out" | tail -1)" = "jump sent" ] || e2e_fail "$label: --jump: $out"
    accept "$pick"
    local i
    for i in $(seq 400); do
        kill -0 "$E2E_DIALOG_PID" 2>/dev/null || break
        sleep 0.05
    done
    e2e_close_dialog
    expect "$label" "$(cat "$E2E_TMP/dialog.out")" "$expected"
}

kde='Edit mode'
qt5='Look in:'
# KDE's widget: the KDE platform theme in a home that has never run KDE.
QT_QPA_PLATFORMTHEME=kde jump "KDE open" org.kde.kdialog false "$kde" "$target/pick.txt" pick.txt \
    kdialog --getopenfilename "$start"
QT_QPA_PLATFORMTHEME=kde jump "KDE save" org.kde.kdialog true "$kde" "$target/draft.txt" "" \
    kdialog --getsavefilename "$start/draft.txt"
# Qt 5's own dialog: kdialog without the KDE theme, outside a KDE session (its window then
# names no desktop file, only its class).
jump "Qt 5 open" kdialog false "$qt5" "$target/pick.txt" pick.txt \
    kdialog --getopenfilename "$start"
jump "Qt 5 save" kdialog true "$qt5" "$target/draft.txt" "" \
    kdialog --getsavefilename "$start/draft.txt"

# The KDE portal: chosen by the portal when the session says it is KDE's.
dbus-update-activation-environment XDG_CURRENT_DESKTOP=KDE
portal() { # label isSave expected-path pick mode...
    local label=$1 save=$2 expected=$3 pick=$4
    shift 4
    "$filedialog" "$@" >"$E2E_TMP/answer.txt" 2>/dev/null &
    local asker=$! window="" i
    e2e_pids+=("$asker")
    for i in $(seq 600); do
        window=$(xdotool search --onlyvisible --classname xdg-desktop-portal-kde 2>/dev/null | head -1 || true)
        [ -n "$window" ] && break
        sleep 0.05
    done
    [ -n "$window" ] || e2e_fail "$label: the KDE portal showed no dialog: $(cat "$E2E_TMP/answer.txt")"
    sleep 1
    [ "$(xdotool getactivewindow)" = "$window" ] || e2e_fail "$label: the portal's dialog is not in front"
    local dump pattern="detect: DialogTarget(pid: *, isSave: $save)"
    dump=$("$kestrin" --ax-dump 2>/dev/null)
    [[ "$(echo "$dump" | tail -1)" == $pattern ]] ||
        e2e_fail "$label: not detected from the front window"$'\n'"$dump"
    echo "$dump" | grep -q -- "$kde" || e2e_fail "$label: not KDE's widget"$'\n'"$dump"
    local out
    out=$("$kestrin" --jump org.freedesktop.impl.portal.desktop.kde "$target" 2>/dev/null) || e2e_fail "$label: --jump: $out"
    [ "$(echo "$out" | tail -1)" = "jump sent" ] || e2e_fail "$label: --jump: $out"
    accept "$pick"
    for i in $(seq 400); do
        kill -0 "$asker" 2>/dev/null || break
        sleep 0.05
    done
    kill "$asker" 2>/dev/null || true
    expect "$label" "$(cat "$E2E_TMP/answer.txt")" "$expected"
}
portal "KDE portal open" false "$target/pick.txt" pick.txt portal-open
portal "KDE portal save" true "$target/draft.txt" "" portal-save draft.txt
