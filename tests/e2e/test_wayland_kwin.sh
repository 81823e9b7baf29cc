#!/usr/bin/env bash
# In a headless kwin session (KDE Plasma's compositor; native Wayland, no XWayland): Kestrin
# registers its hotkey, Ctrl+Alt+M, with the shortcut daemon inside kwin rather than asking for a
# desktop shortcut; a real press of it on the seat's keyboard, with a native Wayland window in
# front, opens the panel over that window's application, found through accessibility, and
# Escape gives that window the focus back. The daemon's own D-Bus call invokeShortcut (what its
# settings page's "try it" uses) does the same. GTK 3 Open and Save, Qt 6 Save and GTK 4 Save
# dialogs jump to the typed folder without any key from Kestrin, the user's file name kept.
# The test's keys come from its fake input client (tests/e2e/KwinKeys.cpp), which kwin trusts
# through a desktop entry; Kestrin gets no such trust.
set -euo pipefail
kestrin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wayland-session.sh"
source "$here/wayland-jump.sh"
wl_start kwin
# The daemon lives in kwin; without it Kestrin would fall back to the desktop shortcut.
for i in $(seq 100); do
    gdbus call --session -d org.kde.kglobalaccel -o /kglobalaccel \
        -m org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 && break
    sleep 0.1
done
gdbus call --session -d org.kde.kglobalaccel -o /kglobalaccel \
    -m org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 ||
    wl_skip "kwin's shortcut daemon did not come up"
wl_jump_setup "$kestrin"
wl_log_has "the hotkey is grabbed by the desktop's shortcut service" ||
    { cat "$log" >&2; e2e_fail "Kestrin did not choose the shortcut daemon"; }

# The daemon holds Ctrl+Alt+M for Kestrin's component (Qt's Ctrl|Alt|M = 0x0C00004D).
component=""
for i in $(seq 50); do
    component=$(gdbus call --session -d org.kde.kglobalaccel -o /kglobalaccel \
        -m org.kde.KGlobalAccel.getComponent app.kestrin.Kestrin 2>/dev/null |
        sed -n "s/^(objectpath '\(.*\)',)$/\1/p")
    [ -n "$component" ] && break
    sleep 0.1
done
[ -n "$component" ] || { cat "$log" >&2; e2e_fail "no component of Kestrin at the daemon"; }
actions=$(gdbus call --session -d org.kde.kglobalaccel -o /kglobalaccel \
    -m org.kde.KGlobalAccel.allActionsForComponent "['app.kestrin.Kestrin']")
action=$(echo "$actions" | grep -o "'hotkey-[0-9]*'" | head -1 | tr -d "'")
[ -n "$action" ] || e2e_fail "no hotkey action at the daemon: $actions"
keys=$(gdbus call --session -d org.kde.kglobalaccel -o /kglobalaccel \
    -m org.kde.KGlobalAccel.shortcut "['app.kestrin.Kestrin', '$action', 'Kestrin', 'Move File…']")
[ "$keys" = "([201326669],)" ] || e2e_fail "the daemon holds $keys for Kestrin, not Ctrl+Alt+M"
echo "ok: Ctrl+Alt+M registered with kwin's shortcut daemon"

# A native Wayland window in front: GTK 3's zenity.
zenity --info --text=Behind >/dev/null 2>&1 &
window=$!
e2e_pids+=("$window")
sleep 4
wl_focused() { # waits until FOCUS-NAME has the focus again
    local i
    for i in $(seq 40); do
        "$wl_python" "$here/atspi-probe.py" active | grep -q "^$1	" && return 0
        sleep 0.1
    done
    return 1
}
wl_focused zenity || e2e_fail "zenity never had the focus"

# The real key: kwin matches it to the registration and tells Kestrin.
: >"$log"
wl_key ctrl+alt+m
wl_log_has "panel: shown" || { cat "$log" >&2; e2e_fail "no panel on a press of Ctrl+Alt+M"; }
grep -q "flow: front=zenity" "$log" ||
    { cat "$log" >&2; e2e_fail "the front application was not zenity"; }
sleep 0.5
"$wl_python" "$here/atspi-probe.py" active | grep -q "^zenity	" &&
    e2e_fail "zenity kept the focus while the panel was shown"
echo "ok: a press of Ctrl+Alt+M shows the panel over zenity"
wl_key Escape
wl_focused zenity ||
    e2e_fail "Escape: the focus did not go back to zenity (active: $("$wl_python" "$here/atspi-probe.py" active))"
echo "ok: Escape closes the panel and zenity has the focus back"

# The daemon's own call, with no key at all.
: >"$log"
gdbus call --session -d org.kde.kglobalaccel -o "$component" \
    -m org.kde.kglobalaccel.Component.invokeShortcut "$action" >/dev/null
wl_log_has "panel: shown" || { cat "$log" >&2; e2e_fail "no panel on the daemon's invokeShortcut"; }
grep -q "flow: front=zenity" "$log" ||
    { cat "$log" >&2; e2e_fail "the front application was not zenity"; }
echo "ok: the daemon's invokeShortcut shows the panel over zenity"
wl_key Escape
wl_focused zenity || e2e_fail "the focus did not go back to zenity after invokeShortcut"
kill "$window" 2>/dev/null || true
wait "$window" 2>/dev/null || true

wl_jump_key_free_cases
echo "PASS"
