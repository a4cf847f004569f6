# The X server's scaling of a kept picture, pixel for pixel against the
# platform's own at every ratio from 11 to 199 %: the unit test that needs
# an X server, run on this test's Xvfb.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb 800x600
tests=$BUILD/tests/zorb_tests
[ -x "$tests" ] || skip "no unit test binary at $tests"
ZORB_TEST_X_DISPLAY=$DISPLAY "$tests" --gtest_filter='X11Scaling.*' >"$TMP/scaling.out" 2>&1 ||
  fail "the server's scaling differs from the platform's: $(grep -m 5 -E 'Failure|at .* of the clip|ratio' "$TMP/scaling.out")"
grep -q '\[  PASSED  \] 2 tests' "$TMP/scaling.out" || fail "not both tests ran: $(tail -5 "$TMP/scaling.out")"
ok "XRender's nearest scaling picks the platform's pixels at every ratio from 11 to 199 %"
