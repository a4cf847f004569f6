# Each monitor its own saver on X11: a nested X server (Xephyr) with two
# Xinerama heads of different sizes side by side, 1280x800 and 1024x768,
# shown on an Xvfb as two windows, one per monitor. `zorb /s` runs once per
# head, a process each, each a saver window of its head's size, black with
# a cat of its own. One key ends both with exit code 0; SIGTERM to the
# first ends both by SIGTERM; the other's crash ends the first with a line
# and exit code 1.
source "$(dirname "$0")/lib.sh" "$@"
command -v Xephyr >/dev/null || { echo "SKIP: Xephyr is missing (bash scripts/install-deps.sh installs it)"; exit 77; }

start_xvfb 2400x900
HOST_DISPLAY=$DISPLAY
fd_file=$TMP/xephyr.fd
: >"$fd_file"
Xephyr -displayfd 9 +xinerama -screen 1280x800+0+0 -screen 1024x768+1280+0 -wr -nolisten tcp -noreset \
  9>"$fd_file" >"$TMP/xephyr.log" 2>&1 &
PIDS+=($!)
for i in $(seq 1 "$(tries 0.1)"); do
  [ -s "$fd_file" ] && break
  sleep 0.1
done
[ -s "$fd_file" ] || fail "Xephyr did not start: $(cat "$TMP/xephyr.log")"
export DISPLAY=:$(head -n1 "$fd_file")
heads=$(xdpyinfo -ext XINERAMA | sed -n 's/^ *head #[0-9]*: \([0-9]*x[0-9]*\) @ \([0-9]*\),\([0-9]*\)$/\1+\2+\3/p' | tr '\n' ' ')
[ "$heads" = "1280x800+0+0 1024x768+1280+0 " ] || { echo "SKIP: this Xephyr's heads are not side by side: $heads"; exit 77; }

# What the two monitors show: the Xephyr windows on the outer display.
monitors_png() {
  DISPLAY=$HOST_DISPLAY xwd -root -silent | convert xwd:- "png:$TMP/$1.png"
  echo "$TMP/$1.png"
}
saver_rect() { grep '"class": "SSaverClass"' "$1" | head -n1 | sed 's/.*"rect": \[\([-0-9, ]*\)\].*/\1/'; }
ended() { [ ! -e "/proc/$1" ] || grep -q '^[0-9]* ([^)]*) Z' "/proc/$1/stat" 2>/dev/null; }
wait_ended() {
  local i
  for i in $(seq 1 100); do
    ended "$1" && return 0
    sleep 0.05
  done
  return 1
}
# monitor_ok NAME X0 W H TRACE FILE: the monitor at X0 on the outer display
# is black but for one cat, a picture its own run drew there.
monitor_ok() {
  local name=$1 x0=$2 w=$3 h=$4 trace=$5 f=$6 bx0 by0 bx1 by1 all inside
  read -r bx0 by0 bx1 by1 <<<"$(pixels box "$f" 000000 "$x0" 0 $((x0 + w)) "$h")"
  [ $((bx1 - bx0)) -ge 100 ] && [ $((by1 - by0)) -ge 100 ] || fail "$name: no cat ($bx0 $by0 $bx1 $by1) in $f"
  all=$(pixels count "$f" 000000 "$x0" 0 $((x0 + w)) "$h")
  inside=$(pixels count "$f" 000000 "$bx0" "$by0" "$bx1" "$by1")
  [ $((all - inside)) -eq $((w * h - (bx1 - bx0) * (by1 - by0))) ] ||
    fail "$name: something besides the cat at $bx0,$by0-$bx1,$by1 is not black ($f)"
  grep -E '"call": "(StretchDIBits|SetDIBitsToDevice)"' "$trace" |
    sed 's/.*"dest": \[\([-0-9]*\), \([-0-9]*\), \([-0-9]*\), \([-0-9]*\)\].*/\1 \2 \3 \4/' |
    awk -v x0=$((bx0 - x0)) -v y0="$by0" -v x1=$((bx1 - x0)) -v y1="$by1" \
      '$1 <= x0 && $2 <= y0 && $1 + $3 >= x1 && $2 + $4 >= y1 {found = 1} END {exit !found}' ||
    fail "$name: the cat at $bx0,$by0-$bx1,$by1 is not where its run drew a picture"
  ok "$name (${w}x${h}): black, its own cat at $((bx0 - x0)),$by0-$((bx1 - x0)),$by1 (looked at: $f)"
}

