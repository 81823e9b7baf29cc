#!/bin/bash
# Kills kestrin with SIGKILL at random moments of cross-volume moves and of settings writes, and
# checks that nothing is lost and nothing is left behind once the next run has come by. Not part
# of the test suite (it takes a minute and wants root for a private tmpfs).
#
#   tests/stress/sigkill.sh [build/dev/kestrin] [kills per part, default 100]
#
# Prints, per part: kills, bytes lost (must be 0), partials or temporaries left after the next
# run (must be 0); then the exit crashes of concurrent --search runs (must be 0). Exits 1 when
# any figure that must be 0 is not.
set -u
BIN=$(readlink -f "${1:-build/dev/kestrin}")
KILLS=${2:-100}
[ -x "$BIN" ] || { echo "no kestrin binary at $BIN" >&2; exit 2; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kestrin-stress-XXXXXX")
VOL=$WORK/vol
mkdir -p "$VOL" "$WORK/home" "$WORK/config" "$WORK/state" "$WORK/cache" "$WORK/data"
MOUNTED=0
if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=512m tmpfs "$VOL" 2>/dev/null; then
    MOUNTED=1
elif [ -d /dev/shm ] && [ "$(stat -c %d /dev/shm)" != "$(stat -c %d "$WORK")" ]; then
    rmdir "$VOL"
    VOL=$(mktemp -d /dev/shm/kestrin-stress-XXXXXX)
else
    echo "needs a second volume: root for a tmpfs, or /dev/shm on another file system" >&2
    exit 2
fi
cleanup() {
    [ "$MOUNTED" = 1 ] && umount -l "$VOL"
    rm -rf "$WORK"
    [ "$MOUNTED" = 0 ] && rm -rf "$VOL"
}
trap cleanup EXIT
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/config XDG_STATE_HOME=$WORK/state \
    XDG_CACHE_HOME=$WORK/cache XDG_DATA_HOME=$WORK/data QT_QPA_PLATFORM=offscreen
FAILED=0

# A random pause of 0 to $1 milliseconds.
pause() { sleep "$(awk -v max="$1" -v seed="$RANDOM" 'BEGIN { srand(seed); printf "%.4f", rand() * max / 1000 }')"; }
# How long a command takes, in milliseconds: kills fall anywhere within that time.
duration() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    echo $(((end - start) / 1000000 + 1))
}

# --- moves across volumes -------------------------------------------------------------------
SRC=$WORK/src
mkdir -p "$SRC/Tree"
for i in $(seq 1 24); do
    mkdir -p "$SRC/Tree/d$((i % 4))"
    head -c $((i * 200000)) /dev/urandom >"$SRC/Tree/d$((i % 4))/f$i.bin"
done
(cd "$SRC/Tree" && find . -type f -print0 | sort -z | xargs -0 sha256sum) >"$WORK/manifest"
TOTAL_BYTES=$(du -sb "$SRC/Tree" | cut -f1)

# Bytes of the manifest that are in neither copy with their checksum.
lost_bytes() {
    local lost=0 rel sum size
    while read -r sum rel; do
        local ok=0
        for root in "$SRC/Tree" "$VOL/Tree"; do
            if [ -f "$root/$rel" ] && [ "$(sha256sum <"$root/$rel" | cut -d' ' -f1)" = "$sum" ]; then
                ok=1
                break
            fi
        done
        if [ $ok = 0 ]; then
            size=$(stat -c %s "$SRC/Tree/$rel" 2>/dev/null || stat -c %s "$VOL/Tree/$rel" 2>/dev/null || echo 0)
            lost=$((lost + (size > 0 ? size : 1)))
        fi
    done <"$WORK/manifest"
    echo $lost
}

# Puts the tree back whole in the source folder for the next round.
put_back() {
    if [ -d "$VOL/Tree" ]; then
        mkdir -p "$SRC/Tree"
        cp -a "$VOL/Tree/." "$SRC/Tree/" && rm -rf "$VOL/Tree"
    fi
}

MOVE_MS=$(duration "$BIN" --move "$SRC/Tree" "$VOL")
put_back
kills=0 lost=0 partials_before=0 round=0
# Runs that end before their kill do not count; at most three times as many runs as kills.
while [ "$kills" -lt "$KILLS" ] && [ "$round" -lt $((KILLS * 3)) ]; do
    round=$((round + 1))
    "$BIN" --move "$SRC/Tree" "$VOL" >/dev/null 2>&1 &
    pid=$!
    pause "$MOVE_MS"
    if kill -KILL $pid 2>/dev/null; then kills=$((kills + 1)); fi
    wait $pid 2>/dev/null
    lost=$((lost + $(lost_bytes)))
    partials_before=$((partials_before + $(find "$VOL" -maxdepth 1 -name '.kestrin-move-*' | wc -l)))
    put_back
