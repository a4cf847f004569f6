#!/usr/bin/env bash
# What the saver costs, next to XScreenSaver's own hacks and a floor
# client measured the same way in the same run, as the ratios of the goals
# table:
#
#   bench/xvfb_bench.sh [--seconds N] [--rounds R] [--displays FIRST-LAST]
#                       [--paint-bench BIN] [--no-wayland] [--sequential] [ZORB]
#
# Every display run gets an Xvfb of its own, on a free display number above
# 90 (or in FIRST-LAST). After a short settling time each is measured for N
# seconds (default 300): CPU time of the program and of its X server
# together, scaled to seconds per hour; the program's voluntary context
# switches per second (its wake-ups); its peak resident set and its X
# server's. In each of R rounds (default 3) the runs go side by side unless
# --sequential is given:
#   zorb /s still at 5 s, zorb /s floating, zorb /s expanding at rate 50,
#   deco --root, slidescreen --root and the floor client (floorclient.c: a
#   Pixmap of the picture's size, 316 x 269, copied once a second onto a
#   full-screen window, nothing kept), each at 1024x768, 1920x1080 and
#   3840x2160; zorb --root (still) and the setup window (zorb with no
#   command line) at 1024x768, for their peak resident sets beside deco's.
# A run's memory is its own peak resident set and what its X server holds
# for it: the server's peak less that of the server that runs deco at the
# same size. Then, one after the other: the first picture after start (the
# server's time from the start to the first damage that shows a picture,
# median of 5) of zorb --root, zorb /s and deco --root at each size; the
# headless speed of every option (virtual hours per wall second at
# 1024x768: an hour without a recording, six minutes with --record);
# bench/wayland_bench.sh for N seconds (Wayland next to X11, unless
# --no-wayland); and, when the painting benchmark is there (BIN, or
# bench/zorb_bench_paint beside ZORB's build), its two ratios. Every figure
# is a ratio of runs of the same round; the goals table gives its minimum,
# median and maximum over the rounds and judges the median. deco and
# slidescreen come from Debian's xscreensaver-data
# (/usr/libexec/xscreensaver); scripts/install-deps.sh installs them.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
seconds=300
rounds=3
parallel=1
zorb=""
paint_bench=""
wayland=1
first_display=91
last_display=999
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --displays) first_display=${2%-*}; last_display=${2#*-}; shift 2 ;;
    --paint-bench) paint_bench=$2; shift 2 ;;
    --sequential) parallel=0; shift ;;
    --no-wayland) wayland=0; shift ;;
    -h | --help) sed -n '2,36p' "$0"; exit 0 ;;
    *) zorb=$1; shift ;;
  esac
done
case $rounds in '' | *[!0-9]* | 0) echo "xvfb_bench: --rounds wants a number from 1" >&2; exit 2 ;; esac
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
cc -O2 -o "$tmp/floorclient" "$here/floorclient.c" -lX11 ||
  { echo "xvfb_bench: cannot build floorclient (libx11-dev)" >&2; exit 2; }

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
# "name cpu_h xcpu_h wakeups_s rss_mb sdl xrss_mb" to $tmp/NAME.result (sdl:
# how many of the process's mappings are SDL2's, which no run of zorb
# loads; xrss: the X server's peak resident set).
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
  local c0 x0 w0 c1 x1 w1 rss xrss sdl
  sdl=$(grep -c 'libSDL2' "/proc/$pid/maps" || true)
  c0=$(cpu_ms "$pid"); x0=$(cpu_ms "$xpid"); w0=$(wakeups "$pid")
  sleep "$seconds"
  c1=$(cpu_ms "$pid"); x1=$(cpu_ms "$xpid"); w1=$(wakeups "$pid")
  rss=$(peak_rss_kb "$pid")
  xrss=$(peak_rss_kb "$xpid")
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  kill -TERM "$xpid" 2>/dev/null || true
  wait "$xpid" 2>/dev/null || true
  awk -v n="$name" -v c0="$c0" -v c1="$c1" -v x0="$x0" -v x1="$x1" -v w0="$w0" -v w1="$w1" \
    -v s="$seconds" -v rss="$rss" -v xrss="$xrss" -v sdl="$sdl" 'BEGIN{
      printf "%s %.3f %.3f %.3f %.2f %d %.2f\n", n, (c1 - c0) / 1000 * 3600 / s, (x1 - x0) / 1000 * 3600 / s,
        (w1 - w0) / s, rss / 1024, sdl, xrss / 1024 }' >"$tmp/$name.result"
}

