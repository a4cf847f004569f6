# Inside a window made the way XScreenSaver makes one (override-redirect,
# handed over by id): the picture appears in that window only, no window
# of our own is made or mapped, no input is selected on it, input there does
# not end the saver, a new size is followed, and SIGTERM ends it (by SIGTERM, once it has let go of the window).
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb 800x600
build_xhelper
write_settings 1 5

# Input event masks: keys, buttons, motion, crossing, keymap and focus.
INPUT_MASKS=$((0x207FFF))

new_window main 150 100 400 300
before_children=$(xwininfo -root -children | grep -c '^ *0x' || true)

# The three ways of naming the window, each drawing inside it only.
dec=$(printf '%d' "$WIN")
while read -r how; do
  case $how in
    window-id-hex) start_zorb "$how" -window-id "$WIN" ;;
    window-id-dec) start_zorb "$how" --window-id "$dec" ;;
    root-env) XSCREENSAVER_WINDOW=$WIN start_zorb "$how" -root ;;
  esac
  f=$(wait_picture "$how" 150 100 550 400)
  outside=$((800 * 600 - 400 * 300))
  white=$(($(pixels count "$f" ffffff 0 0 800 600) - $(pixels count "$f" ffffff 150 100 550 400)))
  [ "$white" -eq "$outside" ] || fail "$how: $((outside - white)) pixels outside the window changed"
  read -r x0 y0 x1 y1 <<<"$(pixels box "$f" 000000 150 100 550 400)"
  [ $((x1 - x0)) -ge 100 ] && [ $((y1 - y0)) -ge 100 ] || fail "$how: the cat's box is $x0 $y0 $x1 $y1"
  [ "$(xwininfo -root -children | grep -c '^ *0x' || true)" -eq "$before_children" ] ||
    fail "$how: a window of our own appeared: $(xwininfo -root -children)"
  masks=$("$XHELPER" masks "$WIN")
  [ $((masks & INPUT_MASKS)) -eq 0 ] || fail "$how: input selected on the window (masks $masks)"
  kill -TERM "$ZPID"
  wait_exit "$ZPID"
  [ "$RC" = 143 ] || fail "$how: SIGTERM gave exit status $RC, not the end by SIGTERM (143)"
  ok "$how: a cat inside the window only, no window of ours, no input selected"
done <<'EOF'
window-id-hex
window-id-dec
root-env
EOF

# Input over the window is XScreenSaver's business: it does not end us.
start_zorb input -window-id "$WIN"
wait_picture input 150 100 550 400 >/dev/null
xdotool mousemove 300 250
xdotool mousemove 320 260 key a click 1
sleep 1
alive "$ZPID" || fail "input over the window ended the saver"
ok "input over the window leaves it running"

# A new size: the run goes on, drawing inside the window only.
window_cmd main resize 600 450
sleep 1
alive "$ZPID" || fail "the saver ended when its window was resized: $(cat "$TMP/input.err")"
f=$(shot resized)
outside=$((800 * 600 - 600 * 450))
white=$(($(pixels count "$f" ffffff 0 0 800 600) - $(pixels count "$f" ffffff 150 100 750 550)))
[ "$white" -eq "$outside" ] || fail "after the resize $((outside - white)) pixels outside the window changed"
ok "follows a resize"

# SIGTERM ends it at once (the guard here is generous; the time is shown).
t0=$(date +%s%N)
kill -TERM "$ZPID"
wait_exit "$ZPID"
t1=$(date +%s%N)
[ "$RC" = 143 ] || fail "SIGTERM: exit status $RC, not the end by SIGTERM (143)"
ok "SIGTERM ends it by SIGTERM after $(((t1 - t0) / 1000000)) ms"

# The window destroyed under it: the run ends cleanly.
start_zorb gone -window-id "$WIN"
wait_picture gone 150 100 750 550 >/dev/null
window_cmd main destroy
wait_exit "$ZPID"
[ "$RC" = 0 ] || fail "window destroyed: exit code $RC; $(cat "$TMP/gone.err")"
ok "ends when its window is destroyed"
