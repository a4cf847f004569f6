# The saver asleep where nobody sees it, on Wayland: while the compositor
# answers none of its frame callbacks (it shows none of its surfaces, as
# under an ext-session-lock) and while every output is off
# (wlr-output-power-management's mode events), the saver draws nothing and
# wakes only for what the compositor sends; shown again or back on, it
# goes on. Headless sway 1.7 neither hides a surface on the overlay layer
# nor turns its outputs off, so wlproxy.c stands in for both in front of
# it: it holds back the frame callbacks' answers, and it tells every power
# object "off" and "on". Two outputs, so two saver processes. wlroots lets
# one client alone have an output's power object (a second is told
# "failed"): the first saver run has them, the other monitor's run learns
# nothing from them and sleeps with the frames that stop (a wlroots output
# that is off paints nothing): "off" is counted for the first run alone,
# and then with the frames held as well, for both. The wake-ups (context
# switches of every thread of the saver processes) are counted over the
# same span shown, hidden, shown again, off, off without frames and on
# again; their rates a minute are printed side by side.
source "$(dirname "$0")/lib.sh" "$@"
source "$E2E/wayland_lib.sh"

start_sway 2
wl_write_settings 3 5 50  # expanding: a tick every few tens of milliseconds
cc -O1 -o "$WL/wlproxy" "$E2E/wlproxy.c" || fail "cannot build wlproxy"
chmod 755 "$WL/wlproxy"
SPAN=${HIDDEN_SPAN:-3}

mkfifo "$TMP/proxy.in"
"${CLIENT[@]}" "$WL/wlproxy" "$WL/run/$WAYLAND_DISPLAY" --listen "$WL/run/proxy-0" \
  "exec $WL_ZORB --windir $WL_WINDIR /s" <"$TMP/proxy.in" >"$TMP/proxy.log" 2>&1 &
PROXY=$!
PIDS+=($PROXY)
exec {CTL}>"$TMP/proxy.in"
say() {
  local n
  n=$(grep -c "^done $1" "$TMP/proxy.log" || true)
  echo "$1" >&"$CTL"
  for i in $(seq 1 "$(tries 0.05)"); do
    [ "$(grep -c "^done $1" "$TMP/proxy.log" || true)" -gt "$n" ] && return 0
    sleep 0.05
  done
  fail "the proxy did not take '$1': $(cat "$TMP/proxy.log")"
}

zorb_pids() {
  local e p
  for e in /proc/[0-9]*/exe; do
    [ "$(readlink "$e" 2>/dev/null)" = "$WL_ZORB" ] || continue
    p=${e#/proc/}
    echo "${p%/exe}"
  done
  return 0
}
# The run the proxy started (the others are started by it with --monitor).
first_run() {
  local p
  for p in $(zorb_pids); do
    tr '\0' ' ' <"/proc/$p/cmdline" | grep -q -- '--monitor=' || echo "$p"
  done
}
# The context switches of every thread of the saver processes (all, or
# the PIDS given) so far.
switches() {
  local p total=0 n
  for p in ${1:-$(zorb_pids)}; do
    for n in $(cat /proc/"$p"/task/*/status 2>/dev/null | awk '/ctxt_switches/ { s += $2 } END { print s + 0 }'); do
      total=$((total + n))
    done
  done
  echo "$total"
}
# count PHASE [PIDS]: the wake-ups over SPAN seconds, in $PHASE.
count() {
  local a b
  a=$(switches "${2:-}")
  sleep "$SPAN"
  b=$(switches "${2:-}")
  eval "$1=$((b - a))"
}
per_minute() { awk -v n="$1" -v s="$SPAN" 'BEGIN { printf "%.0f", n * 60 / s }'; }
# changing NAME: two screenshots a second apart differ (the saver draws).
changing() {
  local a b i
  for i in $(seq 1 "$(tries 1)"); do
    a=$(wl_shot "$1-1")
    sleep 1
    b=$(wl_shot "$1-2")
    [ "$(pixels diff "$a" "$b")" -gt 0 ] && return 0
  done
  fail "$1: the saver does not draw ($a, $b)"
}
# still NAME: two screenshots a second apart are the same (a frame asked
# for before the stand-in held them back may still have come).
still() {
  local a b i
  for i in $(seq 1 "$(tries 1)"); do
    a=$(wl_shot "$1-1")
    sleep 1
    b=$(wl_shot "$1-2")
    [ "$(pixels diff "$a" "$b")" -eq 0 ] && return 0
  done
  fail "$1: the saver draws while nobody sees it ($a, $b)"
}

wait_picture shown-a 0 0 1024 768 >/dev/null
wait_picture shown-b 1024 0 2048 768 >/dev/null
[ "$(zorb_pids | wc -l)" -eq 2 ] || fail "not one saver process per output: $(zorb_pids | tr '\n' ' ')"
changing shown
count SHOWN

say hide
sleep 0.5
still hidden
count HIDDEN
say show
changing shown-again
count SHOWN_AGAIN

FIRST=$(first_run)
[ -n "$FIRST" ] || fail "no first run among $(zorb_pids | tr '\n' ' ')"
say off
sleep 0.5
count OFF "$FIRST"
count OFF_OTHER "$(zorb_pids | grep -vx "$FIRST")"
say hide
sleep 0.5
still off-hidden
count OFF_HIDDEN
say show
say on
changing on-again
count ON_AGAIN

[ "$(zorb_pids | wc -l)" -eq 2 ] || fail "the savers did not live through it: $(zorb_pids | tr '\n' ' ')"
echo "note: wake-ups a minute (two saver processes, over ${SPAN} s each): shown $(per_minute "$SHOWN")," \
  "hidden $(per_minute "$HIDDEN"), shown again $(per_minute "$SHOWN_AGAIN"), every output off: the first run" \
  "$(per_minute "$OFF") (the other run, without power objects, $(per_minute "$OFF_OTHER")), off and no frames" \
  "$(per_minute "$OFF_HIDDEN"), on again $(per_minute "$ON_AGAIN")"
# Asleep: no timer of its own; a stray wake-up or two of the compositor's
# own doing is allowed for.
[ "$HIDDEN" -le 2 ] || fail "hidden, the savers woke $HIDDEN times in $SPAN s"
[ "$OFF" -le 2 ] || fail "with every output off, the first run woke $OFF times in $SPAN s"
[ "$OFF_HIDDEN" -le 2 ] || fail "with every output off and no frames, the savers woke $OFF_HIDDEN times in $SPAN s"
[ "$SHOWN" -gt 10 ] && [ "$SHOWN_AGAIN" -gt 10 ] && [ "$ON_AGAIN" -gt 10 ] ||
  fail "shown, the savers hardly woke ($SHOWN, $SHOWN_AGAIN, $ON_AGAIN): nothing to compare with"
ok "hidden (no frame callbacks answered) and with every output off the savers sleep ($HIDDEN, $OFF and $OFF_HIDDEN wake-ups in $SPAN s against $SHOWN shown) and go on drawing when shown or on again"
