#!/usr/bin/env bash
# What the saver costs, next to XScreenSaver's own hacks measured the same
# way in the same run, as the ratios of the goals table:
#
#   bench/xvfb_bench.sh [--seconds N] [--displays FIRST-LAST] [--paint-bench BIN]
#                       [--sequential] [ZORB]
#
# Every display run gets an Xvfb of its own, on a free display number above
# 90 (or in FIRST-LAST). After a short settling time each is measured for N
# seconds (default 300): CPU time of the program and of its X server
# together, scaled to seconds per hour; the program's voluntary context
# switches per second (its wake-ups); its peak resident set. The runs go
# side by side unless --sequential is given:
#   zorb /s still at 5 s    at 1024x768, 1920x1080, 3840x2160, each beside
#   deco --root             at the same size
#   zorb /s floating, zorb /s expanding at rate 50   at 1024x768
#   slidescreen --root      at 1024x768
#   zorb --root (still), the setup window (zorb with no command line)   at 1024x768,
#                           for their peak resident sets beside deco's
# Then, one after the other: the first picture after start (the server's
# time from the start to the first damage that shows a picture, median of
# 5) of zorb --root, zorb /s and deco --root; the headless speed (virtual
# hours per wall second, expanding at 50, 1024x768); and, when the painting
# benchmark is there (BIN, or bench/zorb_bench_paint beside ZORB's build),
# its two ratios. deco and slidescreen come from Debian's xscreensaver-data
# (/usr/libexec/xscreensaver); scripts/install-deps.sh installs them.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
seconds=300
parallel=1
zorb=""
paint_bench=""
first_display=91
last_display=999
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --displays) first_display=${2%-*}; last_display=${2#*-}; shift 2 ;;
    --paint-bench) paint_bench=$2; shift 2 ;;
    --sequential) parallel=0; shift ;;
    -h | --help) sed -n '2,26p' "$0"; exit 0 ;;
    *) zorb=$1; shift ;;
  esac
done
case $first_display$last_display in *[!0-9]*) echo "xvfb_bench: --displays wants FIRST-LAST" >&2; exit 2 ;; esac
if [ -z "$zorb" ]; then
  for c in "$here/../build/app/zorb" "$here/../build-test/app/zorb"; do
    [ -x "$c" ] && zorb=$c && break
  done
fi
[ -n "$zorb" ] && [ -x "$zorb" ] || { echo "xvfb_bench: no zorb binary (give its path)" >&2; exit 2; }
zorb=$(readlink -f "$zorb")
if [ -z "$paint_bench" ] && [ -x "$(dirname "$zorb")/../bench/zorb_bench_paint" ]; then
  paint_bench=$(readlink -f "$(dirname "$zorb")/../bench/zorb_bench_paint")
fi
hacks=/usr/libexec/xscreensaver
for h in deco slidescreen; do
  [ -x "$hacks/$h" ] || { echo "xvfb_bench: $hacks/$h is missing (scripts/install-deps.sh installs it)" >&2; exit 2; }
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

cc -O2 -o "$tmp/firstpic" "$here/firstpic.c" -lX11 -lXdamage ||
  { echo "xvfb_bench: cannot build firstpic (libx11-dev, libxdamage-dev)" >&2; exit 2; }

settle=3

# Display numbers: the next one from the range that no server holds (no
# socket, no lock file) and that this run has not handed out yet; in DISP.
next_display=$first_display
take_display() {
  while [ "$next_display" -le "$last_display" ]; do
    DISP=$next_display
    next_display=$((next_display + 1))
    if [ ! -e "/tmp/.X11-unix/X$DISP" ] && [ ! -e "/tmp/.X$DISP-lock" ]; then
      return 0
    fi
  done
  echo "xvfb_bench: no free display number in $first_display-$last_display" >&2
  return 1
}

