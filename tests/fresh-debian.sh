#!/usr/bin/env bash
# Tries the README's set-up as a new user would: makes a minimal Debian 12 root
# (debootstrap --variant=minbase, nothing but the base system), copies in a clean clone of this
# checkout's HEAD and runs `scripts/test` there in a clean environment (env -i: no LANG, no
# DISPLAY, nothing of the caller's), once as root and once as a normal user who has sudo. Each
# run gets a root of its own, so the user's run installs everything itself through sudo.
#
# Not part of the default suite: it needs root (it asks sudo when not run as root), network
# access to Debian's archive and some time (a full build and test run per root).
#
#   tests/fresh-debian.sh [--only root|user] [WORKDIR] [-- ARGS for scripts/test]
#
# WORKDIR (default: $TMPDIR or /tmp, then kestrin-fresh-debian) keeps the bootstrapped base for
# the next run (remove WORKDIR/base to bootstrap again), the logs root.log and user.log, and the
# root of a run that failed (root-root, root-user) to look into; a passing run's root is removed.
# KESTRIN_DEBIAN_MIRROR picks the archive (default: debootstrap's own). CMAKE_BUILD_PARALLEL_LEVEL,
# when set, is passed on to the build on a shared machine; nothing else of the caller's is.
# Ends with one line per run, the run's CTest summary and its time, and fails when a run failed.
set -euo pipefail

usage() { echo "usage: tests/fresh-debian.sh [--only root|user] [WORKDIR] [-- ARGS for scripts/test]" >&2; exit 2; }
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "fresh-debian: needs root: run it as root (sudo is not installed)" >&2; exit 1; }
  exec sudo env TMPDIR="${TMPDIR:-/tmp}" \
    ${CMAKE_BUILD_PARALLEL_LEVEL:+CMAKE_BUILD_PARALLEL_LEVEL=$CMAKE_BUILD_PARALLEL_LEVEL} \
    ${KESTRIN_DEBIAN_MIRROR:+KESTRIN_DEBIAN_MIRROR=$KESTRIN_DEBIAN_MIRROR} bash "$0" "$@"
fi

who=(root user)
work=""
passed=()
while [ $# -gt 0 ]; do
  case "$1" in
    --only) [ $# -ge 2 ] || usage; case "$2" in root | user) who=("$2") ;; *) usage ;; esac; shift 2 ;;
    --) shift; passed=("$@"); break ;;
    -*) usage ;;
    *) [ -z "$work" ] || usage; work="$1"; shift ;;
  esac
done

# Run through sudo, git would refuse the caller's checkout as owned by someone else.
git() { command git -c safe.directory='*' "$@"; }
repo="$(git -C "$(dirname "$0")" rev-parse --show-toplevel)"
commit="$(git -C "$repo" rev-parse HEAD)"
[ -z "$(git -C "$repo" status --porcelain --untracked-files=no)" ] ||
  echo "fresh-debian: uncommitted changes are not tested: the clone takes HEAD ($commit)" >&2
work="${work:-${TMPDIR:-/tmp}/kestrin-fresh-debian}"
mkdir -p "$work"
work="$(cd "$work" && pwd)"

if ! command -v debootstrap >/dev/null; then
  echo "fresh-debian: installing debootstrap" >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap >&2
fi

# --- mounts, and the processes a run leaves behind --------------------------------------------
current=""
release() {
  local root="$1" pid link
  [ -d "$root" ] || return 0
  # Anything still running inside the root (a session bus, an X server) holds its mounts.
  for signal in TERM KILL; do
    for link in /proc/[0-9]*/root; do
      pid="${link#/proc/}"; pid="${pid%/root}"
      [ "$(readlink "$link" 2>/dev/null)" = "$root" ] && kill "-$signal" "$pid" 2>/dev/null || true
    done
    sleep 1
  done
  for m in dev/shm dev/pts dev sys proc; do
    mountpoint -q "$root/$m" && umount "$root/$m"
  done
  return 0
}
cleanup() { [ -z "$current" ] || release "$current"; }
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- the base system, bootstrapped once ----------------------------------------------------------
base="$work/base"
if [ ! -e "$base/.kestrin-base" ]; then
  rm -rf "$base"
  echo "fresh-debian: bootstrapping Debian 12 (minbase) into $base" >&2
  debootstrap --variant=minbase bookworm "$base" ${KESTRIN_DEBIAN_MIRROR:+"$KESTRIN_DEBIAN_MIRROR"} \
    >"$work/debootstrap.log" 2>&1 || { tail -20 "$work/debootstrap.log" >&2; exit 1; }
  touch "$base/.kestrin-base"
