# A saver run with settings of its own (--option ...) holds them in memory:
# nothing is made in $TMPDIR however the run ends (by SIGTERM, as
# XScreenSaver ends it; by SIGKILL; when its X server goes away).
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb 640x480
xvfb=${PIDS[-1]}
mkdir "$TMP/tmpdir"

made() { find "$TMP/tmpdir" -mindepth 1; }
# wait_timer TRACE MS: until the saver's timer runs with the period the
# settings give (at most 10 s, a guard against a hang).
wait_timer() {
  local i
  for i in $(seq 1 200); do
    grep -q "\"call\": \"SetTimer\".*\"ms\": $2[,}]" "$1" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "no timer of $2 ms in the trace after 10 s: $(grep -o '"call": "SetTimer"[^}]*' "$1" | tail -n 3)"
}

for how in TERM KILL; do
  live_trace "$TMP/$how.trace"
  TMPDIR=$TMP/tmpdir start_zorb "$how" --root --option still --interval 9 --trace "$TMP/$how.trace.fifo"
  wait_timer "$TMP/$how.trace" 9000
  [ -z "$(made)" ] || fail "the running saver made $(made)"
  kill -"$how" "$ZPID"
  wait_exit "$ZPID"
  [ "$RC" != running ] || fail "the saver did not end on SIG$how"
  [ -z "$(made)" ] || fail "SIG$how left $(made)"
  ok "SIG$how (exit code $RC): it ran with its settings and nothing was made in TMPDIR"
done

live_trace "$TMP/lost.trace"
TMPDIR=$TMP/tmpdir start_zorb lost --root --cats fluffy --interval 7 --trace "$TMP/lost.trace.fifo"
wait_timer "$TMP/lost.trace" 7000
kill -TERM "$xvfb"
wait_exit "$ZPID"
[ "$RC" != running ] || fail "the saver outlived its X server"
[ -z "$(made)" ] || fail "the lost X server left $(made)"
ok "X server gone (exit code $RC): nothing was made in TMPDIR"
