#!/usr/bin/env bash
# The acceptance suite: Kestrin as a user gets it. The build is installed with `cmake --install`
# into a fresh prefix and started from its installed desktop entry, in one desktop session with a
# tray host (trayer), a window manager (openbox) and the accessibility bus; then, step by step:
# the first start shows the Welcome window; the hotkey moves a file selected in PCManFM; a name
# clash is answered Keep Both with a click in the alert; the panel browses with the arrow keys and
# a breadcrumb; Ctrl+O opens a folder; GTK 3, GTK 4, KDE and Qt Open and Save dialogs jump to a
# folder; "Move with Kestrin…" from PCManFM-Qt's context menu; a hotkey recorded in Settings
# works at once; the diagnostics report is saved; Quit Kestrin ends it. Each step leaves a
# screenshot acceptance-NN-*.png in the artefacts folder and fails with a message naming it.
# Arguments: the build directory, and the Qt file-dialog program of the tests.
export E2E_FIRST_LAUNCH=1 # a home that has never run Kestrin
source "$(dirname "$0")/x11-session-input.sh"
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "$1")
filedialog=${2:-$build/tests/kestrin_e2e_filedialog}
# Everything a user has: GTK and Qt programs export their accessibility trees, and Kestrin logs
# where it logs for them.
unset NO_AT_BRIDGE KESTRIN_TEST_RUN
enable_accessibility
# Start the accessibility registry now, as a desktop session has it from the start: a Qt 5
# program started before it runs stays out of the registry.
a11y=$(gdbus call --session -d org.a11y.Bus -o /org/a11y/bus -m org.a11y.Bus.GetAddress |
  sed -n "s/^('\(.*\)',)$/\1/p")
[ -n "$a11y" ] && gdbus call --address "$a11y" -d org.a11y.atspi.Registry \
  -o /org/a11y/atspi/accessible/root -m org.a11y.atspi.Accessible.GetChildren >/dev/null 2>&1 || true

log="$XDG_STATE_HOME/kestrin/Kestrin.log"
shots="${E2E_ARTIFACTS:-$E2E_TMP/artifacts}"
mkdir -p "$shots"
rm -f "$shots"/acceptance-*.png

step_number=0
step_name="setting up"
step() {
  step_number=$((step_number + 1))
  step_name=$1
  echo "== step $step_number: $step_name"
}
fail() { echo "FAIL: step $step_number ($step_name): $*" >&2; exit 1; }
# A command that fails outside a check still says where.
set -E
# (Only where it ends the run: a command substitution's failure is its caller's to judge.)
trap 'failed=$?; [ "$BASH_SUBSHELL" = 0 ] &&
  echo "FAIL: step $step_number ($step_name): line $LINENO: $BASH_COMMAND exited with $failed" >&2' ERR
# The screen now, as acceptance-NN-<name>.png.
shot() {
  local file
  file="$shots/acceptance-$(printf %02d "$step_number")-$1.png"
  import -window root "$file" 2>/dev/null || { sleep 0.5; import -window root "$file"; }
}
kestrin_pid=""
finish() {
  local rc=$?
  if [ $rc -ne 0 ]; then
    import -window root "$shots/acceptance-failure.png" 2>/dev/null || true
    [ -f "$log" ] && tail -40 "$log" | sed 's/^/  log: /' >&2
    tail -12 "$E2E_TMP/focus.log" | sed 's/^/  active window: /' >&2
  fi
  [ -n "$kestrin_pid" ] && kill "$kestrin_pid" 2>/dev/null
  e2e_cleanup
  exit $rc
}
trap finish EXIT

