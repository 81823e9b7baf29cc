#!/usr/bin/env bash
# The X11 input layer on a real X server with a window manager: the default hotkey ⌃⌥M is
# grabbed and a synthetic Ctrl+Alt+M (xdotool) runs its handler, with and without Num Lock; a
# combination another client holds reports BadAccess; key codes and key names follow the
# layout (us, de, ru); XTest keys and Unicode text reach a GTK entry (zenity); held modifiers
# are seen; the front application (desktop-entry id, name, pid) and its activations follow the
# window manager; a real dialog's Cancel button is found over AT-SPI. Argument 1: the kestrin
# binary (the unit-test binary sits beside it, in tests/).
source "$(dirname "$0")/x11-session-input.sh"
tests_binary="$(dirname "$1")/tests/kestrin_tests"
[ -x "$tests_binary" ] || fail "no unit-test binary at $tests_binary"
echo "checking the X11 input layer on $DISPLAY"
enable_accessibility # for the dialog's Cancel button, read over AT-SPI
check "hotkey grab and delivery, taken combination, layouts, XTest keys and text, modifiers, front application" \
  "$tests_binary" --gtest_filter='X11InputLive.*' --gtest_brief=1
