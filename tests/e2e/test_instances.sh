# One saver per target: XScreenSaver runs one process per monitor, so
# savers on two different windows both run, while a second saver on the
# same window, or a second full-screen saver on the same display, ends at
# once and leaves the first running.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb 800x600
build_xhelper
write_settings 1 5

new_window a 0 0 400 600
A=$WIN
new_window b 400 0 400 600
B=$WIN

start_zorb on-a -window-id "$A"
pid_a=$ZPID
start_zorb on-b -window-id "$B"
pid_b=$ZPID
wait_picture on-a 0 0 400 600 >/dev/null
wait_picture on-b 400 0 800 600 >/dev/null
alive "$pid_a" && alive "$pid_b" || fail "one of the savers on two windows ended"
ok "two savers on two windows both run and draw"

start_zorb again-a -window-id "$A"
wait_exit "$ZPID"
[ "$RC" != running ] || fail "a second saver on window A kept running"
alive "$pid_a" && alive "$pid_b" || fail "the second saver on A ended a first one"
ok "a second saver on the same window ends at once (exit code $RC)"

for p in "$pid_a" "$pid_b"; do
  kill -TERM "$p"
  wait_exit "$p"
  [ "$RC" = 143 ] || fail "SIGTERM: exit status $RC, not the end by SIGTERM (143)"
done

start_zorb full-1 /s
pid_1=$ZPID
wait_picture full-1 0 0 800 600 >/dev/null
start_zorb full-2 /s
wait_exit "$ZPID"
[ "$RC" != running ] || fail "a second full-screen saver kept running"
alive "$pid_1" || fail "the second full-screen saver ended the first"
ok "a second full-screen saver on the display ends at once (exit code $RC)"
kill -TERM "$pid_1"
wait_exit "$pid_1"
[ "$RC" = 143 ] || fail "SIGTERM: exit status $RC, not the end by SIGTERM (143)"
