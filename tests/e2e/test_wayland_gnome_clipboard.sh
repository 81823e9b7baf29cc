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
[ -x /usr/libexec/xdg-desktop-portal ] || wl_skip "xdg-desktop-portal is not installed"
[ -x /usr/libexec/xdg-desktop-portal-gnome ] || wl_skip "xdg-desktop-portal-gnome is not installed"
command -v thunar >/dev/null || wl_skip "thunar is not installed"
"$wl_python" -c 'import gi; gi.require_version("Gtk", "4.0")' 2>/dev/null ||
    wl_skip "the GTK 4 Python bindings are not installed"
wl_start mutter
export XDG_CURRENT_DESKTOP=GNOME
gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.UpdateActivationEnvironment \
    "{'WAYLAND_DISPLAY': '$WAYLAND_DISPLAY', 'XDG_CURRENT_DESKTOP': 'GNOME', \
      'XDG_SESSION_TYPE': 'wayland', 'GDK_BACKEND': 'wayland', \
      'XDG_RUNTIME_DIR': '$XDG_RUNTIME_DIR', 'HOME': '$HOME'}" >/dev/null
# A first launch, for the Welcome window's remote desktop row.
printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' \
    '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">' \
    '<plist version="1.0"><dict><key>automaticallyCheckForUpdates</key><false/></dict></plist>' \
    >"$XDG_CONFIG_HOME/app.kestrin.Kestrin.plist"
wl_jump_setup "$kestrin"

press() { "$wl_python" "$here/atspi-press.py" "$@"; }
shown=
for _ in $(seq 40); do
    press --state kestrin "push button" "Allow remote desktop keys" showing && { shown=1; break; }
    sleep 0.25
done
[ -n "$shown" ] || { cat "$log" >&2; e2e_fail "the Welcome window shows no remote desktop row"; }
"$wl_python" "$here/atspi-texts.py" >"$E2E_TMP/welcome" 2>/dev/null || true
if grep -q "cannot copy the" "$E2E_TMP/welcome"; then
    e2e_fail "the Welcome window says the selection cannot be copied"
fi
press kestrin "push button" "Allow remote desktop keys" || e2e_fail "could not press Allow…"
press --state xdg-desktop-portal-gnome "check box" "Allow remote interaction" checked ||
    press xdg-desktop-portal-gnome "check box" "Allow remote interaction" ||
    { cat "$log" >&2; e2e_fail "the portal's Remote desktop dialog did not come up"; }
press xdg-desktop-portal-gnome "push button" "_Share Share" ||
    { cat "$log" >&2; e2e_fail "the portal's Remote desktop dialog has no Share button"; }
wl_log_has "keys: remote desktop session started" ||
    { cat "$log" >&2; e2e_fail "the session did not start after Share"; }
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
clip_dump() {
    "$wl_python" "$here/gtk4-clipboard.py" dump "$1" >"$E2E_TMP/dump.out" 2>&1 ||
        { cat "$E2E_TMP/dump.out" >&2; e2e_fail "could not read the clipboard into $1"; }
    sleep 1
}
clip_dump "$E2E_TMP/before"
[ "$(wc -l <"$E2E_TMP/before/types")" -ge 4 ] ||
    { cat "$E2E_TMP/before/types" >&2; e2e_fail "the clipboard holds fewer types than were put there"; }

: >"$log"
"$kestrin" --show-panel || e2e_fail "--show-panel exited with $?"
wl_log_has "resolve: method=" || { cat "$log" >&2; e2e_fail "nothing was resolved"; }
grep -q "resolve: method=copy-selection .*files=\[\"$folder/beta.txt\"\]" "$log" || {
    cat "$log" >&2
    e2e_fail "the hotkey's command did not get Thunar's selected file"
}
wl_log_has "panel: files=\[\"$folder/beta.txt\"\]" || { cat "$log" >&2; e2e_fail "the panel does not show the file"; }
sleep 0.5
"$wl_python" "$here/atspi-texts.py" >"$E2E_TMP/texts" 2>/dev/null || true
grep -q "beta.txt" "$E2E_TMP/texts" || { cat "$E2E_TMP/texts" >&2; e2e_fail "the panel does not name beta.txt"; }
echo "ok: the panel shows the file selected in Thunar"
wl_key Escape
sleep 1

clip_dump "$E2E_TMP/after"
if ! diff -r "$E2E_TMP/before" "$E2E_TMP/after" >/dev/null; then
    echo "before:" >&2 && cat "$E2E_TMP/before/types" >&2
    echo "after:" >&2 && cat "$E2E_TMP/after/types" >&2
    diff -r "$E2E_TMP/before" "$E2E_TMP/after" >&2 || true
    cat "$log" >&2
    e2e_fail "the clipboard differs from what it held before"
fi
echo "ok: the clipboard holds what it held before, type for type and byte for byte"
echo "PASS"
