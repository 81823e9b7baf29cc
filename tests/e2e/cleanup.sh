# Sourced by the session scripts: the clean-up's two steps, each bounded in time, so that a
# program stuck at exit costs a few seconds instead of the test's whole time limit.

# Ends processes we started: asks them to quit, and kills those that have not after 5 seconds.
e2e_stop() {
  local pid left deadline=$((${EPOCHREALTIME//[.,]/} + 5000000))
  for pid in "$@"; do kill "$pid" 2>/dev/null || true; done
  while ((${EPOCHREALTIME//[.,]/} < deadline)); do
    left=0
    for pid in "$@"; do kill -0 "$pid" 2>/dev/null && left=1; done
    [ $left = 0 ] && break
    sleep 0.02
  done
  for pid in "$@"; do
    kill -0 "$pid" 2>/dev/null || continue
    echo "e2e: $(ps -o args= -p "$pid" 2>/dev/null | cut -c1-80) did not quit; killed" >&2
    kill -KILL "$pid" 2>/dev/null || true
  done
  for pid in "$@"; do wait "$pid" 2>/dev/null || true; done
}

# Removes a test's scratch folder (its argument) and what is mounted inside it. The desktop
# portal mounts its document store under $XDG_RUNTIME_DIR/doc when a program asks for it; once
# the session bus is gone its daemon may still hold the mount, and a plain `rm -rf` entering it
# waits on that daemon for ever. A lazy unmount detaches it without asking the daemon.
e2e_remove_scratch() {
  local dir=$1 mount
  [ -n "$dir" ] && [ -d "$dir" ] || return 0
  while read -r _ mount _; do
    case "$mount" in
      "$dir"/*) fusermount3 -u -z "$mount" 2>/dev/null || umount -l "$mount" 2>/dev/null || true ;;
    esac
  done </proc/mounts
  rm -rf --one-file-system "$dir" 2>/dev/null || true
}
