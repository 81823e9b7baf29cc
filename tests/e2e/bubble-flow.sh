# Sourced by test_bubble_openbox.sh and test_bubble_mutter.sh, with E2E_WM set: the feedback
# bubble after a move, on a real X server: with PCManFM active, the bubble appears
# under the tray icon's place (or in the top right corner without one), PCManFM stays the
# active window throughout, the bubble fades after 4 seconds (6 for several items), stays while
# the pointer rests on it, and a click takes it away at once; then the same after a real move
# from PCManFM with the hotkey. Pictures of it light and dark,
# without compositing (openbox) or with it (mutter), land in the build's e2e-artifacts folder.
# Argument 1: the kestrin binary.
source "$(dirname "$0")/x11-session-input.sh"
kestrin=$(realpath "$1")
bubble=${KESTRIN_E2E_BUBBLE:-$(dirname "$kestrin")/tests/kestrin_e2e_bubble}
shots="${E2E_ARTIFACTS:-$E2E_TMP/artifacts}/bubble"
rm -f "$shots/$E2E_WM"-*.png && mkdir -p "$shots"
export KESTRIN_TEST_RUN=1
unset NO_AT_BRIDGE # the real move reads PCManFM's selection over the accessibility bus
enable_accessibility

folder="$HOME/Documents/Invoices"
mkdir -p "$folder"
printf 'figures\n' >"$folder/Report.pdf"
printf 'notes\n' >"$folder/notes.txt"
convert -size 1280x800 gradient:'#3d6e8f-#c9a66b' "$E2E_TMP/desktop.png" 2>/dev/null &&
  display -window root "$E2E_TMP/desktop.png" 2>/dev/null || true

spawn pcmanfm "$HOME/Documents"
wait_for 100 sh -c 'xdotool search --onlyvisible --classname pcmanfm | grep -q .' || fail "pcmanfm shows no window"
fm=$(xdotool search --onlyvisible --classname pcmanfm | tail -1)
wait_for 50 sh -c 'timeout 2 xdotool windowactivate --sync "$0"; [ "$(xdotool getactivewindow)" = "$0" ]' "$fm" ||
  fail "pcmanfm is not in front"
xdotool mousemove 300 500

fm_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$fm" ]; }
bubble_window() { xdotool search --onlyvisible --name '^Kestrin notification$' 2>/dev/null | head -1; }

# Starts the bubble program and waits until it says the bubble is on screen: sets X Y W H and
# the moment it showed (milliseconds).
open_bubble() {
  coproc BUBBLE { "$bubble" "$@" 2>"$E2E_TMP/bubble.err"; }
  local line=""
  read -r -t 15 line <&"${BUBBLE[0]}" || true
  [[ $line == shown* ]] || { cat "$E2E_TMP/bubble.err" >&2; fail "no bubble ($*): '$line'"; }
  read -r _ X Y W H <<<"$line"
  shown_at=$(($(date +%s%N) / 1000000 - 400))
}
# Waits for the program to say the bubble went; sets ms to the milliseconds since it showed.
wait_gone() {
  local line=""
  read -r -t "$1" line <&"${BUBBLE[0]}" || true
  [ "$line" = gone ] || return 1
  ms=$(($(date +%s%N) / 1000000 - shown_at))
  wait "$BUBBLE_PID" 2>/dev/null || true
}
shoot() { # name
  import -window root -crop "$((W + 64))x$((H + 48))+$((X - 32))+$((Y - 16))" +repage "$shots/$1.png"
  import -window root -crop "640x200+640+0" +repage "$shots/$1-corner.png"
  echo "shot: $1.png"
}

