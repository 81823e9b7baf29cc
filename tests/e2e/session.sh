# Sourced by the end-to-end scripts: starts a private X server, a window manager and a D-Bus
# session with the accessibility bus enabled, and tears them down on exit.
#   e2e_start          sets DISPLAY, DBUS_SESSION_BUS_ADDRESS and E2E_TMP
#   e2e_wait_window N  waits until a window whose name matches N is mapped; prints its id
#   e2e_cleanup        runs from the EXIT trap

e2e_pids=()

e2e_cleanup() {
    local pid
    for ((i = ${#e2e_pids[@]} - 1; i >= 0; i--)); do
        pid=${e2e_pids[i]}
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${e2e_pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    [ -n "${E2E_TMP:-}" ] && rm -rf "$E2E_TMP"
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
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    # A free display number: no lock file and no socket.
    local n
    for n in $(seq 90 199); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || break
    done
    e2e_spawn Xvfb ":$n" -screen 0 1280x900x24 -nolisten tcp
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
    for i in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break
        sleep 0.05
    done
}

e2e_wait_window() {
    local id i
    for i in $(seq 200); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.05
    done
    return 1
}
