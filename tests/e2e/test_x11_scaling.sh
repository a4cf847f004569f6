# The X server's scaling of a kept picture, pixel for pixel against the
# platform's own at every ratio from 11 to 199 % (the unit test that needs
# an X server, run on this test's Xvfb), and the saver's expanding picture
# drawn so, full screen.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb 800x600
tests=$BUILD/tests/zorb_tests
[ -x "$tests" ] || skip "no unit test binary at $tests"
ZORB_TEST_X_DISPLAY=$DISPLAY "$tests" --gtest_filter='X11Scaling.*' >"$TMP/scaling.out" 2>&1 ||
  fail "the server's scaling differs from the platform's: $(grep -m 5 -E 'Failure|at .* of the clip|ratio' "$TMP/scaling.out")"
grep -q '\[  PASSED  \] 2 tests' "$TMP/scaling.out" || fail "not both tests ran: $(tail -5 "$TMP/scaling.out")"
ok "XRender's nearest scaling picks the platform's pixels at every ratio from 11 to 199 %"

# And the saver's own expanding picture, full screen, scaled by the server:
# it shows, and grows from one screenshot to the next.
write_settings 3 5 50  # expanding, a step every 200 ms
start_zorb expanding /s
first=$(wait_picture expanding 0 0 800 600)
read -r x0 y0 x1 y1 <<<"$(pixels box "$first" 000000)"
grown=0
for i in $(seq 1 "$(tries 0.2)"); do
  sleep 0.2
  f=$(shot expanding-later)
  read -r a0 b0 a1 b1 <<<"$(pixels box "$f" 000000)"
  if [ $((a1 - a0)) -gt $((x1 - x0)) ] && [ $((b1 - b0)) -gt $((y1 - y0)) ]; then
    grown=1
    break
  fi
done
[ "$grown" = 1 ] || fail "the expanding picture did not grow on the screen: $((x1 - x0))x$((y1 - y0)) first, $((a1 - a0))x$((b1 - b0)) last ($f)"
ok "the expanding picture grows on the screen: $((x1 - x0))x$((y1 - y0)), then $((a1 - a0))x$((b1 - b0))"
kill -TERM "$ZPID"
wait_exit "$ZPID"
