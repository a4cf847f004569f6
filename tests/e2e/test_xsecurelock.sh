# Zorb as the saver of the real xsecurelock (1.5.1), as docs/idle.md gives
# it: `XSECURELOCK_SAVER=<zorb> xsecurelock` locks the screen and its
# saver_multiplex runs `zorb -root` on the lock's window (named in
# XSCREENSAVER_WINDOW), by the absolute path given. The cats show inside
# the lock (the root window's picture); a key brings the password prompt
# and leaves the saver running; SIGUSR1, xsecurelock's reset, leaves
# the saver running and drawing; SIGTERM to the saver's process group, as
# xsecurelock ends its saver, ends it (the time is shown). Ending the lock
# leaves no zorb process.
source "$(dirname "$0")/lib.sh" "$@"

skip() {
  echo "SKIP: $*"
  exit 77
}
command -v xsecurelock >/dev/null || skip "xsecurelock is missing (bash scripts/install-deps.sh installs it)"

start_xvfb 800x600
# The saver's settings come from the user's own folder, as xsecurelock
# gives it no option: still, a new cat every second.
export XDG_CONFIG_HOME=$TMP/config
mkdir -p "$XDG_CONFIG_HOME/zorb"
write_settings 1 1
cp "$WINDIR/vozorb.ini" "$XDG_CONFIG_HOME/zorb/vozorb.ini"

# children PID: the process ids whose parent is PID.
children() { ps -o pid= --ppid "$1" | tr -d ' '; }
# saver_pid: the zorb that xsecurelock's multiplexer started.
saver_pid() {
  local m z
  for m in $(children "$LOCK"); do
    for z in $(children "$m"); do
      [ "$(readlink -f "/proc/$z/exe" 2>/dev/null)" = "$ZORB" ] && echo "$z"
    done
  done
  return 0
}
# ours: the zorb processes on this test's display.
ours() {
  local d p
  for d in /proc/[0-9]*; do
    [ "$(readlink "$d/exe" 2>/dev/null)" = "$ZORB" ] || continue
    tr '\0' '\n' <"$d/environ" 2>/dev/null | grep -qx "DISPLAY=$DISPLAY" && echo "${d#/proc/}"
  done
  return 0
}
# descends PID ANCESTOR: whether PID is ANCESTOR's child, grandchild...
descends() {
  local p=$1
  while [ -n "$p" ] && [ "$p" -gt 1 ]; do
    [ "$p" = "$2" ] && return 0
    p=$(ps -o ppid= -p "$p" | tr -d ' ')
  done
  return 1
}
gone() { [ ! -e "/proc/$1" ] || grep -q '^[0-9]* ([^)]*) Z' "/proc/$1/stat" 2>/dev/null; }

XSECURELOCK_SAVER=$ZORB xsecurelock >"$TMP/lock.out" 2>"$TMP/lock.err" &
LOCK=$!
PIDS+=($LOCK)
Z=
for i in $(seq 1 "$(tries 0.1)"); do
  Z=$(saver_pid)
  [ -n "$Z" ] && break
  sleep 0.1
done
[ -n "$Z" ] || fail "xsecurelock started no zorb: $(ps -o pid,ppid,args --ppid "$LOCK"); $(cat "$TMP/lock.err")"
args=$(tr '\0' ' ' <"/proc/$Z/cmdline" | sed 's/ $//')
[ "$args" = "$ZORB -root" ] || fail "xsecurelock runs '$args', not '$ZORB -root'"
win=$(tr '\0' '\n' <"/proc/$Z/environ" | sed -n 's/^XSCREENSAVER_WINDOW=//p')
[ -n "$win" ] || fail "the saver has no XSCREENSAVER_WINDOW"
ok "xsecurelock runs $args on window $win"

f=$(wait_picture locked 0 0 800 600)
read -r x0 y0 x1 y1 <<<"$(pixels box "$f" 000000)"
[ $((x1 - x0)) -ge 100 ] && [ $((y1 - y0)) -ge 100 ] || fail "no cat in the lock ($x0 $y0 $x1 $y1, $f)"
white=$(pixels count "$f" ffffff 0 0 800 600)
[ "$white" -lt 1000 ] || fail "the white root shows through the lock: $white pixels ($f)"
ok "a cat inside the lock at $x0,$y0-$x1,$y1, the rest black (looked at: $f)"

# A key brings xsecurelock's password prompt (its auth_x11), over the saver.
xdotool key a
auth=
for i in $(seq 1 "$(tries 0.1)"); do
  auth=$(for a in $(pgrep -f 'auth_x11' || true); do descends "$a" "$LOCK" && echo "$a"; done)
  [ -n "$auth" ] && break
  sleep 0.1
done
[ -n "$auth" ] || fail "a key brought no password prompt: $(cat "$TMP/lock.err")"
gone "$Z" && fail "the key ended the saver"
ok "a key brings xsecurelock's password prompt; the saver runs on"

kill -USR1 "$Z"
sleep 1.5
gone "$Z" && fail "SIGUSR1 ended the saver: $(cat "$TMP/lock.err")"
f2=$(wait_picture reset 0 0 800 600)
cmp -s "$f" "$f2" && { sleep 1.2; f2=$(wait_picture reset 0 0 800 600); }
cmp -s "$f" "$f2" && fail "after SIGUSR1 the picture no longer changes ($f2)"
ok "SIGUSR1 leaves it running and drawing (looked at: $f2)"

grep -qx "$Z" <<<"$(ours)" || fail "the saver $Z is not found among this display's zorb processes ($(ours))"
pgid=$(ps -o pgid= -p "$Z" | tr -d ' ')
[ "$pgid" = "$Z" ] || echo "note: the saver's process group is $pgid"
t0=$(date +%s%N)
kill -TERM -- "-$pgid"
for i in $(seq 1 "$(tries 0.02)"); do
  gone "$Z" && break
  sleep 0.02
done
t1=$(date +%s%N)
gone "$Z" || fail "SIGTERM to its process group did not end the saver"
ok "SIGTERM to its process group ended it in $(((t1 - t0) / 1000000)) ms"

kill -TERM "$LOCK"
wait_exit "$LOCK" 10
for i in $(seq 1 "$(tries 0.1)"); do
  left=$(ours)
  [ -z "$left" ] && break
  sleep 0.1
done
[ -z "$left" ] || fail "zorb processes left after the lock ended: $left"
ok "the lock ended (exit $RC): no zorb process left"
