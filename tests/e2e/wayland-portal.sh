# Sourced by the Wayland tests that turn on Kestrin's keys through the desktop portal, after
# wayland-session.sh and wayland-jump.sh:
#   wl_portal_environment DESKTOP [NAME=VALUE...]
#                           tells the bus's activation environment about this session, so the
#                           portal and its backend, which the bus starts, are clients of this
#                           compositor and take DESKTOP's backend (GNOME, KDE)
#   wl_first_launch         settings as a first launch has them: the Welcome window comes up,
#                           with its remote desktop row once the portal offers a keyboard
#   wl_keys_row             waits for that row (after wl_jump_setup)
#   wl_allow_keys           checks the desktop was not asked before the click, clicks "Allow…"
#                           and waits for the request
#   wl_gnome_share          GNOME's dialog for that request: allows and shares
#   wl_keys_jump_gtk4_open  once the session has started: GTK 4's Open dialog, which has no
#                           route without Ctrl+L, jumps to the typed folder with Kestrin's keys
wl_portal_environment() {
    local desktop=$1 pair pairs
    shift
    export XDG_CURRENT_DESKTOP=$desktop
    pairs="'WAYLAND_DISPLAY': '$WAYLAND_DISPLAY', 'XDG_CURRENT_DESKTOP': '$desktop', \
'XDG_SESSION_TYPE': 'wayland', 'XDG_RUNTIME_DIR': '$XDG_RUNTIME_DIR', 'HOME': '$HOME'"
    for pair in "$@"; do pairs+=", '${pair%%=*}': '${pair#*=}'"; done
    gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
        -m org.freedesktop.DBus.UpdateActivationEnvironment "{$pairs}" >/dev/null
}

wl_first_launch() {
    printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' \
        '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">' \
        '<plist version="1.0"><dict><key>automaticallyCheckForUpdates</key><false/></dict></plist>' \
        >"$XDG_CONFIG_HOME/app.kestrin.Kestrin.plist"
}

wl_press() { "$wl_python" "$here/atspi-press.py" "$@"; }

# The row shows once the portal has said it offers a keyboard; nothing waits for that answer,
# which comes after the bus has started the portal.
wl_keys_row() {
    local i
    for i in $(seq 40); do
        wl_press --state kestrin "push button" "Allow remote desktop keys" showing && return 0
        sleep 0.25
    done
    cat "$log" >&2
    e2e_fail "the Welcome window shows no remote desktop row"
}

wl_allow_keys() {
    sleep 1
    if grep -q "keys: asking" "$log"; then e2e_fail "the desktop was asked before the click"; fi
    wl_press kestrin "push button" "Allow remote desktop keys" || e2e_fail "could not press Allow…"
    wl_log_has "keys: asking the desktop for a remote desktop session" ||
        { cat "$log" >&2; e2e_fail "the click asked nothing"; }
}

# GNOME's Remote desktop dialog: its "Allow remote interaction" switch starts off, and until it
# is on, Share starts no session. Turns it on, shares, and waits for the session.
wl_gnome_share() {
    local i
    wl_press --state xdg-desktop-portal-gnome "check box" "Allow remote interaction" checked ||
        wl_press xdg-desktop-portal-gnome "check box" "Allow remote interaction" ||
        { cat "$log" >&2; e2e_fail "the portal's Remote desktop dialog did not come up"; }
    # Share only once the switch says it is on: shared before, the session never starts.
    for i in $(seq 20); do
        wl_press --state xdg-desktop-portal-gnome "check box" "Allow remote interaction" checked &&
            break
        sleep 0.1
    done
    wl_press xdg-desktop-portal-gnome "push button" "_Share Share" ||
        { cat "$log" >&2; e2e_fail "the portal's Remote desktop dialog has no Share button"; }
    wl_log_has "keys: remote desktop session started" ||
        { cat "$log" >&2; e2e_fail "the session did not start after Share"; }
}

wl_keys_jump_gtk4_open() {
    touch "$target/pick.txt"
    WL_KEYS=1 wl_jump_case gtk4-open "$target/pick.txt" "" "$wl_python" "$here/gtk4-filedialog.py" open
    if grep -q "no keys can be sent" "$log"; then e2e_fail "the jump had no keys"; fi
}