write_settings 1 5
live_trace "$TMP/mon.trace"
live_trace "$TMP/mon.trace-1"
start_zorb mon --trace "$TMP/mon.trace.fifo" /s
for i in $(seq 1 "$(tries 0.2)"); do
  f=$(monitors_png mon)
  [ "$(pixels distinct "$f" 0 0 1280 800)" -ge 100 ] && [ "$(pixels distinct "$f" 1280 0 2304 768)" -ge 100 ] && break
  sleep 0.2
done
other=$(ps -o pid= --ppid "$ZPID" | tr -d ' ' || true)
[ "$(echo "$other" | grep -c .)" = 1 ] || fail "the first run started '$other', not one other run"
grep -q -- '--monitor=1' "/proc/$other/cmdline" || fail "the other run is not monitor 1's: $(tr '\0' ' ' <"/proc/$other/cmdline")"
ok "two processes, the other: $(tr '\0' ' ' <"/proc/$other/cmdline")"
for t in "$TMP/mon.trace:0, 0, 1280, 800" "$TMP/mon.trace-1:0, 0, 1024, 768"; do
  file=${t%%:*} want=${t#*:}
  [ "$(saver_rect "$file")" = "$want" ] || fail "$(basename "$file"): the saver's window is [$(saver_rect "$file")], not [$want]"
  ok "$(basename "$file"): a saver window of its monitor's size [$want]"
done
monitor_ok "monitor 0" 0 1280 800 "$TMP/mon.trace" "$f"
monitor_ok "monitor 1" 1280 1024 768 "$TMP/mon.trace-1" "$f"

xdotool key Escape
wait_exit "$ZPID"
[ "$RC" = 0 ] || fail "a key: the first ended with $RC: $(cat "$TMP/mon.err")"
wait_ended "$other" || fail "a key ended the first but not the other run"
f=$(monitors_png after-key)
[ "$(pixels count "$f" ffffff 0 0 1280 800)" -eq $((1280 * 800)) ] &&
  [ "$(pixels count "$f" ffffff 1280 0 2304 768)" -eq $((1024 * 768)) ] || fail "a saver window is left after the key ($f)"
ok "one key ends both, exit code 0, both monitors given back (looked at: $f)"

start_zorb term /s
for i in $(seq 1 "$(tries 0.1)"); do
  other=$(ps -o pid= --ppid "$ZPID" | tr -d ' ' || true)
  [ -n "$other" ] && break
  sleep 0.1
done
[ -n "$other" ] || fail "no other run to watch"
sleep 1
kill -TERM "$ZPID"
wait_exit "$ZPID"
[ "$RC" = 143 ] || fail "SIGTERM: the first ended with $RC: $(cat "$TMP/term.err")"
wait_ended "$other" || fail "SIGTERM ended the first but not the other run"
ok "SIGTERM to the first ends both, the first by SIGTERM (143)"

# Monitor 1's run crashing: the first tells it in one line naming the
# monitor and ends with exit code 1, not by that signal (no second crash).
ulimit -c 0
# A sanitizer build leaves SIGSEGV to the kernel, as a plain build does.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0"
start_zorb crash /s
for i in $(seq 1 "$(tries 0.1)"); do
  other=$(ps -o pid= --ppid "$ZPID" | tr -d ' ' || true)
  [ -n "$other" ] && break
  sleep 0.1
done
[ -n "$other" ] || fail "no other run to crash"
sleep 1
kill -SEGV "$other"
wait_exit "$ZPID"
[ "$RC" = 1 ] || fail "monitor 1's crash: the first ended with $RC: $(cat "$TMP/crash.err")"
[ "$(grep -c . "$TMP/crash.err")" = 1 ] &&
  grep -qx "zorb: the saver on monitor 1 was ended by signal 11 (Segmentation fault); the others are ended too" "$TMP/crash.err" ||
  fail "monitor 1's crash: $(cat "$TMP/crash.err")"
ok "monitor 1's crash: the first ends with exit code 1 and one line: $(cat "$TMP/crash.err")"
