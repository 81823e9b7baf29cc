#!/usr/bin/env bash
# Real dialogs under Xvfb with the accessibility bus: GTK (zenity) and Qt file dialogs are
# detected as Save or Open, an alert and a text window are not, and "--ax-dump" prints the
# tree of each.
set -euo pipefail
kestrin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/session.sh"
filedialog=${KESTRIN_E2E_FILEDIALOG:-$(dirname "$kestrin")/tests/kestrin_e2e_filedialog}
e2e_start
mkdir -p "$E2E_TMP/start" && cd "$E2E_TMP/start"

check() { # id expected-detect-line first-tree-line command...
    local id=$1 expected=$2 first=$3
    shift 3
    e2e_dialog "$E2E_TMP/dialog.out" "$@"
    local dump
    dump=$("$kestrin" --ax-dump "$id" 2>/dev/null) || e2e_fail "--ax-dump $id exited with $?"
    e2e_close_dialog
    echo "$dump" | grep -q "^frontmost: .* trusted: true$" || e2e_fail "$*: not trusted"$'\n'"$dump"
    local tree
    tree=$(echo "$dump" | sed -n '3p')
    [[ "$tree" == $first ]] || e2e_fail "$*: tree starts with '$tree'"$'\n'"$dump"
    [ "$(echo "$dump" | wc -l)" -ge 6 ] || e2e_fail "$*: tree too short"$'\n'"$dump"
    local got
    got=$(echo "$dump" | tail -1)
    [[ "$got" == $expected ]] || e2e_fail "$*: got '$got', expected '$expected'"$'\n'"$dump"
    echo "ok: $* -> $got"
}

check zenity 'detect: DialogTarget(pid: *, appName: "Zenity", isSave: false)' 'AXWindow sub=AXDialog*' \
    zenity --file-selection
check zenity 'detect: DialogTarget(pid: *, appName: "Zenity", isSave: true)' 'AXWindow sub=AXDialog*' \
    zenity --file-selection --save --filename=draft.txt
check kestrin_e2e_filedialog 'detect: DialogTarget(pid: *, isSave: false)' 'AXWindow sub=AXDialog title=Open Report' \
    "$filedialog" open .
check kestrin_e2e_filedialog 'detect: DialogTarget(pid: *, isSave: true)' 'AXWindow sub=AXDialog title=Save Report' \
    "$filedialog" save . draft.txt
check zenity 'detect: nil' 'AXWindow sub=AXDialog title=Question' \
    zenity --question --text=Proceed
check zenity 'detect: nil' 'AXWindow sub=AXDialog title=Text View' \
    zenity --text-info --editable

# No dialog at all: the dump says so.
out=$("$kestrin" --ax-dump org.example.NotRunning 2>/dev/null)
echo "$out" | grep -q '^frontmost: none trusted: true$' || e2e_fail "unknown app: $out"
[ "$(echo "$out" | tail -1)" = "detect: nil" ] || e2e_fail "unknown app: $out"
echo "ok: unknown application"

# With the accessibility bus turned off the process is not trusted and nothing is read.
gdbus call --session -d org.a11y.Bus -o /org/a11y/bus -m org.freedesktop.DBus.Properties.Set \
    org.a11y.Status IsEnabled '<false>' >/dev/null
e2e_dialog "$E2E_TMP/dialog.out" zenity --file-selection
out=$("$kestrin" --ax-dump zenity 2>"$E2E_TMP/dump.err") ||
    e2e_fail "--ax-dump without the accessibility bus exited with $?: $(tail -5 "$E2E_TMP/dump.err")"
e2e_close_dialog
echo "$out" | grep -q '^frontmost: Zenity trusted: false$' || e2e_fail "untrusted: $out"
[ "$(echo "$out" | tail -1)" = "detect: nil" ] || e2e_fail "untrusted: $out"
echo "ok: not trusted with the accessibility bus off"