ax() { timeout 20 /usr/bin/python3 "$here/atspi.py" "$@"; }
# Clicks the element of process $1 with role $2 and name $3 once it is shown.
ax_click() {
  local at
  wait_for 150 ax find "$@" || fail "no $2 \"$3\" to click"
  at=$(ax centre "$@") || fail "no place for $2 \"$3\""
  # shellcheck disable=SC2086 # "X Y"
  xdotool mousemove $at click 1
}
# Waits until Kestrin shows an element with role $1 and name $2.
shows() { wait_for "${3:-100}" ax find "$kestrin_pid" "$1" "$2"; }
# Waits until the panel's tree holds the line $1 (as `atspi.py tree` prints it).
panel_line() {
  wait_for "${2:-100}" sh -c 'timeout 20 /usr/bin/python3 "$0" tree "$1" | grep -qxF -- "$2"' \
    "$here/atspi.py" "$kestrin_pid" "      $1"
}
panel_tree() { ax tree "$kestrin_pid" 2>/dev/null | sed 's/^/  ax: /'; }
active_name() { xdotool getactivewindow getwindowname 2>/dev/null; }
panel_is_active() { wait_for 100 sh -c '[ "$(xdotool getactivewindow getwindowname 2>/dev/null)" = Kestrin ]'; }
# The panel is active and stays so for half a second.
panel_stays() {
  local i
  for i in 1 2 3 4 5; do
    [ "$(active_name)" = Kestrin ] || return 1
    sleep 0.1
  done
}
# Types $1 into the panel and waits until its search has settled on the one row $2, selected.
find_folder() {
  xdotool type --delay 60 "$1"
  wait_for 100 bash -c 'tree=$(timeout 20 /usr/bin/python3 "$0" tree "$1") &&
    grep -qxF -- "      list item '\''$2'\'' [selected]" <<<"$tree" &&
    [ "$(grep -c "^      list item " <<<"$tree")" = 1 ]' "$here/atspi.py" "$kestrin_pid" "$2" ||
    { panel_tree; fail "typing $1 did not list just $2 (active: $(active_name))"; }
}
close_panel() {
  xdotool key Escape
  panel_gone || fail "Escape did not close the panel"
}
# The visible windows named $1 (a pattern), or of the process $1. xdotool gives up with an X error
# when a window goes away while it searches: such a search finds nothing this time.
windows_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; }
windows_of() { xdotool search --onlyvisible --pid "$1" 2>/dev/null || true; }
# Brings PCManFM's window on the folder named $1 to the front.
pcmanfm_front() {
  local window
  wait_for 150 sh -c 'xdotool search --onlyvisible --name "^$0\$" | grep -q .' "$1" ||
    fail "PCManFM shows no window for $1"
  window=$(windows_named "^$1\$" | tail -1)
  bring_to_front "$window" || fail "PCManFM is not in front (active: $(active_name))"
}
# Selects every file in PCManFM's window on $1, which holds just the file $2, and opens the panel
# for it with the hotkey $3. PCManFM shows a new file a moment after it appears and tells nobody,
# and now and then the panel closes by itself at once: then the selection is made again, and the
# output says so.
panel_from_pcmanfm() {
  local n
  for n in 1 2 3 4 5; do
    pcmanfm_front "$1"
    # Ctrl+A, then a key, so that the file manager's user time is newer than Kestrin's.
    xdotool key --clearmodifiers ctrl+a Right
    xdotool key --clearmodifiers "$3"
    panel_is_active || fail "$3 showed no active panel (active: $(active_name))"
    shows heading "$2" 30 && panel_stays && return 0
    echo "note: no panel for $2 (active: $(active_name)); selecting it again"; tail -6 "$log" | sed "s/^/  log: /"
    [ -n "$(panel_window)" ] && close_panel
  done
  panel_tree
  fail "the panel's header does not name $2"
}
# The installed Kestrin: the process whose executable is the one in the prefix.
find_kestrin() {
  local p
  for p in $(pgrep -x kestrin); do
    [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = "$prefix/bin/kestrin" ] && { echo "$p"; return 0; }
  done
  return 1
}

# A home with folders to find and browse, and files to move.
mkdir -p "$HOME/Documents/Invoices" "$HOME/Projects/Kestrin/Design" "$HOME/Pictures/Holidays" \
  "$HOME/files" "$HOME/shared" "$E2E_TMP/start"
target="$HOME/Target Folder ü"
mkdir -p "$target"
printf 'pick\n' >"$target/pick.txt"
printf 'figures\n' >"$HOME/files/Report.pdf"

# Which window is active, as it changes: for a failure's report.
spawn bash -c 'last=""; while xdotool getdisplaygeometry >/dev/null 2>&1; do
  now=$(xdotool getactivewindow getwindowname 2>/dev/null)
  [ "$now" = "$last" ] || echo "$(date +%T.%N | cut -c1-12) $now"
  last=$now; sleep 0.05; done' >"$E2E_TMP/focus.log" 2>/dev/null
step "install"
prefix="$E2E_TMP/prefix"
cmake --install "$build" --prefix "$prefix" >"$E2E_TMP/install.log" 2>&1 ||
  { cat "$E2E_TMP/install.log" >&2; fail "cmake --install failed"; }
