#!/usr/bin/env bash
# In a headless sway session (native Wayland, no XWayland, no synthetic keys): the hotkey's
# command finds the front application through accessibility and shows the panel; a GTK 3 Open
# dialog and GTK 3, Qt 6 and GTK 4 Save dialogs jump to the typed folder through accessibility
# alone, the user's file name kept, and a GTK 4 Open dialog through Kestrin's virtual keyboard;
# the focus goes back to the dialog when the panel closes.
set -euo pipefail
kestrin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wayland-session.sh"
source "$here/wayland-jump.sh"
wl_start sway
wl_jump_setup "$kestrin"

wl_jump_key_free_cases
# GTK 4's Open dialog has no key-free route: Ctrl+L, the path and Return go through Kestrin's
# own virtual keyboard, and the file then picked is in the folder.
WL_KEYS=1 wl_jump_case gtk4-open "$target/pick.txt" "" "$wl_python" "$here/gtk4-filedialog.py" open
wl_escape_case zenity zenity --info --text=Behind
echo "PASS"
