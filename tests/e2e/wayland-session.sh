# Sourced by the Wayland end-to-end scripts: starts a headless Wayland compositor (no X server,
# no XWayland), a D-Bus session with the accessibility bus enabled and a keyboard on the seat,
# and tears them down on exit. A compositor that cannot run here ends the test with SKIP.
#   wl_start sway|mutter|kwin  sets WAYLAND_DISPLAY, DBUS_SESSION_BUS_ADDRESS and E2E_TMP
#   wl_key KEY...         presses keys (xkb names: Return, ctrl+a) on the seat's keyboard
#                         (kwin: through the tests' fake input client, KESTRIN_E2E_KWIN_KEYS or
#                         tests/kestrin_e2e_kwin_keys beside $kestrin)
#   wl_type TEXT          types text on it
#   wl_skip MSG           prints "SKIP: MSG" and ends the test as skipped
# The helpers of session.sh (e2e_spawn, e2e_fail, e2e_cleanup) come along.

here_wl=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here_wl/session.sh"

wl_skip_code=77
wl_skip() {
    echo "SKIP: $*"
    exit "$wl_skip_code"
}

# The system's Python, whatever a version manager puts first on PATH: the probes need its
# gi bindings.
wl_python=/usr/bin/python3

wl_session_bus() {
    local out
    out=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
    export DBUS_SESSION_BUS_ADDRESS=$(echo "$out" | sed -n 1p)
    e2e_pids+=("$(echo "$out" | sed -n 2p)")
    unset AT_SPI_BUS_ADDRESS NO_AT_BRIDGE
    gdbus call --session -d org.a11y.Bus -o /org/a11y/bus -m org.freedesktop.DBus.Properties.Set \
        org.a11y.Status IsEnabled '<true>' >/dev/null
    local a11y
    a11y=$(gdbus call --session -d org.a11y.Bus -o /org/a11y/bus -m org.a11y.Bus.GetAddress |
        sed -n "s/^('\(.*\)',)$/\1/p")
    [ -n "$a11y" ] && gdbus call --address "$a11y" -d org.a11y.atspi.Registry \
        -o /org/a11y/atspi/accessible/root -m org.a11y.atspi.Accessible.GetChildren >/dev/null 2>&1 || true
}

wl_start() {
    WL_COMPOSITOR=$1
    trap e2e_cleanup EXIT
    E2E_TMP=$(mktemp -d)
    chmod 755 "$E2E_TMP"
    export HOME="$E2E_TMP/home" XDG_CONFIG_HOME="$E2E_TMP/home/.config"
    export XDG_STATE_HOME="$E2E_TMP/home/.local/state" XDG_CACHE_HOME="$E2E_TMP/home/.cache"
    export XDG_DATA_HOME="$E2E_TMP/home/.local/share" XDG_RUNTIME_DIR="$E2E_TMP/run"
    export TMPDIR="$E2E_TMP/tmp"
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$TMPDIR" "$XDG_CONFIG_HOME" && chmod 700 "$XDG_RUNTIME_DIR"
    printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' \
        '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">' \
        '<plist version="1.0"><dict><key>didFirstLaunchSetup</key><true/></dict></plist>' \
        >"$XDG_CONFIG_HOME/app.kestrin.Kestrin.plist"
    export LANG=C.UTF-8 LC_ALL=C.UTF-8
    unset LANGUAGE DISPLAY
    export GDK_BACKEND=wayland QT_QPA_PLATFORM=wayland XDG_SESSION_TYPE=wayland
    export GTK_MODULES=""
    wl_session_bus
    local before
    before=$(ls "$XDG_RUNTIME_DIR")
    case "$WL_COMPOSITOR" in
    sway)
        command -v sway >/dev/null || wl_skip "sway is not installed"
        command -v wtype >/dev/null || wl_skip "wtype is not installed"
        # sway refuses to run as root: it runs as an unprivileged user, and our clients (root
        # or not) use its socket, which it makes in a runtime folder it owns.
        local user=()
        if [ "$(id -u)" -eq 0 ]; then
            command -v setpriv >/dev/null || wl_skip "sway cannot run as root and setpriv is missing"
            chown 65534 "$XDG_RUNTIME_DIR"
            user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
        fi
        printf '%s\n' 'xwayland disable' 'output HEADLESS-1 resolution 1280x800' \
            'default_border none' 'focus_on_window_activation focus' >"$E2E_TMP/sway.config"
        chmod 644 "$E2E_TMP/sway.config"
        WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
            e2e_spawn "${user[@]}" env HOME="$E2E_TMP" sway -c "$E2E_TMP/sway.config" \
            >"$E2E_TMP/compositor.log" 2>&1
        ;;
    mutter)
        command -v mutter >/dev/null || wl_skip "mutter is not installed"
        e2e_spawn mutter --wayland --headless --no-x11 --virtual-monitor 1280x800 \
            --wayland-display=kestrin-wl >"$E2E_TMP/compositor.log" 2>&1
        ;;
    kwin)
        command -v kwin_wayland >/dev/null || wl_skip "kwin_wayland is not installed"
        # The installed binary carries a file capability (CAP_SYS_RESOURCE) that a container
        # may refuse to grant, and then it does not start at all; a copy has none. Its
        # shortcut daemon (org.kde.kglobalaccel) runs inside it, on this session bus.
        mkdir -p "$E2E_TMP/bin"
        cp "$(command -v kwin_wayland)" "$E2E_TMP/bin/kwin_wayland"
        export XDG_CURRENT_DESKTOP=KDE
        # Keys on the seat come from the tests' own fake input client. kwin offers that
        # protocol only to a program whose desktop entry asks for it, found through the
        # desktop's service cache (rebuilt when kwin looks): the entry names this one program,
        # and kwin's checks stay on for every other client, Kestrin among them.
        wl_kwin_keys=${KESTRIN_E2E_KWIN_KEYS:-${kestrin:+$(dirname "$kestrin")/tests/kestrin_e2e_kwin_keys}}
        [ -n "$wl_kwin_keys" ] && [ -x "$wl_kwin_keys" ] ||
            wl_skip "no fake input client for kwin (built only with plasma-wayland-protocols)"
        wl_kwin_keys=$(realpath "$wl_kwin_keys")
        mkdir -p "$XDG_DATA_HOME/applications"
        printf '%s\n' '[Desktop Entry]' 'Type=Application' 'Name=Kestrin test keys' \
            "Exec=$wl_kwin_keys" 'NoDisplay=true' 'X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input' \
            >"$XDG_DATA_HOME/applications/kestrin-e2e-kwin-keys.desktop"
        e2e_spawn "$E2E_TMP/bin/kwin_wayland" --virtual --no-lockscreen --socket kestrin-wl \
            --width 1280 --height 800 >"$E2E_TMP/compositor.log" 2>&1
        ;;
    *) e2e_fail "unknown compositor $WL_COMPOSITOR" ;;
    esac
    local i socket=""
    for i in $(seq 200); do
        socket=$(ls "$XDG_RUNTIME_DIR" | grep -E '^(wayland-[0-9]+|kestrin-wl)$' | head -1 || true)
        [ -n "$socket" ] && break
        sleep 0.05
    done
    if [ -z "$socket" ]; then
        tail -5 "$E2E_TMP/compositor.log" >&2
        wl_skip "$WL_COMPOSITOR did not start here (see its log above)"
    fi
    export WAYLAND_DISPLAY=$socket
    [ "$WL_COMPOSITOR" = sway ] &&
        export SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock 2>/dev/null | head -1)
    wl_keyboard
}

