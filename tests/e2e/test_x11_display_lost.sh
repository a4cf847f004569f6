# The X server ends under a running saver or setup window: the run ends with
# one line of ours naming the display (not Xlib's "XIO: fatal IO error"),
# exit code 1, and its trace and screenshot are written whole.
source "$(dirname "$0")/lib.sh" "$@"

write_settings 1 5
# name | arguments | what the run is (a screenshot is of one window showing
# the screen, so the setup with one is in a window of its own)
for c in "s|--screenshot @.png /s|the saver" "c|--screenshot @.png /c|the setup in one window" \
  "native|/c|the setup window on the desktop"; do
  name=lost${c%%|*} rest=${c#*|}
  args=${rest%%|*} what=${rest#*|}
  start_xvfb 640x480
  xvfb=${PIDS[-1]}
  rm -f "$TMP/$name.json" "$TMP/$name.png"
  # shellcheck disable=SC2086
  start_zorb "$name" --trace "$TMP/$name.json" ${args//@/$TMP/$name}
  for i in $(seq 1 "$(tries 0.05)"); do
    xwininfo -root -tree | grep -q '("zorb" "Zorb")' && break
    sleep 0.05
  done
  xwininfo -root -tree | grep -q '("zorb" "Zorb")' || fail "$what: no window of ours appeared"
  sleep 0.5
  alive "$ZPID" || fail "$what ended before its display: $(cat "$TMP/$name.err")"
  kill -KILL "$xvfb"
  wait "$xvfb" 2>/dev/null || true
  wait_exit "$ZPID" 20
  [ "$RC" = 1 ] || fail "$what on a display that went away: exit code $RC, not 1 ($(cat "$TMP/$name.err"))"
  want="zorb: lost the connection to display $DISPLAY"
  [ "$(cat "$TMP/$name.err")" = "$want" ] || fail "$what said: $(cat "$TMP/$name.err")"
  [ -s "$TMP/$name.json" ] || fail "$what: no trace was written"
  # One JSON object a line, the last one ended too.
  "$PY" -c '
import json, sys
text = open(sys.argv[1]).read()
assert text.endswith("\n"), "the last line is cut"
calls = [json.loads(line)["call"] for line in text.splitlines()]
assert "ShowWindow" in calls, calls[-5:]
' "$TMP/$name.json" || fail "$what: the trace is not whole: $(tail -c 200 "$TMP/$name.json")"
  if [[ $args == *--screenshot* ]]; then
    [ -s "$TMP/$name.png" ] || fail "$what: no screenshot was written"
    "$PY" -c 'from PIL import Image; import sys; Image.open(sys.argv[1]).load()' "$TMP/$name.png" ||
      fail "$what: the screenshot is not a whole PNG"
  fi
  ls -a "$TMP" | grep -q "^\.$name" && fail "$what left partial files: $(ls -a "$TMP")"
  ok "$what on a display that went away: '$want', exit code 1, its outputs written"
done

# SIGTERM and the server's end at the same moment, as when a session ends:
# the run ends by SIGTERM or with exit code 1, never by a crash in Xlib or
# by SIGPIPE from a write to the server gone, and says nothing of Xlib's.
# The moment falls anywhere in the teardown, so it is tried ten times.
for i in $(seq 1 10); do
  start_xvfb 640x480
  xvfb=${PIDS[-1]}
  start_zorb race$i --option floating /s
  wait_picture race$i 0 0 640 480 >/dev/null
  kill -TERM "$ZPID" "$xvfb"
  wait "$xvfb" 2>/dev/null || true
  wait_exit "$ZPID" 20
  case $RC in
    143 | 1) ;;
    *) fail "try $i: SIGTERM as the server ended: exit status $RC ($(cat "$TMP/race$i.err"))" ;;
  esac
  if grep -v '^zorb: ' "$TMP/race$i.err" | grep -q .; then
    fail "try $i: said more than its own line: $(cat "$TMP/race$i.err")"
  fi
done
ok "SIGTERM as the server ends, 10 tries: each ended by SIGTERM or with exit code 1, nothing of Xlib's said"
