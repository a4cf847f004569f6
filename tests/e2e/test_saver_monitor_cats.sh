# A different cat on each monitor: with two cats chosen, the runs of a
# saver side by side (each run's --monitor N, as the first run starts the
# others; XSCREENSAVER_SAVER_INDEX, as xsecurelock's multiplexer names each
# monitor's saver; else the monitor that holds the window handed over, as
# XScreenSaver gives each monitor's hack its own) start at their own
# places in the choice, so that
# in the still option, whose pictures change at every tick of the same
# interval, no two monitors show the same cat at the same tick; in every
# option the first cat differs. Monitor 0 (and a run alone) shows them in
# the order chosen, the second chosen first. With one cat chosen, every
# monitor shows it. Headless runs (the trace tells each picture shown)
# and, for the index and the windows' monitors, two windows side by side
# on Xvfb and on a nested Xephyr of two heads, looked at.
source "$(dirname "$0")/lib.sh" "$@"

# shown NAME ARGS...: the pictures a headless run of 6.5 s found, in order.
shown() {
  local name=$1
  shift
  "$ZORB" --windir "$WINDIR" --headless --for 6.5 --trace "$TMP/$name.jsonl" "$@" /s >"$TMP/$name.out" 2>&1 ||
    fail "$name: zorb $*: $(cat "$TMP/$name.out")"
  "$PY" -c '
import json, sys
names = [r["name"] for r in map(json.loads, open(sys.argv[1])) if r["call"] == "FindResource"]
# Each picture is looked up a few times when it is chosen: one name a change.
out = [n for i, n in enumerate(names) if i == 0 or names[i - 1] != n or sys.argv[2] == "all"]
print(" ".join(names if sys.argv[2] == "all" else out))' "$TMP/$name.jsonl" "${SHOWN:-changes}"
}
# per_tick NAME ARGS...: in the still option, the picture of every tick.
per_tick() {
  "$ZORB" --windir "$WINDIR" --headless --for 6.5 --trace "$TMP/$1.jsonl" "${@:2}" /s >"$TMP/$1.out" 2>&1 ||
    fail "$1: $(cat "$TMP/$1.out")"
  "$PY" -c '
import json, sys
recs = list(map(json.loads, open(sys.argv[1])))
ticks = []
for i, r in enumerate(recs):
    if r["call"] == "SetDIBitsToDevice":
        name = next(x["name"] for x in reversed(recs[:i]) if x["call"] == "FindResource")
        ticks.append(name)
print(" ".join(ticks))' "$TMP/$1.jsonl"
}

write_settings 1 1  # still, a new picture every second
m0=$(per_tick still0 --monitor 0)
m1=$(per_tick still1 --monitor 1)
m2=$(per_tick still2 --monitor 2)
alone=$(per_tick alone)
read -ra a0 <<<"$m0"
read -ra a1 <<<"$m1"
[ "${#a0[@]}" -ge 5 ] && [ "${#a0[@]}" -eq "${#a1[@]}" ] || fail "still: ticks '$m0' and '$m1'"
for i in "${!a0[@]}"; do
  [ "${a0[$i]}" != "${a1[$i]}" ] || fail "still: at tick $i both monitors show ${a0[$i]} ('$m0' / '$m1')"
done
[ "$m0" = "$alone" ] || fail "still: monitor 0 shows '$m0', a run alone '$alone'"
[ "${a0[0]}" = Bmp01 ] || fail "still: a run alone shows ${a0[0]} first, not the second chosen (Bmp01)"
[ "$m2" = "$m0" ] || fail "still: monitor 2 of two cats shows '$m2', not monitor 0's '$m0'"
ok "still, two cats: monitor 0 and a run alone $m0; monitor 1 $m1"

for opt in 2 3; do
  write_settings "$opt" 1 50
  f0=$(shown "opt$opt-0" --monitor 0)
  f1=$(shown "opt$opt-1" --monitor 1)
  [ "${f0%% *}" = Bmp01 ] && [ "${f1%% *}" = Bmp00 ] ||
    fail "option $opt: the first cats are ${f0%% *} and ${f1%% *}, not Bmp01 and Bmp00"
  ok "option $opt: monitor 0 starts with ${f0%% *}, monitor 1 with ${f1%% *}"
done

# One cat chosen: the same everywhere.
printf '[Screen Saver.Zorb]\r\nRevision=A.04\r\nSpeed Flashing=1\r\nSpeed Expanding=47\r\nOption=1\r\nNumber of cats=1\r\nCats=1 \r\n\0' \
  >"$WINDIR/vozorb.ini"
o0=$(per_tick one0 --monitor 0)
o1=$(per_tick one1 --monitor 1)
[ "$o0" = "$o1" ] && [ -z "$(tr ' ' '\n' <<<"$o0" | grep -v '^Bmp01$')" ] || fail "one cat: '$o0' and '$o1'"
ok "one cat: every monitor shows Bmp01 ($o0)"

# The cats on the command line count as those of the file.
write_settings 1 1
cp "$WINDIR/vozorb.ini" "$TMP/ini.before"
c1=$(per_tick cli1 --monitor 1 --cats 1,0)
[ "${c1%% *}" = Bmp01 ] || fail "--cats 1,0 on monitor 1: '$c1' does not start with Bmp01"
ok "--cats 1,0 on monitor 1 starts with Bmp01"
cmp -s "$WINDIR/vozorb.ini" "$TMP/ini.before" || fail "the runs changed vozorb.ini"
ok "vozorb.ini is as it was"

