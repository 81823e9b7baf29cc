#!/usr/bin/env bash
# In a headless mutter session (GNOME's compositor; native Wayland, no XWayland, no synthetic
# keys): the hotkey's command finds the front application through accessibility and shows the
# panel; a GTK 3 Open dialog and GTK 3, Qt 6 and GTK 4 Save dialogs jump to the typed folder
# through accessibility alone, the user's file name kept; the focus goes back to the dialog when
# the panel closes. GTK 4's Open dialog, which has no route without Ctrl+L, gets the folder's path
# on the clipboard, and the panel says so first.
set -euo pipefail
kestrin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wayland-session.sh"
source "$here/wayland-jump.sh"
wl_start mutter
wl_jump_setup "$kestrin"

wl_jump_key_free_cases
# GTK 4's Open dialog needs Ctrl+L, and mutter takes no keys from a client: the panel says so
# before a folder is picked, Return puts the folder's path on the clipboard, and the user's own
# Ctrl+L, Ctrl+V and Return in the dialog take it there.
touch "$target/pick.txt"
"$wl_python" "$here/gtk4-filedialog.py" open >"$E2E_TMP/dialog.out" 2>/dev/null &
gtk4=$!
e2e_pids+=("$gtk4")
sleep 4
wl_key Shift_L
sleep 0.5
: >"$log"
"$kestrin" --show-panel
wl_log_has "panel: shown" || e2e_fail "gtk4-open: no panel"
sleep 0.5
wl_type Zebraf
sleep 1.5
"$wl_python" "$here/atspi-texts.py" >"$E2E_TMP/texts" 2>/dev/null || true
grep -q "This dialog needs Ctrl+L typed in it: choose a folder, then paste its path there with Ctrl+V." "$E2E_TMP/texts" ||
    { cat "$log" "$E2E_TMP/texts" >&2; e2e_fail "gtk4-open: the panel did not say that the dialog needs Ctrl+L"; }
wl_key Return
wl_log_has "needs its location keystroke and no keys can be sent in this session" ||
    { cat "$log" >&2; e2e_fail "gtk4-open: the jump did not say why it could not go"; }
sleep 1
wl_key ctrl+l
sleep 0.5
wl_key ctrl+v
sleep 0.5
wl_key Return
sleep 1.5
# In the folder now, as on sway after the jump: the dialog's Open button takes its one file.
"$wl_python" "$here/atspi-probe.py" press "$gtk4" Open "_Open Open" ||
    e2e_fail "gtk4-open: no button to accept the dialog"
for i in $(seq 100); do
    kill -0 "$gtk4" 2>/dev/null || break
    sleep 0.05
done
kill "$gtk4" 2>/dev/null || true
got=$(cat "$E2E_TMP/dialog.out")
[ "$got" = "$target/pick.txt" ] ||
    e2e_fail "gtk4-open: the pasted path gave '$got', expected '$target/pick.txt'"
echo "ok: gtk4-open says it needs Ctrl+L and goes where the pasted path says"
wl_escape_case zenity zenity --info --text=Behind
echo "PASS"
