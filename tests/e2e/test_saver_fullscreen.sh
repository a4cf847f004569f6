# The saver full screen on an X display: it covers the screen in black,
# hides the cursor, shows a cat after its first tick, and ends, with exit
# code 0, on a key, a left or right click or a real mouse move, and ends by
# SIGTERM itself (after closing its window and showing the cursor) on SIGTERM;
# the middle button and its own start-up (hover message, cursor hiding,
# focus) do not end it.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb 800x600
build_xhelper
write_settings 1 5  # still, a new place every 5 s: the first cat stays long enough to look at
settings_sum=$(md5sum <"$WINDIR/vozorb.ini")

# A saver that is up: its cat is on the screen.
start_saver() {
  start_zorb "$1" "${@:2}" /s
  wait_picture "$1" 0 0 800 600 >/dev/null
}

# --- The picture, the black cover, the cursor, one window of our own.
start_saver first --trace "$TMP/first.trace"
f=$(shot first)
read -r x0 y0 x1 y1 <<<"$(pixels box "$f" 000000)"
w=$((x1 - x0)) h=$((y1 - y0))
[ "$w" -ge 100 ] && [ "$h" -ge 100 ] && [ "$w" -lt 800 ] && [ "$h" -lt 600 ] ||
  fail "the cat's box is ${w}x${h} at $x0,$y0"
# Everything outside the cat's box is black (the white root is covered) ...
outside=$((800 * 600 - w * h))
black=$(($(pixels count "$f" 000000 0 0 800 600) - $(pixels count "$f" 000000 "$x0" "$y0" "$x1" "$y1")))
[ "$black" -eq "$outside" ] || fail "$((outside - black)) pixels outside the cat are not black"
# ... and the box holds a photograph, not a flat colour.
[ "$(pixels distinct "$f" "$x0" "$y0" "$x1" "$y1")" -ge 100 ] || fail "the cat's box is not a picture"
ok "a ${w}x${h} cat at $x0,$y0 on black"

[ "$("$XHELPER" cursor)" = blank ] || fail "the cursor is visible over the saver"
ok "cursor hidden"

mapped=$("$XHELPER" children)
[ "$(echo "$mapped" | wc -l)" -eq 1 ] || fail "mapped windows: $mapped"
geometry=$(xwininfo -id "$mapped" | awk '/-geometry/{print $2}')
[ "$geometry" = "800x600+0+0" ] || fail "the saver's window is $geometry"
ok "one window, $geometry"

# Start-up alone never ends it (the hover message is its first mouse move).
sleep 1.5
alive "$ZPID" || fail "the saver ended without input: $(cat "$TMP/first.err")"
ok "runs on without input"

# SIGTERM: a clean end through WM_CLOSE (the window destroyed, so the cursor
# shown again last, the trace written out), settings untouched; then the process ends
# by SIGTERM itself, as a parent such as XScreenSaver expects.
kill -TERM "$ZPID"
wait_exit "$ZPID"
[ "$RC" = 143 ] || fail "SIGTERM: exit status $RC, not the end by SIGTERM (143)"
[ "$(md5sum <"$WINDIR/vozorb.ini")" = "$settings_sum" ] || fail "SIGTERM changed the settings file"
tail -1 "$TMP/first.trace" | grep -q '"call": "ShowCursor", "show": true, "count": 0' ||
  fail "SIGTERM: the saver's window did not end (no ShowCursor(TRUE) last in the trace)"
tail -n1 "$TMP/first.trace" | grep -q '"call": "ShowCursor", "show": true' ||
  fail "SIGTERM: the trace does not end with the cursor shown: $(tail -n1 "$TMP/first.trace")"
ok "SIGTERM closes the window, shows the cursor and ends by SIGTERM"

# --- Input that ends it. Each case is a fresh saver.
while read -r what action; do
  start_saver "$what"
  # shellcheck disable=SC2086
  xdotool $action
  wait_exit "$ZPID"
  [ "$RC" = 0 ] || fail "$what ($action): exit code $RC; $(cat "$TMP/$what.err")"
  ok "$what ends it"
done <<'EOF'
key-letter key a
key-escape key Escape
key-f10 key F10
key-alt key alt+x
left-click click 1
right-click click 3
mouse-move mousemove_relative 3 2
EOF

# --- Input that does not: the middle button.
start_saver middle
xdotool click 2
sleep 1
alive "$ZPID" || fail "the middle button ended the saver"
xdotool mousemove_relative 1 1
wait_exit "$ZPID"
[ "$RC" = 0 ] || fail "mouse move after the middle button: exit code $RC"
ok "the middle button does not end it; the next mouse move does"