still=$(settings 1 5 47)
floating=$(settings 2 5 47)
expanding=$(settings 3 5 50)
sizes=(1024x768 1920x1080 3840x2160)
runs=()
for size in "${sizes[@]}"; do
  w=${size%x*}
  runs+=(
    "still-$w|$size|0.2|$zorb --windir $still /s"
    "floating-$w|$size|1|$zorb --windir $floating /s"
    "expanding-$w|$size|5|$zorb --windir $expanding /s"
    "deco-$w|$size||deco --root"
    "slidescreen-$w|$size||slidescreen --root"
    "floor-$w|$size||$tmp/floorclient"
  )
done
runs+=(
  "root-1024|1024x768||$zorb --windir $still --root"
  "setup-1024|1024x768||$zorb --windir $still"
)

# first_ms NAME SIZE COMMAND... -> median of 5 starts on a fresh server in $tmp/NAME.first
first_ms() {
  local name=$1 size=$2 i
  shift 2
  take_display
  local n=$DISP
  start_xvfb "$name" "$n" "$size" || return 1
  local xpid=$XPID
  mkdir -m 700 -p "$tmp/$name.run"
  for i in 1 2 3 4 5; do
    DISPLAY=:$n XDG_RUNTIME_DIR=$tmp/$name.run "$tmp/firstpic" "$@" 2>>"$tmp/$name.err" ||
      { echo "xvfb_bench: $name: $(tail -n1 "$tmp/$name.err")" >&2; return 1; }
  done | sort -n | sed -n 3p >"$tmp/$name.first"
  kill -TERM "$xpid" 2>/dev/null || true
  wait "$xpid" 2>/dev/null || true
}

# headless_hps NAME WINDIR SECONDS [OPTION...] -> virtual hours per wall second in $tmp/NAME.hps
headless_hps() {
  local name=$1 win=$2 secs=$3 t0 t1
  shift 3
  mkdir -m 700 -p "$tmp/$name.run"
  t0=$(date +%s%N)
  XDG_RUNTIME_DIR=$tmp/$name.run "$zorb" --headless --clock 1000 --screen 1024x768 --windir "$win" \
    --for "$secs" "$@" /s >/dev/null
  t1=$(date +%s%N)
  awk -v s="$secs" -v ns="$((t1 - t0))" 'BEGIN{printf "%.3f", s / 3600 / (ns / 1e9)}' >"$tmp/$name.hps"
}

