# The saver never over a lock, with Debian 12's real swaylock 1.7.2 on
# headless sway 1.7 (two outputs, so two saver processes; the seat has a
# keyboard and a pointer as every user's has). There swaylock locks with
# the input inhibitor and a surface of its own on the overlay layer of each
# output, beneath ours: the saver must see that the keyboard was taken from
# it and give the screen back. Cases:
#  - `zorb /s`, then `swaylock -f -c 335577`: every output shows swaylock's
#    colour, a typed key reaches swaylock (its indicator comes), and no zorb
#    process is left;
#  - `zorb /s` started while swaylock holds the screen ends at once and
#    never covers it;
#  - the lock recipes of docs/wayland.md (swayidle alone) and docs/idle.md
#    (the idle watcher beside swayidle), with timeouts of seconds: the
#    saver at 2 s, the lock at 10 s (time enough for the screenshots that
#    see the cats first on a loaded machine).
# The times from the lock to its colour on every output are printed, not
# asserted.
source "$(dirname "$0")/lib.sh" "$@"
source "$E2E/wayland_lib.sh"
command -v swaylock >/dev/null || skip "swaylock is missing (bash scripts/install-deps.sh installs it)"
command -v swayidle >/dev/null || skip "swayidle is missing (bash scripts/install-deps.sh installs it)"

start_sway 2
start_keyboard
start_pointer
wl_write_settings 1 5
LOCK=335577
now() { date +%s.%N; }
since() { awk -v a="$(now)" -v b="$1" 'BEGIN { printf "%.2f", a - b }'; }

