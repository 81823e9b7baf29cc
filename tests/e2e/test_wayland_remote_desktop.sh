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
[ -x /usr/libexec/xdg-desktop-portal ] || wl_skip "xdg-desktop-portal is not installed"
[ -x /usr/libexec/xdg-desktop-portal-gnome ] || wl_skip "xdg-desktop-portal-gnome is not installed"
wl_start mutter
# The portal and its backend, started by the bus, are clients of this compositor in a GNOME
# session; the GNOME backend's remote desktop talks to mutter's own.
export XDG_CURRENT_DESKTOP=GNOME
gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.UpdateActivationEnvironment \
    "{'WAYLAND_DISPLAY': '$WAYLAND_DISPLAY', 'XDG_CURRENT_DESKTOP': 'GNOME', \
      'XDG_SESSION_TYPE': 'wayland', 'GDK_BACKEND': 'wayland', \
      'XDG_RUNTIME_DIR': '$XDG_RUNTIME_DIR', 'HOME': '$HOME'}" >/dev/null
# A first launch: the Welcome window comes up with its remote desktop row.
printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' \
    '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">' \
    '<plist version="1.0"><dict><key>automaticallyCheckForUpdates</key><false/></dict></plist>' \
    >"$XDG_CONFIG_HOME/app.kestrin.Kestrin.plist"
wl_jump_setup "$kestrin"

press() { "$wl_python" "$here/atspi-press.py" "$@"; }
# The row shows once the portal has said it offers a keyboard; nothing waits for that answer,
# which comes after the bus has started the portal.
shown=
for _ in $(seq 40); do
    press --state kestrin "push button" "Allow remote desktop keys" showing && { shown=1; break; }
    sleep 0.25
done
[ -n "$shown" ] || { cat "$log" >&2; e2e_fail "the Welcome window shows no remote desktop row"; }
sleep 1
if grep -q "keys: asking" "$log"; then e2e_fail "the desktop was asked before the click"; fi
press kestrin "push button" "Allow remote desktop keys" || e2e_fail "could not press Allow…"
wl_log_has "keys: asking the desktop for a remote desktop session" ||
    { cat "$log" >&2; e2e_fail "the click asked nothing"; }
# The dialog's "Allow remote interaction" switch starts off; until it is on, Share starts no
# session.
press --state xdg-desktop-portal-gnome "check box" "Allow remote interaction" checked ||
    press xdg-desktop-portal-gnome "check box" "Allow remote interaction" ||
    { cat "$log" >&2; e2e_fail "the portal's Remote desktop dialog did not come up"; }
press xdg-desktop-portal-gnome "push button" "_Share Share" ||
    { cat "$log" >&2; e2e_fail "the portal's Remote desktop dialog has no Share button"; }
wl_log_has "keys: remote desktop session started" ||
    { cat "$log" >&2; e2e_fail "the session did not start after Share"; }
echo "ok: the session started after Allow… and Share"
wl_key Return # the Welcome window's Done
sleep 1

# GTK 4's Open dialog: Ctrl+L, then the path set through accessibility, then Return.
touch "$target/pick.txt"
WL_KEYS=1 wl_jump_case gtk4-open "$target/pick.txt" "" "$wl_python" "$here/gtk4-filedialog.py" open
if grep -q "no keys can be sent" "$log"; then e2e_fail "the jump had no keys"; fi
echo "PASS"
