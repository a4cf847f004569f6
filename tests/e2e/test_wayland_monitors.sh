# Each output its own saver: on two outputs of different sizes side by side
# (headless sway) `zorb /s` runs once per output, each a process with a
# layer surface on its output and a screen of that output's size,
# black with a cat of its own. A key ends both, exit code 0; killed
# outright, the first takes the other with it.
source "$(dirname "$0")/lib.sh" "$@"
source "$E2E/wayland_lib.sh"

# Whether a process has ended (a zombie no one reaped yet has).
ended() { [ ! -e "/proc/$1" ] || grep -q '^[0-9]* ([^)]*) Z' "/proc/$1/stat" 2>/dev/null; }

start_sway 2 "1280x800 1024x768"
outputs=$(wl_outputs | sort -k2 -n)
[ "$(echo "$outputs" | awk '{print $2, $3, $4, $5}' | tr '\n' ' ')" = "0 0 1280 800 1280 0 1024 768 " ] ||
  fail "the outputs are not 1280x800 and 1024x768 side by side: $outputs"
wl_write_settings 1 5  # still pictures, a new one every 5 s

owner=""
[ "$(id -u)" -ne 0 ] || owner=nobody:nogroup
# The second output's run writes its trace beside the first's, "-1" before
# the extension.
live_trace "$WL/mon.trace" "$owner"
live_trace "$WL/mon.trace-1" "$owner"
wl_start_zorb mon --trace "$WL/mon.trace.fifo" /s
first=$(wait_picture mon-first 0 0 1280 800)
f=$(wait_picture mon 1280 0 2304 768)

children=$(ps -o pid= --ppid "$ZPID" | tr -d ' ' || true)
[ "$(echo "$children" | grep -c .)" = 1 ] || fail "the first run started '$children', not one other run"
grep -q -- '--monitor=1' "/proc/$children/cmdline" || fail "the other run is not for monitor 1: $(tr '\0' ' ' <"/proc/$children/cmdline")"
ok "two processes: the first and the run for monitor 1 ($(tr '\0' ' ' <"/proc/$children/cmdline"))"

[ -z "$(wl_view)" ] || fail "the saver is a window of the desktop: $(wl_view)"
ok "no window of the desktop: each run a layer surface on its output"

for t in "$WL/mon.trace:0, 0, 1280, 800" "$WL/mon.trace-1:0, 0, 1024, 768"; do
  file=${t%%:*} want=${t#*:}
  rect=$(grep '"class": "SSaverClass"' "$file" | head -n1 | sed 's/.*"rect": \[\([-0-9, ]*\)\].*/\1/')
  [ "$rect" = "$want" ] || fail "$(basename "$file"): the saver's window is [$rect], not [$want]"
  ok "$(basename "$file"): a saver window of its output's size [$rect]"
done

# Each output: black but for one cat, which lies wholly on it and is a
# picture its own run drew there.
check_output() {
  local name=$1 x0=$2 w=$3 h=$4 trace=$5 shotfile=$6 bx0 by0 bx1 by1 outside black
  read -r bx0 by0 bx1 by1 <<<"$(pixels box "$shotfile" 000000 "$x0" 0 $((x0 + w)) "$h")"
  [ $((bx1 - bx0)) -ge 20 ] && [ $((by1 - by0)) -ge 20 ] || fail "$name: no cat ($bx0 $by0 $bx1 $by1)"
  outside=$((w * h - (bx1 - bx0) * (by1 - by0)))
  black=$(($(pixels count "$shotfile" 000000 "$x0" 0 $((x0 + w)) "$h") - $(pixels count "$shotfile" 000000 "$bx0" "$by0" "$bx1" "$by1")))
  [ "$black" -eq "$outside" ] || fail "$name: $((outside - black)) pixels outside the cat are not black ($shotfile)"
  grep -E '"call": "(StretchDIBits|SetDIBitsToDevice)"' "$trace" |
    sed 's/.*"dest": \[\([-0-9]*\), \([-0-9]*\), \([-0-9]*\), \([-0-9]*\)\].*/\1 \2 \3 \4/' |
    awk -v x0=$((bx0 - x0)) -v y0="$by0" -v x1=$((bx1 - x0)) -v y1="$by1" \
      '$1 <= x0 && $2 <= y0 && $1 + $3 >= x1 && $2 + $4 >= y1 {found = 1} END {exit !found}' ||
    fail "$name: the cat at $bx0,$by0-$bx1,$by1 is not where its run drew a picture"
  ok "$name (${w}x${h}): black, its own cat at $bx0,$by0-$bx1,$by1 (looked at: $shotfile)"
}
check_output "output 0" 0 1280 800 "$WL/mon.trace" "$f"
check_output "output 1" 1280 1024 768 "$WL/mon.trace-1" "$f"

# wtype's keyboard is new to the seat: a moment passes before the key.
"${CLIENT[@]}" wtype -s 300 -k Escape
wait_exit "$ZPID" 10
[ "$RC" = 0 ] || fail "a key: the first ended with $RC: $(cat "$TMP/mon.err")"
for i in $(seq 1 "$(tries 0.05)"); do
  ended "$children" && break
  sleep 0.05
done
ended "$children" || fail "a key ended the first but not the other run"
[ -z "$(wl_view)" ] || fail "a saver window is left after the key: $(wl_view)"
ok "one key ends both, exit code 0, no window left"

# Killed outright, the first cannot end the others itself; the kernel does.
wl_start_zorb killed /s
wait_picture killed 1280 0 2304 768 >/dev/null
child=$(ps -o pid= --ppid "$ZPID" | tr -d ' ' || true)
[ -n "$child" ] || fail "no other run to watch"
kill -KILL "$ZPID"
for i in $(seq 1 "$(tries 0.05)"); do
  ended "$child" && break
  sleep 0.05
done
ended "$child" || fail "the other run outlived the first's SIGKILL"
ok "the first killed (SIGKILL), the other run ends too"
