#!/usr/bin/env bash
# In a headless sway session (native Wayland, no XWayland): the file selected in Thunar is what
# the hotkey's command finds to move, copied through the clipboard by Kestrin's own Ctrl+C, and
# the clipboard holds afterwards, type for type and byte for byte, what it held before. The same
# for the command line's short run, whose restored clipboard outlives the process.
set -euo pipefail
kestrin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wayland-session.sh"
source "$here/wayland-jump.sh"
source "$here/wayland-clipboard.sh"
command -v thunar >/dev/null || wl_skip "thunar is not installed"
command -v wl-copy >/dev/null && command -v wl-paste >/dev/null || wl_skip "wl-clipboard is not installed"
wl_start sway

folder="$HOME/Clip test"
mkdir -p "$folder"
echo alpha >"$folder/alpha.txt"
echo beta >"$folder/beta.txt"

wl_jump_setup "$kestrin"
grep -q "clipboard cannot be read" "$log" 2>/dev/null && e2e_fail "the clipboard was taken as unreadable"

thunar "$folder" >"$E2E_TMP/thunar.out" 2>&1 &
e2e_pids+=($!)
sleep 4
wl_type beta # Thunar's type-ahead selects the file
sleep 1

clip_put_text "$E2E_TMP/before"

clip_hotkey_finds "$folder/beta.txt"
sleep 0.5
clip_dump "$E2E_TMP/after"
clip_same "$E2E_TMP/before" "$E2E_TMP/after" "hotkey"
echo "ok: hotkey copies Thunar's selection and puts the clipboard back"
wl_key Escape
sleep 1

# The command line: its own process copies, restores and exits; what it restored stays (here
# binary bytes of a type of our own, a NUL among them).
printf 'second \x00\xe2\x82\xac\n' | wl-copy --type application/x-kestrin-test
sleep 0.5
clip_dump "$E2E_TMP/before2"
[ "$(cat "$E2E_TMP/before2/types")" = application/x-kestrin-test ] || e2e_fail "wl-copy gave other types"
wl_key Shift_L # Thunar has the keyboard again
sleep 0.5
: >"$log"
out=$("$kestrin" --resolve thunar 2>"$E2E_TMP/resolve.err") || e2e_fail "--resolve exited with $?: $out"
[ "$out" = "files: [\"$folder/beta.txt\"] notice: nil" ] || {
    cat "$log" "$E2E_TMP/resolve.err" >&2
    e2e_fail "--resolve printed: $out"
}
sleep 0.5
clip_dump "$E2E_TMP/after2"
clip_same "$E2E_TMP/before2" "$E2E_TMP/after2" "--resolve"
echo "ok: the command line's copy leaves the clipboard as it was after it exits"
echo "PASS"
