#!/usr/bin/env bash
# Records a new hotkey in the settings window with real keys: while recording, the current
# combination reaches the window (our own grab is released), a new one is stored and grabbed at
# once, and the old one no longer fires. Argument 1: the kestrin binary.
source "$(dirname "$0")/x11-session-input.sh"
kestrin=$(realpath "$1")
gallery=${KESTRIN_E2E_SETTINGS_GALLERY:-$(dirname "$kestrin")/tests/kestrin_e2e_settings_gallery}
export KESTRIN_TEST_RUN=1
out="$E2E_TMP/record.out"
spawn sh -c "exec '$gallery' --record >'$out' 2>/dev/null </dev/null"
check "the stored hotkey Ctrl+Alt+M is held" wait_for 100 grep -q '^registered 46 6144 ok' "$out"
check "the window records" wait_for 100 grep -q '^recording 1' "$out"
id=$(xdotool search --onlyvisible --name '^General$' | head -1)
xdotool windowactivate --sync "$id" 2>/dev/null || true
sleep 0.3
# The current combination reaches the window, not our grab: recording it again ends the round.
xdotool key --clearmodifiers ctrl+alt+m
check "the current combination can be recorded again" wait_for 50 grep -q '^recording 2' "$out"
check "it did not fire the hotkey while recording" sh -c "! grep -q '^pressed' '$out'"
# A letter alone only beeps; then the new combination Ctrl+Alt+K (key code 40).
xdotool key --clearmodifiers k
xdotool key --clearmodifiers ctrl+alt+k
check "the new hotkey is stored and grabbed at once" wait_for 50 grep -q '^registered 40 6144 ok' "$out"
sleep 0.3
xdotool key --clearmodifiers ctrl+alt+k
check "the new combination fires" wait_for 30 grep -q '^pressed 40' "$out"
xdotool key --clearmodifiers ctrl+alt+m
sleep 0.5
check "the old combination no longer fires" sh -c "! grep -q '^pressed 46' '$out'"