entry="$prefix/share/applications/app.kestrin.Kestrin.desktop"
check "the desktop entry is installed" test -f "$entry"
check "the executable is installed" test -x "$prefix/bin/kestrin"
export PATH="$prefix/bin:$PATH"
export XDG_DATA_DIRS="$prefix/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
start_tray_host || fail "trayer shows no panel"

step "first start shows Welcome"
gio launch "$entry" || fail "gio launch $entry exited with $?"
wait_for 100 find_kestrin || fail "no installed kestrin runs after the launch"
kestrin_pid=$(find_kestrin)
wait_for 150 sh -c 'xdotool search --onlyvisible --name "^Welcome to Kestrin$" | grep -q .' ||
  fail "no Welcome window"
check "the tray shows the icon" wait_for 100 sh -c '[ "$(xwininfo -tree -id "$0" | grep -c "(\"kestrin\" \"Kestrin\")")" = 1 ]' "$(tray_panel)"
shows "push button" Done || fail "the Welcome window has no Done button"
shot welcome
ax_click "$kestrin_pid" "push button" Done
check "Done closes the Welcome window" wait_for 50 sh -c '! xdotool search --onlyvisible --name "^Welcome to Kestrin$" >/dev/null'
check "first launch is done" grep -q "<key>didFirstLaunchSetup</key>" "$XDG_CONFIG_HOME/app.kestrin.Kestrin.plist"

step "move with the hotkey from the file manager"
spawn pcmanfm "$HOME/files" 2>/dev/null
panel_from_pcmanfm files Report.pdf ctrl+alt+m
shows text "Move to folder…" || fail "the field does not ask where to move"
find_folder invo "Invoices, Documents"
shot move
xdotool key Return
check "the file is in the folder" wait_for 100 test -f "$HOME/Documents/Invoices/Report.pdf"
check "and no longer where it was" test ! -e "$HOME/files/Report.pdf"
check "the panel closes" panel_gone
check "the move is logged" grep -qF "move: done moved=[\"$HOME/Documents/Invoices/Report.pdf\"]" "$log"

step "a name clash answered Keep Both"
printf 'newer figures\n' >"$HOME/files/Report.pdf"
panel_from_pcmanfm files Report.pdf ctrl+alt+m
find_folder invo "Invoices, Documents"
xdotool key Return
shows "push button" "Keep Both" 150 || { panel_tree; fail "no clash alert with Keep Both"; }
shot clash
ax_click "$kestrin_pid" "push button" "Keep Both"
check "both files are kept" wait_for 100 sh -c '[ "$(ls "$0" | wc -l)" = 2 ]' "$HOME/Documents/Invoices"
check "the old one unchanged" grep -qx figures "$HOME/Documents/Invoices/Report.pdf"
check "the new one beside it" sh -c 'grep -lx "newer figures" "$0"/* | grep -qv "/Report.pdf$"' "$HOME/Documents/Invoices"
check "the panel closes" panel_gone

step "browse with the arrow keys and a breadcrumb"
printf 'notes\n' >"$HOME/files/Notes.txt"
panel_from_pcmanfm files Notes.txt ctrl+alt+m
find_folder proj "Projects, Home"
# Presses the key $1 and waits until the panel's tree holds each of the lines after it.
press() {
  local key=$1 line
  shift
  xdotool key "$key"
  for line in "$@"; do
    panel_line "$line" || { panel_tree; fail "after $key the panel does not show: $line"; }
  done
}
# Right enters a folder: its here row is selected once its subfolders are listed.
press Right "list item 'Move here: Projects' [selected]" "list item 'Kestrin, Projects'"
press Down "list item 'Kestrin, Projects' [selected]"
press Right "list item 'Move here: Kestrin' [selected]" "list item 'Design, Projects › Kestrin'"
press Down "list item 'Design, Projects › Kestrin' [selected]"
press Right "list item 'Move here: Design' [selected]"
check "the breadcrumb shows the way" sh -c 'for c in "~" Projects Kestrin Design; do timeout 20 /usr/bin/python3 "$0" find "$1" "push button" "$c" || exit 1; done' "$here/atspi.py" "$kestrin_pid"
shot browse
# Left goes up with the folder it came from selected.
press Left "list item 'Design, Projects › Kestrin' [selected]"
ax_click "$kestrin_pid" "push button" Projects
panel_line "list item 'Move here: Projects' [selected]" || { panel_tree; fail "the Projects crumb did not list Projects"; }
# Left from the last folder brings back the search as it was.
press Left "list item 'Projects, Home' [selected]"
press Right "list item 'Move here: Projects' [selected]" "list item 'Kestrin, Projects'"
press Down "list item 'Kestrin, Projects' [selected]"
xdotool key Return
check "Return moves into the folder selected while browsing" wait_for 100 test -f "$HOME/Projects/Kestrin/Notes.txt"
check "the panel closes" panel_gone
check "the way is logged" grep -q "browse: enter $HOME/Projects/Kestrin/Design" "$log"

