# A saver run with settings of its own (--option ...) keeps them in a
# private directory under $TMPDIR while it runs, and removes it however it
# ends: by SIGTERM, as XScreenSaver ends it, or when its X server goes away.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb 640x480
xvfb=${PIDS[-1]}
mkdir "$TMP/tmpdir"

run_dirs() { find "$TMP/tmpdir" -mindepth 1 -maxdepth 1 -name 'zorb-settings-*'; }
wait_run_dir() {
  local i
  for i in $(seq 1 100); do
    [ -n "$(run_dirs)" ] && return 0
    sleep 0.05
  done
  fail "no run directory appeared in $TMP/tmpdir"
}

TMPDIR=$TMP/tmpdir start_zorb term --root --option still --interval 9
wait_run_dir
kill -TERM "$ZPID"
wait_exit "$ZPID"
[ "$RC" != running ] || fail "the saver did not end on SIGTERM"
[ -z "$(run_dirs)" ] || fail "SIGTERM left $(run_dirs)"
ok "SIGTERM: the run's settings directory is gone"

TMPDIR=$TMP/tmpdir start_zorb lost --root --cats fluffy
wait_run_dir
kill -TERM "$xvfb"
wait_exit "$ZPID"
[ "$RC" != running ] || fail "the saver outlived its X server"
[ -z "$(run_dirs)" ] || fail "the lost X server left $(run_dirs)"
ok "X server gone (exit code $RC): the run's settings directory is gone"