# XSCREENSAVER_SAVER_INDEX, two windows side by side as a locker makes them.
start_xvfb 1000x400
build_xhelper
write_settings 1 2
new_window left 0 0 500 400
left=$WIN
new_window right 500 0 500 400
right=$WIN
XSCREENSAVER_WINDOW=$left XSCREENSAVER_SAVER_INDEX=0 start_zorb idx0 -root
p0=$ZPID
XSCREENSAVER_WINDOW=$right XSCREENSAVER_SAVER_INDEX=1 start_zorb idx1 -root
p1=$ZPID
wait_picture idx 0 0 500 400 >/dev/null
wait_picture idx 500 0 1000 400 >/dev/null
# A shot taken as the two change pictures (every 2 s, within a few ms of
# each other) may catch one changed and the other not: three tries.
for try in 1 2 3; do
  f=$(shot "index$try")
  read -r lx0 ly0 lx1 ly1 <<<"$(pixels box "$f" 000000 0 0 500 400)"
  read -r rx0 ry0 rx1 ry1 <<<"$(pixels box "$f" 000000 500 0 1000 400)"
  lw=$((lx1 - lx0)) lh=$((ly1 - ly0)) rw=$((rx1 - rx0)) rh=$((ry1 - ry0))
  [ "$lw" -ge 100 ] && [ "$rw" -ge 100 ] || fail "index: the cats' boxes are ${lw}x$lh and ${rw}x$rh ($f)"
  [ "${lw}x$lh" != "${rw}x$rh" ] && break
  [ "$try" = 3 ] && fail "index: three times both windows show a cat of ${lw}x$lh: the same cat ($f)"
  sleep 0.7
done
ok "XSCREENSAVER_SAVER_INDEX 0 and 1: cats of ${lw}x$lh and ${rw}x$rh side by side (looked at: $f)"
kill -TERM "$p0" "$p1"
wait_exit "$p0" 5
wait_exit "$p1" 5

# No index (XScreenSaver, or xsecurelock 1.5.1): the monitor that holds the
# window tells the place. A nested X server (Xephyr) with two Xinerama heads
# side by side, a window on each, as XScreenSaver makes them.
if ! command -v Xephyr >/dev/null; then
  echo "note: Xephyr is missing (bash scripts/install-deps.sh installs it): the windows' monitors not tried"
  exit 0
fi
fd_file=$TMP/xephyr.fd
: >"$fd_file"
Xephyr -displayfd 9 +xinerama -screen 500x400+0+0 -screen 500x400+500+0 -wr -nolisten tcp -noreset \
  9>"$fd_file" >"$TMP/xephyr.log" 2>&1 &
PIDS+=($!)
for i in $(seq 1 "$(tries 0.1)"); do
  [ -s "$fd_file" ] && break
  sleep 0.1
done
[ -s "$fd_file" ] || fail "Xephyr did not start: $(cat "$TMP/xephyr.log")"
export DISPLAY=:$(head -n1 "$fd_file")
heads=$(xdpyinfo -ext XINERAMA | sed -n 's/^ *head #[0-9]*: \([0-9]*x[0-9]*\) @ \([0-9]*\),\([0-9]*\)$/\1+\2+\3/p' | tr '\n' ' ')
if [ "$heads" != "500x400+0+0 500x400+500+0 " ]; then
  echo "note: this Xephyr's heads are not side by side ($heads): the windows' monitors not tried"
  exit 0
fi
new_window head0 0 0 500 400
w0=$WIN
new_window head1 500 0 500 400
w1=$WIN
# The same second for both (the calendar of the window's monitor as well).
XSCREENSAVER_WINDOW=$w1 start_zorb head1 -root
q1=$ZPID
XSCREENSAVER_WINDOW=$w0 start_zorb head0 -root
q0=$ZPID
wait_picture heads 0 0 500 400 >/dev/null
wait_picture heads 500 0 1000 400 >/dev/null
for try in 1 2 3; do
  f=$(shot "heads$try")
  read -r lx0 ly0 lx1 ly1 <<<"$(pixels box "$f" 000000 0 0 500 400)"
  read -r rx0 ry0 rx1 ry1 <<<"$(pixels box "$f" 000000 500 0 1000 400)"
  lw=$((lx1 - lx0)) lh=$((ly1 - ly0)) rw=$((rx1 - rx0)) rh=$((ry1 - ry0))
  [ "$lw" -ge 100 ] && [ "$rw" -ge 100 ] || fail "heads: the cats' boxes are ${lw}x$lh and ${rw}x$rh ($f)"
  [ "${lw}x$lh" != "${rw}x$rh" ] && break
  [ "$try" = 3 ] && fail "heads: three times both monitors show a cat of ${lw}x$lh: the same cat ($f)"
  sleep 0.7
done
ok "a window on each monitor, no index: cats of ${lw}x$lh and ${rw}x$rh side by side (looked at: $f)"
kill -TERM "$q0" "$q1"
