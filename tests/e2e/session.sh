# Sourced by the end-to-end scripts: starts a private X server, a window manager and a D-Bus
# session with the accessibility bus enabled, and tears them down on exit.
#   e2e_start          sets DISPLAY, DBUS_SESSION_BUS_ADDRESS and E2E_TMP
#   e2e_wait_window N  waits until a window whose name matches N is mapped; prints its id
#   e2e_dialog OUT CMD...  starts a dialog program (standard output to OUT), waits for its
#                      window and its accessibility tree; sets E2E_DIALOG_PID
#   e2e_fail MSG       prints the message and ends the test with failure
#   e2e_cleanup        runs from the EXIT trap

source "$(dirname "${BASH_SOURCE[0]}")/cleanup.sh"
e2e_pids=()

e2e_cleanup() {
    local i reversed=()
    for ((i = ${#e2e_pids[@]} - 1; i >= 0; i--)); do reversed+=("${e2e_pids[i]}"); done
    [ ${#reversed[@]} -eq 0 ] || e2e_stop "${reversed[@]}"
    e2e_remove_scratch "${E2E_TMP:-}"
}

e2e_spawn() { # runs a command in the background and remembers it for the clean-up
    "$@" &
    e2e_pids+=($!)
}

e2e_start() {
    trap e2e_cleanup EXIT
    E2E_TMP=$(mktemp -d)
    export HOME="$E2E_TMP/home" XDG_CONFIG_HOME="$E2E_TMP/home/.config"
    export XDG_STATE_HOME="$E2E_TMP/home/.local/state" XDG_CACHE_HOME="$E2E_TMP/home/.cache"
    export XDG_DATA_HOME="$E2E_TMP/home/.local/share" XDG_RUNTIME_DIR="$E2E_TMP/run"
    export TMPDIR="$E2E_TMP/tmp" # the activity log of a test run lands here
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$TMPDIR" && chmod 700 "$XDG_RUNTIME_DIR"

    # Kestrin has been set up before (no Welcome window over the windows a test drives), unless
    # a test sets E2E_FIRST_LAUNCH=1; it makes no scheduled update check against the real feed.
    if [ "${E2E_FIRST_LAUNCH:-0}" != 1 ]; then
        mkdir -p "$XDG_CONFIG_HOME"
        printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' \
            '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">' \
            '<plist version="1.0"><dict><key>didFirstLaunchSetup</key><true/>' \
            '<key>automaticallyCheckForUpdates</key><false/></dict></plist>' \
            >"$XDG_CONFIG_HOME/app.kestrin.Kestrin.plist"
    fi
    # PCManFM is the folder handler, whatever other file managers this machine has.
    mkdir -p "$XDG_CONFIG_HOME"
    printf '[Default Applications]\ninode/directory=pcmanfm.desktop\n' >"$XDG_CONFIG_HOME/mimeapps.list"
    # Without a UTF-8 locale (containers, cron, env -i) GTK programs print every non-ASCII
    # character as "?"; C.UTF-8 comes with the C library.
    export LANG=C.UTF-8 LC_ALL=C.UTF-8
    unset LANGUAGE
    # Xvfb picks a free display number itself and writes it to the descriptor we give it: a
    # look for free socket names in /tmp misses the servers of other suites that run at once or
    # behind a private /tmp.
    local displayfd n=""
    exec {displayfd}<> <(:)
    e2e_spawn Xvfb -displayfd "$displayfd" -screen 0 1280x900x24 -nolisten tcp
    read -r -t 10 n <&"$displayfd" || n=""
    exec {displayfd}>&-
    [ -n "$n" ] || { echo "e2e: Xvfb did not start" >&2; return 1; }
    export DISPLAY=":$n"
    local i
    for i in $(seq 100); do
        xdpyinfo >/dev/null 2>&1 && break
        sleep 0.05
    done
    xdpyinfo >/dev/null 2>&1 || { echo "e2e: Xvfb did not start" >&2; return 1; }
    # A private session bus; the accessibility bus launcher is activated from it on demand.
    local out
    out=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
    export DBUS_SESSION_BUS_ADDRESS=$(echo "$out" | sed -n 1p)
    e2e_pids+=("$(echo "$out" | sed -n 2p)")
    unset AT_SPI_BUS_ADDRESS NO_AT_BRIDGE
    export GTK_MODULES="" GDK_BACKEND=x11 QT_QPA_PLATFORM=xcb
    e2e_spawn openbox
    # Turn the accessibility bus on, as "Grant Access…" does; Qt applications export their
    # trees only then.
    gdbus call --session -d org.a11y.Bus -o /org/a11y/bus -m org.freedesktop.DBus.Properties.Set \
        org.a11y.Status IsEnabled '<true>' >/dev/null
    # Start the accessibility registry now, as a desktop session has it from the start: a Qt 5
    # program started before it runs stays out of the registry.
    local a11y
    a11y=$(gdbus call --session -d org.a11y.Bus -o /org/a11y/bus -m org.a11y.Bus.GetAddress |
        sed -n "s/^('\(.*\)',)$/\1/p")
    [ -n "$a11y" ] && gdbus call --address "$a11y" -d org.a11y.atspi.Registry \
        -o /org/a11y/atspi/accessible/root -m org.a11y.atspi.Accessible.GetChildren >/dev/null 2>&1 || true
    for i in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break
        sleep 0.05
    done
}

e2e_wait_window() {
    local id i
    for i in $(seq 200); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.05
    done
    return 1
}

e2e_fail() {
    echo "FAIL: $*" >&2
    if [ -n "${E2E_ARTIFACTS:-}" ]; then
        mkdir -p "$E2E_ARTIFACTS"
        import -window root "$E2E_ARTIFACTS/$(basename "$0" .sh)-failure.png" 2>/dev/null || true
    fi
    exit 1
}

e2e_dialog() {
    local out=$1 i
    shift
    "$@" >"$out" 2>"${E2E_DIALOG_ERR:-/dev/null}" &
    E2E_DIALOG_PID=$!
    e2e_pids+=("$E2E_DIALOG_PID")
    for i in $(seq 600); do # a first start in a fresh home builds the font cache
        xdotool search --onlyvisible --pid "$E2E_DIALOG_PID" >/dev/null 2>&1 && break
        sleep 0.05
    done
    xdotool search --onlyvisible --pid "$E2E_DIALOG_PID" >/dev/null 2>&1 || e2e_fail "no window from $*"
    # The window is mapped; give the toolkit a moment to register its tree and take focus.
    sleep 1
}

# Ends a dialog that is still open.
e2e_close_dialog() {
    kill "$E2E_DIALOG_PID" 2>/dev/null || true
    wait "$E2E_DIALOG_PID" 2>/dev/null || true
}
