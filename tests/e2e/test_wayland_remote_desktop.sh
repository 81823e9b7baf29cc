#!/usr/bin/env bash
# In a headless mutter session with the desktop portal and its GNOME backend: Kestrin asks for
# nothing until the Welcome window's "Allow…" is clicked; the portal's "Remote desktop" dialog is
# then answered through accessibility (its switch on, then Share), and the keys go through the portal's session: GTK 4's Open dialog,
# which has no route without Ctrl+L, jumps to the typed folder.
set -euo pipefail
kestrin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wayland-session.sh"
source "$here/wayland-jump.sh"
source "$here/wayland-portal.sh"
[ -x /usr/libexec/xdg-desktop-portal ] || wl_skip "xdg-desktop-portal is not installed"
[ -x /usr/libexec/xdg-desktop-portal-gnome ] || wl_skip "xdg-desktop-portal-gnome is not installed"
wl_start mutter
# The portal and its backend, started by the bus, are clients of this compositor in a GNOME
# session; the GNOME backend's remote desktop talks to mutter's own.
wl_portal_environment GNOME GDK_BACKEND=wayland
wl_first_launch
wl_jump_setup "$kestrin"

wl_keys_row
wl_allow_keys
wl_gnome_share
echo "ok: the session started after Allow… and Share"
wl_key Return # the Welcome window's Done
sleep 1

# GTK 4's Open dialog: Ctrl+L, then the path set through accessibility, then Return.
wl_keys_jump_gtk4_open
echo "PASS"