# start_xvfb NAME NUMBER WxH: an Xvfb with a white root; its pid in XPID.
start_xvfb() {
  local name=$1 n=$2 size=$3 i
  Xvfb ":$n" -screen 0 "${size}x24" -wr -nolisten tcp -noreset >"$tmp/$name.xvfb.log" 2>&1 &
  XPID=$!
  echo "$XPID" >>"$tmp/$name.pids"
  for i in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && DISPLAY=:$n xdpyinfo >/dev/null 2>&1 && return 0
    kill -0 "$XPID" 2>/dev/null || break
    sleep 0.1
  done
  echo "$name: Xvfb :$n did not start: $(cat "$tmp/$name.xvfb.log")" >&2
  return 1
}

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
  cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/{s += $2} END{print s + 0}'
}
peak_rss_kb() { awk '/^VmHWM/{print $2}' /proc/"$1"/status; }

settings() {  # OPTION SPEED SPEEDEXP -> vozorb.ini in a new directory
  local dir=$tmp/win-$1-$2-$3
  mkdir -p "$dir"
  printf '[Screen Saver.Zorb]\r\nRevision=A.04\r\nSpeed Flashing=%d\r\nSpeed Expanding=%d\r\nOption=%d\r\nNumber of cats=2\r\nCats=0 1 \r\n\0' \
    "$2" "$3" "$1" >"$dir/vozorb.ini"
  echo "$dir"
}

# measure NAME DISPLAY WxH COMMAND...: one run on its own Xvfb; writes
# "name cpu_h xcpu_h wakeups_s rss_mb sdl" to $tmp/NAME.result (sdl: how
# many of the process's mappings are SDL2's, which no run of zorb loads).
measure() {
  local name=$1 n=$2 size=$3
  shift 3
  start_xvfb "$name" "$n" "$size" || return 1
  local xpid=$XPID
  mkdir -m 700 -p "$tmp/$name.run"
  DISPLAY=:$n XDG_RUNTIME_DIR=$tmp/$name.run "$@" >"$tmp/$name.out" 2>"$tmp/$name.err" &
  local pid=$!
  echo "$pid" >>"$tmp/$name.pids"
  sleep "$settle"
  kill -0 "$pid" 2>/dev/null || { echo "$name: ended early: $(cat "$tmp/$name.err")" >&2; return 1; }
  local c0 x0 w0 c1 x1 w1 rss sdl
  sdl=$(grep -c 'libSDL2' "/proc/$pid/maps" || true)
  c0=$(cpu_ms "$pid"); x0=$(cpu_ms "$xpid"); w0=$(wakeups "$pid")
  sleep "$seconds"
  c1=$(cpu_ms "$pid"); x1=$(cpu_ms "$xpid"); w1=$(wakeups "$pid")
  rss=$(peak_rss_kb "$pid")
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  kill -TERM "$xpid" 2>/dev/null || true
  wait "$xpid" 2>/dev/null || true
  awk -v n="$name" -v c0="$c0" -v c1="$c1" -v x0="$x0" -v x1="$x1" -v w0="$w0" -v w1="$w1" \
    -v s="$seconds" -v rss="$rss" -v sdl="$sdl" 'BEGIN{
      printf "%s %.3f %.3f %.3f %.2f %d\n", n, (c1 - c0) / 1000 * 3600 / s, (x1 - x0) / 1000 * 3600 / s,
        (w1 - w0) / s, rss / 1024, sdl }' >"$tmp/$name.result"
}

still=$(settings 1 5 47)
runs=(
  "still-1024|1024x768|0.2|$zorb --windir $still /s"
  "deco-1024|1024x768||deco --root"
  "still-1920|1920x1080|0.2|$zorb --windir $still /s"
  "deco-1920|1920x1080||deco --root"
  "still-3840|3840x2160|0.2|$zorb --windir $still /s"
  "deco-3840|3840x2160||deco --root"
  "floating|1024x768|1|$zorb --windir $(settings 2 5 47) /s"
  "expanding-50|1024x768|5|$zorb --windir $(settings 3 5 50) /s"
  "slidescreen|1024x768||slidescreen --root"
  "root-1024|1024x768||$zorb --windir $still --root"
  "setup|1024x768||$zorb --windir $still"
)

