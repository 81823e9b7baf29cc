#!/usr/bin/env bash
# "Save Diagnostics…" for real: Kestrin runs and writes its log, then the diagnostics are
# prepared and saved to a Desktop of the user's own naming (XDG user dirs); the report on it has
# every line, the tail of Kestrin's own log (continued from the rotated log), the counts of the
# folder settings and nothing of their paths or of another user's log; the newest crash report
# goes with it. The question, the saved alert, the crash prompt and its preview are
# photographed light and dark into the build's e2e-artifacts folder (diagnostics/).
# Argument 1: the kestrin binary.
source "$(dirname "$0")/x11-session-input.sh"
kestrin=$(realpath "$1")
show=${KESTRIN_E2E_DIAGNOSTICS:-$(dirname "$kestrin")/tests/kestrin_e2e_diagnostics}
shots="${E2E_ARTIFACTS:-$E2E_TMP/artifacts}/diagnostics"
rm -rf "$shots" && mkdir -p "$shots"
# Kestrin's real log, not the test runs' one.
unset KESTRIN_TEST_RUN XCTestConfigurationFilePath
logdir="$XDG_STATE_HOME/kestrin"
reports="$logdir/DiagnosticReports"
desktop="$HOME/Work Desk"
mkdir -p "$desktop" "$reports" "$logdir"
printf 'XDG_DESKTOP_DIR="%s"\n' "$desktop" >"$XDG_CONFIG_HOME/user-dirs.dirs"
write_settings '<key>customLocations</key>' \
  "<array><string>$HOME/Secret Client Folder</string><string>$HOME/Other Secret</string></array>" \
  '<key>excludedFolders</key>' "<array><string>$HOME/Hidden Stuff</string></array>"
mkdir -p "$HOME/Secret Client Folder" "$HOME/Other Secret" "$HOME/Hidden Stuff"
# Another user's log, where a wrong path would find it.
other="$E2E_TMP/other-user/.local/state/kestrin"
mkdir -p "$other"
echo "00:00:00.000Z move: OTHER-USER-LINE" >"$other/Kestrin.log"
# The rotated log of an earlier run.
for i in $(seq 500); do echo "00:00:00.000Z test: previous line $i"; done >"$logdir/Kestrin.log.1"
# A crash report of an earlier run, to go with the diagnostics.
printf 'Process: Kestrin [1]\nReason: SIGSEGV (signal 11)\n' >"$reports/Kestrin-2026-01-01-000000.crash"

# Kestrin runs and logs.
spawn "$kestrin"
pid=$!
check "Kestrin writes its log" wait_for 100 test -s "$logdir/Kestrin.log"
sleep 3 # past the launch's crash-report check
kill "$pid"
wait "$pid" 2>/dev/null || true
last_kestrin_line=$(tail -1 "$logdir/Kestrin.log")

run() { # style
  local style=$1 line name id args=()
  [ "$style" = dark ] && args+=(--dark)
  coproc SHOW { "$show" "${args[@]}" "$reports/Kestrin-2026-01-01-000000.crash" 2>"$E2E_TMP/show-$style.err"; }
  while read -r -t 30 line <&"${SHOW[0]}"; do
    [ "$line" = done ] && break
    case $line in ready*) ;; *) fail "$style: $line" ;; esac
    read -r _ name id <<<"$line"
    sleep 0.3
    eval "$(xdotool getwindowgeometry --shell "$id" | head -5)"
    import -window root -crop "$((WIDTH + 40))x$((HEIGHT + 60))+$((X - 20))+$((Y - 40))" +repage \
      "$shots/$style-$name.png"
    echo "shot: $style-$name.png"
    [ "$name" = saved ] && cp -r "$desktop" "$E2E_TMP/desktop-$style"
    echo next >&"${SHOW[1]}"
  done
  [ "$line" = done ] || fail "$style: the program stopped after ${name:-nothing}"
  wait "$SHOW_PID" 2>/dev/null || true
}
run light

shopt -s nullglob
saved=("$E2E_TMP/desktop-light"/Kestrin-Diagnostics-*.txt)
check "one report on the Desktop (${#saved[@]})" test "${#saved[@]}" -eq 1
report=${saved[0]}
check "its name has the date and time" \
  sh -c 'echo "$0" | grep -qE "/Kestrin-Diagnostics-[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{4}\.txt$"' "$report"
check "the crash report went with it" test -f "$E2E_TMP/desktop-light/Kestrin-2026-01-01-000000.crash"
cp "$report" "$shots/report.txt"

model=$(cat /sys/class/dmi/id/product_name 2>/dev/null || true)
[ -n "$model" ] || model=unknown
pretty=$(. /etc/os-release && echo "$PRETTY_NAME")
expected=(
  "Kestrin diagnostics" "" "App" "Version: [0-9.]+ \([0-9.]+\)" ""
  "System" "macOS: $(printf '%s' "$pretty" | sed 's/[][().*+?^$|\\/]/\\&/g'), kernel $(uname -r | sed 's/[.+]/\\&/g')"
  "Mac: $(printf '%s' "$model" | sed 's/[][().*+?^$|\\/]/\\&/g') \($(uname -m | sed 's/aarch64/arm64/')\)"
  "Locale: C" "Language: unknown" ""
  "Permissions" "Accessibility: (granted|not granted)" "Full Disk Access: not applicable on Linux"
  "Finder automation: (granted|not granted|unknown)" "Open at login: (on|off)" ""
  "Settings \(counts only\)" "Hotkey: Ctrl\+Alt\+M" "Custom search locations: 2" "Excluded folders: 1"
  "Mirrored folders: 0" "Move front document: (on|off)" "Play sound: (on|off)"
  "Automatic update checks: (on|off)" "" "Recent log \(last 400 lines\)"
)
for ((i = 0; i < ${#expected[@]}; i++)); do
  got=$(sed -n "$((i + 1))p" "$report")
  [[ $got =~ ^${expected[i]}$ ]] || fail "line $((i + 1)) is \"$got\", expected /${expected[i]}/"
done
echo "ok: every line of the report is there, in order (${#expected[@]} lines before the log)"

check "no path of the folder settings is in it" sh -c '! grep -q "Secret\|Hidden Stuff" "$0"' "$report"
check "nothing of another user's log is in it" sh -c '! grep -q OTHER-USER-LINE "$0"' "$report"
check "the log tail is the end of Kestrin's own log, continued from the rotated one" \
  python3 - "$report" "$logdir/Kestrin.log.1" "$logdir/Kestrin.log" "$last_kestrin_line" <<'PY'
import sys
report, previous, current, last = sys.argv[1:]
lines = open(report, encoding="utf-8").read().split("\n")
tail = lines[lines.index("Recent log (last 400 lines)") + 1:]
assert tail[-1] == "", "the report ends with a line feed"
tail = tail[:-1]
assert len(tail) == 400, len(tail)
log = [l for l in open(previous, encoding="utf-8").read().split("\n") if l]
log += [l for l in open(current, encoding="utf-8").read().split("\n") if l]
starts = [i for i in range(len(log) - 399) if log[i:i + 400] == tail]
assert starts, "the tail is not a run of the log"
assert last in tail, "Kestrin's own lines are in it"
assert tail[0].startswith("00:00:00.000Z test: previous line"), tail[0]
PY

rm -rf "$desktop"/*
run dark
count=$(ls "$shots"/*.png | wc -l)
check "every window was photographed light and dark ($count pictures)" test "$count" -eq 8
