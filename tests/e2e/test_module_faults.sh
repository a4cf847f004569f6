# The modules as an interrupted install, a prank or an upgrade leave them:
# cut short (the headers reach beyond the file's end, which dlopen would
# map and fault on), a FIFO or a link to one (which would hang the read),
# and the idle module replaced in place under a running watcher. Each is
# one line and the run's exit code, never a crash or a hang, and the
# running watcher keeps its copy of the code.
source "$(dirname "$0")/lib.sh" "$@"

libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$BUILD/CMakeCache.txt")
moddir=$BUILD/${libdir:-lib}/zorb
alone=$TMP/alone
amod=$alone/${libdir:-lib}/zorb
mkdir -p "$alone/bin" "$amod"
cp "$ZORB" "$alone/bin/zorb"
start_xvfb 640x480
export XDG_DATA_HOME=$TMP/data
photo=$SRC/tests/data/bmp01_ref.png

# put_modules: the build's modules, whole, in the lone install.
put_modules() {
  rm -f "$amod"/libzorb-idle.so "$amod"/libzorb-import.so
  cp "$moddir/libzorb-idle.so" "$moddir/libzorb-import.so" "$amod/"
}
# try RUN: the run that needs the module; RC and ERR set. A hang is ended
# after a while and is a failure.
try() {
  RC=0
  case $1 in
    idle) ERR=$(timeout 20 "$alone/bin/zorb" --windir "$WINDIR" --idle 5m 2>&1 >/dev/null) || RC=$? ;;
    import) ERR=$(timeout 20 "$alone/bin/zorb" --add-cat "$photo" 2>&1 >/dev/null) || RC=$? ;;
  esac
  [ "$RC" != 124 ] || fail "$case $1 module: the run hangs: $ERR"
}

for case in cut fifo fifo-link; do
  for run in idle import; do
    put_modules
    file=$amod/libzorb-$run.so
    case $case in
      cut) size=$(stat -c %s "$file") && truncate -s $((size / 2)) "$file"
           want="cut short: its ELF headers reach beyond its $((size / 2)) bytes" ;;
      fifo) rm "$file" && mkfifo "$file"
            want="not a regular file" ;;
      fifo-link) rm "$file" && mkfifo "$TMP/fifo-$run" && ln -s "$TMP/fifo-$run" "$file"
                 want="not a regular file" ;;
    esac
    try $run
    [ $run = idle ] && code=1 what="idle watcher module" || code=2 what="picture import module"
    [ "$RC" = "$code" ] || fail "$case $run module: exit code $RC: $ERR"
    [ "$ERR" = "zorb: cannot load the $what $file: $want" ] || fail "$case $run module: $ERR"
    ok "$case $run module: exit code $RC, $ERR"
  done
done

# Replaced in place under a running watcher: written over (the same file,
# as cp does), then cut to nothing. The watcher runs its own copy, keeps
# watching and ends on SIGTERM as it always does.
for how in written-over truncated; do
  put_modules
  "$alone/bin/zorb" --windir "$WINDIR" --idle 5m >/dev/null 2>"$TMP/$how.err" &
  idle=$!
  PIDS+=($idle)
  for i in $(seq 1 "$(tries 0.05)"); do
    grep -q 'watching for idle' "$TMP/$how.err" && break
    alive $idle || break
    sleep 0.05
  done
  grep -q 'watching for idle' "$TMP/$how.err" || fail "$how: the watcher does not watch: $(cat "$TMP/$how.err")"
  case $how in
    written-over) cat "$moddir/libzorb-import.so" >"$amod/libzorb-idle.so" ;;
    truncated) : >"$amod/libzorb-idle.so" ;;
  esac
  # Activity and the server's events make the watcher run its code.
  for i in 1 2 3 4 5; do
    xdotool mousemove $((i * 40)) $((i * 30))
    sleep 0.2
  done
  alive $idle || { wait $idle || RC=$?; fail "$how: the watcher died (exit code ${RC:-0}): $(cat "$TMP/$how.err")"; }
  kill -TERM $idle
  wait_exit $idle
  [ "$RC" = 0 ] || [ "$RC" = 143 ] || fail "$how: after SIGTERM the watcher ended with $RC: $(cat "$TMP/$how.err")"
  ok "the idle module $how under a running watcher: it kept watching, SIGTERM ended it ($RC)"
done
