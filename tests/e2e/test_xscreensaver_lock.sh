# "Saver, then lock" with the real XScreenSaver 6.06 and Zorb as its hack,
# as docs/xscreensaver.md gives it: `lock: True` with a lockTimeout, Zorb
# the one hack. When the saver comes (here `xscreensaver-command
# -activate`, as its timeout does) XScreenSaver runs `zorb --root` in its
# window and the cats show; a key before the lock time ends the saver and
# shows the desktop again; once the lock time has passed a key over the
# cats brings XScreenSaver's unlock dialog, over the saver still running.
# `xscreensaver-command -lock` locks at once, the same way.
#
# XScreenSaver refuses to lock for root and for users it cannot name, so
# the daemon runs as an ordinary user of this machine (the first with a
# uid from 1000), with a home of the test's own; skipped where there is
# none, or where it cannot run the built zorb.
source "$(dirname "$0")/lib.sh" "$@"

skip() {
  echo "SKIP: $*"
  exit 77
}
command -v xscreensaver >/dev/null || skip "xscreensaver is missing (bash scripts/install-deps.sh installs it)"
command -v setpriv >/dev/null || skip "no setpriv (util-linux)"
[ "$(id -u)" = 0 ] || skip "needs root to run XScreenSaver as another user (it does not lock for root)"
read -r USER_NAME USER_ID <<<"$(getent passwd | awk -F: '$3 >= 1000 && $3 < 60000 {print $1, $3; exit}')"
[ -n "${USER_ID:-}" ] || skip "no ordinary user (uid 1000 and above) on this machine to run XScreenSaver as"
as_user() { setpriv --reuid="$USER_ID" --regid="$USER_ID" --clear-groups "$@"; }
as_user test -x "$ZORB" || skip "$USER_NAME cannot run $ZORB (a directory above it is private)"

start_xvfb 800x600
chmod 711 "$TMP"
home=$TMP/home
mkdir -m 700 "$home" "$home/run"
mkdir -p "$home/.config/zorb"
write_settings 1 1  # still: a new cat every second
cp "$WINDIR/vozorb.ini" "$home/.config/zorb/vozorb.ini"
# The recipe's settings, with its times made short: the saver at once when
# asked, the lock 15 s after it.
cat >"$home/.xscreensaver" <<EOF
timeout:	0:10:00
lock:		True
lockTimeout:	0:00:15
passwdTimeout:	0:00:30
mode:		one
selected:	0
splash:		False
fade:		False
unfade:		False
programs:	"Zorb"  $ZORB --root  \\n\\
EOF
chown -R "$USER_ID:$USER_ID" "$home"
xss() {
  as_user env -i PATH="$PATH" HOME="$home" XDG_RUNTIME_DIR="$home/run" DISPLAY="$DISPLAY" "$@"
}
xss xscreensaver -no-splash -verbose >"$TMP/xss.out" 2>"$TMP/xss.log" &
PIDS+=($!)
XSS=$!
for i in $(seq 1 "$(tries 0.1)"); do
  xss xscreensaver-command -version >/dev/null 2>&1 && break
  sleep 0.1
done
xss xscreensaver-command -version >/dev/null 2>&1 || fail "XScreenSaver does not answer: $(cat "$TMP/xss.log")"
grep -q 'locking disabled' "$TMP/xss.log" && fail "XScreenSaver will not lock: $(grep 'locking disabled' "$TMP/xss.log")"

# hack: the zorb XScreenSaver runs, once it runs.
hack() {
  local d
  for d in /proc/[0-9]*; do
    [ "$(readlink "$d/exe" 2>/dev/null)" = "$ZORB" ] || continue
    grep -q '^State:.*Z' "$d/status" 2>/dev/null && continue
    tr '\0' '\n' <"$d/environ" 2>/dev/null | grep -Eqx "DISPLAY=$DISPLAY(\.0)?" && echo "${d#/proc/}"
  done
  return 0
}
wait_hack() {
  local i
  for i in $(seq 1 "$(tries 0.1)"); do
    Z=$(hack)
    [ -n "$Z" ] && return 0
    sleep 0.1
  done
  fail "XScreenSaver started no zorb: $(tail -5 "$TMP/xss.log")"
}
wait_no_hack() {
  local i
  for i in $(seq 1 "$(tries 0.1)"); do
    [ -z "$(hack)" ] && return 0
    sleep 0.1
  done
  fail "zorb $(hack) still runs: $(tail -5 "$TMP/xss.log")"
}
# drawing NAME FILE: the screen changes from FILE (a new cat every
# second): the saver draws on; prints the new shot.
drawing() {
  local i f
  for i in $(seq 1 "$(tries 0.3)"); do
    f=$(shot "$1")
    [ "$(pixels diff "$f" "$2")" -gt 1000 ] && { echo "$f"; return 0; }
    sleep 0.3
  done
  fail "$1: the saver's picture no longer changes ($f)"
}
auth_running() { pgrep -u "$USER_ID" -x xscreensaver-au >/dev/null || pgrep -u "$USER_ID" -f '^xscreensaver-auth' >/dev/null; }

