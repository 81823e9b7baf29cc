#!/usr/bin/env bash
# "kestrin --jump <id> <folder>" points real GTK (zenity) and Qt file dialogs at a folder:
# accepting the dialog afterwards gives a path inside that folder. In Save dialogs the file
# name the user had is kept.
set -euo pipefail
kestrin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/session.sh"
filedialog=${KESTRIN_E2E_FILEDIALOG:-$(dirname "$kestrin")/tests/kestrin_e2e_filedialog}
e2e_start
target="$E2E_TMP/Target Folder ü"
mkdir -p "$E2E_TMP/start" "$target" && cd "$E2E_TMP/start"
touch "$target/pick.txt"

jump() { # id expected-path pick command...
    local id=$1 expected=$2 pick=$3
    shift 3
    e2e_dialog "$E2E_TMP/dialog.out" "$@"
    local out rc=0
    out=$("$kestrin" --jump "$id" "$target" 2>/dev/null) || rc=$?
    [ "$rc" -eq 0 ] || e2e_fail "$*: --jump exited with $rc: $out"
    echo "$out" | grep -q '^detected: DialogTarget(' || e2e_fail "$*: $out"
    [ "$(echo "$out" | tail -1)" = "jump sent" ] || e2e_fail "$*: $out"
    if [ -n "$pick" ]; then
        # Name a file relative to the folder the dialog shows now.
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
        cat "$TMPDIR/Kestrin-tests.log" >&2 2>/dev/null || true
        e2e_fail "$*: dialog gave '$got', expected '$expected'"
    }
    echo "ok: $* -> $got"
}

jump zenity "$target/pick.txt" pick.txt zenity --file-selection
jump zenity "$target/draft.txt" "" zenity --file-selection --save --filename=draft.txt
jump kestrin_e2e_filedialog "$target/pick.txt" pick.txt "$filedialog" open .
jump kestrin_e2e_filedialog "$target/draft.txt" "" "$filedialog" save . draft.txt

# A dialog behind another window is brought forward first.
e2e_dialog "$E2E_TMP/dialog.out" "$filedialog" save . behind.txt
qt_pid=$E2E_DIALOG_PID
e2e_dialog "$E2E_TMP/cover.out" zenity --text-info --title=Cover
[ "$(xdotool getactivewindow getwindowpid)" = "$E2E_DIALOG_PID" ] || e2e_fail "the cover window is not in front"
out=$("$kestrin" --jump kestrin_e2e_filedialog "$target" 2>/dev/null) || e2e_fail "behind: --jump: $out"
[ "$(xdotool getactivewindow getwindowpid)" = "$qt_pid" ] || e2e_fail "behind: the dialog did not come forward"
xdotool key Return
for i in $(seq 400); do
    kill -0 "$qt_pid" 2>/dev/null || break
    sleep 0.05
done
e2e_close_dialog
[ "$(cat "$E2E_TMP/dialog.out")" = "$target/behind.txt" ] || e2e_fail "behind: dialog gave '$(cat "$E2E_TMP/dialog.out")'"
echo "ok: a dialog behind another window -> $(cat "$E2E_TMP/dialog.out")"

# An application without a dialog: nothing is typed, exit code 1.
e2e_dialog "$E2E_TMP/dialog.out" zenity --text-info --editable
rc=0
out=$("$kestrin" --jump zenity "$target" 2>/dev/null) || rc=$?
e2e_close_dialog
[ "$rc" -eq 1 ] && [ "$out" = "no dialog detected" ] || e2e_fail "no dialog: rc=$rc out=$out"
echo "ok: no dialog detected"
