#!/usr/bin/env bash
# What the saver costs on Wayland next to X11, measured the same way in the
# same run: each case once on a headless sway (wlroots, pixman renderer) and
# once on an Xvfb, side by side.
#
#   bench/wayland_bench.sh [--seconds N] [--size WxH] [--sequential] [ZORB]
#
# After a short settling time the script measures for N seconds (default
# 300): CPU time of zorb and of the compositor or X server, scaled to
# seconds per hour, zorb's voluntary context switches per second (its
# wake-ups) and its peak resident memory. Cases: zorb /s still at 5 s,
# floating, expanding at rate 50, each display server alone (what it
# costs with no client, so that the server's part that is zorb's shows),
# and the floor clients at 1 and 5 ticks a second: floorclient.c on X11,
# wlfloorclient.c on Wayland, each the least a client of that display can
# do to show new content on every tick while it listens to the display
# (on Wayland the compositor answers each new buffer by giving the one
# before back, a second wake-up a tick). Then the goals, as ratios:
#   every case: zorb's CPU/hour on Wayland <= 1.2 x on X11 (and zorb plus
#               what its display server spends beyond idling, reported);
#               zorb's peak RSS on Wayland <= 1.2 x on X11;
#   still, floating: wake-ups on Wayland <= 2 a tick;
# and, reported, the floor clients' CPU/hour, Wayland / X11, the least
# the same work costs on the one display next to the other.
# sway refuses to run as root: as root, sway and zorb run as nobody.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
seconds=300
size=1024x768
parallel=1
zorb=""
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --sequential) parallel=0; shift ;;
    -h | --help) sed -n '2,18p' "$0"; exit 0 ;;
    *) zorb=$1; shift ;;
  esac
done
if [ -z "$zorb" ]; then
  for c in "$here/../build/app/zorb" "$here/../build-test/gcc/app/zorb" "$here/../build-test/app/zorb"; do
    [ -x "$c" ] && zorb=$c && break
  done
fi
[ -n "$zorb" ] && [ -x "$zorb" ] || { echo "wayland_bench: no zorb binary (give its path)" >&2; exit 2; }
for tool in sway Xvfb setpriv cc wayland-scanner pkg-config; do
  command -v "$tool" >/dev/null || { echo "wayland_bench: $tool is missing (bash scripts/install-deps.sh)" >&2; exit 2; }
done
unset WAYLAND_DISPLAY DISPLAY XSCREENSAVER_WINDOW SDL_VIDEODRIVER

