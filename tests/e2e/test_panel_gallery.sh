#!/usr/bin/env bash
# Photographs the move panel in each of its states (move with three files, browse with the
# breadcrumb, jump, a notice with its button, the wait for a file manager's copy, a slow move's
# waiting status, the clash alert) in the kestrin style light and dark and in the system style:
# first under openbox, with no compositing manager (an opaque panel with clipped corners), then
# under mutter, which composites (a translucent panel). The pictures land in the build's
# e2e-artifacts folder for people to look at; the test fails when a state never appears.
# Argument 1: the kestrin binary.
source "$(dirname "$0")/x11-session-input.sh"
kestrin=$(realpath "$1")
gallery=${KESTRIN_E2E_GALLERY:-$(dirname "$kestrin")/tests/kestrin_e2e_panel_gallery}
# Every failing step says which it was; a gallery that ended is an error, not a silent stop.
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND (exit $?)" >&2' ERR
trap '' PIPE
shots="${E2E_ARTIFACTS:-$E2E_TMP/artifacts}/gallery"
rm -rf "$shots" && mkdir -p "$shots"
export KESTRIN_TEST_RUN=1

# A home with folders to find and browse, and files to move.
for d in "Projects/Kestrin/Design/Drafts/2026/Q4/Icons" "Projects/Kestrin/Design/Drafts/2026/Q4/Motion" \
  "Projects/Kestrin/Design/Drafts/2026/Q4/Sketches" "Projects/Prototypes" "Projects/Probe results" \
  "Documents/Invoices/2024" "Documents/Proposals" "Work/Client A/Project Atlas" "Pictures/Profile"; do
  mkdir -p "$HOME/$d"
done
# Names that must show as text: right-to-left, combining marks, emoji, 255 bytes, markup.
long="Zed long name"; while [ ${#long} -lt 255 ]; do long="$long-x"; done; long=${long:0:255}
for d in "Zed עברית ומסמכים" $'Zed Cafe\u0301 combining' "Zed 📷 Photos 🎉" "$long" \
  "Zed <b>bold<b> &amp; <i>co"; do
  mkdir -p "$HOME/Names/$d"
done
# The files to move, and one of the same name in the folder they go to: each run starts from them.
files() {
  rm -rf "$HOME/files" "$HOME/Documents/Invoices/photo.png" "$HOME/Documents/Invoices/notes.txt"
  mkdir -p "$HOME/files"
  printf 'figures\n' >"$HOME/files/Report.pdf"
  printf 'older figures\n' >"$HOME/Documents/Invoices/Report.pdf"
  printf 'notes\n' >"$HOME/files/notes.txt"
  convert -size 64x48 gradient:'#d9a66b-#24282d' "$HOME/files/photo.png" 2>/dev/null || printf 'x' >"$HOME/files/photo.png"
}

photo() { # file [convert options]: the screen, once more if the first capture fails
  local file=$1
  shift
  import -window root "$@" "$file" 2>/dev/null || { sleep 0.5; import -window root "$@" "$file"; }
}

shoot() { # wm style
  local wm=$1 style=$2 line name geometry
  files
  local args=()
  case "$style" in dark*) args+=(--dark) ;; system*) args+=(--system) ;; esac
  coproc GALLERY { "$gallery" "${args[@]}" 2>/dev/null; }
  while read -r -t 30 line <&"${GALLERY[0]}"; do
    [ "$line" = done ] && break
    name=${line#ready }
    geometry=$(xdotool search --onlyvisible --name '^Kestrin$' getwindowgeometry --shell 2>/dev/null | head -5 | tr '\n' ' ')
    [ -n "$geometry" ] || fail "$wm $style: no panel for $name"
    if [ "$name" = clash ]; then
      photo "$shots/$wm-$style-$name.png"
    else
      eval "$geometry"
      photo "$shots/$wm-$style-$name.png" -crop "$((WIDTH + 48))x$((HEIGHT + 48))+$((X - 24))+$((Y - 24))" +repage
    fi
    echo "shot: $wm-$style-$name.png"
    echo next >&"${GALLERY[1]}"
  done
  local rc=0
  wait "$GALLERY_PID" 2>/dev/null || rc=$?
  [ "$line" = done ] || fail "$wm $style: the gallery stopped after ${name:-nothing} (exit $rc)"
}

# A desktop picture behind the panel, so that translucency shows.
convert -size 1280x800 gradient:'#3d6e8f-#c9a66b' "$E2E_TMP/desktop.png" 2>/dev/null &&
  display -window root "$E2E_TMP/desktop.png" 2>/dev/null || true

shoot openbox light
shoot openbox dark
# Without any icon theme the panel still draws its own pictures.
mkdir -p "$E2E_TMP/no-icons"
XDG_DATA_DIRS="$E2E_TMP/no-icons" XDG_DATA_HOME="$E2E_TMP/no-icons" shoot openbox light-no-icon-theme

spawn mutter --x11 --replace --sm-disable 2>/dev/null
sleep 2
wait_for 50 sh -c 'xprop -root _NET_WM_CM_S0 2>/dev/null; xdotool search --name . >/dev/null' || true
shoot mutter light
shoot mutter dark
shoot mutter system

count=$(ls "$shots" | wc -l)
check "every state of every style was photographed ($count pictures)" test "$count" -eq 48
