# Sourced by the input end-to-end tests: starts a private X server (Xvfb on a free display
# number), the openbox window manager and a D-Bus session, and stops them all on exit.
# After sourcing: DISPLAY, DBUS_SESSION_BUS_ADDRESS, E2E_TMP (a scratch folder), and the
# functions `check` (prints what was checked, fails the test on a false condition) and `fail`.

set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/cleanup.sh"

E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/kestrin-e2e-XXXXXX")
# A home of its own, so neither the programs we drive nor Kestrin touch the user's files.
export HOME="$E2E_TMP/home" XDG_CONFIG_HOME="$E2E_TMP/home/.config"
export XDG_STATE_HOME="$E2E_TMP/home/.local/state" XDG_CACHE_HOME="$E2E_TMP/home/.cache"
export XDG_DATA_HOME="$E2E_TMP/home/.local/share" XDG_RUNTIME_DIR="$E2E_TMP/run" TMPDIR="$E2E_TMP/tmp"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$TMPDIR" && chmod 700 "$XDG_RUNTIME_DIR"

# Writes Kestrin's settings file as a Kestrin set up before has it (no Welcome window over the
# windows a test drives), with the entries given (each a line of <key> or value elements).
write_settings() {
  mkdir -p "$XDG_CONFIG_HOME"
  {
    printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' \
      '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">' \
      '<plist version="1.0">' '<dict>' '<key>didFirstLaunchSetup</key>' '<true/>'
    [ $# -eq 0 ] || printf '%s\n' "$@"
    printf '%s\n' '</dict>' '</plist>'
  } >"$XDG_CONFIG_HOME/app.kestrin.Kestrin.plist"
}
# Set up before, unless a test sets E2E_FIRST_LAUNCH=1; no scheduled update check against the
# real feed.
if [ "${E2E_FIRST_LAUNCH:-0}" != 1 ]; then
  write_settings '<key>automaticallyCheckForUpdates</key>' '<false/>'
fi
# The desktop's file manager is PCManFM, whichever others are installed (the acceptance suite
# needs PCManFM-Qt beside it).
mkdir -p "$XDG_CONFIG_HOME"
printf '[Default Applications]\ninode/directory=pcmanfm.desktop\n' >"$XDG_CONFIG_HOME/mimeapps.list"
# Without a UTF-8 locale (containers, cron, env -i) GTK programs print every non-ASCII character
# as "?"; C.UTF-8 comes with the C library.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset LANGUAGE
declare -a E2E_PIDS=()

e2e_cleanup() {
  local i
  for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do e2e_stop "${E2E_PIDS[i]}"; done
  if [ -n "${DBUS_SESSION_BUS_PID:-}" ]; then kill "$DBUS_SESSION_BUS_PID" 2>/dev/null || true; fi
  # Background helpers of this session (clipboard owners, Kestrin's clipboard keeper) end with
  # the X server; nothing of ours outlives the test.
  e2e_remove_scratch "$E2E_TMP"
}
trap e2e_cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
check() {
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else fail "$what"; fi
}

# Runs in the background and remembers the process for the cleanup.
spawn() { "$@" & E2E_PIDS+=($!); }

# Waits (bounded) until the command succeeds.
wait_for() {
  local tries=$1; shift
  for ((n = 0; n < tries; n++)); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

# Xvfb picks a free display number itself and writes it to the descriptor we give it.
exec {displayfd}<> <(:)
spawn Xvfb -displayfd "$displayfd" -screen 0 1280x800x24 -nolisten tcp -noreset
number=""
read -r -t 10 number <&"$displayfd" || fail "Xvfb did not start"
exec {displayfd}>&-
export DISPLAY=":$number"
wait_for 50 xdpyinfo || fail "display $DISPLAY does not answer"

eval "$(dbus-launch --sh-syntax)"
export DBUS_SESSION_BUS_ADDRESS

# The window manager: openbox, or GNOME's mutter with E2E_WM=mutter.
case "${E2E_WM:-openbox}" in
  mutter) spawn mutter --x11 --replace --sm-disable 2>/dev/null ;;
  *) spawn openbox --sm-disable ;;
esac
wait_for 100 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window' || fail "${E2E_WM:-openbox} did not start"
export QT_QPA_PLATFORM=xcb
export NO_AT_BRIDGE=1

# Turns the accessibility bus on (what "trusted" means for Kestrin on Linux).
enable_accessibility() {
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null
}

# Activates window $1 and waits until it is the active window, and has stayed so for half a
# second: a program that is still starting may take the focus back for a window of its own.
bring_to_front() {
  wait_for 50 sh -c 'timeout 2 xdotool windowactivate --sync "$0"; [ "$(xdotool getactivewindow)" = "$0" ]' "$1" &&
    wait_for 100 sh -c 'for i in 1 2 3 4 5; do [ "$(xdotool getactivewindow)" = "$0" ] || { xdotool windowactivate "$0"; exit 1; }; sleep 0.1; done' "$1"
}
# The move panel's window, when one is shown.
panel_window() { xdotool search --onlyvisible --name '^Kestrin$' 2>/dev/null | head -1; }
# Waits until no move panel is shown.
panel_gone() { wait_for 30 sh -c '[ -z "$(xdotool search --onlyvisible --name "^Kestrin$" 2>/dev/null)" ]'; }

# The trayer tray host (XEmbed), started at the top right; TRAYER_PID is its process.
start_tray_host() {
  spawn trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
    --transparent false
  TRAYER_PID=${E2E_PIDS[-1]}
  wait_for 50 sh -c '[ -n "$(xdotool search --classname "^panel$" 2>/dev/null)" ]'
}
tray_panel() { xdotool search --classname '^panel$' 2>/dev/null | head -1; }
# How many Kestrin icons the tray holds, and the window of the first.
tray_icons() { xwininfo -tree -id "$(tray_panel)" 2>/dev/null | grep -c '("kestrin" "Kestrin")' || true; }
tray_icon() { xwininfo -tree -id "$(tray_panel)" | awk '/\("kestrin" "Kestrin"\)/ { print $1; exit }'; }
# Opens the tray icon's menu with a right click.
open_tray_menu() {
  eval "$(xdotool getwindowgeometry --shell "$(tray_icon)")"
  xdotool mousemove $((X + 11)) $((Y + 11)) click 3
}