fi

summaries=()
status=0
for w in "${who[@]}"; do
  root="$work/root-$w"
  release "$root"
  # Never delete through a mount that is still there (the bound /dev above all).
  if grep -q " $root/" /proc/mounts; then
    echo "fresh-debian: $root still has mounts; unmount them first" >&2
    exit 1
  fi
  rm -rf --one-file-system "$root"
  cp -a "$base" "$root"
  current="$root"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  # The root shares this machine's host name; an installed system knows its own (sudo asks).
  [ -s "$root/etc/hosts" ] || echo "127.0.0.1 localhost" >"$root/etc/hosts"
  echo "127.0.1.1 $(hostname)" >>"$root/etc/hosts"
  mount -t proc proc "$root/proc"
  mount -t sysfs sysfs "$root/sys"
  mount --bind /dev "$root/dev"
  mount --bind /dev/pts "$root/dev/pts"
  mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"

  if [ "$w" = root ]; then
    home=/root
    spec=()
  else
    # The machine a normal user starts from: sudo, and an account allowed to use it.
    echo "fresh-debian: adding sudo and the user 'dev' to $root" >&2
    chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
      sh -c 'apt-get update -q && apt-get install -y -q --no-install-recommends sudo' >"$work/user-setup.log" 2>&1 ||
      { tail -20 "$work/user-setup.log" >&2; exit 1; }
    chroot "$root" useradd --create-home --shell /bin/bash dev
    echo 'dev ALL=(ALL:ALL) NOPASSWD: ALL' >"$root/etc/sudoers.d/dev"
    chmod 0440 "$root/etc/sudoers.d/dev"
    home=/home/dev
    spec=(--userspec=dev:dev)
  fi
  git clone --quiet --no-checkout --no-hardlinks "$repo" "$root$home/kestrin"
  git -C "$root$home/kestrin" checkout --quiet --detach "$commit"
  [ "$w" = root ] || chroot "$root" chown -R dev:dev "$home/kestrin"

  echo "fresh-debian: $w: scripts/test in a clean environment (log: $work/$w.log)" >&2
  start=$(date +%s)
  rc=0
  chroot "${spec[@]}" "$root" /usr/bin/env -i HOME="$home" PATH=/usr/local/bin:/usr/bin:/bin \
    ${CMAKE_BUILD_PARALLEL_LEVEL:+CMAKE_BUILD_PARALLEL_LEVEL=$CMAKE_BUILD_PARALLEL_LEVEL} \
    /bin/bash -c 'cd "$HOME/kestrin" && exec scripts/test "$@"' scripts/test "${passed[@]}" \
    </dev/null >"$work/$w.log" 2>&1 || rc=$?
  seconds=$(($(date +%s) - start))
  release "$root"
  current=""
  [ "$rc" -ne 0 ] || rm -rf --one-file-system "$root"
  line="$(grep -E '^[0-9]+% tests passed' "$work/$w.log" | tail -n 1 || true)"
  [ -n "$line" ] || line="no CTest summary (exit $rc); the log ends: $(tail -n 1 "$work/$w.log")"
  [ "$rc" -eq 0 ] || status=1
  summaries+=("$w: $line ($((seconds / 60))m$((seconds % 60))s)")
done

for s in "${summaries[@]}"; do
  echo "fresh-debian: $s"
done
exit "$status"
