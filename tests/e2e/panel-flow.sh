# Sourced by test_panel_openbox.sh and test_panel_mutter.sh, with E2E_WM set: the move panel as
# a user meets it. With a file selected in PCManFM and a key typed there just before (so the
# file manager's user time is newer than Kestrin's), Ctrl+Alt+M opens the panel; it is the
# active window and has the keyboard; its header names the file (read over the accessibility
# bus); typing three letters of a folder's name lists it first; a keyboard layout switch
# leaves it open; Escape closes it and PCManFM is active again. With a GTK Save dialog in
# front the panel opens in jump mode. Argument 1: the kestrin binary.
source "$(dirname "$0")/x11-session-input.sh"
kestrin=$(realpath "$1")
unset NO_AT_BRIDGE # GTK dialogs must show their accessibility trees
enable_accessibility
export KESTRIN_TEST_RUN=1 # Kestrin logs to $TMPDIR/Kestrin-tests.log
log="$TMPDIR/Kestrin-tests.log"
shots="${E2E_ARTIFACTS:-$E2E_TMP/artifacts}"
mkdir -p "$shots"
trap 'rc=$?; [ $rc -ne 0 ] && { import -window root "$shots/panel-$E2E_WM-failure.png" 2>/dev/null; [ -f "$log" ] && sed "s/^/  log: /" "$log" >&2; }; e2e_cleanup; exit $rc' EXIT

mkdir -p "$HOME/Documents/Invoices/2024" "$HOME/Pictures/Holidays" "$HOME/Projects/kestrin" "$HOME/files"
printf 'quarterly figures\n' >"$HOME/files/Report.pdf"

active_name() { xdotool getactivewindow getwindowname 2>/dev/null; }
# The panel's accessibility tree as Kestrin's own debugging command dumps the front window.
panel_tree() { "$kestrin" --ax-dump 2>/dev/null; }

spawn "$kestrin"
wait_for 100 grep -q "hotkey:" "$log" || wait_for 30 test -s "$log" || true
sleep 1 # the grab is in place once the launch has run

spawn pcmanfm "$HOME/files"
wait_for 100 sh -c 'xdotool search --onlyvisible --classname pcmanfm | grep -q .' || fail "pcmanfm shows no window"
fm=$(xdotool search --onlyvisible --classname pcmanfm | tail -1)
wait_for 50 sh -c 'timeout 2 xdotool windowactivate --sync "$0"; [ "$(xdotool getactivewindow)" = "$0" ]' "$fm" ||
  fail "pcmanfm is not in front"
sleep 0.5
xdotool key --clearmodifiers ctrl+a
xdotool key --clearmodifiers Right # the file manager's latest user time is newer than ours

start=$(date +%s%N)
xdotool key --clearmodifiers ctrl+alt+m
wait_for 50 sh -c '[ "$(xdotool getactivewindow getwindowname)" = Kestrin ]' ||
  fail "the panel is not the active window (active: $(active_name))"
echo "hotkey to active panel: $(( ($(date +%s%N) - start) / 1000000 )) ms (including the copy of the selection)"
check "the panel says it has the keyboard" wait_for 30 grep -q "panel: shown key=true active=true" "$log"
tree=$(panel_tree)
echo "$tree" | sed 's/^/  ax: /'
check "the header names the file" grep -q "AXStaticText title=Report.pdf" <<<"$tree"
check "the field asks where to move it" grep -q "AXTextField title=Move to folder…" <<<"$tree"

xdotool type --delay 60 inv
sleep 1.2 # the query settles and the index answers
import -window root "$shots/panel-$E2E_WM-move.png"
tree=$(panel_tree)
first=$(grep -m1 "AXRow" <<<"$tree" || true)
check "three letters list the folder first ($first)" grep -q "AXRow title=Invoices, Documents" <<<"$first"

# A layout switch is a keyboard change, not a change of the active window.
setxkbmap -layout de
sleep 0.5
setxkbmap -layout us
sleep 0.5
check "a layout switch leaves the panel open" test -n "$(panel_window)"
check "and active" test "$(active_name)" = Kestrin

xdotool key Escape
wait_for 30 sh -c '[ -z "$(xdotool search --onlyvisible --name "^Kestrin$" 2>/dev/null)" ]' ||
  fail "Escape did not close the panel"
check "PCManFM is active again" wait_for 30 sh -c '[ "$(xdotool getactivewindow)" = "$0" ]' "$fm"

# A Save dialog in front: the panel points it at a folder.
spawn zenity --file-selection --save --title=kestrin-save --filename="$HOME/files/new.txt"
wait_for 100 sh -c 'xdotool search --onlyvisible --name kestrin-save | grep -q .' || fail "zenity shows no dialog"
dialog=$(xdotool search --onlyvisible --name kestrin-save | head -1)
timeout 5 xdotool windowactivate --sync "$dialog" || true
sleep 1.5 # the dialog registers its accessibility tree
xdotool key --clearmodifiers ctrl+alt+m
wait_for 50 sh -c '[ "$(xdotool getactivewindow getwindowname)" = Kestrin ]' ||
  fail "the jump panel is not the active window (active: $(active_name))"
sleep 0.5
import -window root "$shots/panel-$E2E_WM-jump.png"
tree=$(panel_tree)
check "the panel opens in jump mode" grep -q "AXTextField title=Go to folder…" <<<"$tree"
check "for the Save dialog" grep -q "AXStaticText title=Jump Save dialog to…" <<<"$tree"
xdotool key Escape
check "Escape gives the dialog the keyboard back" wait_for 30 sh -c '[ "$(xdotool getactivewindow)" = "$0" ]' "$dialog"
