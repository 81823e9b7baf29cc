#!/usr/bin/env bash
# An update check against a feed served over HTTPS on 127.0.0.1 by this test, whose
# certificate comes from a throwaway certificate authority made here with openssl and trusted
# only by the Kestrin processes this test starts (SSL_CERT_FILE), never installed anywhere.
# Without that trust the check fails on the certificate; with it, the scheduled check after
# launch finds the newer version and leaves it to the status menu, which then reads
# "Update Available — Kestrin 9.1…"; choosing that entry shows the update window, read over
# the accessibility bus. Screenshots go to the artefacts. Argument 1: the kestrin binary.
source "$(dirname "$0")/x11-session-input.sh"
kestrin=$(realpath "$1")
here=$(realpath "$(dirname "$0")")
unset NO_AT_BRIDGE # the menu and the window are read over the accessibility bus
enable_accessibility
export KESTRIN_TEST_RUN=1 # Kestrin logs to $TMPDIR/Kestrin-tests.log
log="$TMPDIR/Kestrin-tests.log"
shots="${E2E_ARTIFACTS:-$E2E_TMP/artifacts}"
mkdir -p "$shots"
trap 'rc=$?; [ $rc -ne 0 ] && { import -window root "$shots/update-failure.png" 2>/dev/null; [ -f "$log" ] && sed "s/^/  log: /" "$log" >&2; }; e2e_cleanup; exit $rc' EXIT

# --- the certificate authority and the server's certificate for 127.0.0.1 ------------------
pki="$E2E_TMP/pki"
mkdir -p "$pki"
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=Kestrin update test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -keyout "$pki/ca.key" -out "$pki/ca.pem" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" \
  -keyout "$pki/server.key" -out "$pki/server.csr" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' >"$pki/ext.cnf"
openssl x509 -req -in "$pki/server.csr" -CA "$pki/ca.pem" -CAkey "$pki/ca.key" -CAcreateserial \
  -days 1 -extfile "$pki/ext.cnf" -out "$pki/server.pem" 2>/dev/null
check "the server's certificate comes from the test's authority" \
  openssl verify -CAfile "$pki/ca.pem" "$pki/server.pem"

# --- the feed: one older item and a newer one with its release notes ------------------------
cat >"$E2E_TMP/appcast.xml" <<'FEED'
<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:kestrin="https://kestrin.app/xml-namespaces/appcast">
  <channel>
    <title>Kestrin</title>
    <item>
      <title>Kestrin 0.0.9</title>
      <kestrin:version>0.0.9</kestrin:version>
      <kestrin:downloadLink>https://kestrin.app/download/0.0.9</kestrin:downloadLink>
    </item>
    <item>
      <title>Kestrin 9.1</title>
      <kestrin:version>910</kestrin:version>
      <kestrin:shortVersionString>9.1</kestrin:shortVersionString>
      <kestrin:releaseNotesLink>https://kestrin.app/notes/9.1</kestrin:releaseNotesLink>
      <kestrin:downloadLink>https://kestrin.app/download/9.1</kestrin:downloadLink>
      <kestrin:minimumSystemVersion>3.0</kestrin:minimumSystemVersion>
    </item>
  </channel>
</rss>
FEED
requests="$E2E_TMP/requests.txt" # the port, then one line per request
spawn python3 -u "$here/feed-server.py" "$pki/server.pem" "$pki/server.key" "$E2E_TMP/appcast.xml" >"$requests"
wait_for 100 test -s "$requests" || fail "the feed server did not start"
port=$(head -1 "$requests")
feed="https://127.0.0.1:$port/appcast.xml"
python3 - "$feed" "$pki/ca.pem" <<'PY' || fail "the feed does not answer over https"
import ssl, sys, urllib.request
urllib.request.urlopen(sys.argv[1], context=ssl.create_default_context(cafile=sys.argv[2])).read()
PY
echo "ok: the feed answers over https at $feed"

# Set up before, with the test's feed in place of the built-in one.
write_settings '<key>debugFeedURL</key>' "<string>$feed</string>"

spawn trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
  --transparent false
