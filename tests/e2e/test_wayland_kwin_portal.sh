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
source "$here/wayland-clipboard.sh"
[ -x /usr/libexec/xdg-desktop-portal ] || wl_skip "xdg-desktop-portal is not installed"
[ -e /usr/share/xdg-desktop-portal/portals/kde.portal ] || wl_skip "xdg-desktop-portal-kde is not installed"
command -v thunar >/dev/null || wl_skip "thunar is not installed"
command -v wl-copy >/dev/null && command -v wl-paste >/dev/null || wl_skip "wl-clipboard is not installed"
wl_start kwin
# The portal and its backend, started by the bus, are clients of this compositor.
gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.UpdateActivationEnvironment \
    "{'WAYLAND_DISPLAY': '$WAYLAND_DISPLAY', 'XDG_CURRENT_DESKTOP': 'KDE', \
      'XDG_SESSION_TYPE': 'wayland', 'QT_QPA_PLATFORM': 'wayland', \
      'XDG_RUNTIME_DIR': '$XDG_RUNTIME_DIR', 'HOME': '$HOME', \
      'XDG_CONFIG_HOME': '$XDG_CONFIG_HOME', 'XDG_DATA_HOME': '$XDG_DATA_HOME', \
      'XDG_CACHE_HOME': '$XDG_CACHE_HOME'}" >/dev/null
# A first launch: the Welcome window comes up with its remote desktop row.
printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' \
    '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">' \
    '<plist version="1.0"><dict><key>automaticallyCheckForUpdates</key><false/></dict></plist>' \
    >"$XDG_CONFIG_HOME/app.kestrin.Kestrin.plist"
folder="$HOME/Clip test"
mkdir -p "$folder"
echo alpha >"$folder/alpha.txt"
echo beta >"$folder/beta.txt"
wl_jump_setup "$kestrin"

press() { "$wl_python" "$here/atspi-press.py" "$@"; }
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
wl_log_has "keys: remote desktop session started" ||
    { cat "$log" >&2; "$wl_python" "$here/atspi-texts.py" >&2 || true; e2e_fail "KDE's portal started no session"; }
echo "ok: the session started after Allow…"
wl_key Return # the Welcome window's Done
sleep 1

touch "$target/pick.txt"
WL_KEYS=1 wl_jump_case gtk4-open "$target/pick.txt" "" "$wl_python" "$here/gtk4-filedialog.py" open
if grep -q "no keys can be sent" "$log"; then e2e_fail "the jump had no keys"; fi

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
: >"$log"
"$kestrin" --show-panel || e2e_fail "--show-panel exited with $?"
wl_log_has "resolve: method=" || { cat "$log" >&2; e2e_fail "nothing was resolved"; }
grep -q "resolve: method=copy-selection .*files=\[\"$folder/beta.txt\"\]" "$log" || {
    cat "$log" >&2
    e2e_fail "the hotkey's command did not get Thunar's selected file"
}
wl_log_has "panel: shown" || e2e_fail "no panel"
sleep 0.5
clip_dump "$E2E_TMP/after"
clip_same "$E2E_TMP/before" "$E2E_TMP/after" "hotkey"
echo "ok: the hotkey copies Thunar's selection and puts the clipboard back"
wl_key Escape
echo "PASS"
