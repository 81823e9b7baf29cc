#!/usr/bin/env bash
# Synthetic keys and text typed through XTest reach a real GTK entry (zenity), and the held
# modifiers follow the keyboard. Argument 1: the kestrin binary (the unit-test binary sits
# beside it, in tests/).
source "$(dirname "$0")/x11-session-input.sh"
tests_binary="$(dirname "$1")/tests/kestrin_tests"
[ -x "$tests_binary" ] || fail "no unit-test binary at $tests_binary"
echo "checking XTest keys, Unicode text and held modifiers on $DISPLAY"
check "XTest keys and text arrive, modifiers are seen" \
  "$tests_binary" --gtest_filter='X11InputLive.*' --gtest_brief=1
