#!/usr/bin/env bash
# GTK 4 file choosers (alone, modal on a main window, and Gtk.FileChooserNative kept in
# process): each is detected as Save or Open, "--jump" points it at a folder whose name holds a
# space and a "ü", accepting it gives a path inside that folder, and a Save dialog keeps the
# file name the user had. A GTK 4 message dialog with an entry and Cancel/Save is no file dialog.
set -euo pipefail
kestrin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/session.sh"
/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "4.0")' 2>/dev/null ||
    e2e_fail "GTK 4 for Python is missing (gir1.2-gtk-4.0 and python3-gi, from scripts/install-deps)"
gtk4=(/usr/bin/python3 "$here/gtk4-filedialog.py")
id=kestrin_e2e_gtk4
e2e_start
target="$E2E_TMP/Target Folder ü"
mkdir -p "$E2E_TMP/start" "$target" && cd "$E2E_TMP/start"
touch "$target/pick.txt"

detected() { # expected-detect-line: the dialog in front, as "--ax-dump" sees it
    local dump
    dump=$("$kestrin" --ax-dump "$id" 2>/dev/null) || e2e_fail "--ax-dump exited with $?"
    [[ "$(echo "$dump" | tail -1)" == $1 ]] || e2e_fail "expected '$1'"$'\n'"$dump"
    echo "$dump" | grep -q '^toolkit: GTK 4$' || e2e_fail "toolkit not named"$'\n'"$dump"
}

jump() { # mode isSave expected-path pick [name]
    local mode=$1 save=$2 expected=$3 pick=$4
    shift 4
    e2e_dialog "$E2E_TMP/dialog.out" "${gtk4[@]}" "$mode" "$@"
    detected "detect: DialogTarget(pid: $E2E_DIALOG_PID, appName: \"$id\", isSave: $save)"
    local out rc=0
    out=$("$kestrin" --jump "$id" "$target" 2>/dev/null) || rc=$?
    [ "$rc" -eq 0 ] || e2e_fail "$mode: --jump exited with $rc: $out"
    [ "$(echo "$out" | tail -1)" = "jump sent" ] || e2e_fail "$mode: $out"
    if [ -n "$pick" ]; then
        # Name a file relative to the folder the dialog shows now: after the jump the file list
        # has the focus, where typing starts a search; the location entry takes a name.
        xdotool key ctrl+l
        sleep 0.3
        xdotool key ctrl+a
        xdotool type --delay 20 "$pick"
        sleep 0.3
    fi
    xdotool key Return
    local i
    for i in $(seq 400); do
        kill -0 "$E2E_DIALOG_PID" 2>/dev/null || break
        sleep 0.05
    done
    e2e_close_dialog
    local got
    got=$(cat "$E2E_TMP/dialog.out")
    [ "$got" = "$expected" ] || {
        cat "$TMPDIR"/Kestrin*.log "$XDG_STATE_HOME"/kestrin/Kestrin.log >&2 2>/dev/null || true
        e2e_fail "$mode: dialog gave '$got', expected '$expected'"
    }
    echo "ok: GTK 4 $mode -> $got"
}

jump open false "$target/pick.txt" pick.txt
jump save true "$target/draft.txt" "" draft.txt
jump open-modal false "$target/pick.txt" pick.txt
jump save-modal true "$target/report ü.txt" "" "report ü.txt"
jump native-open false "$target/pick.txt" pick.txt
jump native-save true "$target/draft.txt" "" draft.txt

# A message dialog with an entry and Cancel/Save buttons is not a file dialog.
e2e_dialog "$E2E_TMP/dialog.out" "${gtk4[@]}" message
detected 'detect: nil'
e2e_close_dialog
echo "ok: GTK 4 message dialog not detected"