tmp=$(mktemp -d "${TMPDIR:-/tmp}/zorb-wlbench.XXXXXX")
chmod 755 "$tmp"
# The executable, where the unprivileged user can run it, with its modules
# where it looks for them (the build's lib/zorb, as lib/zorb is to bin/).
mkdir "$tmp/app"
cp "$(readlink -f "$zorb")" "$tmp/app/zorb"
zbuild=$(dirname "$(dirname "$(readlink -f "$zorb")")")
zlibdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$zbuild/CMakeCache.txt" 2>/dev/null)
zmodrel=$(realpath -m --relative-to="$zbuild/app" "$zbuild/${zlibdir:-lib}/zorb")
mkdir -p "$(realpath -m "$tmp/app/$zmodrel")"
cp "$zbuild/${zlibdir:-lib}/zorb"/*.so "$(realpath -m "$tmp/app/$zmodrel")/" ||
  { echo "wayland_bench: no modules beside $zorb" >&2; exit 2; }
# The floor clients.
xdg_xml=$(pkg-config --variable=pkgdatadir wayland-protocols)/stable/xdg-shell/xdg-shell.xml
wayland-scanner client-header "$xdg_xml" "$tmp/xdg-shell-client-protocol.h"
wayland-scanner private-code "$xdg_xml" "$tmp/xdg-shell-protocol.c"
cc -O2 -o "$tmp/app/floorclient" "$here/floorclient.c" -lX11 &&
  cc -O2 -I"$tmp" -o "$tmp/app/wlfloorclient" "$here/wlfloorclient.c" "$tmp/xdg-shell-protocol.c" -lwayland-client ||
  { echo "wayland_bench: cannot build the floor clients (libx11-dev, libwayland-dev)" >&2; exit 2; }
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
else
  as_user=()
fi
cleanup() {
  local p
  for p in $(cat "$tmp"/*.pids 2>/dev/null); do kill -TERM "$p" 2>/dev/null || true; done
  sleep 0.3
  for p in $(cat "$tmp"/*.pids 2>/dev/null); do kill -KILL "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

settle=3

cpu_ms() {  # CPU time of every thread of a process, in milliseconds
  local pid=$1 total=0 t v
  for t in /proc/"$pid"/task/*; do
    v=$(awk '/^se.sum_exec_runtime/{print $3}' "$t/sched" 2>/dev/null || true)
    if [ -z "$v" ]; then
      v=$(awk -v hz="$(getconf CLK_TCK)" '{print ($14 + $15) * 1000 / hz}' "$t/stat" 2>/dev/null || echo 0)
    fi
    total=$(awk -v a="$total" -v b="$v" 'BEGIN{print a + b}')
  done
  echo "$total"
}
wakeups() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/{s += $2} END{print s + 0}'; }
peak_kib() { awk '/^VmHWM/{print $2}' /proc/"$1"/status 2>/dev/null || echo 0; }

settings() {  # OPTION SPEED SPEEDEXP -> a Windows directory the user owns
  local dir=$tmp/win-$1-$2-$3-$4
  mkdir -p "$dir"
  printf '[Screen Saver.Zorb]\r\nRevision=A.04\r\nSpeed Flashing=%d\r\nSpeed Expanding=%d\r\nOption=%d\r\nNumber of cats=2\r\nCats=0 1 \r\n\0' \
    "$2" "$3" "$1" >"$dir/vozorb.ini"
  [ "${#as_user[@]}" -eq 0 ] || chown -R nobody:nogroup "$dir"
  echo "$dir"
}

# measure NAME x11|wayland WINDIR: writes "name cpu_h server_cpu_h wakeups_s peak_rss_kib"
# to $tmp/NAME.result.
measure() {
  local name=$1 kind=$2 windir=$3 spid i env_display
  local run=$tmp/$name.run
  mkdir -m 700 "$run"
  [ "${#as_user[@]}" -eq 0 ] || chown nobody:nogroup "$run"
  if [ "$kind" = x11 ]; then
    local fd_file=$tmp/$name.display
    : >"$fd_file"
    Xvfb -displayfd 9 -screen 0 "${size}x24" -nolisten tcp -noreset 9>"$fd_file" >"$tmp/$name.server.log" 2>&1 &
    spid=$!
    echo "$spid" >"$tmp/$name.pids"
    for i in $(seq 1 100); do [ -s "$fd_file" ] && break; sleep 0.1; done
    [ -s "$fd_file" ] || { echo "$name: Xvfb did not start" >&2; return 1; }
    env_display=DISPLAY=:$(head -n1 "$fd_file")
  else
    printf 'xwayland disable\ndefault_border none\noutput HEADLESS-1 resolution %s\n' "$size" >"$tmp/$name.sway.conf"
    "${as_user[@]}" env -i HOME="$run" XDG_RUNTIME_DIR="$run" PATH=/usr/bin:/bin WLR_BACKENDS=headless \
      WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman sway -c "$tmp/$name.sway.conf" >"$tmp/$name.server.log" 2>&1 &
    spid=$!
    echo "$spid" >"$tmp/$name.pids"
    local sock=""
    for i in $(seq 1 100); do
      sock=$(find "$run" -maxdepth 1 -name 'wayland-*' -type s 2>/dev/null | head -n1)
      [ -n "$sock" ] && break
      sleep 0.1
    done
    [ -n "$sock" ] || { echo "$name: sway did not start: $(tail -n 3 "$tmp/$name.server.log")" >&2; return 1; }
    env_display=WAYLAND_DISPLAY=$(basename "$sock")
  fi
  local pid
  if [ "$windir" = none ]; then  # the server alone
    sleep infinity &
  elif [ "${windir#floor:}" != "$windir" ]; then  # a floor client at a tick rate
    local floor=floorclient
    [ "$kind" = wayland ] && floor=wlfloorclient
    "${as_user[@]}" env -i HOME="$run" XDG_RUNTIME_DIR="$run" PATH=/usr/bin:/bin "$env_display" \
      "$tmp/app/$floor" "${windir#floor:}" >"$tmp/$name.out" 2>"$tmp/$name.err" &
  else
    "${as_user[@]}" env -i HOME="$run" XDG_RUNTIME_DIR="$run" PATH=/usr/bin:/bin "$env_display" \
      "$tmp/app/zorb" --windir "$windir" /s >"$tmp/$name.out" 2>"$tmp/$name.err" &
  fi
  pid=$!
  echo "$pid" >>"$tmp/$name.pids"
  sleep "$settle"
  kill -0 "$pid" 2>/dev/null || { echo "$name: ended early: $(cat "$tmp/$name.err")" >&2; return 1; }
  local c0 s0 w0 c1 s1 w1
  c0=$(cpu_ms "$pid"); s0=$(cpu_ms "$spid"); w0=$(wakeups "$pid")
  sleep "$seconds"
  c1=$(cpu_ms "$pid"); s1=$(cpu_ms "$spid"); w1=$(wakeups "$pid")
  local rss
  rss=$(peak_kib "$pid")
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  kill -TERM "$spid" 2>/dev/null || true
  wait "$spid" 2>/dev/null || true
  # Both ended and waited for: their pids may be others' from now on.
  rm -f "$tmp/$name.pids"
  awk -v n="$name" -v c0="$c0" -v c1="$c1" -v s0="$s0" -v s1="$s1" -v w0="$w0" -v w1="$w1" -v s="$seconds" -v r="$rss" 'BEGIN{
    printf "%s %.3f %.3f %.3f %d\n", n, (c1 - c0) / 1000 * 3600 / s, (s1 - s0) / 1000 * 3600 / s, (w1 - w0) / s, r }' \
    >"$tmp/$name.result"
}

# name|option speed speedexp|tick rate per second
cases=(
  "still|1 5 47|0.2"
  "floating|2 5 47|1"
  "expanding-50|3 5 50|5"
)
runs=("idle-x11|x11|none" "idle-wayland|wayland|none")
floors=(1 5)
for f in "${floors[@]}"; do
  runs+=("floor-$f-x11|x11|floor:$f" "floor-$f-wayland|wayland|floor:$f")
done
for c in "${cases[@]}"; do
  IFS='|' read -r name opts _ <<<"$c"
  for kind in x11 wayland; do
    # shellcheck disable=SC2086
    runs+=("$name-$kind|$kind|$(settings $opts $kind)")
  done
done

echo "wayland_bench: ${#runs[@]} runs of ${seconds} s at ${size}$([ $parallel = 1 ] && echo ', side by side')" >&2
jobs=()
for r in "${runs[@]}"; do
  IFS='|' read -r name kind windir <<<"$r"
  if [ $parallel = 1 ]; then
    measure "$name" "$kind" "$windir" &
    jobs+=($!)
  else
    measure "$name" "$kind" "$windir"
  fi
done
for j in "${jobs[@]}"; do wait "$j"; done

printf '\n| case | display | zorb CPU s/hour | server CPU s/hour | wake-ups/s | tick rate/s | wake-ups/tick | peak RSS KiB |\n'
printf '|---|---|---:|---:|---:|---:|---:|---:|\n'
for kind in x11 wayland; do
  read -r _ _ scpu _ _ <"$tmp/idle-$kind.result"
  printf '| server alone | %s | - | %s | - | - | - | - |\n' "$kind" "$scpu"
done
rows=("${cases[@]}")
for f in "${floors[@]}"; do rows+=("floor-$f||$f"); done
for c in "${rows[@]}"; do
  IFS='|' read -r name _ rate <<<"$c"
  for kind in x11 wayland; do
    read -r _ cpu scpu wake rss <"$tmp/$name-$kind.result"
    printf '| %s | %s | %s | %s | %s | %s | %s | %s |\n' "$name" "$kind" "$cpu" "$scpu" "$wake" "$rate" \
      "$(awk -v w="$wake" -v r="$rate" 'BEGIN{printf "%.2f", w / r}')" "$rss"
  done
done

field() { awk -v f="$2" '{print $f}' "$tmp/$1.result"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{ if (b > 0) print a / b; else print (a > 0 ? 1e9 : 1) }'; }
verdict() {  # LABEL VALUE LIMIT
  awk -v l="$1" -v v="$2" -v m="$3" 'BEGIN{
    printf "%-58s %10.3f <= %7.3f  %s\n", l, v, m, (v <= m ? "met" : "MISSED"); exit (v <= m ? 0 : 1) }'
}
echo
missed=0
for c in "${cases[@]}"; do
  IFS='|' read -r name _ rate <<<"$c"
  verdict "$name: zorb CPU/hour, Wayland / X11 (goal 1.2)" \
    "$(ratio "$(field "$name-wayland" 2)" "$(field "$name-x11" 2)")" 1.2 || missed=1
  verdict "$name: zorb peak RSS, Wayland / X11 (goal 1.2)" \
    "$(ratio "$(field "$name-wayland" 5)" "$(field "$name-x11" 5)")" 1.2 || missed=1
  # zorb plus the server's CPU beyond its idle cost (never below zero).
  total() { awk -v a="$(field "$1-$2" 2)" -v b="$(field "$1-$2" 3)" -v i="$(field "idle-$2" 3)" \
    'BEGIN{e = b - i; if (e < 0) e = 0; print a + e}'; }
  verdict "$name: zorb + server beyond idle, Wayland / X11 (reported)" \
    "$(ratio "$(total "$name" wayland)" "$(total "$name" x11)")" 1e9 || true
done
for f in "${floors[@]}"; do
  verdict "floor client, $f a second: CPU/hour, Wayland / X11 (reported)" \
    "$(ratio "$(field "floor-$f-wayland" 2)" "$(field "floor-$f-x11" 2)")" 1e9 || true
done
for name in still floating; do
  rate=$(for c in "${cases[@]}"; do IFS='|' read -r n _ r <<<"$c"; [ "$n" = "$name" ] && echo "$r"; done)
  verdict "$name: Wayland wake-ups a tick (goal 2)" "$(ratio "$(field "$name-wayland" 4)" "$rate")" 2 || missed=1
done
exit $missed
