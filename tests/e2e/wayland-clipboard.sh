# Sourced by the Wayland clipboard tests (wl-paste from wl-clipboard reads the clipboard):
#   clip_dump DIR                 writes the clipboard's types in order, and each type's bytes;
#                                 a type offered twice is one type (a reader asks for it by name)
#   clip_same BEFORE AFTER WHAT   fails the test, showing the difference, unless both dumps match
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
        e2e_fail "$3: the clipboard differs from what it held before"
    fi
}