wait_for 50 sh -c '[ -n "$(xdotool search --classname "^panel$" 2>/dev/null)" ]' || fail "trayer shows no panel"
tray_panel() { xdotool search --classname '^panel$' 2>/dev/null | head -1; }
tray_icon() { xwininfo -tree -id "$(tray_panel)" | awk '/\("kestrin" "Kestrin"\)/ { print $1; exit }'; }
stop_kestrin() {
  kill "$1"
  wait_for 50 sh -c '! kill -0 "$0" 2>/dev/null' "$1" || fail "Kestrin did not stop"
}

# --- without the test's authority: the certificate is refused -------------------------------
spawn env -u SSL_CERT_FILE -u SSL_CERT_DIR "$kestrin"
untrusting=${E2E_PIDS[-1]}
check "the scheduled check runs soon after launch" wait_for 300 grep -q "updates: check feed=$feed user=0" "$log"
check "and fails on the certificate" wait_for 100 grep -q "updates: check failed reason=.*[Cc]ertificate" "$log"
grep "updates: check failed" "$log" | sed 's/^/  log: /'
check "nothing is pending" test "$(grep -c 'updates: found' "$log")" = 0
stop_kestrin "$untrusting"

# --- trusting the test's authority: the update is found and waits in the menu ---------------
: >"$log"
spawn env SSL_CERT_FILE="$pki/ca.pem" "$kestrin"
first=${E2E_PIDS[-1]}
check "the tray icon is there" wait_for 100 sh -c '[ -n "$(xwininfo -tree -id "$0" | grep "(\"kestrin\" \"Kestrin\")")" ]' "$(tray_panel)"
check "the scheduled check finds 9.1 and leaves it to the menu" wait_for 300 grep -q "updates: found version=9.1 shown=0" "$log"
asked=$(grep -c "GET /appcast.xml" "$requests")
check "Kestrin asked for the feed" test "$asked" = 2 # after the test's own look above
check "no update window interrupts the user" test -z "$(xdotool search --name '^Software Update$' 2>/dev/null)"

# Popup menus are not among an application's windows on the accessibility bus: their entries
# are read as the keyboard walks them.
focus="$E2E_TMP/focus.txt"
spawn /usr/bin/python3 -u "$here/atspi-texts.py" --focus >>"$focus"
wait_for 50 grep -q listening "$focus" || fail "the accessibility listener did not start"
icon=$(tray_icon)
eval "$(xdotool getwindowgeometry --shell "$icon")"
xdotool mousemove $((X + 11)) $((Y + 11)) click 3
sleep 1
import -window root "$shots/update-menu.png"
xdotool key Down # the first entry
check "the menu's first entry reads Update Available — Kestrin 9.1…" \
  wait_for 50 grep -qF "menu item: Update Available — Kestrin 9.1…" "$focus"
xdotool key Return
check "choosing it shows the update window" wait_for 100 sh -c '[ -n "$(xdotool search --onlyvisible --name "^Software Update$" 2>/dev/null)" ]'
sleep 1
window=$(xdotool search --onlyvisible --name '^Software Update$' | head -1)
import -window "$window" "$shots/update-window.png"
tree=$(/usr/bin/python3 "$here/atspi-texts.py" 2>&1 || true)
printf '%s\n' "$tree" >"$shots/update-window-ax.txt"
check "the window says an update is available" grep -qF "A new version of Kestrin is available!" <<<"$tree"
check "with the version" grep -qF "Kestrin 9.1 is available" <<<"$tree"
check "and its release notes" grep -qF "Release Notes" <<<"$tree"
check "the entry asked the feed no second time" test "$(grep -c 'GET /appcast.xml' "$requests")" = "$asked"

# "Remind Me Later" closes it; the menu no longer offers the update.
xdotool key Escape
check "Escape closes the update window" wait_for 50 sh -c '[ -z "$(xdotool search --onlyvisible --name "^Software Update$" 2>/dev/null)" ]'
: >"$focus"
xdotool mousemove $((X + 11)) $((Y + 11)) click 3
sleep 1
xdotool key Down # now the first entry is the move
check "the menu no longer offers the update" wait_for 50 grep -qF "menu item: Move File…" "$focus"
check "nor names it" sh -c '! grep -qF "Update Available" "$0"' "$focus"
xdotool key Escape
stop_kestrin "$first"
