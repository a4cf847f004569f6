# The idle watcher under a storm of WatchFired signals, as a broken or
# hostile owner of org.gnome.Mutter.IdleMonitor might send them, with
# mutter_standin.c standing for mutter (its "storm" command sends them as
# fast as it can while it answers calls) while the session is inhibited,
# so that each signal would ask gnome-session whether it still is. The
# watcher asks at most once a second, stays small, and SIGTERM ends it
# while the storm still blows.
source "$(dirname "$0")/lib.sh" "$@"
source "$E2E/idle_lib.sh"

start_xvfb 640x480
start_bus
write_settings 1 5
start_mutter_standin
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }

start_watcher watcher --idle 2
W=$ZPID
helper_wait mutter "AddIdleWatch 2000"
IDLE=$(sed -n 's/^AddIdleWatch 2000 \([0-9]*\)$/\1/p' "$TMP/mutter.out" | head -n1)
mutter "inhibit 1"
mutter "idle 2000"
helper_wait mutter "IsInhibited 8 1"
before=$(rss_kb "$W")

# A minute of signals, one every 100 us: far longer than the test watches.
mutter "storm 60000 $IDLE 100"
peak=$before
for i in $(seq 1 20); do
  sleep 0.1
  r=$(rss_kb "$W")
  [ "$r" -gt "$peak" ] && peak=$r
done
grep -q "storm done" "$TMP/mutter.out" && fail "the storm ended too soon to tell anything"
kill -TERM "$W"
wait_exit "$W"
[ "$RC" != running ] || fail "SIGTERM did not end the watcher under the storm"
grep -q "storm done" "$TMP/mutter.out" && fail "SIGTERM ended the watcher only after the storm"
asked=$(grep -c '^IsInhibited 8' "$TMP/mutter.out")
[ "$asked" -lt 50 ] || fail "the watcher asked IsInhibited $asked times under the storm"
[ "$peak" -lt $((before * 3)) ] || fail "the watcher grew from $before kB to $peak kB under the storm"
[ -z "$(saver_of "$W")" ] || fail "a saver was left"
ok "under a storm of WatchFired: IsInhibited asked $asked times in all, the watcher from $before kB to at most $peak kB, SIGTERM ended it ($RC) while the storm went on"
