#!/usr/bin/env bash
# "kestrin --resolve" against real programs under Xvfb and openbox: with two files selected in
# PCManFM it prints both paths, found by copying the selection, and the clipboard holds exactly
# what it held before; with text selected in a GTK text view (zenity) it resolves nothing and the
# clipboard is restored too; a pending cut in PCManFM survives and still moves its files when
# pasted. Argument 1: the kestrin binary.
source "$(dirname "$0")/x11-session-input.sh"
kestrin=$1
enable_accessibility

clipboard() { xclip -selection clipboard -o 2>/dev/null; }
export KESTRIN_TEST_RUN=${KESTRIN_TEST_RUN-1} # Kestrin logs to $TMPDIR/Kestrin-tests.log
log="$TMPDIR/Kestrin-tests.log"
trap 'rc=$?; [ $rc -ne 0 ] && [ -f "$log" ] && sed "s/^/  log: /" "$log" >&2; e2e_cleanup; exit $rc' EXIT

# The user's clipboard before the hotkey: some text of their own, served by another program.
before="the user's own text ✓ $$"
set_user_clipboard() {
  printf '%s' "$before" | xclip -selection clipboard -i
  wait_for 30 sh -c '[ "$(xclip -selection clipboard -o)" = "$0" ]' "$before" || fail "xclip owns no clipboard"
}

set_user_clipboard

# PCManFM with two files selected.
files="$E2E_TMP/files"
mkdir -p "$files"
touch "$files/alpha.txt" "$files/beta two.txt"
spawn pcmanfm "$files"
wait_for 100 sh -c 'xdotool search --onlyvisible --classname pcmanfm | grep -q .' || fail "pcmanfm shows no window"
window=$(xdotool search --onlyvisible --classname pcmanfm | tail -1)
wait_for 50 sh -c 'timeout 2 xdotool windowactivate --sync "$0"; [ "$(xdotool getactivewindow)" = "$0" ]' "$window" ||
  fail "pcmanfm is not in front"
sleep 0.5 # let the folder view fill
xdotool key --clearmodifiers ctrl+a

out=$("$kestrin" --resolve pcmanfm)
echo "kestrin --resolve pcmanfm: $out"
check "both selected files are resolved" \
  test "$out" = "files: [\"$files/alpha.txt\", \"$files/beta two.txt\"] notice: nil"
check "they were found by copying the selection" \
  grep -q "resolve: method=copy-selection front=pcmanfm files=" "$log"
check "the clipboard holds what it held before" test "$(clipboard)" = "$before"

# A text selection in a GTK text view gives nothing, and the clipboard comes back again.
printf 'some words to select\n' >"$E2E_TMP/notes.txt"
spawn zenity --text-info --editable --title=kestrin-notes --filename="$E2E_TMP/notes.txt"
wait_for 100 sh -c 'xdotool search --name kestrin-notes | grep -q .' || fail "zenity shows no window"
xdotool search --name kestrin-notes windowactivate --sync
sleep 0.3
xdotool key --clearmodifiers ctrl+a

out=$("$kestrin" --resolve zenity)
echo "kestrin --resolve zenity: $out"
check "a text selection resolves to nothing" \
  test "$out" = "files: [] notice: Optional(Kestrin.TargetResolver.Notice.nothingSelected)"
check "the text copy changed the clipboard and was undone" \
  grep -q "copy-selection: ⌘C copied$" "$log"
check "the clipboard still holds what it held before" test "$(clipboard)" = "$before"

# A pending cut in PCManFM survives a copy elsewhere: libfm drops a cut as soon as anyone reads
# its GNOME file list, so the saved clipboard must be taken without reading it, and pasting
# afterwards must still move the files.
wait_for 50 sh -c 'timeout 2 xdotool windowactivate --sync "$0"; [ "$(xdotool getactivewindow)" = "$0" ]' "$window" ||
  fail "pcmanfm is not in front again"
xdotool key --clearmodifiers ctrl+a
xdotool key --clearmodifiers ctrl+x
wait_for 30 sh -c '[ "$(xclip -selection clipboard -o -t application/x-kde-cutselection)" = 1 ]' ||
  fail "pcmanfm did not cut"
xdotool search --name kestrin-notes windowactivate --sync
xdotool key --clearmodifiers ctrl+a
out=$("$kestrin" --resolve zenity)
check "the text copy resolves to nothing again" \
  test "$out" = "files: [] notice: Optional(Kestrin.TargetResolver.Notice.nothingSelected)"
check "the clipboard still holds the cut" \
  test "$(xclip -selection clipboard -o -t application/x-kde-cutselection)" = 1
dest="$E2E_TMP/dest"
mkdir -p "$dest"
spawn pcmanfm "$dest"
wait_for 100 sh -c 'xdotool search --onlyvisible --name "^dest$" | grep -q .' || fail "no window on the destination"
destWindow=$(xdotool search --onlyvisible --name "^dest$" | tail -1)
wait_for 50 sh -c 'timeout 2 xdotool windowactivate --sync "$0"; [ "$(xdotool getactivewindow)" = "$0" ]' "$destWindow" ||
  fail "the destination window is not in front"
sleep 0.5
xdotool key --clearmodifiers ctrl+v
check "pasting the cut moves both files" \
  wait_for 50 sh -c '[ -e "$0/alpha.txt" ] && [ -e "$0/beta two.txt" ] && [ ! -e "$1/alpha.txt" ]' "$dest" "$files"
