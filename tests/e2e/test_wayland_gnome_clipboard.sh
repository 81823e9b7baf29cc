#!/usr/bin/env bash
# In a headless mutter session, where only the focused window may read or set the clipboard,
# with the remote desktop portal's keyboard turned on: the hotkey's command shows the panel with
# the file selected in Thunar, copied through the clipboard while the panel hands the keyboard to
# Thunar and takes it back, and the clipboard then holds, type for type and byte for byte, what
# a GTK 4 client put there before. Both readings of the clipboard are another GTK 4 client's,
# focused while it reads.
set -euo pipefail
kestrin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wayland-session.sh"
source "$here/wayland-jump.sh"
source "$here/wayland-portal.sh"
source "$here/wayland-clipboard.sh"
[ -x /usr/libexec/xdg-desktop-portal ] || wl_skip "xdg-desktop-portal is not installed"
[ -x /usr/libexec/xdg-desktop-portal-gnome ] || wl_skip "xdg-desktop-portal-gnome is not installed"
command -v thunar >/dev/null || wl_skip "thunar is not installed"
"$wl_python" -c 'import gi; gi.require_version("Gtk", "4.0")' 2>/dev/null ||
    wl_skip "the GTK 4 Python bindings are not installed"
wl_start mutter
wl_portal_environment GNOME GDK_BACKEND=wayland
wl_first_launch
wl_jump_setup "$kestrin"

wl_keys_row
"$wl_python" "$here/atspi-texts.py" >"$E2E_TMP/welcome" 2>/dev/null || true
if grep -q "cannot copy the" "$E2E_TMP/welcome"; then
    e2e_fail "the Welcome window says the selection cannot be copied"
fi
wl_allow_keys
wl_gnome_share
wl_key Return # the Welcome window's Done
sleep 1

folder="$HOME/Clip test"
mkdir -p "$folder"
echo alpha >"$folder/alpha.txt"
echo beta >"$folder/beta.txt"
thunar "$folder" >"$E2E_TMP/thunar.out" 2>&1 &
e2e_pids+=($!)
sleep 4
wl_key Shift_L
sleep 0.5
wl_type beta # Thunar's type-ahead selects the file
sleep 1

# A client that owns the clipboard, set while it had the keyboard; it hides, and Thunar has the
# keyboard again.
"$wl_python" "$here/gtk4-clipboard.py" own >"$E2E_TMP/owner.out" 2>"$E2E_TMP/owner.err" &
e2e_pids+=($!)
for _ in $(seq 100); do
    grep -q owned "$E2E_TMP/owner.out" && break
    sleep 0.1
done
grep -q owned "$E2E_TMP/owner.out" || { cat "$E2E_TMP/owner.err" >&2; e2e_fail "the client did not own the clipboard"; }
sleep 1
# No wl-paste on GNOME without the keyboard: the dumps come from the same client.
clip_dump() {
    "$wl_python" "$here/gtk4-clipboard.py" dump "$1" >"$E2E_TMP/dump.out" 2>&1 ||
        { cat "$E2E_TMP/dump.out" >&2; e2e_fail "could not read the clipboard into $1"; }
    sleep 1
}
clip_dump "$E2E_TMP/before"
[ "$(wc -l <"$E2E_TMP/before/types")" -ge 4 ] ||
    { cat "$E2E_TMP/before/types" >&2; e2e_fail "the clipboard holds fewer types than were put there"; }

clip_hotkey_finds "$folder/beta.txt"
wl_log_has "panel: files=\[\"$folder/beta.txt\"\]" || { cat "$log" >&2; e2e_fail "the panel does not show the file"; }
sleep 0.5
"$wl_python" "$here/atspi-texts.py" >"$E2E_TMP/texts" 2>/dev/null || true
grep -q "beta.txt" "$E2E_TMP/texts" || { cat "$E2E_TMP/texts" >&2; e2e_fail "the panel does not name beta.txt"; }
echo "ok: the panel shows the file selected in Thunar"
wl_key Escape
sleep 1

clip_dump "$E2E_TMP/after"
clip_same "$E2E_TMP/before" "$E2E_TMP/after" "hotkey"
echo "ok: the clipboard holds what it held before, type for type and byte for byte"
echo "PASS"
