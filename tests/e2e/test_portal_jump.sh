#!/usr/bin/env bash
# A file dialog shown by the desktop portal belongs to the portal's process: with that window
# in front, "--ax-dump" (no application named) finds the dialog, and "--jump" for the portal
# makes it show the folder, which the asking application then receives.
set -euo pipefail
kestrin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/session.sh"
filedialog=${KESTRIN_E2E_FILEDIALOG:-$(dirname "$kestrin")/tests/kestrin_e2e_filedialog}
e2e_start
# The GTK backend draws the dialog this test drives. With GNOME's backend installed as well (for
# the remote desktop), the portal would pick that one for file choosers outside a GNOME session:
# the portal started for this session sees the GTK backend alone.
portals="$E2E_TMP/portals"
mkdir -p "$portals"
cp /usr/share/xdg-desktop-portal/portals/gtk.portal "$portals/"
gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.UpdateActivationEnvironment "{'XDG_DESKTOP_PORTAL_DIR': '$portals'}" \
    >/dev/null || e2e_fail "could not set the portal's environment"
[ "$(gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.NameHasOwner org.freedesktop.portal.Desktop)" = "(false,)" ] ||
    e2e_fail "the portal started before its environment was set"
target="$E2E_TMP/Portal Target"
mkdir -p "$target" && touch "$target/pick.txt"

"$filedialog" portal-open >"$E2E_TMP/answer.txt" 2>/dev/null &
asker=$!
e2e_pids+=("$asker")
portal=""
for i in $(seq 600); do
    portal=$(xdotool search --onlyvisible --classname xdg-desktop-portal-gtk 2>/dev/null | head -1 || true)
    [ -n "$portal" ] && break
    sleep 0.05
done
[ -n "$portal" ] || e2e_fail "the portal showed no dialog: $(cat "$E2E_TMP/answer.txt")"
sleep 1
[ "$(xdotool getactivewindow)" = "$portal" ] || e2e_fail "the portal's dialog is not in front"

dump=$("$kestrin" --ax-dump 2>/dev/null)
echo "$dump" | tail -1 | grep -q '^detect: DialogTarget(pid: [0-9]*, appName: ".*", isSave: false)$' ||
    e2e_fail "portal dialog not detected from the front window"$'\n'"$dump"
echo "ok: $(echo "$dump" | tail -1)"

out=$("$kestrin" --jump xdg-desktop-portal-gtk "$target" 2>/dev/null) || e2e_fail "--jump: $out"
[ "$(echo "$out" | tail -1)" = "jump sent" ] || e2e_fail "--jump: $out"
xdotool key ctrl+a
xdotool type --delay 20 pick.txt
sleep 0.3
xdotool key Return
for i in $(seq 400); do
    kill -0 "$asker" 2>/dev/null || break
    sleep 0.05
done
got=$(cat "$E2E_TMP/answer.txt")
[ "$got" = "$target/pick.txt" ] || e2e_fail "the portal answered '$got'"
echo "ok: the portal answered $got"
