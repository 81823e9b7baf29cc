#!/usr/bin/env bash
# A test build of Kestrin (KESTRIN_TEST_HOOKS) crashes on purpose: the report names the signal,
# the address, the version and build id and the frames by module and offset; the next launch
# names the crashing function in it and offers it once (Escape declines), a later launch does
# not offer it again, and a report older than 30 days is never offered; "--crash-prompt" shows the
# same prompt and prints "Send" after Return. An uncaught exception,
# a Qt fatal message and a stack overflow leave one report each. The prompt and its preview
# are photographed into the build's e2e-artifacts folder (crash/). Argument 1: the kestrin binary.
source "$(dirname "$0")/x11-session-input.sh"
kestrin=$(realpath "$1")
shots="${E2E_ARTIFACTS:-$E2E_TMP/artifacts}/crash"
rm -rf "$shots" && mkdir -p "$shots"
export KESTRIN_TEST_RUN=1 # Kestrin logs to $TMPDIR/Kestrin-tests.log
reports="$XDG_STATE_HOME/kestrin/DiagnosticReports"
log="$TMPDIR/Kestrin-tests.log"
plist="$XDG_CONFIG_HOME/app.kestrin.Kestrin.plist"

seen_on() { # the stored "lastCrashReportSeen", as written
  sed -n 's:.*<key>lastCrashReportSeen</key>[[:space:]]*::p; /lastCrashReportSeen/{n;p}' "$plist" |
    sed -n 's:.*<date>\(.*\)</date>.*:\1:p' | head -1
}
write_seen() { # ISO date
  write_settings '<key>lastCrashReportSeen</key>' "<date>$1</date>"
}
offers() { grep -c "crash report found; offering to send it" "$log" 2>/dev/null || true; }
settled_window() { # pid -> the id of its visible window, once the same one is there twice in a row
  local last="" id n
  for n in $(seq 100); do
    id=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | tail -1 || true)
    if [ -n "$id" ] && [ "$id" = "$last" ]; then echo "$id"; return 0; fi
    last=$id
    sleep 0.3
  done
  return 1
}
crash() { # kind -> exit status of the run
  local rc=0
  KESTRIN_TEST_CRASH=$1 timeout 60 "$kestrin" >/dev/null 2>"$E2E_TMP/$1.err" || rc=$?
  echo "$rc"
}

write_seen "$(date -u -d '1 hour ago' +%Y-%m-%dT%H:%M:%SZ)"

# 1. The crash.
rc=$(crash segv)
check "the crash ends the process with SIGSEGV (status $rc)" test "$rc" -eq 139
shopt -s nullglob
files=("$reports"/Kestrin-*.crash)
check "one report was written (${#files[@]})" test "${#files[@]}" -eq 1
report=${files[0]}
cp "$report" "$shots/report-as-written.crash"
check "it names the signal" grep -qx 'Reason: SIGSEGV (signal 11)' "$report"
check "it names the faulting address" grep -qx 'Address: 0x0000000000000000' "$report"
check "it names the version" grep -qE '^Version: [0-9]+\.[0-9]+\.[0-9]+ \(' "$report"
check "it names the build id of the executable" grep -qE '^Build ID: [0-9a-f]{40}$' "$report"
check "the first frame is in the application library, by offset" \
  grep -qE '^0 +libkestrin-app\.so \+ 0x[0-9a-f]{16}$' "$report"
check "the executable's frames are there by offset" grep -qE '^[0-9]+ +kestrin \+ 0x[0-9a-f]{16}$' "$report"
check "the library's build id is listed" \
  grep -qE "^libkestrin-app\.so  [0-9a-f]{40}  $(dirname "$kestrin")/libkestrin-app\.so$" "$report"
check "the report is the user's alone" test "$(stat -c %a "$report")" = 600
written=$(date -u -r "$report" +%Y-%m-%dT%H:%M:%S)

# 2. The next launch names the frames and offers the report.
spawn "$kestrin"
pid=$!
check "the next launch offers the report" wait_for 150 grep -q "crash report found; offering to send it" "$log"
check "the crashing function is named in the report" \
  grep -qE '^0 +libkestrin-app\.so \+ 0x[0-9a-f]{16}  .*crashOnPurpose.*main\.cpp:[0-9]+' "$report"
