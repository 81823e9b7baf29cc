#!/usr/bin/env bash
# In a headless mutter session (GNOME's compositor; native Wayland, no XWayland, no synthetic
# keys): the hotkey's command finds the front application through accessibility and shows the
# panel; a GTK 3 Open dialog and GTK 3, Qt 6 and GTK 4 Save dialogs jump to the typed folder
# through accessibility alone, the user's file name kept; the focus goes back to the dialog when
# the panel closes.
set -euo pipefail
kestrin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wayland-session.sh"
source "$here/wayland-jump.sh"
wl_start mutter
wl_jump_setup "$kestrin"

wl_jump_key_free_cases
# GTK 4's Open dialog needs Ctrl+L, and mutter takes no keys from a client: the jump says so at
# once and leaves the dialog alone.
"$wl_python" "$here/gtk4-filedialog.py" open >/dev/null 2>&1 &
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
wl_key Return
wl_log_has "needs its location keystroke and no keys can be sent in this session" ||
    { cat "$log" >&2; e2e_fail "gtk4-open: the jump did not say why it could not go"; }
kill "$gtk4" 2>/dev/null || true
echo "ok: gtk4-open says it needs keys"
wl_escape_case zenity zenity --info --text=Behind
echo "PASS"
