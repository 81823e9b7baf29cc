#!/usr/bin/env bash
# The Debian package from end to end: scripts/package builds it from this build tree; its
# contents, control fields and AppStream metainfo are checked; the unpacked tree runs without
# the build tree. As root, and only where no other Kestrin is installed, apt installs it: the
# installed `kestrin` answers --help and --search, starts from its desktop entry in a private
# Xvfb session, and `apt-get remove --purge` leaves none of the files dpkg listed for it.
#   test_package.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$(realpath "$1")
build=$(realpath "$2")
work=$(mktemp -d)
installed=0
cleanup() {
    if [ "$installed" = 1 ]; then
        apt-get remove --purge -y -q kestrin >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
ok() { echo "ok: $*"; }

deb=$("$src/scripts/package" "$build" "$work/out" | tail -n 1)
[ -f "$deb" ] || fail "scripts/package made no package"
ok "built $(basename "$deb")"

# --- what the package holds ------------------------------------------------------------------
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$work/contents"
for path in /usr/bin/kestrin /usr/lib/kestrin/libkestrin-app.so \
    /usr/share/applications/app.kestrin.Kestrin.desktop \
    /usr/share/file-manager/actions/app.kestrin.Kestrin.move.desktop \
    /usr/share/kio/servicemenus/app.kestrin.Kestrin.move.desktop \
    /usr/share/metainfo/app.kestrin.Kestrin.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/app.kestrin.Kestrin.svg \
    /usr/share/icons/hicolor/scalable/status/kestrin-menubar-symbolic.svg; do
    grep -qx "$path" "$work/contents" || fail "the package lacks $path"
done
for size in 16 22 24 32 48 64 128 256 512; do
    grep -qx "/usr/share/icons/hicolor/${size}x${size}/apps/app.kestrin.Kestrin.png" "$work/contents" ||
        fail "the package lacks the ${size}px icon"
done
# Only the login item writes an autostart entry, into the user's own folder.
if grep -q 'autostart' "$work/contents"; then fail "the package installs an autostart entry"; fi
ok "contents: binary, library, desktop entries, icons, metainfo; no autostart entry"

depends=$(dpkg-deb -f "$deb" Depends)
for dep in libqt6core6 libqt6quick6 libxcb1 qml6-module-qtquick-controls at-spi2-core xdg-utils; do
    grep -qE "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep: $depends"
done
ok "Depends: $depends"

dpkg-deb -x "$deb" "$work/root"
for size in 16 48 512; do
    file "$work/root/usr/share/icons/hicolor/${size}x${size}/apps/app.kestrin.Kestrin.png" |
        grep -q "PNG image data, $size x $size" || fail "the ${size}px icon is not ${size}x${size}"
done
appstreamcli validate --no-net "$work/root/usr/share/metainfo/app.kestrin.Kestrin.metainfo.xml" ||
    fail "appstreamcli rejects the metainfo"
for elf in usr/bin/kestrin usr/lib/kestrin/libkestrin-app.so; do
    if readelf -d "$work/root/$elf" | grep -qE 'RPATH|RUNPATH'; then
        fail "$elf keeps a search path into the build tree: $(readelf -d "$work/root/$elf" | grep -E 'RPATH|RUNPATH')"
    fi
done
# Unpacked anywhere, the executable finds its library in ../lib/kestrin.
"$work/root/usr/bin/kestrin" --help | grep -q -- '--search' || fail "the unpacked kestrin --help"
QT_QPA_PLATFORM=offscreen HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
    "$work/root/usr/bin/kestrin" --reset-welcome | grep -q "Welcome window" ||
    fail "the unpacked kestrin does not load its application library"
ok "the unpacked tree runs: --help, and --reset-welcome through the library"

# --- installed with apt ------------------------------------------------------------------------
skip=""
if [ "$(id -u)" -ne 0 ]; then
    skip="not root"
elif ! command -v apt-get >/dev/null; then
    skip="no apt-get"
elif dpkg-query -W -f='${Status}' kestrin 2>/dev/null | grep -q 'installed'; then
    skip="a kestrin package is already installed on this machine; it is left alone"
elif [ -e /usr/bin/kestrin ] || [ -e /usr/lib/kestrin ]; then
    skip="/usr/bin/kestrin or /usr/lib/kestrin exists outside any package; it is left alone"
elif [ "${KESTRIN_PACKAGE_NO_INSTALL:-0}" = 1 ]; then
    skip="KESTRIN_PACKAGE_NO_INSTALL=1"
fi
if [ -n "$skip" ]; then
    echo "SKIP: installing the package with apt ($skip); the package was built and checked"
    exit 0
fi

installed=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    -o DPkg::Lock::Timeout=120 "$deb" >"$work/apt-install.log" 2>&1 ||
    { cat "$work/apt-install.log" >&2; fail "apt-get install"; }
dpkg-query -W -f='${Status}' kestrin | grep -q 'install ok installed' || fail "kestrin is not installed"
dpkg -L kestrin >"$work/listed"
ok "installed with apt ($(wc -l <"$work/listed") paths listed)"

# From here on the commands run in a private home, as a user would start them.
user_home="$work/user"
mkdir -p "$user_home/Documents/Invoices 2026" "$user_home/Projects"
run_user() {
    env -u KESTRIN_TEST_RUN HOME="$user_home" XDG_CONFIG_HOME="$user_home/.config" \
        XDG_CACHE_HOME="$user_home/.cache" XDG_STATE_HOME="$user_home/.local/state" "$@"
}
[ "$(command -v kestrin)" = /usr/bin/kestrin ] || fail "kestrin on PATH is $(command -v kestrin)"
run_user kestrin --help | grep -q -- '--search' || fail "the installed kestrin --help"
found=$(run_user kestrin --search invoices 2>/dev/null)
grep -qx "$user_home/Documents/Invoices 2026" <<<"$found" || fail "--search invoices printed: $found"
ok "the installed kestrin answers --help and --search"

# Started from its desktop entry, in a private X session with a session bus, as on a first
# start: Kestrin takes its instance name on the bus, its process is the installed binary, and
# the Welcome window shows.
(
    export E2E_FIRST_LAUNCH=1
    source "$src/tests/e2e/session.sh"
    e2e_start
    export KESTRIN_TEST_RUN=1 # the activity log goes to $TMPDIR, not the real home
    gio launch /usr/share/applications/app.kestrin.Kestrin.desktop >"$E2E_TMP/launch.out" 2>&1 ||
        e2e_fail "gio launch the desktop entry: $(cat "$E2E_TMP/launch.out")"
    owner() {
        gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
            -m org.freedesktop.DBus.GetConnectionUnixProcessID app.kestrin.Kestrin 2>/dev/null |
            sed -n 's/^(uint32 \([0-9]*\),)$/\1/p' || true
    }
    pid=""
    for _ in $(seq 200); do
        pid=$(owner)
        [ -n "$pid" ] && break
        sleep 0.05
    done
    [ -n "$pid" ] || e2e_fail "Kestrin started from its desktop entry did not come up: $(cat "$E2E_TMP/launch.out")"
    e2e_pids+=("$pid")
    [ "$(readlink "/proc/$pid/exe")" = /usr/bin/kestrin ] ||
        e2e_fail "the desktop entry started $(readlink "/proc/$pid/exe")"
    e2e_wait_window '^Welcome to Kestrin$' >/dev/null || e2e_fail "no Welcome window on the first start"
    sleep 0.5 # drawn
    if [ -n "${E2E_ARTIFACTS:-}" ]; then
        mkdir -p "$E2E_ARTIFACTS"
        import -window root "$E2E_ARTIFACTS/package-desktop-entry.png" 2>/dev/null || true
    fi
    kill "$pid"
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
)
ok "started from its desktop entry under Xvfb"

# --- removed -------------------------------------------------------------------------------------
DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -q -o DPkg::Lock::Timeout=120 kestrin \
    >"$work/apt-remove.log" 2>&1 || { cat "$work/apt-remove.log" >&2; fail "apt-get remove --purge"; }
installed=0
if dpkg-query -W -f='${Status}' kestrin 2>/dev/null | grep -q 'installed'; then
    fail "kestrin is still installed"
fi
left=()
while IFS= read -r path; do
    [ -e "$path" ] || [ -L "$path" ] || continue
    # A folder stays only while it holds something or another package owns it too (the icon
    # theme ships its size folders empty).
    if [ -d "$path" ] && [ ! -L "$path" ]; then
        [ -n "$(ls -A "$path")" ] && continue
        dpkg-query -S "$path" >/dev/null 2>&1 && continue
    fi
    left+=("$path")
done <"$work/listed"
[ ${#left[@]} -eq 0 ] || fail "left behind after the removal: ${left[*]}"
ok "removed with apt-get remove --purge; nothing it listed is left"