echo "xvfb_bench: ${#runs[@]} runs of ${seconds} s$([ $parallel = 1 ] && echo ', side by side')" >&2
jobs=()
for r in "${runs[@]}"; do
  IFS='|' read -r name size _ cmd <<<"$r"
  take_display
  n=$DISP
  # shellcheck disable=SC2086
  if [ $parallel = 1 ]; then
    measure "$name" "$n" "$size" $cmd &
    jobs+=($!)
    pids+=($!)
  else
    measure "$name" "$n" "$size" $cmd
  fi
done
failed=0
for j in "${jobs[@]}"; do wait "$j" || failed=1; done
[ $failed = 0 ] || { echo "xvfb_bench: a run failed" >&2; exit 1; }

# First pictures: each program started 5 times on a fresh 1024x768 server.
echo "xvfb_bench: first pictures" >&2
take_display
n=$DISP
start_xvfb first "$n" 1024x768
first_win=$(settings 1 5 47)
first_ms() {  # NAME COMMAND... -> median of 5 in $tmp/NAME.first
  local name=$1 i
  shift
  for i in 1 2 3 4 5; do
    DISPLAY=:$n XDG_RUNTIME_DIR=$tmp/first.run "$tmp/firstpic" "$@" 2>>"$tmp/first.err" ||
      { echo "xvfb_bench: $name: $(tail -n1 "$tmp/first.err")" >&2; return 1; }
  done | sort -n | sed -n 3p >"$tmp/$name.first"
}
mkdir -m 700 -p "$tmp/first.run"
first_ms zorb-root "$zorb" --windir "$first_win" --root
first_ms zorb-s "$zorb" --windir "$first_win" /s
first_ms deco deco --root

# Headless: an hour of the slowest option, three times, the fastest kept.
echo "xvfb_bench: headless" >&2
headless_win=$(settings 3 5 50)
best=""
for i in 1 2 3; do
  t0=$(date +%s%N)
  "$zorb" --headless --clock 1000 --screen 1024x768 --windir "$headless_win" --for 3600 /s >/dev/null
  t1=$(date +%s%N)
  w=$(((t1 - t0) / 1000))
  if [ -z "$best" ] || [ "$w" -lt "$best" ]; then best=$w; fi
done
headless_hps=$(awk -v us="$best" 'BEGIN{printf "%.2f", 1e6 / us}')

paint_exp="" paint_bmp=""
if [ -n "$paint_bench" ] && [ -x "$paint_bench" ]; then
  echo "xvfb_bench: painting ($paint_bench)" >&2
  "$paint_bench" --benchmark_repetitions=15 --benchmark_min_time=0.1 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    >"$tmp/paint.txt" 2>&1 || true
  paint_exp=$(awk '/paintexpbmp 199% \/ pixman nearest/{print $6}' "$tmp/paint.txt")
  paint_bmp=$(awk '/paintbmp 100% \/ SDL blit/{print $6}' "$tmp/paint.txt")
fi

field() { awk -v f="$2" '{print $f}' "$tmp/$1.result"; }
total() { awk '{printf "%.3f", $2 + $3}' "$tmp/$1.result"; }  # client and X server

printf '\n| run | size | CPU s/hour | X server CPU s/hour | together | wake-ups/s | tick rate/s | peak RSS MB |\n'
printf '|---|---|---:|---:|---:|---:|---:|---:|\n'
for r in "${runs[@]}"; do
  IFS='|' read -r name size rate _ <<<"$r"
  read -r nm cpu xcpu wake rss _ <"$tmp/$name.result"
  printf '| %s | %s | %s | %s | %s | %s | %s | %s |\n' "$nm" "$size" "$cpu" "$xcpu" "$(total "$name")" \
    "$wake" "${rate:--}" "$rss"
done
printf '\nFirst picture after start (median of 5): zorb --root %s ms, zorb /s %s ms, deco --root %s ms\n' \
  "$(cat "$tmp/zorb-root.first")" "$(cat "$tmp/zorb-s.first")" "$(cat "$tmp/deco.first")"