step "open a folder with Ctrl+O"
printf 'plan\n' >"$HOME/files/Plan.txt"
panel_from_pcmanfm files Plan.txt ctrl+alt+m
find_folder holi "Holidays, Pictures"
xdotool key --clearmodifiers ctrl+o
check "the folder is opened" wait_for 100 grep -q "open: folder=$HOME/Pictures/Holidays app=" "$log"
check "in a file-manager window" wait_for 150 sh -c 'xdotool search --onlyvisible --name "^Holidays$" | grep -q .'
check "the panel closes" panel_gone
check "and nothing moved" test -f "$HOME/files/Plan.txt"
rm "$HOME/files/Plan.txt"
shot open
holidays=$(windows_named "^Holidays$" | head -1)
bring_to_front "$holidays" && xdotool key --clearmodifiers ctrl+w

# One Open or Save dialog, in front: the hotkey, the target folder typed, Return; accepting the
# dialog then gives a path inside that folder (a Save dialog keeps the file name it had).
# Arguments: label, the path expected, the file to pick in an Open dialog, how to pick it
# (plain: Ctrl+A and its name; location: Ctrl+L first; gtk4: the same in GTK 4), the command.
jump_dialog() {
  local label=$1 expected=$2 pick=$3 how=$4 out="$E2E_TMP/dialog.out" dialog window i from
  shift 4
  : >"$out"
  from=$(($(wc -l <"$log") + 1))
  (cd "$E2E_TMP/start" && exec "$@" >"$out" 2>/dev/null) &
  dialog=$!
  E2E_PIDS+=("$dialog")
  wait_for 300 sh -c 'xdotool search --onlyvisible --pid "$0" | grep -q .' "$dialog" ||
    fail "$label: no dialog window"
  window=$(windows_of "$dialog" | tail -1)
  wait_for 150 ax find "$dialog" "*" Cancel ||
    fail "$label: the dialog shows no accessibility tree"
  bring_to_front "$window" || fail "$label: the dialog is not in front (active: $(active_name))"
  # A panel that closes by itself at once gives the keyboard back to the dialog (seen now and
  # then): the hotkey is pressed again, and the output says so.
  for i in 1 2 3; do
    xdotool key --clearmodifiers ctrl+alt+m
    panel_is_active || fail "$label: the hotkey showed no active panel (active: $(active_name))"
    shows text "Go to folder…" 30 && panel_stays && break
    [ "$i" = 3 ] && { panel_tree; fail "$label: the panel is not in jump mode (active: $(active_name))"; }
    echo "note: $label: the panel closed by itself (active: $(active_name)); the hotkey again"; tail -6 "$log" | sed "s/^/  log: /"
    panel_gone
    bring_to_front "$window" || fail "$label: the dialog is not in front (active: $(active_name))"
    sleep 1 # the dialog settles before the next press
  done
  find_folder target "Target Folder ü, Home"
  shot "jump-${label// /-}"
  xdotool key Return
  panel_gone || fail "$label: the panel stays"
  wait_for 50 sh -c '[ "$(xdotool getactivewindow)" = "$0" ]' "$window" ||
    fail "$label: the dialog did not get the keyboard back (active: $(active_name))"
  # The jump is over once an Open dialog lists the file in the folder and a Save dialog has its
  # file name back; GTK 4 shows neither its list nor its field, only the folder in its path bar.
  # A Save dialog's name is read only from its focused field, and KDE's may keep the focus in
  # its completion: there the answer the dialog gives, checked below, says whether the name came
  # back.
  case "$how:${pick:+open}" in
  gtk4:*) wait_for 100 ax find "$dialog" static "*Target Folder ü*" ;;
  *:open) wait_for 100 ax find "$dialog" static "$pick" ;;
  *) wait_for 100 ax typed "$dialog" "$(basename "$expected")" ||
       echo "note: $label: the name field does not say $(basename "$expected") with the focus" ;;
  esac || { ax tree "$dialog" | sed 's/^/  dialog: /' >&2; fail "$label: the dialog does not show the folder"; }
  [ "$how:$pick" = gtk4: ] && sleep 1 # twice the time the jump gives the dialog before the name
  if [ -n "$pick" ]; then
    [ "$how" = plain ] || xdotool key ctrl+l
    xdotool key ctrl+a
    xdotool type --delay 20 "$pick"
    if [ "$how" = gtk4 ]; then
      sleep 0.5 # GTK 4's entries keep their text to themselves: a moment for the last key
    else
      wait_for 50 ax typed "$dialog" "$pick" || fail "$label: the dialog's field does not take $pick"
    fi
  fi
  xdotool key Return
  # KDE's name field may take the first Return for its completion.
  if ! wait_for 30 sh -c '! kill -0 "$0" 2>/dev/null' "$dialog"; then
    echo "note: $label: the dialog is still open after Return; Return again"; tail -6 "$log" | sed "s/^/  log: /"
    xdotool key Return
    wait_for 100 sh -c '! kill -0 "$0" 2>/dev/null' "$dialog" || true
  fi
  kill "$dialog" 2>/dev/null || true
  wait "$dialog" 2>/dev/null || true
  if [ "$(cat "$out")" != "$expected" ]; then
    if tail -n "+$from" "$log" | grep -q "dialog-jump: aborted, .* lost focus before"; then
      echo "note: $label: another window took the keyboard from the dialog during the jump"
      tail -n "+$from" "$log" | sed "s/^/  log: /"
      tail -6 "$E2E_TMP/focus.log" | sed "s/^/  active window: /"
      jump_interrupted=1
      return 0
    fi
    fail "$label: the dialog gave '$(cat "$out")', expected '$expected'"
  fi
  echo "ok: $label -> $expected"
}
# A jump that another window interrupts (it takes the keyboard from the dialog while Kestrin
# works on it: Kestrin stops, as it must, and logs why) is made once more with a new dialog,
# and the output says so.
jump_interrupted=0
jump() {
  jump_interrupted=0
  jump_dialog "$@"
  [ "$jump_interrupted" = 1 ] || return 0
  jump_interrupted=0
  jump_dialog "$@"
  [ "$jump_interrupted" = 0 ] || fail "$1: interrupted twice"
}

