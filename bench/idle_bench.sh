#!/usr/bin/env bash
# What a waiting idle watcher costs, in one run: zorb --idle on an Xvfb and
# on a headless sway, beside an xautolock-style poll loop (idle_poll.c:
# XScreenSaverQueryInfo every 5 s) on the same Xvfb and swayidle on the
# same sway. Each waits for an idle time of an hour that never comes, for
# N seconds (default 60) with no input at all and N more seconds with the
# pointer moving every 0.2 s (a desktop in use). For each: CPU seconds
# (/proc/PID/schedstat, else utime + stime of /proc/PID/stat) and wake-ups (voluntary context switches,
# /proc/PID/status) over the time, scaled to an hour.
#
#   bench/idle_bench.sh [--seconds N] BUILD_DIR
#
# sway refuses to run as root: as root, sway and its clients run as nobody.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
seconds=60
while [ $# -gt 1 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    *) break ;;
  esac
done
build=${1:?usage: bench/idle_bench.sh [--seconds N] BUILD_DIR}
# The tests' helpers: an Xvfb, a headless sway, a pointer for it.
source "$here/../tests/e2e/lib.sh" "$build/app/zorb" "$here/.." "$build"
source "$E2E/wayland_lib.sh"

cc -O2 -o "$TMP/idle_poll" "$here/idle_poll.c" -lXss -lX11 || fail "cannot build idle_poll (libxss-dev)"
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$TMP/bus.address" >/dev/null 2>&1 &
PIDS+=($!)
for i in $(seq 1 100); do [ -s "$TMP/bus.address" ] && break; sleep 0.05; done
# A bus of its own, where no GNOME idle monitor is.
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$TMP/bus.address")

start_xvfb 1024x768
start_sway 1
start_pointer

"$ZORB" --windir "$WINDIR" --idle 1h 2>"$TMP/zorb-x11.err" &
X_ZORB=$!
PIDS+=($X_ZORB)
"$TMP/idle_poll" &
X_POLL=$!
PIDS+=($X_POLL)
"${CLIENT[@]}" env -u DBUS_SESSION_BUS_ADDRESS "$WL_ZORB" --windir "$WL_WINDIR" --idle 1h 2>"$TMP/zorb-wl.err" &
W_ZORB=$!
PIDS+=($W_ZORB)
"${CLIENT[@]}" swayidle -w timeout 3600 'true' >"$TMP/swayidle.log" 2>&1 &
W_SWAYIDLE=$!
PIDS+=($W_SWAYIDLE)
sleep 2
for p in $X_ZORB $X_POLL $W_ZORB $W_SWAYIDLE; do alive "$p" || fail "a watcher did not start: $(cat "$TMP"/zorb-*.err)"; done
echo "zorb on X11: $(head -n1 "$TMP/zorb-x11.err")"
echo "zorb on Wayland: $(head -n1 "$TMP/zorb-wl.err")"

hz=$(getconf CLK_TCK)
# sample PID: "CPU-NS VOLUNTARY-SWITCHES". utime + stime of /proc/PID/stat
# count whole clock ticks (10 ms: 0.6 s an hour over a minute), too coarse
# for a process that hardly runs; /proc/PID/schedstat's time on the CPU is
# in ns, and is taken where the kernel has it.
sample() {
  local ns
  if [ -r "/proc/$1/schedstat" ]; then
    ns=$(awk '{print $1}' "/proc/$1/schedstat")
  else
    ns=$(cut -d')' -f2- "/proc/$1/stat" | awk -v hz="$hz" '{printf "%.0f", ($12 + $13) * 1e9 / hz}')
  fi
  echo "$ns $(awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$1/status")"
}

# measure PHASE: every watcher over $seconds s.
measure() {
  local phase=$1 p
  declare -A before
  for p in $X_ZORB $X_POLL $W_ZORB $W_SWAYIDLE; do before[$p]=$(sample "$p"); done
  sleep "$seconds"
  printf '\n%s, %s s, scaled to an hour:\n' "$phase" "$seconds"
  printf '  %-30s %14s %14s\n' watcher "CPU s/hour" "wake-ups/hour"
  for p in $X_ZORB $X_POLL $W_ZORB $W_SWAYIDLE; do
    local after b0 b1 a0 a1 name
    after=$(sample "$p")
    read -r b0 b1 <<<"${before[$p]}"
    read -r a0 a1 <<<"$after"
    case $p in
      "$X_ZORB") name="zorb --idle, Xvfb" ;;
      "$X_POLL") name="5 s poll loop, Xvfb" ;;
      "$W_ZORB") name="zorb --idle, headless sway" ;;
      "$W_SWAYIDLE") name="swayidle, headless sway" ;;
    esac
    awk -v n="$name" -v c="$((a0 - b0))" -v w="$((a1 - b1))" -v s="$seconds" \
      'BEGIN { printf "  %-30s %14.4f %14.0f\n", n, c / 1e9 * 3600 / s, w * 3600 / s }'
  done
}

measure "The desktop idle (no input)"

# The desktop in use: the pointer moves on both every 0.2 s.
(
  x=0
  while :; do
    x=$(((x + 7) % 500))
    xdotool mousemove $((x + 10)) 100
    "${CLIENT[@]}" swaymsg "seat seat0 cursor move 1 0" >/dev/null 2>&1 || true
    sleep 0.2
  done
) &
MOVER=$!
PIDS+=($MOVER)
measure "The desktop in use (the pointer moving every 0.2 s)"
kill "$MOVER"
