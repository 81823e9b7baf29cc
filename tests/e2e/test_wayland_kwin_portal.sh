#!/usr/bin/env bash
# In a headless kwin session with the desktop portal and its KDE backend: Kestrin asks for
# nothing until the Welcome window's "Allow…" is clicked; KDE's portal then starts the remote
# desktop session, and Kestrin's keys go through it: GTK 4's Open dialog, which has no route
# without Ctrl+L, jumps to the typed folder, and the file selected in Thunar is what the hotkey
# finds to move, copied with Kestrin's Ctrl+C, the clipboard (read and put back through the
# compositor's data-control protocol) afterwards type for type and byte for byte as before.
set -euo pipefail
kestrin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wayland-session.sh"
source "$here/wayland-jump.sh"
source "$here/wayland-portal.sh"
source "$here/wayland-clipboard.sh"
[ -x /usr/libexec/xdg-desktop-portal ] || wl_skip "xdg-desktop-portal is not installed"
[ -e /usr/share/xdg-desktop-portal/portals/kde.portal ] || wl_skip "xdg-desktop-portal-kde is not installed"
command -v thunar >/dev/null || wl_skip "thunar is not installed"
command -v wl-copy >/dev/null && command -v wl-paste >/dev/null || wl_skip "wl-clipboard is not installed"
wl_start kwin
# The portal and its backend, started by the bus, are clients of this compositor.
wl_portal_environment KDE QT_QPA_PLATFORM=wayland "XDG_CONFIG_HOME=$XDG_CONFIG_HOME" \
    "XDG_DATA_HOME=$XDG_DATA_HOME" "XDG_CACHE_HOME=$XDG_CACHE_HOME"
wl_first_launch
folder="$HOME/Clip test"
mkdir -p "$folder"
echo alpha >"$folder/alpha.txt"
echo beta >"$folder/beta.txt"
wl_jump_setup "$kestrin"

wl_keys_row
wl_allow_keys
wl_log_has "keys: remote desktop session started" ||
    { cat "$log" >&2; "$wl_python" "$here/atspi-texts.py" >&2 || true; e2e_fail "KDE's portal started no session"; }
echo "ok: the session started after Allow…"
wl_key Return # the Welcome window's Done
sleep 1

# GTK 4's Open dialog: Ctrl+L, then the path set through accessibility, then Return.
wl_keys_jump_gtk4_open

# Thunar's selection: its type-ahead selects the file, and the hotkey's command copies it.
thunar "$folder" >"$E2E_TMP/thunar.out" 2>&1 &
thunar=$!
e2e_pids+=("$thunar")
sleep 4
wl_type beta
sleep 1
wl_key Escape # the type-ahead's entry keeps the keys until it closes; the file stays selected
sleep 0.5
clip_put_text "$E2E_TMP/before"
clip_hotkey_finds "$folder/beta.txt"
sleep 0.5
clip_dump "$E2E_TMP/after"
clip_same "$E2E_TMP/before" "$E2E_TMP/after" "hotkey"
echo "ok: the hotkey copies Thunar's selection and puts the clipboard back"
wl_key Escape
echo "PASS"