for round in $(seq 1 "$rounds"); do
  echo "xvfb_bench: round $round of $rounds: ${#runs[@]} runs of ${seconds} s$([ $parallel = 1 ] && echo ', side by side')" >&2
  jobs=()
  for r in "${runs[@]}"; do
    IFS='|' read -r name size _ cmd <<<"$r"
    take_display
    n=$DISP
    # shellcheck disable=SC2086
    if [ $parallel = 1 ]; then
      measure "$name.$round" "$n" "$size" $cmd &
      jobs+=($!)
      pids+=($!)
    else
      measure "$name.$round" "$n" "$size" $cmd
    fi
  done
  failed=0
  for j in "${jobs[@]}"; do wait "$j" || failed=1; done
  [ $failed = 0 ] || { echo "xvfb_bench: a run failed" >&2; exit 1; }

  echo "xvfb_bench: round $round: first pictures" >&2
  for size in "${sizes[@]}"; do
    w=${size%x*}
    first_ms "zorb-root-$w.$round" "$size" "$zorb" --windir "$still" --root
    first_ms "zorb-s-$w.$round" "$size" "$zorb" --windir "$still" /s
    first_ms "deco-first-$w.$round" "$size" deco --root
  done

  echo "xvfb_bench: round $round: headless" >&2
  headless_hps "hl-still.$round" "$still" 3600
  headless_hps "hl-floating.$round" "$floating" 3600
  headless_hps "hl-expanding.$round" "$expanding" 3600
  headless_hps "rec-still.$round" "$still" 360 --record "$tmp/rec.gif"
  headless_hps "rec-floating.$round" "$floating" 360 --record "$tmp/rec.gif"
  headless_hps "rec-expanding.$round" "$expanding" 360 --record "$tmp/rec.gif"
  rm -f "$tmp/rec.gif"

  if [ $wayland = 1 ]; then
    echo "xvfb_bench: round $round: Wayland next to X11 (wayland_bench.sh)" >&2
    "$here/wayland_bench.sh" --seconds "$seconds" "$zorb" >"$tmp/wayland.$round.txt" 2>&1 || true
    for o in still floating expanding-50; do
      awk -v o="$o" '$1 == o ":" && /CPU\/hour, Wayland \/ X11/ {print $(NF - 3)}' "$tmp/wayland.$round.txt" \
        >"$tmp/wl-cpu-${o%-50}.$round.value"
      awk -v o="$o" '$1 == o ":" && /peak RSS, Wayland \/ X11/ {print $(NF - 3)}' "$tmp/wayland.$round.txt" \
        >"$tmp/wl-rss-${o%-50}.$round.value"
    done
  fi

  if [ -n "$paint_bench" ] && [ -x "$paint_bench" ]; then
    echo "xvfb_bench: round $round: painting ($paint_bench)" >&2
    "$paint_bench" --benchmark_repetitions=5 --benchmark_min_time=0.1 \
      --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
      >"$tmp/paint.txt" 2>&1 || true
    awk '/paintexpbmp 199% \/ pixman nearest/{print $6}' "$tmp/paint.txt" >"$tmp/paint-exp.$round.value"
    awk '/paintbmp 100% \/ SDL blit/{print $6}' "$tmp/paint.txt" >"$tmp/paint-bmp.$round.value"
  fi
done

field() { awk -v f="$2" '{print $f}' "$tmp/$1.result"; }
# memory NAME DECO: the run's peak RSS and what its X server holds beyond
# deco's server at the same size, in MB.
memory() {
  awk -v a="$(field "$1" 5)" -v x="$(field "$1" 7)" -v dx="$(field "$2" 7)" \
    'BEGIN{e = x - dx; if (e < 0) e = 0; printf "%.3f", a + e}'
}
total() { awk '{printf "%.3f", $2 + $3}' "$tmp/$1.result"; }  # client and X server
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.3f", (b > 0 ? a / b : 999)}'; }

for round in $(seq 1 "$rounds"); do
  printf '\nRound %s:\n\n| run | size | CPU s/hour | X server CPU s/hour | together | wake-ups/s | tick rate/s | peak RSS MB | X server peak RSS MB |\n' "$round"
  printf '|---|---|---:|---:|---:|---:|---:|---:|---:|\n'
  for r in "${runs[@]}"; do
    IFS='|' read -r name size rate _ <<<"$r"
    read -r _ cpu xcpu wake rss _ xrss <"$tmp/$name.$round.result"
    printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$name" "$size" "$cpu" "$xcpu" \
      "$(total "$name.$round")" "$wake" "${rate:--}" "$rss" "$xrss"
  done
  for size in "${sizes[@]}"; do
    w=${size%x*}
    printf 'First picture at %s (median of 5): zorb --root %s ms, zorb /s %s ms, deco --root %s ms\n' "$size" \
      "$(cat "$tmp/zorb-root-$w.$round.first")" "$(cat "$tmp/zorb-s-$w.$round.first")" \
      "$(cat "$tmp/deco-first-$w.$round.first")"
  done
  printf 'Headless at 1024x768, virtual hours per wall second: still %s, floating %s, expanding %s; with --record: still %s, floating %s, expanding %s\n' \
    "$(cat "$tmp/hl-still.$round.hps")" "$(cat "$tmp/hl-floating.$round.hps")" "$(cat "$tmp/hl-expanding.$round.hps")" \
    "$(cat "$tmp/rec-still.$round.hps")" "$(cat "$tmp/rec-floating.$round.hps")" "$(cat "$tmp/rec-expanding.$round.hps")"
