# A signal ends a headless run as its time limit would: the recording, the
# screenshot and the trace are completed for the time that ran and put in
# place, and then the process ends by that signal. What a SIGKILL leaves
# aside is removed by the next run that writes into the same directory.
source "$(dirname "$0")/lib.sh" "$@"

out=$TMP/out
mkdir "$out"
parts() { find "$out" -mindepth 1 -name '.*'; }
# wait_part NAME: until NAME's part has some frames in it (at most 20 s, a
# guard against a hang).
wait_part() {
  local i f
  for i in $(seq 1 400); do
    f=$(find "$out" -name ".$1.part-*" -size +20k | head -n1)
    [ -n "$f" ] && return 0
    sleep 0.05
  done
  fail "no part of $1 grew past 20 KB in 20 s: $(ls -la "$out")"
}
is_gif() { [ "$(head -c 6 "$1")" = GIF89a ] && [ "$(tail -c 1 "$1" | od -An -tx1 | tr -d ' ')" = 3b ]; }
is_png() { [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ]; }

for sig in INT TERM HUP; do
  rm -f "$out"/*
  start_zorb "$sig" --headless --for 1000000 --record "$out/run.gif" --screenshot "$out/shot.png" \
    --trace "$out/run.trace" /s
  wait_part run.gif
  kill -"$sig" "$ZPID"
  wait_exit "$ZPID" 60
  [ "$RC" != running ] || fail "SIG$sig did not end the run within 60 s"
  want=$((128 + $(kill -l "$sig")))
  [ "$RC" = "$want" ] || fail "SIG$sig: exit status $RC, not $want (ended by the signal): $(cat "$TMP/$sig.err")"
  [ -f "$out/run.gif" ] && is_gif "$out/run.gif" || fail "SIG$sig: no whole recording: $(ls -la "$out")"
  [ -f "$out/shot.png" ] && is_png "$out/shot.png" || fail "SIG$sig: no screenshot: $(ls -la "$out")"
  grep -q '"call": "SetTimer"' "$out/run.trace" || fail "SIG$sig: no trace"
  [ -z "$(parts)" ] || fail "SIG$sig left $(parts)"
  ok "SIG$sig: exit status $RC, recording of $(stat -c %s "$out/run.gif") bytes, screenshot and trace in place, nothing aside"
done

# Two SIGTERMs in a row, as coreutils' timeout sends them (one to the
# child, one to its process group): the second, arriving while the run
# ends, waits for the outputs, and the process still ends by SIGTERM. The
# two come at any point of the ending, so each way is tried 20 times.
# check_outputs WHAT: the recording, screenshot and trace whole and in place.
check_outputs() {
  [ -f "$out/run.gif" ] && is_gif "$out/run.gif" || fail "$1: no whole recording: $(ls -la "$out")"
  [ -f "$out/shot.png" ] && is_png "$out/shot.png" || fail "$1: no screenshot: $(ls -la "$out")"
  grep -q '"call": "SetTimer"' "$out/run.trace" && [ "$(tail -c 1 "$out/run.trace" | od -An -tx1 | tr -d ' ')" = 0a ] ||
    fail "$1: no whole trace: $(ls -la "$out")"
  [ -z "$(parts)" ] || fail "$1 left $(parts)"
}
for i in $(seq 1 20); do
  rm -f "$out"/*
  start_zorb twice --headless --for 1000000 --record "$out/run.gif" --screenshot "$out/shot.png" \
    --trace "$out/run.trace" /s
  for j in $(seq 1 400); do
    [ -n "$(find "$out" -name '.run.gif.part-*' -size +1k)" ] && break
    sleep 0.05
  done
  kill -TERM "$ZPID"
  kill -TERM "$ZPID" 2>/dev/null || true
  wait_exit "$ZPID" 60
  [ "$RC" = 143 ] || fail "SIGTERM twice, round $i: exit status $RC, not 143: $(cat "$TMP/twice.err")"
  check_outputs "SIGTERM twice, round $i"
done
ok "SIGTERM twice in a row, 20 rounds: exit status 143, recording, screenshot and trace in place each time"

for i in $(seq 1 20); do
  rm -f "$out"/*
  RC=0
  timeout --preserve-status 1 "$ZORB" --windir "$WINDIR" --headless --for 1000000 --record "$out/run.gif" \
    --screenshot "$out/shot.png" --trace "$out/run.trace" /s 2>"$TMP/timeout.err" || RC=$?
  [ "$RC" = 143 ] || fail "timeout, round $i: exit status $RC, not 143: $(cat "$TMP/timeout.err")"
  check_outputs "timeout, round $i"
done
ok "timeout (SIGTERM to zorb and to its group), 20 rounds: exit status 143, all outputs in place each time"

# SIGKILL: the parts stay, and the next run writing there removes them.
rm -f "$out"/*
start_zorb kill --headless --for 1000000 --record "$out/killed.gif" --trace "$out/killed.trace" /s
wait_part killed.gif
kill -KILL "$ZPID"
wait_exit "$ZPID"
[ "$RC" = 137 ] || fail "SIGKILL: exit status $RC"
[ -n "$(parts)" ] || fail "SIGKILL left no part: the test shows nothing"
left=$(parts | wc -l)
"$ZORB" --windir "$WINDIR" --headless --for 1 --screenshot "$out/next.png" /s || fail "the next run failed"
[ -z "$(parts)" ] || fail "the next run into $out left the killed run's parts: $(parts)"
[ ! -e "$out/killed.gif" ] || fail "a killed run's recording was put in place"
ok "SIGKILL left $left parts; the next run writing there removed them"
