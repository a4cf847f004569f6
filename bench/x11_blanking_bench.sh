#!/usr/bin/env bash
# What a saver costs while the X server's own blanking hides it, in one
# run: two Xvfbs side by side, each with `zorb /s` (the expanding option at
# the default rate 47, a tick every 800 ms, and at rate 50, every 200 ms),
# one display blanked by its own screen saver (`xset s activate`), the
# other shown. For each saver, over N seconds (default 60): wake-ups
# (voluntary context switches of every thread, /proc/PID/task/*/status) and
# CPU time (/proc/PID/schedstat), given per minute, and the hidden saver's
# share of the shown one's.
#
#   bench/x11_blanking_bench.sh [--seconds N] BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
seconds=60
while [ $# -gt 1 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    *) break ;;
  esac
done
build=${1:?usage: bench/x11_blanking_bench.sh [--seconds N] BUILD_DIR}
source "$here/../tests/e2e/lib.sh" "$build/app/zorb" "$here/.." "$build"

switches() {
  local n=0 t v
  for t in /proc/"$1"/task/*/status; do
    v=$(awk '/^voluntary_ctxt_switches/ {print $2}' "$t" 2>/dev/null) || continue
    n=$((n + ${v:-0}))
  done
  echo "$n"
}
cpu_ns() { awk '{print $1}' "/proc/$1/schedstat"; }

# Four savers: shown and hidden, at two rates, each on a display of its own.
declare -A PID DISP
for rate in 47 50; do
  for how in shown hidden; do
    start_xvfb 1024x768
    DISP[$how$rate]=$DISPLAY
    xset s off
    dir=$TMP/win-$how$rate
    mkdir "$dir"
    printf '[Screen Saver.Zorb]\r\nRevision=A.04\r\nSpeed Flashing=5\r\nSpeed Expanding=%d\r\nOption=3\r\nNumber of cats=2\r\nCats=0 1 \r\n\0' \
      "$rate" >"$dir/vozorb.ini"
    "$ZORB" --windir "$dir" /s 2>"$TMP/$how$rate.err" &
    PID[$how$rate]=$!
    PIDS+=($!)
  done
done
sleep 2
for rate in 47 50; do DISPLAY=${DISP[hidden$rate]} xset s activate; done
sleep 1

declare -A S0 C0
for k in "${!PID[@]}"; do
  S0[$k]=$(switches "${PID[$k]}")
  C0[$k]=$(cpu_ns "${PID[$k]}")
done
sleep "$seconds"
declare -A W C
for k in "${!PID[@]}"; do
  alive "${PID[$k]}" || fail "the $k saver ended: $(cat "$TMP/$k.err")"
  W[$k]=$(($(switches "${PID[$k]}") - S0[$k]))
  C[$k]=$(($(cpu_ns "${PID[$k]}") - C0[$k]))
done

echo "over $seconds s, one run, per minute:"
printf '| saver | wake-ups/min | CPU ms/min |\n|---|---|---|\n'
for rate in 47 50; do
  for how in shown hidden; do
    k=$how$rate
    awk -v n="${W[$k]}" -v c="${C[$k]}" -v s="$seconds" -v name="rate $rate, $how" \
      'BEGIN { printf "| %s | %.1f | %.2f |\n", name, n * 60 / s, c / 1e6 * 60 / s }'
  done
  awk -v h="${W[hidden$rate]}" -v s="${W[shown$rate]}" -v r="$rate" \
    'BEGIN { printf "rate %s: the hidden saver woke %.4f times as often as the shown one\n", r, (s ? h / s : 0) }'
done
