# Every line zorb writes to standard error goes out in one write(), so
# that the lines of two processes sharing a terminal or a log (a watcher
# and its saver, the runs of several monitors) never run into each other.
# strace shows the writes of a few runs that say something.
source "$(dirname "$0")/lib.sh" "$@"
command -v strace >/dev/null || { echo "SKIP: strace is missing"; exit 77; }
strace -f -o /dev/null true 2>/dev/null || { echo "SKIP: strace cannot trace here"; exit 77; }

export XDG_DATA_HOME=$TMP/data
# LeakSanitizer cannot look for leaks in a process strace traces.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
n=0
for cmd in "--add-cat $TMP/missing.jpg" "--bogus" "--idle 0" "--remove-cat 7" \
  "--windir $WINDIR --headless --for 1 --cats nosuchcat /s"; do
  n=$((n + 1))
  # shellcheck disable=SC2086
  env -u DISPLAY -u WAYLAND_DISPLAY strace -f -qq -e trace=write -e signal=none -s 512 -o "$TMP/trace.$n" \
    "$ZORB" $cmd >/dev/null 2>"$TMP/err.$n" || true
  [ -s "$TMP/err.$n" ] || fail "zorb $cmd said nothing"
  # Each write to fd 2: whole lines, the last ending the write.
  writes=$(grep -c 'write(2, ' "$TMP/trace.$n" || true)
  lines=$(wc -l <"$TMP/err.$n")
  bad=$(grep 'write(2, ' "$TMP/trace.$n" | grep -v 'write(2, "zorb: .*\\n", [0-9]*) = [0-9]*$' || true)
  [ -z "$bad" ] || fail "zorb $cmd wrote a line in pieces: $bad"
  [ "$writes" -le "$lines" ] || fail "zorb $cmd: $writes writes for $lines lines"
  ok "zorb $cmd: $lines line(s) in $writes write(s): $(head -n1 "$TMP/err.$n")"
done
