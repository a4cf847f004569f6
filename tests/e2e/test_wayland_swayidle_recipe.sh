# The swayidle recipes of docs/wayland.md and docs/idle.md, measured with
# short timeouts under headless sway and a stand-in for the locker (it
# notes the time it was started): with `timeout T1 'zorb /s &'` the saver
# comes at T1 and the locker at T2 while the saver still runs. (With
# `timeout T1 'zorb /s'` and -w, swayidle waits for the saver to end before
# it counts on, so the locker never comes while the saver runs: shown, not
# asserted.)
source "$(dirname "$0")/lib.sh" "$@"
source "$E2E/wayland_lib.sh"
command -v swayidle >/dev/null || skip "swayidle is missing (bash scripts/install-deps.sh installs it)"

start_sway 1
start_pointer
wl_write_settings 1 5
locker=$WL/locker
printf '#!/bin/sh\ndate +%%s.%%N >"%s/home/locked"\n' "$WL" >"$locker"
chmod 755 "$locker"
saver_pid() { pgrep -f -x "$WL_ZORB --windir $WL_WINDIR /s" || true; }
now() { date +%s.%N; }
# diff A B: A - B in seconds, to a tenth.
diff_s() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a - b }'; }
since() { diff_s "$(now)" "$1"; }

# run_recipe NAME ZORB-COMMAND: swayidle -w with the saver at 2 s and the
# locker at 4 s after a pointer motion; SAVER_AT and LOCK_AT (seconds), or
# "never" within 10 s.
run_recipe() {
  rm -f "$WL/home/locked"
  "${CLIENT[@]}" swayidle -w timeout 2 "$2" timeout 4 "$locker" >"$TMP/$1.log" 2>&1 &
  local sw=$! i
  PIDS+=($sw)
  sleep 0.5
  wl_msg 'seat seat0 cursor move 5 5'
  local t0 i
  t0=$(now)
  SAVER_AT=never LOCK_AT=never SAVER_AT_LOCK=no
  for i in $(seq 1 200); do
    [ "$SAVER_AT" = never ] && [ -n "$(saver_pid)" ] && SAVER_AT=$(since "$t0")
    if [ -e "$WL/home/locked" ]; then
      LOCK_AT=$(diff_s "$(cat "$WL/home/locked")" "$t0")
      [ -n "$(saver_pid)" ] && SAVER_AT_LOCK=yes
      break
    fi
    sleep 0.05
  done
  # The saver first: swayidle -w waits for it and hears no signal until then.
  local s
  for s in $(saver_pid); do kill "$s"; done
  kill "$sw"
  wait_exit "$sw" 5
  [ "$RC" != running ] || kill -KILL "$sw"
}

run_recipe old "$WL_ZORB --windir $WL_WINDIR /s"
echo "note: 'swayidle -w timeout 2 \"zorb /s\" timeout 4 locker': saver at $SAVER_AT s, locker: $LOCK_AT"

run_recipe new "$WL_ZORB --windir $WL_WINDIR /s &"
[ "$SAVER_AT" != never ] || fail "'zorb /s &': no saver: $(cat "$TMP/new.log")"
[ "$LOCK_AT" != never ] || fail "'zorb /s &': the locker never came: $(cat "$TMP/new.log")"
[ "$SAVER_AT_LOCK" = yes ] || fail "'zorb /s &': the saver had ended when the locker came"
ok "'swayidle -w timeout 2 \"zorb /s &\" timeout 4 locker': saver at $SAVER_AT s, locker at $LOCK_AT s over the running saver"
