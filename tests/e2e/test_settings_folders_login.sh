#!/usr/bin/env bash
# The settings window of the running Kestrin, driven as a person with a screen reader would
# (through the accessibility bus) and with real keys: a folder outside the home folder added
# with the Folders tab's chooser is searched at once by `kestrin --search`; the "Launch at
# login" switch writes the XDG autostart entry and removes it again. Argument 1: the kestrin
# binary.
source "$(dirname "$0")/x11-session-input.sh"
kestrin=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
  fail "AT-SPI for Python is missing (python3-gi and gir1.2-atspi-2.0, from scripts/install-deps)"
press() { /usr/bin/python3 -W ignore "$here/atspi-press.py" kestrin "$@"; }
# A real click in the middle of a control that the accessibility bus finds.
click() {
  local at
  at=$(/usr/bin/python3 -W ignore "$here/atspi-press.py" --centre kestrin "$@") || return 1
  echo "  click at $at" >&2
  xdotool mousemove $at click 1
}
unset NO_AT_BRIDGE # the windows are driven over the accessibility bus
enable_accessibility
export KESTRIN_TEST_RUN=1
log="$TMPDIR/Kestrin-tests.log"
shots="${E2E_ARTIFACTS:-$E2E_TMP/artifacts}"
mkdir -p "$shots"
trap 'rc=$?; [ $rc -ne 0 ] && { import -window root "$shots/settings-folders-failure.png" 2>/dev/null; [ -f "$log" ] && sed "s/^/  log: /" "$log" >&2; }; e2e_cleanup; exit $rc' EXIT

outside="$E2E_TMP/outside"
mkdir -p "$outside/Clients/Zanzibar Harbour/Drafts" "$outside/Elsewhere/Zanzibar Other"
autostart="$XDG_CONFIG_HOME/autostart/app.kestrin.Kestrin.desktop"
search() { "$kestrin" --search "$1" 2>/dev/null; }
check "a folder outside the home folder is not searched yet" sh -c "! '$kestrin' --search Zanzibar 2>/dev/null | grep -q Zanzibar"

spawn "$kestrin"
check "Kestrin is running" wait_for 100 grep -q "status item:" "$log"
sleep 1
"$kestrin" || fail "a second kestrin exited with $?"
check "the Settings window opens" wait_for 50 sh -c '[ -n "$(xdotool search --onlyvisible --name "^General$" 2>/dev/null)" ]'

# --- Folders: add a search location with the chooser ---------------------------------------
check "the Folders tab is chosen" press "page tab" Folders
check "the window shows the Folders tab" wait_for 30 sh -c '[ -n "$(xdotool search --onlyvisible --name "^Folders$" 2>/dev/null)" ]'
check "the search locations' add button is clicked" click "push button" Add
check "the folder chooser opens" wait_for 50 sh -c '[ -n "$(xdotool search --onlyvisible --name "^Add$" 2>/dev/null)" ]'
chooser=$(xdotool search --onlyvisible --name '^Add$' | head -1)
xdotool windowactivate --sync "$chooser" 2>/dev/null || true
sleep 0.5
import -window root "$shots/settings-folders-chooser.png"
xdotool type --delay 5 "$outside/Clients"
sleep 0.3
xdotool key Return
check "the chooser closes" wait_for 50 sh -c '[ -z "$(xdotool search --onlyvisible --name "^Add$" 2>/dev/null)" ]'
check "the folder is stored as a search location" wait_for 30 grep -qF "<string>$outside/Clients</string>" "$XDG_CONFIG_HOME/app.kestrin.Kestrin.plist"
sleep 0.3
import -window root "$shots/settings-folders-added.png"
check "--search finds the folder below it" wait_for 50 sh -c "'$kestrin' --search Zanzibar 2>/dev/null | grep -qF '$outside/Clients/Zanzibar Harbour'"
check "--search finds folders deeper down" sh -c "'$kestrin' --search Drafts 2>/dev/null | grep -qF '$outside/Clients/Zanzibar Harbour/Drafts'"
check "--search leaves out what was not added" sh -c "! '$kestrin' --search Zanzibar 2>/dev/null | grep -q 'Zanzibar Other'"

# --- General: launch at login ---------------------------------------------------------------
check "the General tab is chosen" press "page tab" General
check "the window shows the General tab" wait_for 30 sh -c '[ -n "$(xdotool search --onlyvisible --name "^General$" 2>/dev/null)" ]'
check "launch at login starts off" sh -c "[ ! -e '$autostart' ]"
check "the Launch at login switch is turned on" click "check box" "Launch at login"
check "the autostart entry is written" wait_for 30 test -f "$autostart"
check "the entry starts Kestrin" grep -q '^Exec=.*kestrin' "$autostart"
check "the switch shows it on" /usr/bin/python3 -W ignore "$here/atspi-press.py" --state kestrin "check box" "Launch at login" checked
sleep 0.3
import -window root "$shots/settings-login-on.png"
check "the Launch at login switch is turned off" click "check box" "Launch at login"
check "the autostart entry is removed" wait_for 30 sh -c "[ ! -e '$autostart' ]"
check "the switch shows it off" sh -c "! /usr/bin/python3 -W ignore '$here/atspi-press.py' --state kestrin 'check box' 'Launch at login' checked"
