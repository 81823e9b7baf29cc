#!/usr/bin/env bash
# Photographs the settings window with each of its tabs, while recording a hotkey, and with the
# mirror sheet showing a validation message, the "Other App…" chooser, the update window's three
# answers and the Welcome window, light and dark, under openbox; then closes the window with
# Ctrl+W. The pictures land in the build's e2e-artifacts folder (settings/) for
# people to look at. Argument 1: the kestrin binary.
source "$(dirname "$0")/x11-session-input.sh"
kestrin=$(realpath "$1")
gallery=${KESTRIN_E2E_SETTINGS_GALLERY:-$(dirname "$kestrin")/tests/kestrin_e2e_settings_gallery}
shots="${E2E_ARTIFACTS:-$E2E_TMP/artifacts}/settings"
rm -rf "$shots" && mkdir -p "$shots"
export KESTRIN_TEST_RUN=1

shoot() { # style
  local style=$1 line name id geometry
  rm -rf "$XDG_CONFIG_HOME/app.kestrin.Kestrin.plist"
  local args=()
  [ "$style" = dark ] && args+=(--dark)
  coproc GALLERY { "$gallery" "${args[@]}" 2>/dev/null; }
  while read -r -t 30 line <&"${GALLERY[0]}"; do
    [ "$line" = done ] && break
    name=${line#ready }
    id=$(xdotool search --onlyvisible --name '^(Choose the app to open folders in|General|Folders|Advanced|About|Welcome to Kestrin|Software Update)$' 2>/dev/null | head -1)
    [ -n "$id" ] || fail "$style: no settings window for $name"
    if [ "$name" = closing ]; then
      id=$(xdotool search --onlyvisible --name "^General\$" 2>/dev/null | head -1)
      xdotool windowactivate --sync "$id" 2>/dev/null || true
      sleep 0.3
      xdotool key --clearmodifiers ctrl+w
      check "$style: Ctrl+W closes the settings window" \
        wait_for 50 sh -c "! xdotool search --onlyvisible --name '^General\$' >/dev/null 2>&1"
    else
      eval "$(xdotool getwindowgeometry --shell "$id" | head -5)"
      # With the title bar the window manager draws above the window.
      import -window root -crop "$((WIDTH + 40))x$((HEIGHT + 60))+$((X - 20))+$((Y - 40))" +repage \
        "$shots/$style-$name.png"
      echo "shot: $style-$name.png"
    fi
    echo next >&"${GALLERY[1]}"
  done
  [ "$line" = done ] || fail "$style: the gallery stopped after ${name:-nothing}"
  wait "$GALLERY_PID" 2>/dev/null || true
}

convert -size 1280x800 gradient:'#3d6e8f-#c9a66b' "$E2E_TMP/desktop.png" 2>/dev/null &&
  display -window root "$E2E_TMP/desktop.png" 2>/dev/null &
sleep 0.5

shoot light
shoot dark

count=$(ls "$shots" | wc -l)
check "every tab, the sheet and the windows were photographed light and dark ($count pictures)" test "$count" -eq 24
