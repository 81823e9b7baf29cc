#!/usr/bin/env bash
# The tray icon, the one running instance and "Move with Kestrin…" on a real X server, with the
# trayer tray host (XEmbed) under openbox and then without any tray host. Kestrin starts and
# its icon sits in the tray; a second plain launch hands over and exits 0; `kestrin FILE1
# FILE2` opens the panel of the running instance with both files; names with spaces, quotes,
# line breaks and leading dashes arrive intact through the desktop entry and the file-manager
# action, and a file that does not exist reaches the mover, which reports it; an empty list
# says "No files were provided." as a desktop notification; malformed calls on the bus are
# refused and the instance lives on; only one icon, one process and one grab exist throughout;
# "Quit Kestrin" in the tray menu ends the process and gives the grab back. Without a tray
# host the hotkey opens the panel, and a tray host started later gets the icon. Screenshots of
# the icon, the menu and the panels go to the artefacts. Argument 1: the kestrin binary.
source "$(dirname "$0")/x11-session-input.sh"
kestrin=$(realpath "$1")
root=$(realpath "$(dirname "$0")/../..")
unset NO_AT_BRIDGE # the panel's header is read over the accessibility bus
enable_accessibility
export KESTRIN_TEST_RUN=1 # Kestrin logs to $TMPDIR/Kestrin-tests.log
export PATH="$(dirname "$kestrin"):$PATH" # the desktop entries run `kestrin`
log="$TMPDIR/Kestrin-tests.log"
shots="${E2E_ARTIFACTS:-$E2E_TMP/artifacts}"
mkdir -p "$shots"
trap 'rc=$?; [ $rc -ne 0 ] && { import -window root "$shots/tray-failure.png" 2>/dev/null; [ -f "$log" ] && sed "s/^/  log: /" "$log" >&2; }; e2e_cleanup; exit $rc' EXIT

files="$HOME/files"
mkdir -p "$files" "$HOME/Documents/Invoices"
printf 'figures\n' >"$files/Report.pdf"
printf 'notes\n' >"$files/Notes.txt"

instances() { pgrep -c -f "^$kestrin\$" || true; }
panel_tree() { "$kestrin" --ax-dump 2>/dev/null; }
grab_failures() { grep -c "hotkey: could not register" "$log" 2>/dev/null || true; }
close_panel() {
  xdotool key Escape
  wait_for 30 sh -c '[ -z "$(xdotool search --onlyvisible --name "^Kestrin$" 2>/dev/null)" ]' ||
    fail "Escape did not close the panel"
}
# Waits for the panel with a header that reads $1.
expect_panel() {
  wait_for 50 sh -c '[ -n "$(xdotool search --onlyvisible --name "^Kestrin$" 2>/dev/null)" ]' ||
    fail "no panel for $1"
  local tree="" n
  for n in 1 2 3; do
    tree=$(panel_tree)
    grep -qF "AXStaticText title=$1" <<<"$tree" && break
  done
  echo "$tree" | grep 'AXStaticText' | sed 's/^/  ax: /'
  check "the panel's header reads $1" grep -qF "AXStaticText title=$1" <<<"$tree"
}

# --- with a tray host ---------------------------------------------------------------------
start_tray_host || fail "trayer shows no panel"
trayer_pid=$TRAYER_PID

spawn "$kestrin"
first=${E2E_PIDS[-1]}
check "the tray icon is there" wait_for 100 sh -c '[ "$(xwininfo -tree -id "$0" | grep -c "(\"kestrin\" \"Kestrin\")")" = 1 ]' "$(tray_panel)"
sleep 1 # the launch has run: the grab is in place
import -window root "$shots/tray-icon.png"
check "the icon's window is named Kestrin" sh -c 'xwininfo -id "$0" | grep -q "\"Kestrin\""' "$(tray_icon)"
eval "$(xdotool getwindowgeometry --shell "$(tray_icon)")"
check "the icon is drawn (not blank)" test "$(convert "$shots/tray-icon.png" -crop "${WIDTH}x${HEIGHT}+$X+$Y" -format '%[fx:standard_deviation>0.05]' info:)" = 1

"$kestrin" || fail "a second plain kestrin exited with $?"
echo "ok: a second plain kestrin exits 0"
check "it asked the first for its Settings window" wait_for 30 grep -q "instance: a second launch asks for the Settings window" "$log"
check "the first opens its Settings window" grep -q "settings: open" "$log"

"$kestrin" "$files/Report.pdf" "$files/Notes.txt" || fail "kestrin FILE1 FILE2 exited with $?"
echo "ok: kestrin FILE1 FILE2 exits 0"
expect_panel "2 files"
import -window root "$shots/tray-two-files.png"
close_panel
check "one instance" test "$(instances)" = 1
check "one tray icon" test "$(tray_icons)" = 1
check "one grab (no registration failed)" test "$(grab_failures)" = 0