# A keyboard on the seat for the whole test: without one no toolkit sees the focus.
wl_keyboard() {
    case "$WL_COMPOSITOR" in
    sway)
        # A virtual keyboard that stays while it sleeps (and goes with the clean-up).
        e2e_spawn wtype -s 3600000 -k F24
        ;;
    mutter)
        # Lines for the keyboard go through a FIFO; its answers come back one per line.
        mkfifo "$E2E_TMP/keys.fifo"
        coproc WL_KEYS { "$wl_python" "$here_wl/mutter-keyboard.py" "$E2E_TMP/keys.fifo"; }
        e2e_pids+=("$WL_KEYS_PID")
        exec {wl_keys_out}<&"${WL_KEYS[0]}"
        exec {wl_keys_in}>"$E2E_TMP/keys.fifo"
        local ready=""
        read -r -t 10 ready <&"$wl_keys_out" || true
        [ "$ready" = ready ] || wl_skip "mutter's remote desktop interface did not answer"
        ;;
    kwin) # kwin has a keyboard on its seat from the start; the tests' keys must be let in
        # (kwin reads the desktop entries when the client comes, once its service cache has
        # been built: a moment after its socket appears.)
        local out i
        for i in $(seq 25); do
            out=$("$wl_kwin_keys" check 2>&1) && break
            sleep 0.2
        done
        "$wl_kwin_keys" check >/dev/null 2>&1 || wl_skip "kwin takes no keys from the test client: $out"
        ;;
    esac
    sleep 0.3
}

wl_key() {
    case "$WL_COMPOSITOR" in
    sway)
        local k args=()
        for k in "$@"; do
            if [[ $k == ctrl+* ]]; then
                args+=(-M ctrl -k "${k#ctrl+}" -m ctrl)
            else
                args+=(-k "$k")
            fi
        done
        wtype "${args[@]}"
        ;;
    mutter)
        local k answer
        for k in "$@"; do
            echo "key $k" >&"$wl_keys_in"
            read -r -t 10 answer <&"$wl_keys_out" || e2e_fail "no answer from the keyboard"
        done
        ;;
    kwin) "$wl_kwin_keys" key "$@" || e2e_fail "kwin did not take the keys $*" ;;
    esac
}

wl_type() {
    case "$WL_COMPOSITOR" in
    sway) wtype -d 20 "$1" ;;
    mutter)
        local answer
        echo "type $1" >&"$wl_keys_in"
        read -r -t 10 answer <&"$wl_keys_out" || e2e_fail "no answer from the keyboard"
        ;;
    kwin) "$wl_kwin_keys" type "$1" || e2e_fail "kwin did not take the text $1" ;;
    esac
}
