# Sourced by the Wayland clipboard tests (wl-paste from wl-clipboard reads the clipboard):
#   clip_dump DIR                 writes the clipboard's types in order, and each type's bytes;
#                                 a type offered twice is one type (a reader asks for it by name)
#   clip_same BEFORE AFTER WHAT   fails the test, showing the difference, unless both dumps match
#   clip_put_text DIR             puts a text on the clipboard and dumps it
#   clip_hotkey_finds FILE        the hotkey's command copies the selection FILE and shows the panel
clip_dump() {
    local dir=$1 type i=0
    rm -rf "$dir" && mkdir -p "$dir"
    { wl-paste --list-types 2>/dev/null || true; } | awk '!seen[$0]++' >"$dir/types"
    while IFS= read -r type; do
        i=$((i + 1))
        wl-paste -n -t "$type" >"$dir/$i" 2>/dev/null || echo "(unreadable)" >"$dir/$i"
    done <"$dir/types"
}
clip_same() { # DIR-BEFORE DIR-AFTER WHAT
    if ! diff -r "$1" "$2" >/dev/null; then
        echo "before:" >&2 && cat "$1/types" >&2
        echo "after:" >&2 && cat "$2/types" >&2
        diff -r "$1" "$2" >&2 || true
        [ -z "${log:-}" ] || cat "$log" >&2
        e2e_fail "$3: the clipboard differs from what it held before"
    fi
}

# Puts text on the clipboard with bytes that any loss, added line break or re-encoding would
# change, in five types (wl-copy offers the classic text names too), and dumps it into DIR. The
# type is named outright: wl-copy's own guess is one type, application/octet-stream in the sway
# session and bytes that are no name at all in the kwin one.
clip_put_text() { # DIR
    printf 'Kestrin clip \xc3\xbc\r\n\tend \x01' | wl-copy --type 'text/plain;charset=utf-8'
    sleep 0.5
    clip_dump "$1"
    [ "$(head -1 "$1/types")" = 'text/plain;charset=utf-8' ] && ! LC_ALL=C grep -q '[^ -~]' "$1/types" ||
        e2e_fail "wl-copy gave other types: $(od -c "$1/types" | head -5)"
}

# The hotkey's command with FILE selected in the file manager: the copy of the selection finds
# it, and the panel shows.
clip_hotkey_finds() { # FILE
    : >"$log"
    "$kestrin" --show-panel || e2e_fail "--show-panel exited with $?"
    wl_log_has "resolve: method=" || { cat "$log" >&2; e2e_fail "nothing was resolved"; }
    grep -q "resolve: method=copy-selection .*files=\[\"$1\"\]" "$log" || {
        cat "$log" >&2
        e2e_fail "the hotkey's command did not get the file manager's selected file"
    }
    wl_log_has "panel: shown" || e2e_fail "no panel"
}