# The saver, before the lock time: a key ends it, no dialog.
xss xscreensaver-command -activate >/dev/null
wait_hack
args=$(tr '\0' ' ' <"/proc/$Z/cmdline" | sed 's/ $//')
[ "$args" = "$ZORB --root" ] || fail "XScreenSaver runs '$args'"
f=$(wait_picture saver 0 0 800 600)
f2=$(drawing saver-on "$f")
ok "the saver: XScreenSaver runs $args, cats show and change (looked at: $f, $f2)"
# XScreenSaver takes no input for its first seconds after blanking as
# the user's (a hand still on the mouse).
sleep 6
xdotool mousemove 100 100 key a
wait_no_hack
sleep 0.5
auth_running && fail "a key before the lock time brought the unlock dialog"
f=$(shot desktop)
[ "$(pixels count "$f" ffffff 0 0 800 600)" -eq $((800 * 600)) ] || fail "the desktop is not back after the key ($f)"
ok "a key before the lock time ends the saver: the desktop is back, no dialog (looked at: $f)"

# Saver, then lock: after the lock time a key brings the dialog.
xss xscreensaver-command -activate >/dev/null
wait_hack
before=$(wait_picture cats 0 0 800 600)
n=$(grep -c 'locking after timeout' "$TMP/xss.log" || true)
for i in $(seq 1 "$(tries 0.2)"); do
  [ "$(grep -c 'locking after timeout' "$TMP/xss.log" || true)" -gt "$n" ] && break
  sleep 0.2
done
[ "$(grep -c 'locking after timeout' "$TMP/xss.log" || true)" -gt "$n" ] || fail "XScreenSaver did not lock after its lock time"
sleep 1
before=$(drawing locked-on "$before")
xdotool mousemove 200 200 key a
for i in $(seq 1 "$(tries 0.1)"); do
  auth_running && break
  sleep 0.1
done
auth_running || fail "a key after the lock time brought no unlock dialog: $(tail -5 "$TMP/xss.log")"
# The dialog drawn: a large light panel over the black and the cats.
for i in $(seq 1 "$(tries 0.2)"); do
  f=$(shot dialog)
  changed=$(pixels diff "$f" "$before")
  [ "$changed" -ge 100000 ] && break
  sleep 0.2
done
[ "$changed" -ge 100000 ] || fail "no dialog on the screen: $changed pixels changed ($f)"
[ -n "$(hack)" ] || fail "the saver ended under the dialog"
ok "a key after the lock time brings XScreenSaver's unlock dialog ($changed pixels changed) over the running saver (looked at: $f)"

# The lock's own command: locked at once, a key over the cats, the dialog.
# A locked XScreenSaver is not asked to end (it would not): its daemon and
# the process that holds the saver's window are killed, and the saver ends
# with that window.
end_locked() {
  local gfx
  gfx=$(ps -o ppid= -p "$(hack | head -n1)" | tr -d ' ')
  kill -KILL "$XSS" 2>/dev/null || true
  [ -z "$gfx" ] || kill -KILL "$gfx" 2>/dev/null || true
  wait_exit "$XSS" 10
  wait_no_hack
}
end_locked
xss xscreensaver -no-splash -verbose >"$TMP/xss2.out" 2>"$TMP/xss.log" &
PIDS+=($!)
XSS=$!
for i in $(seq 1 "$(tries 0.1)"); do
  xss xscreensaver-command -lock >/dev/null 2>&1 && break
  sleep 0.1
done
wait_hack
before=$(wait_picture locked 0 0 800 600)
xdotool mousemove 300 300 key a
for i in $(seq 1 "$(tries 0.1)"); do
  auth_running && break
  sleep 0.1
done
auth_running || fail "-lock: a key brought no unlock dialog: $(tail -5 "$TMP/xss.log")"
ok "xscreensaver-command -lock: a key over the cats brings the unlock dialog"
end_locked
ok "XScreenSaver killed: no zorb left"