step "jump GTK 3 dialogs"
jump "GTK 3 open" "$target/pick.txt" pick.txt location zenity --file-selection
jump "GTK 3 save" "$target/draft.txt" "" plain zenity --file-selection --save --filename=draft.txt

step "jump GTK 4 dialogs"
gtk4=(/usr/bin/python3 "$here/gtk4-filedialog.py")
jump "GTK 4 open" "$target/pick.txt" pick.txt gtk4 "${gtk4[@]}" open
jump "GTK 4 save" "$target/draft.txt" "" gtk4 "${gtk4[@]}" save draft.txt

step "jump KDE dialogs"
export QT_QPA_PLATFORMTHEME=kde
jump "KDE open" "$target/pick.txt" pick.txt plain kdialog --getopenfilename "$E2E_TMP/start"
jump "KDE save" "$target/draft.txt" "" plain kdialog --getsavefilename "$E2E_TMP/start/draft.txt"
unset QT_QPA_PLATFORMTHEME

step "jump Qt dialogs"
jump "Qt open" "$target/pick.txt" pick.txt plain "$filedialog" open .
jump "Qt save" "$target/draft.txt" "" plain "$filedialog" save . draft.txt

step "Move with Kestrin… from the file manager's context menu"
# Debian's PCManFM (GTK) has no file-manager actions; its Qt edition lists them in the menu.
printf 'slides\n' >"$HOME/shared/Slides.odp"
spawn pcmanfm-qt "$HOME/shared" 2>/dev/null
wait_for 150 sh -c 'xdotool search --onlyvisible --name "^shared$" | grep -q .' || fail "PCManFM-Qt shows no window"
qtfm=$(windows_named "^shared$" | tail -1)
bring_to_front "$qtfm" || fail "PCManFM-Qt is not in front"
wait_for 100 ax find "$(xdotool getwindowpid "$qtfm")" "list item" Slides.odp || fail "PCManFM-Qt does not list the file"
xdotool key --clearmodifiers ctrl+a
wait_for 50 ax find "$(xdotool getwindowpid "$qtfm")" "list item" "Slides.odp" || true
qtfm_windows() { xdotool search --onlyvisible --classname '^pcmanfm-qt$' 2>/dev/null | wc -l; }
for n in 1 2 3; do
  before=$(qtfm_windows)
  xdotool key --clearmodifiers Menu
  wait_for 50 sh -c '[ "$(xdotool search --onlyvisible --classname "^pcmanfm-qt\$" | wc -l)" -gt "$0" ]' "$before" ||
    fail "no context menu"
  [ "$n" = 1 ] && shot context-menu
  # The entries from the bottom: Properties, Compress, Move with Kestrin….
  xdotool key Up Up Up Return
  panel_is_active || fail "the menu entry showed no active panel (active: $(active_name))"
  shows heading Slides.odp || { panel_tree; fail "the panel's header does not name Slides.odp"; }
  panel_stays && break
  [ "$n" = 3 ] && fail "the panel keeps closing by itself (active: $(active_name))"
  echo "note: the panel closed by itself (active: $(active_name)); the menu entry again"; tail -6 "$log" | sed "s/^/  log: /"
  panel_gone
  bring_to_front "$qtfm" || fail "PCManFM-Qt is not in front"