done
# The next run: a whole move into the same folder, then back.
"$BIN" --move "$SRC/Tree" "$VOL" >/dev/null 2>&1
partials_after=$(find "$VOL" -maxdepth 1 -name '.kestrin-move-*' | wc -l)
lost=$((lost + $(lost_bytes)))
echo "moves: kills=$kills (within ${MOVE_MS} ms) bytes lost=$lost (of $TOTAL_BYTES per round)" \
    "partials seen after kills=$partials_before partials left after the next run=$partials_after"
[ "$lost" = 0 ] && [ "$partials_after" = 0 ] || FAILED=1
put_back

# --- settings writes ------------------------------------------------------------------------
PLIST=$XDG_CONFIG_HOME/app.kestrin.Kestrin.plist
python3 - "$PLIST" <<'PY'
import plistlib, sys
usage = {f"/home/u/folder{i:05d}": {"count": float(i), "lastUsed": 1.7e9 + i} for i in range(20000)}
with open(sys.argv[1], "wb") as f:
    plistlib.dump({"folderUsage": usage, "customLocations": ["/home/u/Work"], "hotKeyCode": 46}, f)
PY
check_settings() { # prints the number of bytes of the seeded values that did not survive
    python3 - "$PLIST" <<'PY'
import plistlib, sys
try:
    with open(sys.argv[1], "rb") as f:
        d = plistlib.load(f)
except Exception:
    print(999999999); sys.exit()
usage = {f"/home/u/folder{i:05d}": {"count": float(i), "lastUsed": 1.7e9 + i} for i in range(20000)}
bad = 0
if d.get("folderUsage") != usage: bad += len(plistlib.dumps(usage))
if d.get("customLocations") != ["/home/u/Work"]: bad += 1
if d.get("hotKeyCode") != 46: bad += 1
print(bad)
PY
}
WRITE_MS=$(duration "$BIN" --reset-welcome)
kills=0 lost=0 temps_before=0 round=0
while [ "$kills" -lt "$KILLS" ] && [ "$round" -lt $((KILLS * 3)) ]; do
    round=$((round + 1))
    "$BIN" --reset-welcome >/dev/null 2>&1 &
    pid=$!
    pause "$WRITE_MS"
    if kill -KILL $pid 2>/dev/null; then kills=$((kills + 1)); fi
    wait $pid 2>/dev/null
    lost=$((lost + $(check_settings)))
    temps_before=$((temps_before + $(find "$XDG_CONFIG_HOME" -maxdepth 1 -name 'app.kestrin.Kestrin.plist.*' ! -name '*.lock' | wc -l)))
done
"$BIN" --reset-welcome >/dev/null 2>&1 # the next run
temps_after=$(find "$XDG_CONFIG_HOME" -maxdepth 1 -name 'app.kestrin.Kestrin.plist.*' ! -name '*.lock' | wc -l)
lost=$((lost + $(check_settings)))
echo "settings: kills=$kills (within ${WRITE_MS} ms) bytes lost=$lost" \
    "temporaries seen after kills=$temps_before" \
    "temporaries left after the next run=$temps_after"
[ "$lost" = 0 ] && [ "$temps_after" = 0 ] || FAILED=1

# --- exits of concurrent searches on fresh caches ------------------------------------------
for i in $(seq 1 30); do mkdir -p "$HOME/p$i/sub$i"; done
RUNS=$((KILLS * 40))
crashes=$(seq 1 "$RUNS" | xargs -P 8 -I{} sh -c '
    XDG_CACHE_HOME="$0/cache$(( {} % 4 ))" timeout 60 "$1" --search sub >/dev/null 2>&1
    rc=$?; rm -rf "$0/cache$(( {} % 4 ))/kestrin"; [ $rc -ge 128 ] && echo crash; true' \
    "$WORK" "$BIN" 2>/dev/null | wc -l)
echo "searches: runs=$RUNS crashes on exit=$crashes"
[ "$crashes" = 0 ] || FAILED=1
exit $FAILED
