# The Wayland compositor ends under a running saver or setup window
# (headless sway, as an unprivileged user): the run ends with one line of
# ours naming the display, exit code 1, and its trace and screenshot are
# written whole; nothing aborts while the windows are let go.
source "$(dirname "$0")/lib.sh" "$@"
source "$E2E/wayland_lib.sh"

owner=""
[ "$(id -u)" -ne 0 ] || owner=nobody:nogroup
# mode | what the run is | the title of its window in the compositor's tree
# ("" for the saver; a screenshot's setup is one window showing the screen)
# | whether it takes a screenshot
while IFS='|' read -r mode what title shot; do
  start_sway 1
  sway=$SWAY_PID
  wl_write_settings 1 5
  name=lost${mode#/}$shot
  args=(--trace "$WL/$name.json")
  [ "$shot" = no ] || args+=(--screenshot "$WL/$name.png")
  wl_start_zorb "$name" "${args[@]}" "$mode"
  if [ -n "$title" ]; then
    for i in $(seq 1 "$(tries 0.05)"); do
      [ -n "$(wl_view "$title")" ] && break
      sleep 0.05
    done
    [ -n "$(wl_view "$title")" ] || fail "$what: no window \"$title\" appeared: $(cat "$TMP/$name.err")"
  else
    wait_picture "$name" 0 0 1024 768 >/dev/null
  fi
  sleep 0.5
  alive "$ZPID" || fail "$what ended before its display: $(cat "$TMP/$name.err")"
  kill -KILL "$sway"
  wait "$sway" 2>/dev/null || true
  wait_exit "$ZPID" 20
  [ "$RC" = 1 ] || fail "$what on a compositor that went away: exit code $RC, not 1 ($(cat "$TMP/$name.err"))"
  want="zorb: lost the connection to the Wayland display $WAYLAND_DISPLAY"
  [ "$(cat "$TMP/$name.err")" = "$want" ] || fail "$what said: $(cat "$TMP/$name.err")"
  [ -s "$WL/$name.json" ] || fail "$what: no trace was written"
  "$PY" -c '
import json, sys
text = open(sys.argv[1]).read()
assert text.endswith("\n"), "the last line is cut"
calls = [json.loads(line)["call"] for line in text.splitlines()]
assert "ShowWindow" in calls, calls[-5:]
' "$WL/$name.json" || fail "$what: the trace is not whole: $(tail -c 200 "$WL/$name.json")"
  if [ "$shot" != no ]; then
    [ -s "$WL/$name.png" ] || fail "$what: no screenshot was written"
    "$PY" -c 'from PIL import Image; import sys; Image.open(sys.argv[1]).load()' "$WL/$name.png" ||
      fail "$what: the screenshot is not a whole PNG"
  fi
  ok "$what on a compositor that went away: '$want', exit code 1, its outputs written"
  rm -rf "$WL/run"/* 2>/dev/null || true
done <<'CASES'
/s|the saver||yes
/c|the setup window in one window|Zorb|yes
/c|the setup window's own windows|Zorb Screen Saver|no
CASES