done
check "the file manager's action handed the file over" grep -qF "service: [\"$HOME/shared/Slides.odp\"]" "$log"
find_folder invo "Invoices, Documents"
shot service
xdotool key Return
check "the file is in the folder" wait_for 100 test -f "$HOME/Documents/Invoices/Slides.odp"
check "the panel closes" panel_gone

step "a hotkey changed in Settings takes effect at once"
gio launch "$entry" || fail "a second launch from the desktop entry exited with $?"
shows "page tab" General 150 || fail "a second launch shows no Settings window"
check "one Kestrin runs" test "$(find_kestrin)" = "$kestrin_pid"
ax_click "$kestrin_pid" "push button" "Record…"
shows "push button" Cancel || fail "Record… does not record"
xdotool key --clearmodifiers ctrl+alt+k
shows "push button" "Record…" || fail "Ctrl+Alt+K was not recorded"
check "the new hotkey is stored" wait_for 50 grep -q "<integer>40</integer>" "$XDG_CONFIG_HOME/app.kestrin.Kestrin.plist"
shot settings-hotkey
printf 'memo\n' >"$HOME/files/Memo.txt"
panel_from_pcmanfm files Memo.txt ctrl+alt+k
close_panel
xdotool key --clearmodifiers ctrl+alt+m
sleep 1.5 # what does not happen has no moment to wait for: the panel took 0.1 s above
check "the old hotkey does nothing" test -z "$(panel_window)"

step "the diagnostics report saved"
mkdir -p "$HOME/Desktop" # as a desktop session's home has it; without one the report goes to home
gio launch "$entry" || fail "a launch from the desktop entry exited with $?"
shows "page tab" About 150 || fail "no Settings window"
ax_click "$kestrin_pid" "page tab" About
shows link Website || fail "the About tab does not show"
ax_click "$kestrin_pid" "push button" "Save Diagnostics…"
desktop=$HOME/Desktop
check "the report is saved on the Desktop" wait_for 150 sh -c 'ls "$0"/Kestrin-Diagnostics-*.txt' "$desktop"
shows "*" "Diagnostics file saved" 150 || fail "no alert says the file was saved"
shot diagnostics
check "the report names the version" grep -q "Kestrin" "$(ls "$desktop"/Kestrin-Diagnostics-*.txt | head -1)"
xdotool key Return
settings=$(windows_named "^About$" | head -1)
[ -n "$settings" ] && bring_to_front "$settings" && xdotool key --clearmodifiers ctrl+w

step "Quit"
kestrin_windows() { xdotool search --onlyvisible --classname '^kestrin$' 2>/dev/null | wc -l; }
before=$(kestrin_windows)
open_tray_menu
wait_for 50 sh -c '[ "$(xdotool search --onlyvisible --classname "^kestrin\$" | wc -l)" -gt "$0" ]' "$before" ||
  fail "no menu at the tray icon"
shot tray-menu
xdotool key Up Return # the last entry: Quit Kestrin
check "Quit Kestrin ends the process" wait_for 100 sh -c '! kill -0 "$0" 2>/dev/null' "$kestrin_pid"
kestrin_pid=""
check "the tray icon goes" wait_for 50 sh -c '[ "$(xwininfo -tree -id "$0" | grep -c "(\"kestrin\" \"Kestrin\")")" = 0 ]' "$(tray_panel)"
echo "acceptance: all steps passed"