# The swaylock daemons of this test's compositor (swaylock -f leaves one
# behind): known by their runtime directory.
swaylock_pids() {
  local p
  for p in $(pgrep -x swaylock || true); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "XDG_RUNTIME_DIR=$WL/run" && echo "$p"
  done
  return 0
}
end_swaylock() {
  local p
  for p in $(swaylock_pids); do
    kill "$p"
    wait_gone "$p"
  done
}
wait_gone() {
  local i
  for i in $(seq 1 "$(tries 0.05)"); do
    alive "$1" || return 0
    sleep 0.05
  done
  fail "process $1 is still there"
}
# Every zorb of this test, by the executable it runs (the other monitors'
# runs are named "zorb").
zorb_pids() {
  local e p
  for e in /proc/[0-9]*/exe; do
    [ "$(readlink "$e" 2>/dev/null)" = "$WL_ZORB" ] || continue
    p=${e#/proc/}
    echo "${p%/exe}"
  done
  return 0
}

# wait_locked NAME: screenshots until every pixel of the layout is
# swaylock's colour; LOCKED_AFTER is the time since LOCK_T0.
wait_locked() {
  local i f
  for i in $(seq 1 "$(tries 0.05)"); do
    f=$(wl_shot "$1")
    if [ "$(pixels box "$f" "$LOCK")" = none ]; then
      LOCKED_AFTER=$(since "$LOCK_T0")
      return 0
    fi
    sleep 0.05
  done
  fail "$1: the outputs do not show the lock (last screenshot $f, zorb: $(zorb_pids | tr '\n' ' '))"
}
wait_no_zorb() {
  local i
  for i in $(seq 1 "$(tries 0.05)"); do
    [ -z "$(zorb_pids)" ] && return 0
    sleep 0.05
  done
  fail "$1: zorb is still running: $(zorb_pids | tr '\n' ' ')"
}
# A key typed now reaches swaylock: its indicator comes in the middle of
# the first output.
key_reaches_lock() {
  local i f
  "${CLIENT[@]}" wtype a
  for i in $(seq 1 "$(tries 0.1)"); do
    f=$(wl_shot "$1-key")
    [ "$(pixels box "$f" "$LOCK" 0 0 1024 768)" != none ] && return 0
    sleep 0.1
  done
  fail "$1: a typed key shows nothing of swaylock's (last screenshot $f)"
}
both_pictures() {
  wait_picture "$1-a" 0 0 1024 768 >/dev/null
  wait_picture "$1-b" 1024 0 2048 768 >/dev/null
}

# The saver, then the lock.
wl_start_zorb saver /s
both_pictures saver
[ "$(zorb_pids | wc -l)" -eq 2 ] || fail "not one saver process per output: $(zorb_pids | tr '\n' ' ')"
LOCK_T0=$(now)
"${CLIENT[@]}" swaylock -f -c "$LOCK" >"$TMP/swaylock.log" 2>&1 || fail "swaylock failed: $(cat "$TMP/swaylock.log")"
wait_locked saver-locked
wait_no_zorb saver
wait_exit "$ZPID" 5
[ "$RC" = 0 ] || fail "the saver ended with $RC under the lock: $(cat "$TMP/saver.err")"
[ ! -s "$TMP/saver.err" ] || fail "the saver said something: $(cat "$TMP/saver.err")"
key_reaches_lock saver
ok "zorb /s, then swaylock -f: swaylock's colour on both outputs after $LOCKED_AFTER s, no zorb left (exit 0, silent), a key reaches swaylock"

# The saver started over the lock never covers it (the indicator of the
# key typed above gone first).
LOCK_T0=$(now)
wait_locked over-before
wl_start_zorb over /s
wait_exit "$ZPID" "$E2E_WAIT"
[ "$RC" = 0 ] || fail "zorb /s over the lock: exit $RC: $(cat "$TMP/over.err")"
wait_no_zorb over
f=$(wl_shot over-after)
[ "$(pixels box "$f" "$LOCK")" = none ] || fail "zorb /s over the lock: the lock is not what shows ($f)"
end_swaylock
ok "zorb /s started under the lock ends at once (exit 0) and the lock shows"

# run_swayidle NAME ARGS...: swayidle -w with ARGS from a pointer move on.
run_swayidle() {
  local name=$1
  shift
  "${CLIENT[@]}" swayidle -w "$@" >"$TMP/$name-swayidle.log" 2>&1 &
  SWAYIDLE=$!
  PIDS+=($SWAYIDLE)
  sleep 0.5
  wl_msg 'seat seat0 cursor move 5 5'
  LOCK_T0=$(now)
}
end_swayidle() {
  kill "$SWAYIDLE"
  wait_exit "$SWAYIDLE" 5
}

# docs/wayland.md: swayidle alone, the saver at 2 s, the lock at 10 s.
run_swayidle recipe timeout 2 "$WL_ZORB --windir $WL_WINDIR /s &" timeout 10 "swaylock -f -c $LOCK"
both_pictures recipe
[ -z "$(swaylock_pids)" ] || fail "recipe: the lock came before the cats were seen"
wait_locked recipe-locked
wait_no_zorb recipe
key_reaches_lock recipe
end_swayidle
end_swaylock
ok "swayidle -w timeout 2 'zorb /s &' timeout 10 'swaylock -f': the cats, then the lock alone ($LOCKED_AFTER s from the last input), its keys its own"

# docs/idle.md: the idle watcher beside swayidle's lock.
"${CLIENT[@]}" "$WL_ZORB" --windir "$WL_WINDIR" --idle 2 >"$TMP/watcher.out" 2>"$TMP/watcher.err" &
WATCHER=$!
PIDS+=($WATCHER)
run_swayidle watcher timeout 10 "swaylock -f -c $LOCK"
for i in $(seq 1 "$(tries 0.1)"); do
  [ "$(zorb_pids | wc -l)" -ge 3 ] && break
  sleep 0.1
done
both_pictures watcher
[ -z "$(swaylock_pids)" ] || fail "watcher: the lock came before the cats were seen"
wait_locked watcher-locked
# The watcher's saver is gone, and none comes back over the lock.
for i in $(seq 1 "$(tries 0.05)"); do
  [ "$(zorb_pids | wc -l)" -eq 1 ] && break
  sleep 0.05
done
[ "$(zorb_pids)" = "$WATCHER" ] || fail "the watcher's saver is still running under the lock: $(zorb_pids | tr '\n' ' ')"
sleep 3
f=$(wl_shot watcher-later)
[ "$(pixels box "$f" "$LOCK")" = none ] || fail "3 s into the lock, something else shows ($f)"
key_reaches_lock watcher
end_swayidle
end_swaylock
kill "$WATCHER"
wait_exit "$WATCHER" 5
ok "zorb --idle 2 beside swayidle -w timeout 10 'swaylock -f': the cats, then the lock alone ($LOCKED_AFTER s from the last input), and no saver over it"
