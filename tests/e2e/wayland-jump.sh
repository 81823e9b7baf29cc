# Sourced by the Wayland jump tests after wl_start: the hotkey's command shows the panel over a
# real Save dialog of each toolkit, the typed folder is chosen with Return, and the dialog,
# accepted afterwards without keys, gives a path in that folder with the user's name kept. No
# synthetic key reaches the dialog: the session has none to send (the keys typed into the panel
# are the seat keyboard's).
#   wl_jump_case WHAT EXPECTED-PATH FOCUS-NAME COMMAND...
# FOCUS-NAME: the dialog's accessible application name, checked to have the focus back once
# the panel is gone (empty for toolkits whose windows never say ACTIVE when asked: GTK 4).
# WL_KEYS=1: the jump may post keys (through the compositor's virtual keyboard).
# With WL_PICK set, an Open dialog is accepted by naming that file in its focused field, relative
# to the folder it shows, instead of pressing its button.
wl_jump_setup() {
    kestrin=$1
    filedialog=${KESTRIN_E2E_FILEDIALOG:-$(dirname "$kestrin")/tests/kestrin_e2e_filedialog}
    target="$HOME/Zebrafolder ü"
    mkdir -p "$E2E_TMP/start" "$target" && cd "$E2E_TMP/start"
    KESTRIN_TEST_RUN=1 e2e_spawn "$kestrin" >"$E2E_TMP/kestrin.out" 2>&1
    local i
    for i in $(seq 100); do
        gdbus call --session -d app.kestrin.Kestrin -o /app/kestrin/Kestrin \
            -m org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 && break
        sleep 0.1
    done
    log="$TMPDIR/Kestrin-tests.log"
}

wl_log_has() { # waits for a line of the activity log
    local i
    for i in $(seq 100); do
        grep -q -- "$1" "$log" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

wl_jump_case() {
    local what=$1 expected=$2 focus=$3
    shift 3
    : >"$E2E_TMP/dialog.out"
    "$@" >"$E2E_TMP/dialog.out" 2>/dev/null &
    local dialog=$! i
    e2e_pids+=("$dialog")
    sleep 4 # the window maps and registers its tree
    # mutter gives a window mapped before any input the focus at the seat's next key.
    wl_key Shift_L
    sleep 0.5
    : >"$log"
    "$kestrin" --show-panel || e2e_fail "$what: --show-panel exited with $?"
    wl_log_has "flow: dialog detected" || { cat "$log" >&2; e2e_fail "$what: no dialog detected"; }
    wl_log_has "panel: shown" || e2e_fail "$what: no panel"
    sleep 0.5
    wl_type Zebraf
    sleep 1.5
    wl_key Return
    sleep 3
    [ -n "${E2E_ARTIFACTS:-}" ] && mkdir -p "$E2E_ARTIFACTS" && [ "$WL_COMPOSITOR" = sway ] &&
        grim "$E2E_ARTIFACTS/$(basename "$0" .sh)-$what.png" 2>/dev/null || true
    if grep -q "dialog-jump: aborted" "$log"; then
        cat "$log" >&2
        e2e_fail "$what: the jump was aborted"
    fi
    if [ "${WL_KEYS:-0}" != 1 ] && grep -q "dialog-jump: could not create key event" "$log"; then
        e2e_fail "$what: the jump asked for a synthetic key"
    fi
    if [ -n "$focus" ]; then
        local active
        active=$("$wl_python" "$here_wl/atspi-probe.py" active)
        echo "$active" | grep -q "^$focus	" ||
            e2e_fail "$what: the focus did not go back to $focus (active: $active)"
    fi
    if [ -n "${WL_PICK:-}" ]; then
        "$wl_python" "$here_wl/atspi-probe.py" enter "$dialog" "$WL_PICK" ||
            e2e_fail "$what: no focused field to name the file in"
    else
        "$wl_python" "$here_wl/atspi-probe.py" press "$dialog" OK Save _Save "_Save Save" \
            Open "_Open Open" ||
            e2e_fail "$what: no button to accept the dialog"
    fi
    for i in $(seq 100); do
        kill -0 "$dialog" 2>/dev/null || break
        sleep 0.05
    done
    kill "$dialog" 2>/dev/null || true
    wait "$dialog" 2>/dev/null || true
    local got
    got=$(cat "$E2E_TMP/dialog.out")
    [ "$got" = "$expected" ] || {
        cat "$log" >&2
        e2e_fail "$what: the dialog gave '$got', expected '$expected'"
    }
    echo "ok: $what"
}

# The panel shown on the hotkey's command over a window and dismissed with Escape gives the
# focus back to that window.
#   wl_escape_case FOCUS-NAME COMMAND...
wl_escape_case() {
    local focus=$1
    shift
    "$@" >/dev/null 2>&1 &
    local window=$!
    e2e_pids+=("$window")
    sleep 4
    wl_key Shift_L
    sleep 0.5
    : >"$log"
    "$kestrin" --show-panel || e2e_fail "escape: --show-panel exited with $?"
    wl_log_has "panel: shown" || e2e_fail "escape: no panel"
    sleep 0.5
    "$wl_python" "$here_wl/atspi-probe.py" active | grep -q "^$focus	" &&
        e2e_fail "escape: $focus kept the focus while the panel was shown"
    wl_key Escape
    local i active=""
    for i in $(seq 40); do
        active=$("$wl_python" "$here_wl/atspi-probe.py" active)
        echo "$active" | grep -q "^$focus	" && break
        sleep 0.1
    done
    echo "$active" | grep -q "^$focus	" ||
        e2e_fail "escape: the focus did not go back to $focus (active: $active)"
    kill "$window" 2>/dev/null || true
    wait "$window" 2>/dev/null || true
    echo "ok: escape gives the focus back"
}

# The dialogs every compositor jumps without keys: GTK 3 Save (zenity, which must be found as the
# front application) and Open, Qt 6 Save and GTK 4 Save, each keeping the user's file name.
wl_jump_key_free_cases() {
  wl_jump_case gtk3-save "$target/keep-me.txt" zenity zenity --file-selection --save --filename=keep-me.txt
  grep -q "flow: front=zenity" "$log" || e2e_fail "the front application was not zenity"
  # An Open dialog: its location entry is shown by the file chooser's own action.
  touch "$target/pick.txt"
  WL_PICK=pick.txt wl_jump_case gtk3-open "$target/pick.txt" zenity zenity --file-selection
  wl_jump_case qt6-save "$target/draft.txt" kestrin-e2e-filedialog "$filedialog" save . draft.txt
  wl_jump_case gtk4-save "$target/kept.txt" "" "$wl_python" "$here_wl/gtk4-filedialog.py" save kept.txt
}
