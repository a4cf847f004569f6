#!/usr/bin/env bash
# What the saver costs on a display, next to two of XScreenSaver's own hacks
# measured the same way in the same run.
#
#   bench/xvfb_bench.sh [--seconds N] [--size WxH] [--sequential] [ZORB]
#
# Each run gets its own Xvfb. After a short settling time the script measures
# for N seconds (default 60): CPU time of the program and of the X server,
# scaled to seconds per hour; voluntary context switches of the program per
# second (its wake-ups); and the program's peak resident set. Runs:
#   zorb /s  still at 5 s, floating, expanding at rate 47, expanding at rate 50
#   deco --root, slidescreen --root   (Debian's xscreensaver and
#                                      xscreensaver-data, /usr/libexec/xscreensaver)
# and then the goals, as ratios to the peers:
#   still, floating: CPU/hour <= 1/10 of deco's; wake-ups <= 1.1 x tick rate
#   expanding at 50: CPU/hour <= 1/2 of slidescreen's
#   every zorb run:  peak RSS <= 2 x deco's
# The runs go side by side unless --sequential is given.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
seconds=60
size=1024x768
parallel=1
zorb=""
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --sequential) parallel=0; shift ;;
    -h | --help) sed -n '2,22p' "$0"; exit 0 ;;
    *) zorb=$1; shift ;;
  esac
done
if [ -z "$zorb" ]; then
  for c in "$here/../build/app/zorb" "$here/../build-test/app/zorb"; do
    [ -x "$c" ] && zorb=$c && break
  done
fi
[ -n "$zorb" ] && [ -x "$zorb" ] || { echo "xvfb_bench: no zorb binary (give its path)" >&2; exit 2; }
zorb=$(readlink -f "$zorb")
hacks=/usr/libexec/xscreensaver
for h in deco slidescreen; do
  [ -x "$hacks/$h" ] || { echo "xvfb_bench: $hacks/$h is missing (apt-get install xscreensaver xscreensaver-data)" >&2; exit 2; }
done
export PATH=$hacks:$PATH
unset WAYLAND_DISPLAY XSCREENSAVER_WINDOW

