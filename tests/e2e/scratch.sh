# Sourced by the session scripts. Removes a test's scratch folder (its argument) and what is
# mounted inside it. The desktop portal mounts its document store under $XDG_RUNTIME_DIR/doc
# when a program asks for it; once the session bus is gone its daemon may still hold the mount,
# and a plain `rm -rf` entering it waits on that daemon for ever. A lazy unmount detaches it
# without asking the daemon.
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