done

# Per-round values of every figure, in $tmp/FIGURE.ROUND.value.
put() { echo "$3" >"$tmp/$1.$2.value"; }
for round in $(seq 1 "$rounds"); do
  for size in "${sizes[@]}"; do
    w=${size%x*}
    put "still-$w" "$round" "$(ratio "$(total "still-$w.$round")" "$(total "deco-$w.$round")")"
    put "floating-$w" "$round" "$(ratio "$(total "floating-$w.$round")" "$(total "deco-$w.$round")")"
    put "floating-floor-$w" "$round" "$(ratio "$(total "floating-$w.$round")" "$(total "floor-$w.$round")")"
    for o in still floating expanding; do
      put "mem-$o-$w" "$round" "$(ratio "$(memory "$o-$w.$round" "deco-$w.$round")" "$(field "deco-$w.$round" 5)")"
    done
    put "expanding-$w" "$round" "$(ratio "$(total "expanding-$w.$round")" "$(total "slidescreen-$w.$round")")"
    put "first-root-$w" "$round" "$(ratio "$(cat "$tmp/zorb-root-$w.$round.first")" "$(cat "$tmp/deco-first-$w.$round.first")")"
    put "first-s-$w" "$round" "$(ratio "$(cat "$tmp/zorb-s-$w.$round.first")" "$(cat "$tmp/deco-first-$w.$round.first")")"
  done
  for o in still floating expanding root setup; do
    put "rss-$o" "$round" "$(ratio "$(field "$o-1024.$round" 5)" "$(field "deco-1024.$round" 5)")"
  done
  put "rss-setup-x" "$round" "$(ratio "$(memory "setup-1024.$round" "deco-1024.$round")" "$(field "deco-1024.$round" 5)")"
  for o in still floating expanding; do
    put "growth-$o" "$round" "$(awk -v a="$(field "$o-3840.$round" 5)" -v b="$(field "$o-1024.$round" 5)" \
      'BEGIN{printf "%.2f", (a - b) * 1048576 / (3840 * 2160 - 1024 * 768)}')"
    put "growth-x-$o" "$round" "$(awk -v a="$(memory "$o-3840.$round" "deco-3840.$round")" \
      -v b="$(memory "$o-1024.$round" "deco-1024.$round")" \
      'BEGIN{printf "%.2f", (a - b) * 1048576 / (3840 * 2160 - 1024 * 768)}')"
  done
  put headless "$round" "$(sort -g "$tmp"/hl-*."$round".hps | head -n1)"
  put record "$round" "$(sort -g "$tmp"/rec-*."$round".hps | head -n1)"
  put wake-still "$round" "$(ratio "$(field "still-1024.$round" 4)" 0.2)"
  put wake-floating "$round" "$(ratio "$(field "floating-1024.$round" 4)" 1)"
done