check "the report keeps the date of the crash" test "$(date -u -r "$report" +%Y-%m-%dT%H:%M:%S)" = "$written"
id=$(settled_window "$pid" || true)
check "the prompt is on screen" test -n "$id"
import -window root -crop "$(xdotool getwindowgeometry --shell "$id" | awk -F= '/WIDTH/{w=$2}/HEIGHT/{h=$2}/^X/{x=$2}/^Y/{y=$2}END{printf "%dx%d+%d+%d", w+40, h+60, x-20, y-40}')" \
  +repage "$shots/prompt-light.png"
# The preview: a click on the link opens it once; a second click brings the same one forward.
eval "$(xdotool getwindowgeometry --shell "$id")"
# The link sits at the left of the bottom row, 20 points in from the window's edges.
link=(mousemove --window "$id" 60 $((HEIGHT - 32)) click 1)
xdotool "${link[@]}"
check "the preview opens" wait_for 50 xdotool search --onlyvisible --name '^Kestrin Crash Report$'
sleep 0.5
preview=$(xdotool search --onlyvisible --name '^Kestrin Crash Report$' | head -1)
import -window "$preview" "$shots/preview-light.png"
xdotool "${link[@]}"
sleep 0.5
check "a second click shows the same one preview" \
  test "$(xdotool search --onlyvisible --name '^Kestrin Crash Report$' | wc -l)" -eq 1
xdotool windowactivate --sync "$id" 2>/dev/null || true
xdotool key Escape
check "Escape declines" wait_for 50 grep -q "crash report declined" "$log"
check "the prompt and the preview are gone" \
  wait_for 50 sh -c "! xdotool search --onlyvisible --name '^Kestrin Crash Report\$' >/dev/null"
check "the report's date is stored" sh -c "seen=\$(sed -n 's:.*<date>\\(.*\\)</date>.*:\\1:p' '$plist'); case \$seen in $written*) ;; *) exit 1;; esac"
kill "$pid"
wait "$pid" 2>/dev/null || true

# The debugging command shows the same prompt for a file and prints the answer.
"$kestrin" --crash-prompt "$report" >"$E2E_TMP/prompt.out" 2>"$E2E_TMP/prompt.err" &
cli=$!
E2E_PIDS+=("$cli")
id=$(settled_window "$cli" || true)
check "--crash-prompt shows the prompt" test -n "$id"
xdotool windowactivate --sync "$id" 2>/dev/null || true
xdotool key Return
check "--crash-prompt ends after Return" wait_for 50 sh -c "! kill -0 $cli"
check "--crash-prompt prints Send" test "$(cat "$E2E_TMP/prompt.out")" = Send

# 3. A later launch offers it no more.
spawn "$kestrin"
pid=$!
sleep 5
check "the report is offered once only ($(offers) offers)" test "$(offers)" -eq 1
kill "$pid"
wait "$pid" 2>/dev/null || true

# 4. A report 31 days old is never offered, however old the stored date.
rm -f "$reports"/*
cp "$shots/report-as-written.crash" "$reports/Kestrin-old.crash"
touch -d '31 days ago' "$reports/Kestrin-old.crash"
old_seen=$(date -u -d '60 days ago' +%Y-%m-%dT%H:%M:%SZ)
write_seen "$old_seen"
spawn "$kestrin"
pid=$!
sleep 5
check "a report older than 30 days is not offered" test "$(offers)" -eq 1
check "the stored date stays" grep -q "<date>$old_seen</date>" "$plist"
kill "$pid"
wait "$pid" 2>/dev/null || true
rm -f "$reports"/*

# 5. The other ways to die leave one report each.
expect_one() { # kind status reason-line [detail]
  local rc
  rc=$(crash "$1")
  check "$1: the process dies as it would have (status $rc)" test "$rc" -eq "$2"
  files=("$reports"/Kestrin-*.crash)
  check "$1: one report (${#files[@]})" test "${#files[@]}" -eq 1
  check "$1: the reason" grep -qx "$3" "${files[0]}"
  [ -z "${4:-}" ] || check "$1: the detail" grep -qx "$4" "${files[0]}"
  check "$1: a backtrace by offset" grep -qE '^[0-9]+ +libkestrin-app\.so \+ 0x' "${files[0]}"
  mv "${files[0]}" "$shots/report-$1.crash"
}
expect_one exception 134 'Reason: uncaught C++ exception' 'Detail: std::runtime_error: crash on purpose'
expect_one fatal 134 'Reason: Qt fatal message' 'Detail: crash on purpose'
expect_one abort 134 'Reason: SIGABRT (signal 6)'
expect_one overflow 139 'Reason: SIGSEGV (signal 11)'