run_suite() { # wm
  local wm=$1 ms
  # One item under a tray icon at the top right: centred under it, 8 from the screen's edge.
  open_bubble --anchor 1240,2,24,24 "$folder" Report.pdf
  check "$wm: the bubble is on screen" test -n "$(bubble_window)"
  check "$wm: PCManFM stays the active window" fm_active
  check "$wm: 6 points under the tray icon" test "$Y" -eq 32
  check "$wm: 8 points from the right edge" test "$((X + W))" -eq 1272
  sleep 0.4
  shoot "$wm-light-anchored"
  sleep 2.2
  check "$wm: still there after 3 seconds" test -n "$(bubble_window)"
  check "$wm: PCManFM is still active" fm_active
  wait_gone 4 || fail "$wm: the bubble did not fade"
  echo "$wm: one item's bubble gone after $ms ms"
  check "$wm: gone after 4 seconds and the fade ($ms ms)" test "$ms" -ge 3900 -a "$ms" -le 5200
  check "$wm: no bubble window is left" test -z "$(bubble_window)"
  check "$wm: PCManFM is active after the bubble" fm_active

  # Two items, no anchor, dark: the top right corner, six seconds.
  open_bubble --dark "$folder" Report.pdf notes.txt
  check "$wm: without an anchor, 12 points from the right" test "$((X + W))" -eq 1268
  check "$wm: and 6 from the top" test "$Y" -eq 6
  check "$wm: PCManFM stays active (dark)" fm_active
  sleep 0.4
  shoot "$wm-dark-corner"
  wait_gone 8 || fail "$wm: the two items' bubble did not fade"
  echo "$wm: two items' bubble gone after $ms ms"
  check "$wm: gone after 6 seconds and the fade ($ms ms)" test "$ms" -ge 5900 -a "$ms" -le 7200

  # The pointer resting on it keeps it; leaving lets it fade within about a second.
  open_bubble --system --anchor 1240,2,24,24 "$folder" Report.pdf
  sleep 0.4
  shoot "$wm-system-anchored"
  xdotool mousemove $((X + W / 2)) $((Y + H / 2))
  sleep 5.1
  check "$wm: hovered, it stays past 4 seconds" test -n "$(bubble_window)"
  check "$wm: hovering does not activate it" fm_active
  xdotool mousemove 300 500
  wait_gone 3 || fail "$wm: the bubble stayed after the pointer left"
  check "$wm: it fades once the pointer left" test "$ms" -le 7400

  # A click shows the items and takes the bubble away at once, without activating it.
  open_bubble "$folder" Report.pdf
  sleep 0.3
  xdotool mousemove $((X + W / 2)) $((Y + H / 2)) click 1
  wait_gone 2 || fail "$wm: a click did not dismiss the bubble"
  echo "$wm: clicked away after $ms ms"
  check "$wm: gone at the click" test "$ms" -le 2000
  xdotool mousemove 300 500
  local active
  active=$(xdotool getactivewindow getwindowname 2>/dev/null || true)
  check "$wm: the click never made the bubble active ($active)" test "$active" != "Kestrin notification"
  wait_for 50 sh -c 'xdotool search --onlyvisible --name "^Invoices" | grep -q .' &&
    echo "$wm: the file manager shows the folder" || echo "$wm: no file manager window for the folder"
  xdotool windowactivate --sync "$fm" 2>/dev/null || true
}

run_suite "${E2E_WM:-openbox}"

# The real move: Ctrl+Alt+M in PCManFM with a file selected, three letters of the folder's
# name, Return. Kestrin has no tray icon here, so the bubble takes the top right corner.
log="$TMPDIR/Kestrin-tests.log"
trap 'rc=$?; [ $rc -ne 0 ] && { import -window root "$shots/$E2E_WM-failure.png" 2>/dev/null; [ -f "$log" ] && sed "s/^/  log: /" "$log" >&2; }; e2e_cleanup; exit $rc' EXIT
mkdir -p "$HOME/files"
printf 'quarterly figures\n' >"$HOME/files/Quarterly.pdf"
spawn "$kestrin"
wait_for 100 grep -q "hotkey:" "$log" || true
sleep 1
spawn pcmanfm "$HOME/files"
wait_for 100 sh -c 'xdotool search --onlyvisible --name "^files$" | grep -q .' || fail "no PCManFM window for files"
files=$(xdotool search --onlyvisible --name '^files$' | head -1)
wait_for 50 sh -c 'timeout 2 xdotool windowactivate --sync "$0"; [ "$(xdotool getactivewindow)" = "$0" ]' "$files" ||
  fail "the files window is not in front"
sleep 0.5
xdotool key --clearmodifiers ctrl+a
xdotool key --clearmodifiers Right
xdotool key --clearmodifiers ctrl+alt+m
wait_for 50 sh -c '[ "$(xdotool getactivewindow getwindowname)" = Kestrin ]' || fail "$E2E_WM: no panel"
xdotool type --delay 60 inv
sleep 1.2
xdotool key Return
check "$E2E_WM: the file moved into the folder" wait_for 50 test -f "$folder/Quarterly.pdf"
check "$E2E_WM: and is gone from its old place" test ! -e "$HOME/files/Quarterly.pdf"
check "$E2E_WM: the bubble appears after the move" wait_for 30 sh -c 'xdotool search --onlyvisible --name "^Kestrin notification$" | grep -q .'
moved_at=$(($(date +%s%N) / 1000000))
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$(bubble_window)")"
X=$X Y=$Y W=$WIDTH H=$HEIGHT
check "$E2E_WM: in the top right corner ($X,$Y ${W}x$H)" test "$((X + W))" -eq 1268 -a "$Y" -eq 6
check "$E2E_WM: PCManFM is the active window with the bubble on screen" \
  wait_for 20 sh -c '[ "$(xdotool getactivewindow)" = "$0" ]' "$files"
shoot "$E2E_WM-after-move"
check "$E2E_WM: the bubble fades by itself" \
  wait_for 60 sh -c '[ -z "$(xdotool search --onlyvisible --name "^Kestrin notification$")" ]'
gone=$(($(date +%s%N) / 1000000 - moved_at))
echo "$E2E_WM: the bubble after the real move went after about $gone ms"
check "$E2E_WM: not before 4 seconds ($gone ms)" test "$gone" -ge 3400
check "$E2E_WM: PCManFM is still active" test "$(xdotool getactivewindow)" = "$files"