missed=0
sdl_runs=""
for f in "$tmp"/*.result; do
  case $(basename "$f") in deco-* | slidescreen-*) continue ;; esac
  [ "$(awk '{print $6}' "$f")" = 0 ] || sdl_runs+=" $(basename "$f" .result)"
done
printf '\nRuns of zorb with SDL2 mapped: %s\n' "${sdl_runs:-none}"
[ -z "$sdl_runs" ] || missed=1
row() {  # LABEL FIGURE OP GOAL: min, median and max over the rounds; the median judged
  local label=$1 fig=$2 op=$3 goal=$4 values ok
  values=$(cat "$tmp/$fig".*.value 2>/dev/null | grep -v '^$' | sort -g || true)
  if [ -z "$values" ]; then
    printf '| %s | - | - | - | %s %s | not measured |\n' "$label" "$op" "$goal"
    return
  fi
  read -r lo med hi <<<"$(echo "$values" | awk '{v[NR] = $1} END{
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print v[1], m, v[NR]}')"
  ok=$(awk -v v="$med" -v g="$goal" -v op="$op" 'BEGIN{print ((op == "<=" ? v <= g : v >= g) ? "met" : "MISSED")}')
  [ "$ok" = met ] || missed=1
  printf '| %s | %s | %s | %s | %s %s | %s |\n' "$label" "$lo" "$med" "$hi" "$op" "$goal" "$ok"
}

printf '\nThe goals (CPU: the program and its X server together; memory: the program and what its X server holds beyond deco'"'"'s), %s rounds:\n' "$rounds"
printf '\n| figure | min | median | max | goal | verdict (median) |\n'
printf '|---|---:|---:|---:|---:|---|\n'
for o in still floating expanding; do
  for size in 1024x768 3840x2160; do
    row "memory, $o, $size / deco's client" "mem-$o-${size%x*}" "<=" 1.5
  done
done
for o in still floating expanding; do
  row "memory growth, $o, bytes per screen pixel (1024x768 to 3840x2160)" "growth-x-$o" "<=" 0.5
done
for size in "${sizes[@]}"; do
  row "expanding 50, $size / slidescreen (moonshot 0.24)" "expanding-${size%x*}" "<=" 0.30
done
for size in "${sizes[@]}"; do
  row "floating, $size / the floor client" "floating-floor-${size%x*}" "<=" 1.15
done
for size in "${sizes[@]}"; do
  row "still, $size, CPU per hour / deco" "still-${size%x*}" "<=" 0.03
done
row "headless with --record, slowest option, virtual hours per wall second" record ">=" 0.5
for o in still floating expanding; do
  row "Wayland / X11, $o, 1024x768: zorb's peak RSS" "wl-rss-$o" "<=" 1.2
  row "Wayland / X11, $o, 1024x768: zorb's CPU" "wl-cpu-$o" "<=" 1.2
done
row "setup window, 1024x768: peak RSS / deco" rss-setup "<=" 1.5
row "setup window, 1024x768: memory / deco's client" rss-setup-x "<=" 1.5
for size in "${sizes[@]}"; do
  row "first picture, $size, zorb --root / deco" "first-root-${size%x*}" "<=" 1.0
  row "first picture, $size, zorb /s / deco" "first-s-${size%x*}" "<=" 1.0
done

# The figures of earlier goals, for comparison; they do not decide the exit status.
goals_missed=$missed
printf '\nOther figures:\n\n| figure | min | median | max | goal | verdict (median) |\n'
printf '|---|---:|---:|---:|---:|---|\n'
for size in "${sizes[@]}"; do
  row "floating, $size, CPU per hour / deco (moonshot 0.04)" "floating-${size%x*}" "<=" 0.05
done
for o in still floating expanding; do
  row "peak RSS of the client alone, $o, 1024x768 / deco" "rss-$o" "<=" 1.5
done
row "peak RSS, zorb --root (still), 1024x768 / deco" rss-root "<=" 1.5
for o in still floating expanding; do
  row "peak RSS growth of the client alone, $o, bytes per screen pixel" "growth-$o" "<=" 0.5
done
row "headless, slowest option, virtual hours per wall second, 1024x768" headless ">=" 2.5
row "paintexpbmp 199% / pixman nearest" paint-exp "<=" 0.45
row "paintbmp 100% / SDL_BlitSurface" paint-bmp "<=" 0.7
row "still: wake-ups / tick rate" wake-still "<=" 1.1
row "floating: wake-ups / tick rate" wake-floating "<=" 1.1
exit $goals_missed