tmp=$(mktemp -d "${TMPDIR:-/tmp}/zorb-bench.XXXXXX")
pids=()
cleanup() {
  local p
  for p in "${pids[@]}" $(cat "$tmp"/*.pids 2>/dev/null); do kill -TERM "$p" 2>/dev/null || true; done
  sleep 0.3
  for p in "${pids[@]}" $(cat "$tmp"/*.pids 2>/dev/null); do kill -KILL "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

settle=3

# CPU time of every thread of a process, in milliseconds.
cpu_ms() {
  local pid=$1 total=0 t v
  for t in /proc/"$pid"/task/*; do
    v=$(awk '/^se.sum_exec_runtime/{print $3}' "$t/sched" 2>/dev/null || true)
    if [ -z "$v" ]; then  # no scheduler statistics: clock ticks
      v=$(awk -v hz="$(getconf CLK_TCK)" '{print ($14 + $15) * 1000 / hz}' "$t/stat")
    fi
    total=$(awk -v a="$total" -v b="$v" 'BEGIN{print a + b}')
  done
  echo "$total"
}
# Voluntary context switches of every thread.
wakeups() {
  local pid=$1
  cat /proc/"$pid"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/{s += $2} END{print s + 0}'
}
peak_rss_kb() { awk '/^VmHWM/{print $2}' /proc/"$1"/status; }

settings() {  # OPTION SPEED SPEEDEXP -> vozorb.ini in a new directory
  local dir=$tmp/win-$1-$2-$3
  mkdir -p "$dir"
  printf '[Screen Saver.Zorb]\r\nRevision=A.04\r\nSpeed Flashing=%d\r\nSpeed Expanding=%d\r\nOption=%d\r\nNumber of cats=2\r\nCats=0 1 \r\n\0' \
    "$2" "$3" "$1" >"$dir/vozorb.ini"
  echo "$dir"
}

# measure NAME COMMAND...: one run on its own Xvfb; writes a line
# "name cpu_h xcpu_h wakeups_s rss_mb" to $tmp/NAME.result.
measure() {
  local name=$1
  shift
  local fd_file=$tmp/$name.display
  : >"$fd_file"
  Xvfb -displayfd 9 -screen 0 "${size}x24" -nolisten tcp -noreset 9>"$fd_file" >"$tmp/$name.xvfb.log" 2>&1 &
  local xpid=$!
  echo "$xpid" >"$tmp/$name.pids"
  local i
  for i in $(seq 1 100); do [ -s "$fd_file" ] && break; sleep 0.1; done
  [ -s "$fd_file" ] || { echo "$name: Xvfb did not start" >&2; return 1; }
  local display=:$(head -n1 "$fd_file")
  mkdir -m 700 -p "$tmp/$name.run"
  DISPLAY=$display XDG_RUNTIME_DIR=$tmp/$name.run "$@" >"$tmp/$name.out" 2>"$tmp/$name.err" &
  local pid=$!
  echo "$pid" >>"$tmp/$name.pids"
  sleep "$settle"
  kill -0 "$pid" 2>/dev/null || { echo "$name: ended early: $(cat "$tmp/$name.err")" >&2; return 1; }
  local c0 x0 w0 c1 x1 w1 rss
  c0=$(cpu_ms "$pid"); x0=$(cpu_ms "$xpid"); w0=$(wakeups "$pid")
  sleep "$seconds"
  c1=$(cpu_ms "$pid"); x1=$(cpu_ms "$xpid"); w1=$(wakeups "$pid")
  rss=$(peak_rss_kb "$pid")
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  kill -TERM "$xpid" 2>/dev/null || true
  wait "$xpid" 2>/dev/null || true
  awk -v n="$name" -v c0="$c0" -v c1="$c1" -v x0="$x0" -v x1="$x1" -v w0="$w0" -v w1="$w1" \
    -v s="$seconds" -v rss="$rss" 'BEGIN{
      printf "%s %.3f %.3f %.3f %.2f\n", n, (c1 - c0) / 1000 * 3600 / s, (x1 - x0) / 1000 * 3600 / s,
        (w1 - w0) / s, rss / 1024 }' >"$tmp/$name.result"
}

runs=(
  "still|$zorb --windir $(settings 1 5 47) /s|0.2"
  "floating|$zorb --windir $(settings 2 5 47) /s|1"
  "expanding-47|$zorb --windir $(settings 3 5 47) /s|1.25"
  "expanding-50|$zorb --windir $(settings 3 5 50) /s|5"
  "deco|deco --root|"
  "slidescreen|slidescreen --root|"
)

echo "xvfb_bench: ${#runs[@]} runs of ${seconds} s on ${size} Xvfb displays$([ $parallel = 1 ] && echo ', side by side')" >&2
jobs=()
for r in "${runs[@]}"; do
  IFS='|' read -r name cmd _ <<<"$r"
  # shellcheck disable=SC2086
  if [ $parallel = 1 ]; then
    measure "$name" $cmd &
    jobs+=($!)
    pids+=($!)
  else
    measure "$name" $cmd
  fi
done
for j in "${jobs[@]}"; do wait "$j"; done

printf '\n| run | CPU s/hour | X server CPU s/hour | wake-ups/s | tick rate/s | peak RSS MB |\n'
printf '|---|---:|---:|---:|---:|---:|\n'
for r in "${runs[@]}"; do
  IFS='|' read -r name _ rate <<<"$r"
  read -r n cpu xcpu wake rss <"$tmp/$name.result"
  printf '| %s | %s | %s | %s | %s | %s |\n' "$n" "$cpu" "$xcpu" "$wake" "${rate:--}" "$rss"
done

field() { awk -v f="$2" '{print $f}' "$tmp/$1.result"; }
verdict() {  # LABEL VALUE LIMIT
  awk -v l="$1" -v v="$2" -v m="$3" 'BEGIN{
    printf "%-48s %10.3f <= %10.3f  %s\n", l, v, m, (v <= m ? "met" : "MISSED"); exit (v <= m ? 0 : 1) }'
}
echo
missed=0
deco_cpu=$(field deco 2)
deco_rss=$(field deco 5)
slide_cpu=$(field slidescreen 2)
for n in still floating; do
  verdict "$n: CPU/hour / deco's (goal 0.1)" "$(awk -v a="$(field $n 2)" -v b="$deco_cpu" 'BEGIN{print a / b}')" 0.1 || missed=1
done
verdict "still: wake-ups / tick rate (goal 1.1)" "$(awk -v a="$(field still 4)" 'BEGIN{print a / 0.2}')" 1.1 || missed=1
verdict "floating: wake-ups / tick rate (goal 1.1)" "$(awk -v a="$(field floating 4)" 'BEGIN{print a / 1}')" 1.1 || missed=1
verdict "expanding-50: CPU/hour / slidescreen's (goal 0.5)" "$(awk -v a="$(field expanding-50 2)" -v b="$slide_cpu" 'BEGIN{print a / b}')" 0.5 || missed=1
for n in still floating expanding-47 expanding-50; do
  verdict "$n: peak RSS / deco's (goal 2)" "$(awk -v a="$(field $n 5)" -v b="$deco_rss" 'BEGIN{print a / b}')" 2 || missed=1
done
exit $missed