# Hostile names, through the desktop entry (Open With…) and the file-manager action.
odd=("$files/with space.txt" "$files/it's \"quoted\".txt" "$files/line
break.txt" "$files/-rf" "$files/--help")
for f in "${odd[@]}"; do printf 'x\n' >"$f"; done
ghost="$files/ghost.txt"
expected='service: ["'"$files"'/with space.txt", "'"$files"'/it'"'"'s \"quoted\".txt", "'"$files"'/line\nbreak.txt", "'"$files"'/-rf", "'"$files"'/--help"'
gio launch "$root/packaging/app.kestrin.Kestrin.desktop" "${odd[@]}"
check "the desktop entry hands the names over intact" wait_for 50 grep -qF "$expected]" "$log"
expect_panel "5 files"
close_panel

exec_line=$(sed -n 's/^Exec=//p' "$root/packaging/file-manager/actions/app.kestrin.Kestrin.move.desktop")
read -r -a words <<<"${exec_line% %F}" # what the file manager runs, the files in place of %F
"${words[@]}" "${odd[@]}" "$ghost" || fail "the file-manager action exited with $?"
echo "ok: the file-manager action exits 0"
check "the action hands the names over intact" wait_for 50 grep -qF "$expected, \"$ghost\"]" "$log"
expect_panel "6 files"
xdotool type --delay 60 invo
sleep 1.2
xdotool key Return
check "the mover reports the file that does not exist" wait_for 100 grep -q "move: done moved=.*errors=\[\"Couldn't move ghost.txt" "$log"
check "and moved the others" test -f "$HOME/Documents/Invoices/-rf" -a -f "$HOME/Documents/Invoices/line
break.txt" -a ! -e "$files/with space.txt"
import -window root "$shots/tray-missing-file.png"
[ -n "$(panel_window)" ] && close_panel

# An empty list: the desktop's notifications say so.
dbus-monitor --session "interface='org.freedesktop.Notifications'" >"$E2E_TMP/notify.txt" 2>&1 &
monitor=$!
E2E_PIDS+=("$monitor")
sleep 0.5
err=$("$kestrin" -- 2>&1 >/dev/null) && fail "an empty list succeeded"
check "an empty list says No files were provided." test "$err" = "No files were provided."
check "as a desktop notification" wait_for 30 grep -q 'string "No files were provided."' "$E2E_TMP/notify.txt"
check "and in the log" grep -q "service: No files were provided." "$log"

# Malformed calls are refused with an error; the instance lives on.
call() { dbus-send --session --print-reply --dest=app.kestrin.Kestrin /app/kestrin/Kestrin "$@" 2>&1 || true; }
out=$(call app.kestrin.Kestrin.MoveFiles int32:42)
check "a call with the wrong arguments is refused ($out)" grep -q "Error org.freedesktop.DBus.Error.UnknownMethod" <<<"$out"
out=$(call app.kestrin.Kestrin.MoveFiles array:string:relative.txt)
check "a relative path is refused ($out)" grep -q "Error org.freedesktop.DBus.Error.InvalidArgs" <<<"$out"
out=$(call app.kestrin.Kestrin.Explode)
check "an unknown method is refused" grep -q "Error org.freedesktop.DBus.Error.UnknownMethod" <<<"$out"
out=$(gdbus call --session -d app.kestrin.Kestrin -o /app/kestrin/Kestrin -m app.kestrin.Kestrin.MoveFiles "['', '$files/Notes.txt']" 2>&1 || true)
check "an empty path is refused" grep -q "org.freedesktop.DBus.Error.InvalidArgs" <<<"$out"
out=$(call app.kestrin.Kestrin.MoveFiles array:string:)
check "an empty list is refused" grep -q "Error app.kestrin.Kestrin.Error.NoFiles: No files were provided." <<<"$out"
check "the instance still runs" kill -0 "$first"
check "still one instance" test "$(instances)" = 1
check "still one tray icon" test "$(tray_icons)" = 1

# "Quit Kestrin" from the tray menu.
open_tray_menu
sleep 1
import -window root "$shots/tray-menu.png"
xdotool key Up Return # the last entry: Quit Kestrin
check "Quit Kestrin ends the process" wait_for 50 sh -c '! kill -0 "$0" 2>/dev/null' "$first"
status=0
wait "$first" 2>/dev/null || status=$?
check "with status 0" test "$status" -eq 0
check "and the tray icon goes" wait_for 30 sh -c '[ "$(xwininfo -tree -id "$0" | grep -c "(\"kestrin\" \"Kestrin\")")" = 0 ]' "$(tray_panel)"

# --- without any tray host ----------------------------------------------------------------
kill "$trayer_pid"; wait "$trayer_pid" 2>/dev/null || true
: >"$log"
# Started by a file manager's action while none runs: this launch becomes the instance.
spawn "$kestrin" -- "$files/Notes.txt"
check "without a tray the status item says so" wait_for 100 grep -q "status item: no system tray" "$log"
expect_panel "Notes.txt"
close_panel
check "the grab was given back: the new instance registered the hotkey" test "$(grab_failures)" = 0
check "one instance" test "$(instances)" = 0 -a -n "$(pgrep -f "^$kestrin -- ")"

spawn pcmanfm "$HOME/files"
wait_for 100 sh -c 'xdotool search --onlyvisible --classname pcmanfm | grep -q .' || fail "pcmanfm shows no window"
fm=$(xdotool search --onlyvisible --classname pcmanfm | tail -1)
wait_for 50 sh -c 'timeout 2 xdotool windowactivate --sync "$0"; [ "$(xdotool getactivewindow)" = "$0" ]' "$fm" ||
  fail "pcmanfm is not in front"
sleep 0.5
xdotool type --delay 80 Repo # PCManFM selects the file as its name is typed
sleep 0.5
xdotool key --clearmodifiers ctrl+alt+m
expect_panel "Report.pdf"
import -window root "$shots/tray-none-hotkey.png"
close_panel
"$kestrin" || fail "without a tray a second kestrin exited with $?"
echo "ok: without a tray a second kestrin still hands over and exits 0"
check "and the instance took it" wait_for 30 grep -q "instance: a second launch asks for the Settings window" "$log"
check "still one instance" test "$(pgrep -c -f "^$kestrin( |\$)")" = 1

# A tray host that starts later gets the icon.
start_tray_host || fail "trayer shows no panel"
check "a tray host started later shows the one icon" wait_for 50 sh -c '[ "$(xwininfo -tree -id "$0" | grep -c "(\"kestrin\" \"Kestrin\")")" = 1 ]' "$(tray_panel)"