printf 'Headless, expanding 50 at 1024x768: an hour in %s ms\n' "$((best / 1000))"

missed=0
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.3f", (b > 0 ? a / b : 999)}'; }
printf 'Peak RSS at 1024x768 beside deco --root (%s MB): zorb /s %s, zorb --root %s, the setup window %s\n' \
  "$(field deco-1024 5)" "$(ratio "$(field still-1024 5)" "$(field deco-1024 5)")" \
  "$(ratio "$(field root-1024 5)" "$(field deco-1024 5)")" "$(ratio "$(field setup 5)" "$(field deco-1024 5)")"
sdl_runs=""
for r in "${runs[@]}"; do
  IFS='|' read -r name _ <<<"$r"
  case $name in deco-* | slidescreen) continue ;; esac
  [ "$(field "$name" 6)" = 0 ] || sdl_runs+=" $name"
done
printf 'Runs of zorb with SDL2 mapped: %s\n' "${sdl_runs:-none}"
[ -z "$sdl_runs" ] || missed=1
row() {  # FIGURE VALUE OP GOAL
  local v=$2 op=$3 goal=$4 ok
  if [ -z "$v" ]; then
    printf '| %s | - | %s %s | not measured |\n' "$1" "$op" "$goal"
    return
  fi
  ok=$(awk -v v="$v" -v g="$goal" -v op="$op" 'BEGIN{print ((op == "<=" ? v <= g : v >= g) ? "met" : "MISSED")}')
  [ "$ok" = met ] || missed=1
  printf '| %s | %s | %s %s | %s |\n' "$1" "$v" "$op" "$goal" "$ok"
}
rss_growth=$(awk -v a="$(field still-3840 5)" -v b="$(field still-1024 5)" \
  'BEGIN{printf "%.2f", (a - b) * 1048576 / (3840 * 2160 - 1024 * 768)}')

printf '\n| figure (CPU: the program and its X server together) | ratio | goal | verdict |\n|---|---:|---:|---|\n'
row "still, 1024x768, CPU per hour / deco" "$(ratio "$(total still-1024)" "$(total deco-1024)")" "<=" 0.05
row "still, 1920x1080 / deco" "$(ratio "$(total still-1920)" "$(total deco-1920)")" "<=" 0.05
row "still, 3840x2160 / deco" "$(ratio "$(total still-3840)" "$(total deco-3840)")" "<=" 0.05
row "floating / deco" "$(ratio "$(total floating)" "$(total deco-1024)")" "<=" 0.05
row "expanding 50 / slidescreen" "$(ratio "$(total expanding-50)" "$(total slidescreen)")" "<=" 0.25
row "peak RSS at 1024x768 / deco" "$(ratio "$(field still-1024 5)" "$(field deco-1024 5)")" "<=" 2
row "peak RSS of zorb --root at 1024x768 / deco" "$(ratio "$(field root-1024 5)" "$(field deco-1024 5)")" "<=" 2
row "peak RSS of the setup window at 1024x768 / deco" "$(ratio "$(field setup 5)" "$(field deco-1024 5)")" "<=" 2
row "peak RSS growth, bytes per screen pixel (1024x768 to 3840x2160)" "$rss_growth" "<=" 4
row "first picture, zorb --root / deco" "$(ratio "$(cat "$tmp/zorb-root.first")" "$(cat "$tmp/deco.first")")" "<=" 1.5
row "first picture, zorb /s / deco" "$(ratio "$(cat "$tmp/zorb-s.first")" "$(cat "$tmp/deco.first")")" "<=" 2
row "paintexpbmp 199% / pixman nearest" "$paint_exp" "<=" 0.45
row "paintbmp 100% / SDL_BlitSurface" "$paint_bmp" "<=" 0.7
row "headless, virtual hours per wall second, expanding 50" "$headless_hps" ">=" 2
row "still: wake-ups / tick rate" "$(ratio "$(field still-1024 4)" 0.2)" "<=" 1.1
row "floating: wake-ups / tick rate" "$(ratio "$(field floating 4)" 1)" "<=" 1.1
exit $missed
